/*
 * Writes and reads the graph file's strings, paddings, quantisation records, layouts and small
 * operator configurations. Each writer has a reader that takes the same fields in the same order;
 * nothing in the bytes names a field, so the two must change together. Compound records are built
 * from the scalar overloads of the header, and their statuses are merged into one. Readers fill
 * the destination as they go, so after a failure it may be partly changed.
 */
#include "graph/ozm_nn_serializer.h"

#include <cstring>
#include <utility>

#include "graph/ozm_nn_prop_types.h"
#include "graph/ozm_nn_quant.h"

int ozm_nn_serializer::serialize(std::ostream& os, const std::string& s) {
    // The count includes the NUL that c_str() supplies: "ab" is stored as 3 and then three bytes,
    // 7 in all.
    const unsigned int n = static_cast<unsigned int>(s.size() + 1);
    if (serialize_pod(os, n) != ok) {
        return stream_failed;
    }
    os.write(s.c_str(), static_cast<std::streamsize>(n));
    return status(os);
}

int ozm_nn_serializer::deserialize(std::istream& is, std::string& s) {
    unsigned int n = 0;
    if (deserialize_pod(is, n) != ok) {
        return stream_failed;
    }
    // Reading into a local buffer keeps s unchanged until all n bytes have arrived.
    std::vector<char> bytes;
    if (!ozm_nn_stream_limit::read_bytes(is, n, bytes)) {
        return stream_failed;
    }
    // Without a NUL the whole block becomes the string; n = 0 skips the search, as there are no
    // bytes to look at.
    const void* nul = n > 0 ? std::memchr(bytes.data(), '\0', bytes.size()) : nullptr;
    const size_t len = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - bytes.data()) : bytes.size();
    s.assign(bytes.data(), len);
    return ok;
}

namespace {

// ORs a chain of reads or writes into one status: 3 when any failed.
struct status_or {
    int st = 0;
    status_or& operator|=(int s) {
        st |= s;
        return *this;
    }
    // ORed codes can form a value that is no status (3 | 5 = 7), so any nonzero mix is reported as
    // 3.
    int result() const { return st != 0 ? ozm_nn_serializer::stream_failed : ozm_nn_serializer::ok; }
};

}  // namespace

int ozm_nn_serializer::serialize(std::ostream& os, const ozm_nn_padding_custom& v) {
    status_or st;
    st |= serialize(os, v.fill_value);
    st |= serialize(os, v.fill_mode);
    st |= serialize(os, static_cast<unsigned int>(v.pads.size()));
    for (const auto& pair : v.pads) {
        st |= serialize(os, pair.first);
        st |= serialize(os, pair.second);
    }
    return st.result();
}

int ozm_nn_serializer::deserialize(std::istream& is, ozm_nn_padding_custom& v) {
    status_or st;
    st |= deserialize(is, v.fill_value);
    st |= deserialize(is, v.fill_mode);
    int count = 0;
    st |= deserialize(is, count);
    // Testing the stream ends the loop at the first failed read, however large the stored count
    // is.
    for (int i = 0; i < count && is; ++i) {
        std::pair<int32_t, int32_t> pair;
        st |= deserialize(is, pair.first);
        st |= deserialize(is, pair.second);
        // A pair of which only one half could be read is not kept.
        if (is) {
            v.pads.push_back(pair);
        }
    }
    return st.result();
}

int ozm_nn_serializer::serialize(std::ostream& os, const ozm_nn_quant_tf& v) {
    status_or st;
    st |= serialize(os, v.offset);
    st |= serialize(os, v.scale);
    // The 64-bit limits go through serialize_pod because the scalar overloads cover long but not
    // long long, and int64_t may be either, depending on the platform.
    st |= serialize_pod(os, v.qmin);
    st |= serialize_pod(os, v.qmax);
    return st.result();
}

int ozm_nn_serializer::deserialize(std::istream& is, ozm_nn_quant_tf& v) {
    status_or st;
    st |= deserialize(is, v.offset);
    st |= deserialize(is, v.scale);
    st |= deserialize_pod(is, v.qmin);
    st |= deserialize_pod(is, v.qmax);
    return st.result();
}

int ozm_nn_serializer::serialize_v1(std::ostream& os, const ozm_nn_quant& v) {
    status_or st;
    // The kind and the sign flag are widened to u32, so the file does not depend on the size of
    // the enum or of bool.
    st |= serialize(os, static_cast<unsigned int>(v.type));
    st |= serialize(os, v.min);
    st |= serialize(os, v.max);
    st |= serialize(os, static_cast<unsigned int>(v.is_signed ? 1 : 0));
    st |= serialize(os, v.offset);
    st |= serialize(os, v.scale);
    return st.result();
}

int ozm_nn_serializer::deserialize_v1(std::istream& is, ozm_nn_quant& v) {
    status_or st;
    unsigned int kind = 0;
    unsigned int is_signed = 0;
    st |= deserialize(is, kind);
    st |= deserialize(is, v.min);
    st |= deserialize(is, v.max);
    st |= deserialize(is, is_signed);
    st |= deserialize(is, v.offset);
    st |= deserialize(is, v.scale);
    // Both members are assigned even when a read failed, so v is meaningful only if the result is
    // 0.
    v.type = static_cast<ozm_nn_quant_type>(kind);
    v.is_signed = is_signed == 1;
    return st.result();
}

// Starts with the complete version 1 record. Without channels it takes 24 + 16 + 4 + 4 = 48 bytes;
// two channels in both lists add 2 * 24 + 2 * 8, giving 112.
int ozm_nn_serializer::serialize_v2(std::ostream& os, const ozm_nn_quant& v) {
    status_or st;
    st |= serialize_v1(os, v);
    st |= serialize_pod(os, v.qmin);
    st |= serialize_pod(os, v.qmax);
    st |= serialize(os, static_cast<unsigned int>(v.per_channel.size()));
    for (const ozm_nn_quant_tf& channel : v.per_channel) {
        st |= serialize(os, channel);
    }
    st |= serialize(os, static_cast<unsigned int>(v.per_channel_range.size()));
    for (const auto& range : v.per_channel_range) {
        st |= serialize(os, range.first);
        st |= serialize(os, range.second);
    }
    return st.result();
}

namespace {

// Resizes a per-channel list to a stored count and reads each entry. The
// entries past the old size are added one by one as they are read, so a
// count the stream cannot back costs only the entries present; false when
// the stream failed.
template <typename T, typename Read>
bool read_channel_list(std::istream& is, std::vector<T>& list, uint64_t entry_bytes, Read read) {
    unsigned int count = 0;
    if (ozm_nn_serializer::deserialize(is, count) != 0) {
        return false;
    }
    // The count is checked before the list is touched. Setting failbit makes the later reads fail
    // as well, so the caller cannot go on from the wrong position.
    if (!ozm_nn_stream_limit::may_hold(is, count, entry_bytes)) {
        is.setstate(std::ios::failbit);
        return false;
    }
    // Entries already held are overwritten in place: a list of 5 with a stored count of 3 is cut
    // to 3, while a list of 2 with a count of 4 has two overwritten and two appended.
    if (count < list.size()) {
        list.resize(count);
    }
    for (T& entry : list) {
        if (read(entry) != 0) {
            return false;
        }
    }
    while (list.size() < count) {
        T entry{};
        if (read(entry) != 0) {
            return false;
        }
        list.push_back(entry);
    }
    return true;
}

}  // namespace

int ozm_nn_serializer::deserialize_v2(std::istream& is, ozm_nn_quant& v) {
    status_or st;
    st |= deserialize_v1(is, v);
    st |= deserialize_pod(is, v.qmin);
    st |= deserialize_pod(is, v.qmax);
    // 24 and 8 are the stored bytes of one entry, used to bound the count; they must follow any
    // change to what the entry readers take. If the first list fails on the stream, the second
    // fails at its count and leaves its list alone.
    const bool channels = read_channel_list(is, v.per_channel, 24, [&is](ozm_nn_quant_tf& e) {
        return deserialize(is, e);
    });
    const bool ranges = read_channel_list(is, v.per_channel_range, 8, [&is](std::pair<float, float>& e) {
        return deserialize(is, e.first) | deserialize(is, e.second);
    });
    if (!channels || !ranges) {
        st |= stream_failed;
    }
    return st.result();
}

int ozm_nn_serializer::serialize(std::ostream& os, const ozm_nn_data_layout& v) {
    if (serialize(os, static_cast<unsigned int>(v.size())) != ok) {
        return stream_failed;
    }
    for (const ozm_nn_layout_per_dim& e : v) {
        // A fresh status for each entry lets the writer stop after the first entry that fails.
        status_or st;
        st |= serialize(os, e.dim);
        st |= serialize(os, e.start);
        st |= serialize(os, e.size);
        st |= serialize(os, e.extent);
        if (st.result() != ok) {
            return stream_failed;
        }
    }
    return ok;
}

int ozm_nn_serializer::deserialize(std::istream& is, ozm_nn_data_layout& v) {
    status_or st;
    unsigned int count = 0;
    st |= deserialize(is, count);
    // The count is not used to reserve memory; the list grows only by entries read in full.
    for (unsigned int i = 0; i < count && is; ++i) {
        ozm_nn_layout_per_dim e{};
        st |= deserialize(is, e.dim);
        st |= deserialize(is, e.start);
        st |= deserialize(is, e.size);
        st |= deserialize(is, e.extent);
        if (is) {
            v.push_back(e);
        }
    }
    return st.result();
}

// The declared type of each member picks the overload and thereby its stored width, so changing a
// member's type changes the file format.
int ozm_nn_serializer::serialize(std::ostream& os, const ozm_nn_rnn_config& v) {
    status_or st;
    st |= serialize(os, v.word0);
    st |= serialize(os, v.value1);
    st |= serialize(os, v.value2);
    st |= serialize(os, v.word3);
    st |= serialize_pod_vec(os, v.activations);
    return st.result();
}

int ozm_nn_serializer::deserialize(std::istream& is, ozm_nn_rnn_config& v) {
    status_or st;
    st |= deserialize(is, v.word0);
    st |= deserialize(is, v.value1);
    st |= deserialize(is, v.value2);
    st |= deserialize(is, v.word3);
    // Unlike the padding and layout readers, this one empties the list first, so old activations
    // do not survive.
    st |= deserialize_pod_vec(is, v.activations);
    return st.result();
}

int ozm_nn_serializer::serialize(std::ostream& os, const ozm_nn_framer_config& v) {
    status_or st;
    st |= serialize(os, v.word0);
    st |= serialize(os, static_cast<unsigned int>(v.flag ? 1 : 0));
    st |= serialize(os, v.word2);
    st |= serialize(os, v.word3);
    return st.result();
}

int ozm_nn_serializer::deserialize(std::istream& is, ozm_nn_framer_config& v) {
    status_or st;
    unsigned int flag = 0;
    st |= deserialize(is, v.word0);
    st |= deserialize(is, flag);
    st |= deserialize(is, v.word2);
    st |= deserialize(is, v.word3);
    // Any nonzero value counts as true here, whereas the sign flag of a quantisation record is
    // true only for 1.
    v.flag = flag != 0;
    return st.result();
}

// Written member by member rather than as one block, so padding inside the struct cannot reach the
// file.
int ozm_nn_serializer::serialize(std::ostream& os, const ozm_nn_constfill_config& v) {
    status_or st;
    st |= serialize(os, v.word0);
    st |= serialize(os, v.value);
    st |= serialize(os, v.word2);
    return st.result();
}

int ozm_nn_serializer::deserialize(std::istream& is, ozm_nn_constfill_config& v) {
    status_or st;
    st |= deserialize(is, v.word0);
    st |= deserialize(is, v.value);
    st |= deserialize(is, v.word2);
    return st.result();
}
