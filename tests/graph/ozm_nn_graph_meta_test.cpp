/*
 * Checks how a graph's metadata owns its lookup table and how table and flags travel through a
 * stream. Installing a table adds a reference, while replacing it or destroying the metadata
 * releases one. The table is written first and the flag word follows.
 */
#include "graph/ozm_nn_graph_meta.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "graph_test_builder.h"
#include "targets/ozm_nn_lut_base.h"

namespace {

TEST(ozm_nn_graph_meta, holds_one_reference_and_lets_go) {
    auto* lut = new ozm_nn_lut_base;
    {
        ozm_nn_graph_meta meta;
        EXPECT_EQ(meta.held_lut(), nullptr);
        EXPECT_EQ(meta.set_lut(nullptr), 5u);
        ASSERT_EQ(meta.set_lut(lut), 0u);
        EXPECT_EQ(lut->ref_count(), 2u);
        ASSERT_EQ(meta.set_lut(lut), 0u);  // the table already held
        EXPECT_EQ(lut->ref_count(), 2u);
        ASSERT_EQ(meta.init(), 0u);
        EXPECT_NE(meta.held_lut(), lut);
        EXPECT_EQ(lut->ref_count(), 1u);
        // Takes the reference again, raising the count to 2, so the destructor has one to release.
        meta.set_lut(lut);
    }
    EXPECT_EQ(lut->ref_count(), 1u);  // the meta's destructor let go
    lut->rm_ref();
}

TEST(ozm_nn_graph_meta, section_carries_the_table_and_all_flag_bits) {
    ozm_nn_graph_meta meta;
    ASSERT_EQ(meta.init(), 0u);
    ASSERT_EQ(meta.held_lut()->init({sample_lut_text_row}), 0u);
    meta.held_lut()->set_platform(OZM_NN_PLATFORM_HW_V11);
    meta.set_transformed_flag(true);
    std::ostringstream os;
    ASSERT_EQ(meta.serialize(os), 0u);
    std::string bytes = os.str();
    ASSERT_EQ(bytes.size(), 176u + 4);
    const uint32_t flags = 0x80000101u;  // bits without meaning travel too
    std::memcpy(&bytes[176], &flags, 4);

    ozm_nn_graph_meta back;
    // Deserializing fills a table that is already held; without this call it would return 3.
    back.init();
    std::istringstream is(bytes);
    ASSERT_EQ(back.deserialize(is), 0u);
    EXPECT_EQ(back.flags(), flags);
    EXPECT_TRUE(back.get_transfomed_flag());
    ASSERT_NE(back.lut(OZM_NN_PLATFORM_HW_V11), nullptr);
    EXPECT_EQ(back.lut(OZM_NN_PLATFORM_HW_V11)->lut()[0].kernel[3], 32u);
    // Clearing the transformed flag touches bit 0 alone: 0x80000101 becomes 0x80000100.
    back.set_transformed_flag(false);
    EXPECT_EQ(back.flags(), 0x80000100u);
}

TEST(ozm_nn_graph_meta, without_a_table) {
    ozm_nn_graph_meta meta;
    meta.set_transformed_flag(true);
    std::ostringstream os;
    EXPECT_EQ(meta.serialize(os), 3u);
    // The explicit length is needed because the literal contains NUL bytes and would otherwise end
    // after the first byte.
    EXPECT_EQ(os.str(), std::string("\x01\0\0\0", 4));  // the flags are still written
    std::istringstream is(std::string(8, '\0'));
    EXPECT_EQ(meta.deserialize(is), 3u);
    // The failed read leaves the earlier flag in place.
    EXPECT_EQ(meta.flags(), 1u);
    EXPECT_EQ(meta.lut(OZM_NN_PLATFORM_ANY), nullptr);
}

}  // namespace
