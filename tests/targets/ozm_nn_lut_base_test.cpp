/*
 * Checks a reference-counted table of tiling rows that is filled either from a binary stream or
 * from text lines and can be written back to a stream. The binary tests build blobs by hand,
 * independently of the writer, then read, rewrite and compare them. A blob is a row count, a
 * platform word in the newer form, and the rows with a count before each array. Failures are told
 * apart by status: 3 for a stream that ends early or a bad platform, 5 for a bad array count or
 * text that does not parse.
 */
#include "targets/ozm_nn_lut_base.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The fields get mostly different numbers, so a value read into the wrong place shows up. Seed 5
// gives inputs 5 to 7, outputs 15 to 17 and kernel sizes 25 to 28.
ozm_lut_param sample_row(uint32_t seed) {
    ozm_lut_param r{};
    r.op_type = seed % 12;
    for (uint32_t i = 0; i < 3; ++i) {
        r.input[i] = seed + i;
        r.output[i] = seed + 10 + i;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        r.kernel[i] = seed + 20 + i;
    }
    for (uint32_t i = 0; i < 2; ++i) {
        r.stride[i] = 1 + i;
        r.padding[i] = i;
    }
    // The low bits add up to 192 + 24 + 3 = 219. The bit set above them lies in the upper 32-bit
    // half, so reading only half of this 64-bit field would be noticed.
    r.quantization = (3ull << 6) | (3ull << 3) | 3ull | (2ull << 56);
    r.implementation_id = 7 + seed;
    for (uint32_t i = 0; i < ozm_lut_param::value_count; ++i) {
        r.values[i] = i == 17 ? ozm_lut_param::unset : seed * 100 + i;
    }
    return r;
}

bool same_row(const ozm_lut_param& a, const ozm_lut_param& b) {
    ozm_lut_param x = a;
    ozm_lut_param y = b;
    // The blob does not carry the reserved field, so it is cleared in both copies before the bytes
    // are compared.
    x.reserved = y.reserved = 0;
    return std::memcmp(&x, &y, sizeof x) == 0;
}

uint32_t u32_at(const std::string& s, size_t off) {
    uint32_t v = 0;
    // Copying the bytes avoids reading a char buffer through a uint32_t pointer. Like put_u32, it
    // uses the byte order of the host.
    std::memcpy(&v, s.data() + off, 4);
    return v;
}

void put_u32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// A table filled through its own reader from a hand-made v2 blob.
std::string blob_with_rows(const std::vector<ozm_lut_param>& rows, uint32_t platform) {
    // One row takes 168 bytes: 4 for the op type, 16, 16, 20, 12 and 12 for the counted arrays, 8
    // for the quantization, 4 for the implementation id and 76 for the values. A new field must be
    // added here in the same place as in the reader.
    std::string s;
    put_u32(s, static_cast<uint32_t>(rows.size()));
    put_u32(s, platform);
    for (const ozm_lut_param& r : rows) {
        put_u32(s, r.op_type);
        put_u32(s, 3);
        for (uint32_t v : r.input) put_u32(s, v);
        put_u32(s, 3);
        for (uint32_t v : r.output) put_u32(s, v);
        put_u32(s, 4);
        for (uint32_t v : r.kernel) put_u32(s, v);
        put_u32(s, 2);
        for (uint32_t v : r.stride) put_u32(s, v);
        put_u32(s, 2);
        for (uint32_t v : r.padding) put_u32(s, v);
        // The quantization is a single 64-bit word and has no count before it.
        s.append(reinterpret_cast<const char*>(&r.quantization), 8);
        put_u32(s, r.implementation_id);
        put_u32(s, 18);
        for (uint32_t v : r.values) put_u32(s, v);
    }
    return s;
}

TEST(ozm_nn_lut_base, new_table_has_no_rows_one_reference_and_platform_one) {
    ozm_nn_lut_base lut;
    EXPECT_EQ(lut.lut(), nullptr);
    EXPECT_EQ(lut.lut_size(), 0u);
    EXPECT_EQ(lut.ref_count(), 1u);
    EXPECT_EQ(lut.platform(), 1u);
}

TEST(ozm_nn_lut_base, empty_table_is_written_as_its_count_alone) {
    ozm_nn_lut_base lut;
    std::ostringstream os;
    EXPECT_EQ(lut.serialize(os), 0u);
    // With no rows even the platform word is left out, so a reader has to stop after a count of
    // zero.
    EXPECT_EQ(os.str(), std::string(4, '\0'));
    std::istringstream is(os.str());
    ozm_nn_lut_base back;
    EXPECT_EQ(back.deserialize(is), 0u);
    EXPECT_EQ(back.lut_size(), 0u);
}

TEST(ozm_nn_lut_base, one_row_blob_has_the_row_layout_and_reads_back_equal) {
    const ozm_lut_param row = sample_row(5);
    ozm_nn_lut_base lut;
    // Platform 0 is used because a new table starts at 1, which would hide a platform word that
    // was never stored.
    std::istringstream in(blob_with_rows({row}, 0));
    ASSERT_EQ(lut.deserialize(in), 0u);
    ASSERT_EQ(lut.lut_size(), 1u);
    EXPECT_EQ(lut.platform(), 0u);

    std::ostringstream os;
    ASSERT_EQ(lut.serialize(os), 0u);
    const std::string blob = os.str();
    // 8 bytes of count and platform plus one row of 168.
    ASSERT_EQ(blob.size(), 176u);
    EXPECT_EQ(blob, blob_with_rows({row}, 0));
    // Array counts at their row offsets (row starts after count and platform).
    const struct {
        size_t offset;
        uint32_t value;
    } counts[] = {{4, 3}, {20, 3}, {36, 4}, {56, 2}, {68, 2}, {92, 18}};
    for (const auto& c : counts) {
        EXPECT_EQ(u32_at(blob, 8 + c.offset), c.value) << "row offset " << c.offset;
    }
    EXPECT_EQ(u32_at(blob, 8 + 88), row.implementation_id);

    std::istringstream back_in(blob);
    ozm_nn_lut_base back;
    ASSERT_EQ(back.deserialize(back_in), 0u);
    ASSERT_EQ(back.lut_size(), 1u);
    EXPECT_TRUE(same_row(back.lut()[0], row));
}

TEST(ozm_nn_lut_base, graph_version_selects_the_blob_form) {
    const std::vector<ozm_lut_param> rows = {sample_row(1), sample_row(2)};
    std::string v2 = blob_with_rows(rows, 1);
    // Dropping bytes 4 to 7 turns the newer form into the older one. Versions up to 101 use the
    // older form, and 102 onwards the newer.
    std::string v1 = v2.substr(0, 4) + v2.substr(8);  // no platform word
    const struct {
        const char* name;
        uint32_t version;
        const std::string* blob;
    } cases[] = {{"101 has no platform word", 101, &v1},
                 {"100 has no platform word", 100, &v1},
                 {"102 has the platform word", 102, &v2},
                 {"103 has the platform word", 103, &v2}};
    for (const auto& c : cases) {
        ozm_nn_lut_base lut;
        std::istringstream is(*c.blob);
        EXPECT_EQ(lut.deserialize(is, c.version), 0u) << c.name;
        ASSERT_EQ(lut.lut_size(), 2u) << c.name;
        // Taking the wrong form would shift everything by four bytes, so the second row and the
        // end of the stream are checked as well.
        EXPECT_TRUE(same_row(lut.lut()[1], rows[1])) << c.name;
        EXPECT_EQ(is.peek(), EOF) << c.name;
    }
}

TEST(ozm_nn_lut_base, refused_blobs) {
    const std::string good = blob_with_rows({sample_row(3)}, 1);
    // Each case damages one word of a copy of a valid blob, so the status can be traced to that
    // word alone.
    auto with_u32 = [&](size_t off, uint32_t v) {
        std::string s = good;
        std::memcpy(&s[off], &v, 4);
        return s;
    };
    // Offsets into the row are counted after the 8 header bytes. The expected row count includes
    // the row during which reading failed: with a huge count over one real row, the first is read,
    // the second fails at once, and two are held. After a nonzero status the last row may be
    // incomplete, so the status must be checked before the rows are used.
    const struct {
        const char* name;
        std::string blob;
        uint32_t status;
        uint32_t rows;
    } cases[] = {
        {"no count", "", 3, 0},
        {"platform 3", with_u32(4, 3), 3, 0},
        {"input count 0", with_u32(8 + 4, 0), 5, 1},
        {"kernel count 5", with_u32(8 + 36, 5), 5, 1},
        {"value count 19", with_u32(8 + 92, 19), 5, 1},
        {"cut inside the row", good.substr(0, 100), 3, 1},
        {"count larger than the stream", with_u32(0, 0xFFFFFFFFu), 3, 2},
    };
    for (const auto& c : cases) {
        ozm_nn_lut_base lut;
        std::istringstream is(c.blob);
        EXPECT_EQ(lut.deserialize(is), c.status) << c.name;
        EXPECT_EQ(lut.lut_size(), c.rows) << c.name;
        EXPECT_EQ(lut.lut() == nullptr, c.rows == 0) << c.name;
    }
}

// A value count of 17 is accepted as well as 18, while 19 is refused.
TEST(ozm_nn_lut_base, value_count_17_leaves_the_last_value_as_the_new_array_held) {
    ozm_lut_param row = sample_row(4);
    std::string s = blob_with_rows({row}, 1);
    const uint32_t seventeen = 17;
    std::memcpy(&s[8 + 92], &seventeen, 4);
    // The last value is cut off to agree with the lowered count.
    s.erase(s.size() - 4);
    ozm_nn_lut_base lut;
    std::istringstream is(s);
    ASSERT_EQ(lut.deserialize(is), 0u);
    ASSERT_EQ(lut.lut_size(), 1u);
    EXPECT_EQ(lut.lut()[0].values[16], row.values[16]);
    // The missing value is 0 and not the unset word, although the source row had it unset.
    EXPECT_EQ(lut.lut()[0].values[17], 0u);
}

TEST(ozm_nn_lut_base, count_zero_keeps_the_rows_held) {
    ozm_nn_lut_base lut;
    std::istringstream in(blob_with_rows({sample_row(1)}, 0));
    ASSERT_EQ(lut.deserialize(in), 0u);
    std::istringstream zero(std::string(4, '\0'));
    // A count of zero returns success before the table is touched. It does not empty the table,
    // and platform 0 from the first blob stays too.
    EXPECT_EQ(lut.deserialize(zero), 0u);
    EXPECT_EQ(lut.lut_size(), 1u);
    EXPECT_EQ(lut.platform(), 0u);
}

TEST(ozm_nn_lut_base, references_delete_the_table_at_zero) {
    // The table must come from new because the last rm_ref deletes it.
    auto* lut = new ozm_nn_lut_base;
    lut->add_ref();
    EXPECT_EQ(lut->ref_count(), 2u);
    // The return value is a status and not the number of references left: it is 0 here while one
    // reference remains.
    EXPECT_EQ(lut->rm_ref(), 0u);
    EXPECT_EQ(lut->ref_count(), 1u);
    EXPECT_EQ(lut->rm_ref(), 0u);  // deleted here; the leak checker sees the rest
}

TEST(ozm_nn_lut_base, text_rows_keep_the_lowest_tick_per_layer) {
    // The tick is the second comma-separated field, and the first, third and fourth are fillers.
    // The layer in the inner braces is what rows are matched by.
    auto line = [](const char* tick, uint32_t impl) {
        return std::string("a,") + tick + ",c,d,{{(npu_op_type)0,{8,8,16},{8,8,32},{3,3,16,32},{1,1},{1,1},219}," +
               std::to_string(impl) + ",{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18}}";
    };
    const std::string other =
        "a,1,c,d,{{(npu_op_type)1,{4,4,8},{2,2,8},{2,2,8,8},{2,2},{0,0},0},9,{0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,4294967295}}";
    ozm_nn_lut_base lut;
    // Three lines describe one layer with ticks 7, 3 and 3. The lowest tick wins and the earlier
    // of the equal ones stays, so implementation 2 is kept. The other layer has a row of its own.
    ASSERT_EQ(lut.init({line("7", 1), line("3", 2), line("3", 3), other}), 0u);
    ASSERT_EQ(lut.lut_size(), 2u);
    // The row is looked up by op type, so the test does not depend on the order in which the table
    // holds its layers.
    const ozm_lut_param* conv = lut.lut()[0].op_type == 0 ? &lut.lut()[0] : &lut.lut()[1];
    EXPECT_EQ(conv->implementation_id, 2u);
    EXPECT_EQ(conv->kernel[3], 32u);
    EXPECT_EQ(conv->quantization, 219u);
    EXPECT_EQ(conv->values[17], 18u);
    EXPECT_EQ(lut.platform(), 1u);
}

// The kernels print unset tiling values and the implementation id of the
// kernels without one as -1 (a pooling row): such a row reads back with
// 0xFFFFFFFF there. Only -1 has that meaning, and only in 32-bit fields.
TEST(ozm_nn_lut_base, text_rows_read_minus_one_as_the_unset_word) {
    auto line = [](const char* impl, const char* quant, const char* v0) {
        return std::string("a,1,c,d,{{(npu_op_type)1,{56,56,64},{28,28,64},{2,2,64,64},{2,2},{0,0},") + quant +
               "}," + impl + ",{" + v0 + ",4,1,1,-1,-1,1,1,1,-1,8,-1,-1,-1,-1,-1,-1, -1 }}";
    };
    ozm_nn_lut_base lut;
    ASSERT_EQ(lut.init({line("-1", "219", "28")}), 0u);
    ASSERT_EQ(lut.lut_size(), 1u);
    const ozm_lut_param& row = lut.lut()[0];
    EXPECT_EQ(row.implementation_id, 0xFFFFFFFFu);
    EXPECT_EQ(row.quantization, 219u);
    EXPECT_EQ(row.values[0], 28u);
    EXPECT_EQ(row.values[4], 0xFFFFFFFFu);
    EXPECT_EQ(row.values[10], 8u);
    EXPECT_EQ(row.values[16], 0xFFFFFFFFu);
    EXPECT_EQ(row.values[17], 0xFFFFFFFFu);  // blanks around it
    // Another negative number is refused, and so is -1 for the 64-bit quantization. The token has
    // to be exactly -1: -10 begins with it but fails, and a blank is allowed around the token but
    // not after the minus sign.
    EXPECT_EQ(lut.init({line("-2", "219", "28")}), 5u);
    EXPECT_EQ(lut.init({line("-1", "-1", "28")}), 5u);
    EXPECT_EQ(lut.init({line("-1", "219", "-10")}), 5u);
    EXPECT_EQ(lut.init({line("-1", "219", "- 1")}), 5u);
}

TEST(ozm_nn_lut_base, text_rows_that_do_not_parse) {
    ozm_nn_lut_base lut;
    // An empty list is an error for text, unlike a binary count of zero, which succeeds.
    EXPECT_EQ(lut.init({}), 5u);
    EXPECT_EQ(lut.init({""}), 5u);
    EXPECT_EQ(lut.init({"a,1,c,d,{{(npu_op_type)x,{1}}"}), 5u);
    // Text needs the full set of values: two are refused here, and there is no filling up with
    // zeros.
    EXPECT_EQ(lut.init({"a,1,c,d,{{(npu_op_type)0,{8,8,16},{8,8,32},{3,3,16,32},{1,1},{1,1},219},1,{1,2}}"}), 5u);
    // Occurrences are counted from 1. The commas in this text are at 1 and 3, so the second is at
    // 3. Asking for one more gives the length, 5, so the last field can be cut as if a separator
    // followed it. Occurrence 0 and an empty text give 0xFFFFFFFF, which must not be used as a
    // position.
    EXPECT_EQ(ozm_nn_lut_base::find_nth_of("a,b,c", 2, ','), 3u);
    EXPECT_EQ(ozm_nn_lut_base::find_nth_of("a,b,c", 3, ','), 5u);
    EXPECT_EQ(ozm_nn_lut_base::find_nth_of("a,b,c", 0, ','), 0xFFFFFFFFu);
    EXPECT_EQ(ozm_nn_lut_base::find_nth_of("", 1, ','), 0xFFFFFFFFu);
}

}  // namespace
