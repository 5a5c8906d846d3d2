#ifndef OZM_NN_SERIALIZER_H
#define OZM_NN_SERIALIZER_H

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "graph/ozm_nn_data_storage.h"
#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_stream_limit.h"

class ozm_nn_quant;
struct ozm_nn_quant_tf;
struct ozm_nn_padding_custom;
struct ozm_nn_rnn_config;
struct ozm_nn_framer_config;
struct ozm_nn_constfill_config;

// Byte forms of the graph file: little-endian values written as their
// in-memory bytes, no padding. Writers and readers return 0, 3 when the
// stream is failed or bad afterwards, 5 for an argument that cannot be
// written or a destination that cannot hold the values. None throws, logs
// or closes the stream.
//
// Readers bound every count against what the stream still holds before
// they allocate for it, and stop looping at the first failed read: once a
// stream has failed every later read fails too, so the status (3) is the
// one the full loop would give.
class OZM_NN_EXPORT ozm_nn_serializer {
public:
    static constexpr int ok = 0;
    static constexpr int stream_failed = 3;
    static constexpr int bad_argument = 5;

    static int status(const std::ios& s) { return s.fail() ? stream_failed : ok; }

    template <typename T>
    static int serialize_pod(std::ostream& os, const T& v) {
        static_assert(std::is_trivially_copyable<T>::value, "plain values only");
        os.write(reinterpret_cast<const char*>(&v), sizeof(T));
        return status(os);
    }
    template <typename T>
    static int deserialize_pod(std::istream& is, T& v) {
        static_assert(std::is_trivially_copyable<T>::value, "plain values only");
        is.read(reinterpret_cast<char*>(&v), sizeof(T));
        return status(is);
    }

    static int serialize(std::ostream& os, float v) { return serialize_pod(os, v); }
    static int serialize(std::ostream& os, int v) { return serialize_pod(os, v); }
    static int serialize(std::ostream& os, unsigned int v) { return serialize_pod(os, v); }
    static int serialize(std::ostream& os, long v) { return serialize_pod(os, v); }
    static int serialize(std::ostream& os, unsigned long v) { return serialize_pod(os, v); }
    static int serialize(std::ostream& os, unsigned char v) { return serialize_pod(os, v); }
    static int deserialize(std::istream& is, float& v) { return deserialize_pod(is, v); }
    static int deserialize(std::istream& is, int& v) { return deserialize_pod(is, v); }
    static int deserialize(std::istream& is, unsigned int& v) { return deserialize_pod(is, v); }
    static int deserialize(std::istream& is, long& v) { return deserialize_pod(is, v); }
    static int deserialize(std::istream& is, unsigned long& v) { return deserialize_pod(is, v); }
    static int deserialize(std::istream& is, unsigned char& v) { return deserialize_pod(is, v); }

    // u32 n = length + 1, then the bytes and a terminating NUL.
    static int serialize(std::ostream& os, const std::string& s);
    // u32 n, n bytes; s becomes the bytes up to the first NUL. A failed read
    // leaves s as it was.
    static int deserialize(std::istream& is, std::string& s);

    // u32 n, then n elements. Null p with n above 0: 5, nothing written.
    template <typename T>
    static int serialize_pod_array(std::ostream& os, const T* p, unsigned int n) {
        static_assert(std::is_trivially_copyable<T>::value, "plain values only");
        if (p == nullptr && n > 0) {
            return bad_argument;
        }
        int st = serialize_pod(os, n);
        if (st == ok && n > 0) {
            os.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(sizeof(T)) * n);
            st = status(os);
        }
        return st;
    }
    static int serialize(std::ostream& os, const unsigned char* p, unsigned int n) {
        return serialize_pod_array(os, p, n);
    }
    static int serialize(std::ostream& os, const int* p, unsigned int n) { return serialize_pod_array(os, p, n); }
    static int serialize(std::ostream& os, const unsigned int* p, unsigned int n) {
        return serialize_pod_array(os, p, n);
    }

    // u32 count into *n (when n is not null), then a new[] array of that many
    // elements into p, owned by the caller; count 0 gives p null.
    template <typename T>
    static int deserialize_pod_array(std::istream& is, T*& p, unsigned int* n) {
        static_assert(std::is_trivially_copyable<T>::value, "plain values only");
        unsigned int count = 0;
        const int st = deserialize_pod(is, count);
        if (n != nullptr) {
            *n = count;
        }
        p = nullptr;
        if (st != ok) {
            return st;
        }
        if (count == 0) {
            return ok;
        }
        // A u32 count of elements of at most 8 bytes cannot overflow 64 bits.
        std::vector<char> bytes;
        if (!ozm_nn_stream_limit::read_bytes(is, uint64_t{count} * sizeof(T), bytes)) {
            return stream_failed;
        }
        p = new T[count];
        std::char_traits<char>::copy(reinterpret_cast<char*>(p), bytes.data(), bytes.size());
        return ok;
    }
    static int deserialize(std::istream& is, unsigned char*& p, unsigned int* n) {
        return deserialize_pod_array(is, p, n);
    }
    static int deserialize(std::istream& is, unsigned int*& p, unsigned int* n) {
        return deserialize_pod_array(is, p, n);
    }

    // Reads a counted array into the caller's array p of capacity n; n
    // becomes the stored count. A count of 0, a null p or a count above the
    // capacity gives 5 and reads no element.
    template <typename T>
    static int deserialize_pod_allocated_array(std::istream& is, T* p, unsigned int& n) {
        static_assert(std::is_trivially_copyable<T>::value, "plain values only");
        unsigned int count = 0;
        if (deserialize_pod(is, count) != ok) {
            return stream_failed;
        }
        const unsigned int capacity = n;
        n = count;
        if (count == 0 || p == nullptr || count > capacity) {
            return bad_argument;
        }
        is.read(reinterpret_cast<char*>(p), static_cast<std::streamsize>(sizeof(T)) * count);
        return status(is);
    }
    static int deserialize(std::istream& is, int* p, unsigned int& n) {
        return deserialize_pod_allocated_array(is, p, n);
    }
    static int deserialize(std::istream& is, unsigned int* p, unsigned int* n) {
        return n == nullptr ? bad_argument : deserialize_pod_allocated_array(is, p, *n);
    }

    // u32 count, then each element's bytes; stops at the first failed write.
    template <typename T>
    static int serialize_pod_vec(std::ostream& os, const std::vector<T>& v) {
        if (serialize_pod(os, static_cast<unsigned int>(v.size())) != ok) {
            return stream_failed;
        }
        for (const T& e : v) {
            if (serialize_pod(os, e) != ok) {
                return stream_failed;
            }
        }
        return ok;
    }
    // Empties v, reads the u32 count, then appends the elements one by one
    // (so memory follows the bytes read, not the count); stops at the first
    // failed read.
    template <typename T>
    static int deserialize_pod_vec(std::istream& is, std::vector<T>& v) {
        v.clear();
        unsigned int count = 0;
        if (deserialize_pod(is, count) != ok) {
            return stream_failed;
        }
        if (!ozm_nn_stream_limit::may_hold(is, count, sizeof(T))) {
            is.setstate(std::ios::failbit);
            return stream_failed;
        }
        for (unsigned int i = 0; i < count; ++i) {
            T e{};
            if (deserialize_pod(is, e) != ok) {
                return stream_failed;
            }
            v.push_back(e);
        }
        return ok;
    }
    static int serialize(std::ostream& os, const std::vector<float>& v) { return serialize_pod_vec(os, v); }
    static int serialize(std::ostream& os, const std::vector<int>& v) { return serialize_pod_vec(os, v); }
    static int serialize(std::ostream& os, const std::vector<unsigned int>& v) { return serialize_pod_vec(os, v); }
    static int deserialize(std::istream& is, std::vector<float>& v) { return deserialize_pod_vec(is, v); }
    static int deserialize(std::istream& is, std::vector<int>& v) { return deserialize_pod_vec(is, v); }
    static int deserialize(std::istream& is, std::vector<unsigned int>& v) { return deserialize_pod_vec(is, v); }

    // f32 fill value, u32 fill mode, u32 pair count, pairs as (before, after)
    // i32. The reader appends to the pairs already held; a count below 1
    // (read as i32) means none.
    static int serialize(std::ostream& os, const ozm_nn_padding_custom& v);
    static int deserialize(std::istream& is, ozm_nn_padding_custom& v);
    // i32 offset, f32 scale, i64 qmin, i64 qmax: 24 bytes.
    static int serialize(std::ostream& os, const ozm_nn_quant_tf& v);
    static int deserialize(std::istream& is, ozm_nn_quant_tf& v);
    // Quantisation version 1: kind, min, max, signed (u32, true only for 1),
    // offset, scale: 24 bytes. The reader sets these six members only.
    static int serialize_v1(std::ostream& os, const ozm_nn_quant& v);
    static int deserialize_v1(std::istream& is, ozm_nn_quant& v);
    // Version 2: version 1, qmin, qmax, the per-channel parameters and the
    // per-channel ranges, each list behind its u32 count.
    static int serialize_v2(std::ostream& os, const ozm_nn_quant& v);
    static int deserialize_v2(std::istream& is, ozm_nn_quant& v);
    // u32 entry count, then per entry dimension id, start, size, extent. The
    // reader appends to the entries already held.
    static int serialize(std::ostream& os, const ozm_nn_data_layout& v);
    static int deserialize(std::istream& is, ozm_nn_data_layout& v);
    // The four members, then the activation list as a u32 list.
    static int serialize(std::ostream& os, const ozm_nn_rnn_config& v);
    static int deserialize(std::istream& is, ozm_nn_rnn_config& v);
    // u32, the flag as u32 0 or 1 (read: nonzero is true), u32, u32.
    static int serialize(std::ostream& os, const ozm_nn_framer_config& v);
    static int deserialize(std::istream& is, ozm_nn_framer_config& v);
    // u32, f32, u32.
    static int serialize(std::ostream& os, const ozm_nn_constfill_config& v);
    static int deserialize(std::istream& is, ozm_nn_constfill_config& v);
};

#endif
