/*
 * Fixes the stored form of scalars, strings, arrays, quantisation, layouts, padding and property
 * records, byte by byte or by size, and reads them back. Numbers are little-endian, and lists
 * begin with a four-byte count. The calls answer 0 on success, 3 when the stream holds too little
 * and 5 when an array or count is refused. Much of the work is on failing reads: what the target
 * holds afterwards, and that a huge stored count does not lead to a huge allocation. The helpers
 * hex and bytes_of turn bytes into readable text and number lists into streams.
 */
#include "graph/ozm_nn_serializer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "graph/ozm_nn_prop_types.h"
#include "graph/ozm_nn_quant.h"
#include "unseekable_streambuf.h"

namespace {

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Reading as unsigned char keeps bytes from 0x80 up positive, so c >> 4 stays within the digit
    // table: 0xfe gives 15 and 14, printed "fe".
    for (unsigned char c : bytes) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Taking unsigned values lets a list mix numbers such as 0xff with characters such as 'a'; each
// one becomes a single byte.
std::string bytes_of(std::initializer_list<unsigned> v) {
    std::string s;
    for (unsigned b : v) s.push_back(static_cast<char>(b));
    return s;
}


// Runs a read over the stored bytes once through a seekable stream and once
// through one that cannot seek.
template <typename F>
void read_both_ways(const std::string& stored, F read) {
    // Both streams are built anew for each pass, so the second read starts at the first byte as
    // well. The flag is handed on so that a failure message can tell which stream it came from.
    for (bool seekable : {true, false}) {
        unseekable_streambuf raw(stored);
        std::istringstream seek(stored);
        std::istream unseek(&raw);
        read(seekable ? static_cast<std::istream&>(seek) : unseek, seekable);
    }
}

TEST(ozm_nn_serializer, scalar_and_string_encodings) {
    // A string's count includes its closing NUL, so "abc" stores 4 and the empty string stores 1
    // and one zero byte. A list's count is in elements, not bytes: {1, -1} stores 2 and then eight
    // bytes. The long row expects a long of eight bytes. A null array is accepted when its count
    // is 0.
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
    // The refusal must come before the count is written, or the stream would hold a count with no
    // elements after it.
    EXPECT_EQ(ozm_nn_serializer::serialize_pod_array<char>(os, nullptr, 3), 5);
    EXPECT_TRUE(os.str().empty());
}

TEST(ozm_nn_serializer, string_reads) {
    // The count says how many bytes to take, but the value ends at the first NUL among them: four
    // bytes a, b, 0, x give "ab". A count of 0 is a valid empty string, unlike a stream that ends
    // within the count.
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
            // The starting value shows whether a failed read touched the string; a successful read
            // of nothing must still clear it.
            std::string s = "old";
            EXPECT_EQ(ozm_nn_serializer::deserialize(is, s), c.status) << c.name << " seekable " << seekable;
            EXPECT_EQ(s, c.value) << c.name << " seekable " << seekable;
        });
    }
}

TEST(ozm_nn_serializer, allocated_array_refuses_counts_it_cannot_hold) {
    // The count argument goes in as the capacity and comes out as the stored count, even when that
    // count is refused: 3 stored against room for 2 gives status 5 and 3. If no count can be read,
    // the capacity 2 stays as it was. A stored count of 0 is refused too.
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
        // The -1 marks show that a refused read writes nothing to the first element.
        int dst[2] = {-1, -1};
        unsigned n = c.capacity;
        EXPECT_EQ(ozm_nn_serializer::deserialize_pod_allocated_array(is, dst, n), c.status) << c.name;
        EXPECT_EQ(n, c.count) << c.name;
        EXPECT_EQ(dst[0], c.status == 0 ? 7 : -1) << c.name;
    }
}

TEST(ozm_nn_serializer, pod_array_reads_own_a_new_array_or_nothing) {
    // The pointer is replaced on failure as well, by null, so the caller can delete[] it after any
    // outcome. The count is reported even when its elements are missing: 3 stored with one byte
    // behind it gives status 3, count 3 and no array.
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
            // The caller owns the array; deleting null does nothing.
            delete[] p;
        });
    }
}

TEST(ozm_nn_serializer, vector_read_replaces_the_list) {
    std::istringstream is(bytes_of({2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
    // Five old elements against two stored ones show that the list is replaced, not appended to or
    // overwritten in part.
    std::vector<int> v = {9, 9, 9, 9, 9};
    EXPECT_EQ(ozm_nn_serializer::deserialize_pod_vec(is, v), 0);
    EXPECT_EQ(v, (std::vector<int>{1, 2}));

    // The count is 0x7fffffff, but only one int follows it.
    std::istringstream huge(bytes_of({0xff, 0xff, 0xff, 0x7f, 1, 0, 0, 0}));
    EXPECT_EQ(ozm_nn_serializer::deserialize_pod_vec(huge, v), 3);
    // At most the one element that was really there may remain, so the list was not left sized by
    // the stored count.
    EXPECT_LE(v.size(), 1u);
}

}  // namespace

namespace {

TEST(ozm_nn_serializer, quantisation_forms) {
    ozm_nn_quant q(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, false);
    std::ostringstream v1;
    ASSERT_EQ(ozm_nn_serializer::serialize_v1(v1, q), 0);
    EXPECT_EQ(v1.str().size(), 24u);
    std::ostringstream v2;
    ASSERT_EQ(ozm_nn_serializer::serialize_v2(v2, q), 0);
    EXPECT_EQ(v2.str().size(), 48u);
    // The longer form starts with the 24 bytes of the short form and adds 24 more, even when both
    // per-channel lists are empty.
    EXPECT_EQ(v2.str().substr(0, 24), v1.str());

    // A signed field of 2 reads as unsigned; range and lists are left alone.
    std::string stored = v1.str();
    // Byte 12 is the low byte of the signed field.
    stored[12] = 2;
    std::istringstream is(stored);
    ozm_nn_quant back;
    // These values are not part of the short form, so they must survive the read.
    back.qmin = -7;
    back.per_channel.resize(3);
    ASSERT_EQ(ozm_nn_serializer::deserialize_v1(is, back), 0);
    EXPECT_FALSE(back.is_signed);
    EXPECT_EQ(back.qmin, -7);
    EXPECT_EQ(back.per_channel.size(), 3u);
    EXPECT_EQ(back.offset, q.offset);

    q.per_channel = {{1, 0.5f, -128, 127}, {2, 0.25f, -128, 127}};
    q.per_channel_range = {{-1.0f, 1.0f}};
    std::ostringstream full;
    ASSERT_EQ(ozm_nn_serializer::serialize_v2(full, q), 0);
    // 48 fixed bytes, two channel rows of 24 and one range of 8 make 104.
    EXPECT_EQ(full.str().size(), 48u + 2 * 24 + 8);
    std::istringstream full_in(full.str());
    ozm_nn_quant copy;
    ASSERT_EQ(ozm_nn_serializer::deserialize_v2(full_in, copy), 0);
    EXPECT_EQ(copy.per_channel.size(), 2u);
    EXPECT_EQ(copy.per_channel[1].scale, 0.25f);
    EXPECT_EQ(copy.per_channel_range.size(), 1u);
    EXPECT_EQ(copy.qmax, q.qmax);

    // A channel count the stream cannot hold: failure, nothing huge made.
    std::string huge = full.str();
    const uint32_t count = 0x0FFFFFFFu;
    // Overwrites the channel count, which sits at byte 40. At 24 bytes a row the new count would
    // ask for more than 6 GB.
    std::memcpy(&huge[40], &count, 4);
    std::istringstream huge_in(huge);
    ozm_nn_quant bad;
    EXPECT_EQ(ozm_nn_serializer::deserialize_v2(huge_in, bad), 3);
    // The 56 bytes after the fixed part can hold no more than the two rows stored there.
    EXPECT_LT(bad.per_channel.size(), 3u);
}

TEST(ozm_nn_serializer, layout_and_custom_padding_append_to_what_they_hold) {
    const ozm_nn_data_layout layout = {{3, 0, 3, 4}, {2, 1, 2, 4}};
    std::ostringstream os;
    ASSERT_EQ(ozm_nn_serializer::serialize(os, layout), 0);
    EXPECT_EQ(hex(os.str()),
              "02 00 00 00 03 00 00 00 00 00 00 00 03 00 00 00 04 00 00 00 "
              "02 00 00 00 01 00 00 00 02 00 00 00 04 00 00 00");
    std::istringstream is(os.str());
    // The read adds to the end of the list: one entry held and two stored make three, and index 2
    // is the second stored entry. A caller who wants only the stored entries must start with an
    // empty list.
    ozm_nn_data_layout back = {{0, 0, 1, 1}};
    ASSERT_EQ(ozm_nn_serializer::deserialize(is, back), 0);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[2].start, 1u);

    ozm_nn_padding_custom pad;
    pad.fill_value = 1.0f;
    pad.fill_mode = 2;
    pad.pads = {{1, 2}};
    std::ostringstream pos;
    ASSERT_EQ(ozm_nn_serializer::serialize(pos, pad), 0);
    // Value, mode and pair count take four bytes each and a pair takes eight, so one pair makes 20
    // bytes.
    EXPECT_EQ(hex(pos.str()), "00 00 80 3f 02 00 00 00 01 00 00 00 01 00 00 00 02 00 00 00");
    std::istringstream pis(pos.str());
    ozm_nn_padding_custom into;
    into.pads = {{9, 9}};
    ASSERT_EQ(ozm_nn_serializer::deserialize(pis, into), 0);
    EXPECT_EQ(into.pads, (std::vector<std::pair<int32_t, int32_t>>{{9, 9}, {1, 2}}));

    // A negative pair count is no pairs.
    std::string negative = pos.str().substr(0, 8) + bytes_of({0xff, 0xff, 0xff, 0xff});
    // The first 8 bytes are kept, the value and the mode, and the count after them is -1. The read
    // still succeeds.
    std::istringstream nis(negative);
    ozm_nn_padding_custom none;
    EXPECT_EQ(ozm_nn_serializer::deserialize(nis, none), 0);
    EXPECT_TRUE(none.pads.empty());
}

TEST(ozm_nn_serializer, property_records) {
    ozm_nn_framer_config framer;
    framer.word0 = 1;
    framer.flag = true;
    framer.word2 = 2;
    framer.word3 = 3;
    std::ostringstream os;
    ASSERT_EQ(ozm_nn_serializer::serialize(os, framer), 0);
    // The flag is stored as a full four-byte word, not as one byte, so the record is 16 bytes
    // long.
    EXPECT_EQ(hex(os.str()), "01 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00");
    std::string stored = os.str();
    stored[4] = 7;  // any nonzero flag is true
    std::istringstream is(stored);
    ozm_nn_framer_config back;
    ASSERT_EQ(ozm_nn_serializer::deserialize(is, back), 0);
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(back.word3, 3u);

    ozm_nn_rnn_config rnn;
    rnn.word0 = 5;
    rnn.activations = {OZM_NN_ACTIVATION_SIGMOID, OZM_NN_ACTIVATION_TANH};
    std::ostringstream ros;
    ASSERT_EQ(ozm_nn_serializer::serialize(ros, rnn), 0);
    // Four words, then a count and four bytes for each of the two activations: 28 bytes.
    EXPECT_EQ(ros.str().size(), 16u + 4 + 8);
    std::istringstream ris(ros.str());
    ozm_nn_rnn_config rback;
    ASSERT_EQ(ozm_nn_serializer::deserialize(ris, rback), 0);
    EXPECT_EQ(rback.activations, rnn.activations);

    ozm_nn_constfill_config fill;
    fill.value = 2.0f;
    std::ostringstream fos;
    ASSERT_EQ(ozm_nn_serializer::serialize(fos, fill), 0);
    // The value is the middle one of three words, and 00 00 00 40 is 2.0f.
    EXPECT_EQ(hex(fos.str()), "00 00 00 00 00 00 00 40 00 00 00 00");
}

}  // namespace
