#include "graph/ozm_nn_serializer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string bytes_of(std::initializer_list<unsigned> v) {
    std::string s;
    for (unsigned b : v) s.push_back(static_cast<char>(b));
    return s;
}

// An input buffer that cannot seek, like the graph API's view of a
// caller's bytes: readers must not rely on knowing its length.
class unseekable_buf : public std::streambuf {
public:
    explicit unseekable_buf(const std::string& s) : data_(s) {
        char* p = const_cast<char*>(data_.data());
        setg(p, p, p + data_.size());
    }

private:
    std::string data_;
};

// Runs a read over the stored bytes once through a seekable stream and once
// through one that cannot seek.
template <typename F>
void read_both_ways(const std::string& stored, F read) {
    for (bool seekable : {true, false}) {
        unseekable_buf raw(stored);
        std::istringstream seek(stored);
        std::istream unseek(&raw);
        read(seekable ? static_cast<std::istream&>(seek) : unseek, seekable);
    }
}

TEST(ozm_nn_serializer, scalar_and_string_encodings) {
    const struct {
        const char* name;
        std::string (*write)();
        const char* expected;
    } cases[] = {
        {"empty string", [] { std::ostringstream os; ozm_nn_serializer::serialize(os, std::string()); return os.str(); },
         "01 00 00 00 00"},
        {"abc", [] { std::ostringstream os; ozm_nn_serializer::serialize(os, std::string("abc")); return os.str(); },
         "04 00 00 00 61 62 63 00"},
        {"u32", [] { std::ostringstream os; ozm_nn_serializer::serialize(os, 0x01020304u); return os.str(); },
         "04 03 02 01"},
        {"i32 -2", [] { std::ostringstream os; ozm_nn_serializer::serialize(os, -2); return os.str(); },
         "fe ff ff ff"},
        {"f32 1.0", [] { std::ostringstream os; ozm_nn_serializer::serialize(os, 1.0f); return os.str(); },
         "00 00 80 3f"},
        {"long", [] { std::ostringstream os; ozm_nn_serializer::serialize(os, 5L); return os.str(); },
         "05 00 00 00 00 00 00 00"},
        {"u8", [] { std::ostringstream os; ozm_nn_serializer::serialize(os, static_cast<unsigned char>(9)); return os.str(); },
         "09"},
        {"int list", [] { std::ostringstream os; ozm_nn_serializer::serialize(os, std::vector<int>{1, -1}); return os.str(); },
         "02 00 00 00 01 00 00 00 ff ff ff ff"},
        {"empty char array",
         [] { std::ostringstream os; ozm_nn_serializer::serialize_pod_array<char>(os, nullptr, 0); return os.str(); },
         "00 00 00 00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(c.write()), c.expected) << c.name;
    }
}

TEST(ozm_nn_serializer, null_array_with_elements_is_refused_unwritten) {
    std::ostringstream os;
    EXPECT_EQ(ozm_nn_serializer::serialize_pod_array<char>(os, nullptr, 3), 5);
    EXPECT_TRUE(os.str().empty());
}

TEST(ozm_nn_serializer, string_reads) {
    const struct {
        const char* name;
        std::string stored;
        int status;
        std::string value;
    } cases[] = {
        {"stops at the first NUL", bytes_of({4, 0, 0, 0, 'a', 'b', 0, 'x'}), 0, "ab"},
        {"no NUL keeps all bytes", bytes_of({2, 0, 0, 0, 'a', 'b'}), 0, "ab"},
        {"n 0 is empty", bytes_of({0, 0, 0, 0}), 0, ""},
        {"short bytes keep the old value", bytes_of({9, 0, 0, 0, 'a'}), 3, "old"},
        {"huge n keeps the old value", bytes_of({0xff, 0xff, 0xff, 0xff, 'a'}), 3, "old"},
        {"no count", bytes_of({1, 0}), 3, "old"},
    };
    for (const auto& c : cases) {
        read_both_ways(c.stored, [&](std::istream& is, bool seekable) {
            std::string s = "old";
            EXPECT_EQ(ozm_nn_serializer::deserialize(is, s), c.status) << c.name << " seekable " << seekable;
            EXPECT_EQ(s, c.value) << c.name << " seekable " << seekable;
        });
    }
}

TEST(ozm_nn_serializer, allocated_array_refuses_counts_it_cannot_hold) {
    const struct {
        const char* name;
        std::string stored;
        unsigned capacity;
        int status;
        unsigned count;
    } cases[] = {
        {"count above capacity", bytes_of({3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}), 2, 5, 3},
        {"count 0", bytes_of({0, 0, 0, 0}), 2, 5, 0},
        {"fits", bytes_of({1, 0, 0, 0, 7, 0, 0, 0}), 2, 0, 1},
        {"no count", bytes_of({}), 2, 3, 2},
    };
    for (const auto& c : cases) {
        std::istringstream is(c.stored);
        int dst[2] = {-1, -1};
        unsigned n = c.capacity;
        EXPECT_EQ(ozm_nn_serializer::deserialize_pod_allocated_array(is, dst, n), c.status) << c.name;
        EXPECT_EQ(n, c.count) << c.name;
        EXPECT_EQ(dst[0], c.status == 0 ? 7 : -1) << c.name;
    }
}

TEST(ozm_nn_serializer, pod_array_reads_own_a_new_array_or_nothing) {
    const struct {
        const char* name;
        std::string stored;
        int status;
        unsigned count;
        bool has_array;
    } cases[] = {
        {"two elements", bytes_of({2, 0, 0, 0, 5, 6}), 0, 2, true},
        {"count 0", bytes_of({0, 0, 0, 0}), 0, 0, false},
        {"short elements", bytes_of({3, 0, 0, 0, 5}), 3, 3, false},
        {"count beyond the stream", bytes_of({0xff, 0xff, 0xff, 0xff, 5}), 3, 0xFFFFFFFFu, false},
    };
    for (const auto& c : cases) {
        read_both_ways(c.stored, [&](std::istream& is, bool seekable) {
            unsigned char dummy = 0;
            unsigned char* p = &dummy;  // must be replaced
            unsigned n = 0;
            EXPECT_EQ(ozm_nn_serializer::deserialize_pod_array(is, p, &n), c.status) << c.name << seekable;
            EXPECT_EQ(n, c.count) << c.name << seekable;
            EXPECT_EQ(p != nullptr, c.has_array) << c.name << seekable;
            if (p != nullptr) {
                EXPECT_EQ(p[1], 6) << c.name;
            }
            delete[] p;
        });
    }
}

TEST(ozm_nn_serializer, vector_read_replaces_the_list) {
    std::istringstream is(bytes_of({2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
    std::vector<int> v = {9, 9, 9, 9, 9};
    EXPECT_EQ(ozm_nn_serializer::deserialize_pod_vec(is, v), 0);
    EXPECT_EQ(v, (std::vector<int>{1, 2}));

    std::istringstream huge(bytes_of({0xff, 0xff, 0xff, 0x7f, 1, 0, 0, 0}));
    EXPECT_EQ(ozm_nn_serializer::deserialize_pod_vec(huge, v), 3);
    EXPECT_LE(v.size(), 1u);
}

}  // namespace
