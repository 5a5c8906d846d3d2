#include "graph/ozm_nn_tensor_iterator.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "graph/ozm_nn_tensor_accessor.h"
#include "graph/ozm_nn_tensor_base.h"

namespace {

std::unique_ptr<ozm_nn_tensor_base> make_tensor(ozm_nn_data_type type, const ozm_nn_tensor_shape& shape,
                                                const ozm_nn_data_layout& layout) {
    auto t = std::make_unique<ozm_nn_tensor_base>("t", type, shape, ozm_nn_quant());
    uint64_t positions = 1;
    for (const ozm_nn_layout_per_dim& e : layout) positions *= e.extent;
    const uint32_t bytes = static_cast<uint32_t>(positions * t->element_size());
    t->storage().data = new uint8_t[bytes]();
    t->storage().size = bytes;
    t->storage().layout = layout;
    t->set_data_ownership(true);
    return t;
}

ozm_nn_data_layout depth32(uint32_t depth, uint32_t w, uint32_t h) {
    const uint32_t blocks = (depth + 31) / 32;
    return {{3, 0, 32, 32}, {2, 0, w, w}, {3, 0, blocks, blocks}, {1, 0, h, h}};
}

// Walks a tensor and writes each valid element's logical index through the
// accessor, then checks the iterator reads back the same element.
template <typename T>
void check_walk_matches_accessor(ozm_nn_data_type type, const ozm_nn_tensor_shape& shape,
                                 const ozm_nn_data_layout& layout, uint32_t expected_valid) {
    auto t = make_tensor(type, shape, layout);
    ozm_nn_tensor_iterator<T> walk;
    ozm_nn_tensor_accessor<T> acc;
    ASSERT_EQ(walk.set_tensor(t.get()), 0u);
    ASSERT_EQ(acc.set_tensor(t.get()), 0u);
    uint32_t positions = 0;
    uint32_t valid = 0;
    for (auto it = walk.begin(); it != walk.end(); ++it) {
        ++positions;
        if (!it.is_valid()) continue;
        ++valid;
        uint32_t idx[4];
        it.get_4d_logical_index(idx);
        T* p = acc.ptr(idx[0], idx[1], idx[2], idx[3]);
        ASSERT_EQ(p, &*it) << "position " << positions - 1;
        *it = static_cast<T>(valid % 100);
        ASSERT_EQ(*p, static_cast<T>(valid % 100));
    }
    EXPECT_EQ(positions, walk.count());
    EXPECT_EQ(valid, expected_valid);
}

TEST(ozm_nn_tensor_iterator, walks_every_element_type_in_plain_and_depth32_layouts) {
    const ozm_nn_data_layout padded = {{3, 1, 3, 5}, {2, 0, 4, 4}, {1, 1, 2, 4}, {0, 0, 1, 1}};
    check_walk_matches_accessor<unsigned char>(OZM_NN_DATA_UINT8, {1, 2, 4, 3}, padded, 24);
    check_walk_matches_accessor<unsigned short>(OZM_NN_DATA_UINT16, {1, 2, 4, 3}, padded, 24);
    check_walk_matches_accessor<unsigned int>(OZM_NN_DATA_UINT32, {1, 2, 4, 3}, padded, 24);
    check_walk_matches_accessor<signed char>(OZM_NN_DATA_INT8, {1, 2, 3, 40}, depth32(40, 3, 2), 40 * 3 * 2);
    check_walk_matches_accessor<short>(OZM_NN_DATA_INT16, {1, 2, 3, 40}, depth32(40, 3, 2), 40 * 3 * 2);
    check_walk_matches_accessor<int>(OZM_NN_DATA_INT32, {1, 2, 3, 64}, depth32(64, 3, 2), 64 * 3 * 2);
    check_walk_matches_accessor<float>(OZM_NN_DATA_FLOAT32, {1, 2, 3, 7}, depth32(7, 3, 2), 7 * 3 * 2);
}

TEST(ozm_nn_tensor_iterator, depth32_logical_index) {
    auto t = make_tensor(OZM_NN_DATA_UINT8, {1, 4, 3, 40}, depth32(40, 3, 4));
    // lane 5 of block 1, width 2, height 3
    const int position = 5 + 32 * 2 + 32 * 3 * 1 + 64 * 3 * 3;
    ozm_nn_tensor_iterator<unsigned char>::iterator it(t.get(), position);
    uint32_t idx[4];
    it.get_4d_logical_index(idx);
    EXPECT_EQ((std::array<uint32_t, 4>{idx[0], idx[1], idx[2], idx[3]}), (std::array<uint32_t, 4>{0, 3, 2, 37}));
    it.get_4d_physical_index(idx);
    EXPECT_EQ((std::array<uint32_t, 4>{idx[0], idx[1], idx[2], idx[3]}), (std::array<uint32_t, 4>{5, 2, 1, 3}));
    EXPECT_TRUE(it.is_valid());
    ozm_nn_tensor_iterator<unsigned char>::iterator lane9(t.get(), position + 4);
    EXPECT_FALSE(lane9.is_valid());
}

TEST(ozm_nn_tensor_iterator, end_and_increments) {
    auto t = make_tensor(OZM_NN_DATA_UINT8, {1, 1, 2, 2}, {{3, 0, 2, 2}, {2, 0, 2, 2}, {1, 0, 1, 1}, {0, 0, 1, 1}});
    ozm_nn_tensor_iterator<unsigned char> walk;
    ASSERT_EQ(walk.set_tensor(t.get()), 0u);
    ozm_nn_tensor_iterator<unsigned char>::iterator end(t.get(), -1);
    EXPECT_TRUE(end == walk.end());
    ++end;
    EXPECT_TRUE(end == walk.end());
    auto it = walk.begin();
    auto before = it++;
    EXPECT_TRUE(before == walk.begin());
    EXPECT_FALSE(it == walk.begin());
    ++it;
    ++it;
    ++it;
    EXPECT_TRUE(it == walk.end());
    EXPECT_FALSE(it.is_valid());
}

TEST(ozm_nn_tensor_iterator, count_padding_and_refusals) {
    auto t = make_tensor(OZM_NN_DATA_UINT8, {1, 2, 4, 3}, {{3, 0, 3, 4}, {2, 0, 4, 4}, {1, 0, 2, 2}, {0, 0, 1, 1}});
    ozm_nn_tensor_iterator<unsigned char> walk;
    ASSERT_EQ(walk.set_tensor(t.get()), 0u);
    EXPECT_EQ(walk.count(), 32u);
    EXPECT_FALSE(walk.no_padding());
    t->storage().layout[0].extent = 3;
    EXPECT_TRUE(walk.no_padding());
    t->shape() = {2, 4, 3};
    EXPECT_EQ(walk.count(), 0u);

    auto three = make_tensor(OZM_NN_DATA_UINT8, {1, 2, 4, 3}, {{3, 0, 3, 3}, {2, 0, 4, 4}, {1, 0, 2, 2}});
    testing::internal::CaptureStdout();
    EXPECT_EQ(walk.set_tensor(three.get()), 5u);
    EXPECT_EQ(walk.set_tensor(nullptr), 5u);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Invalid tensor or tensor layout."), std::string::npos);

    auto no_data = std::make_unique<ozm_nn_tensor_base>("n", OZM_NN_DATA_UINT8, ozm_nn_tensor_shape{1, 2, 4, 3},
                                                        ozm_nn_quant());
    no_data->storage().layout = t->storage().layout;
    testing::internal::CaptureStdout();
    EXPECT_EQ(walk.set_tensor(no_data.get()), 5u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // An iterator over a tensor it cannot bind is empty: at the end at once.
    ozm_nn_tensor_iterator<unsigned char>::iterator empty(no_data.get(), 0);
    ozm_nn_tensor_iterator<unsigned char>::iterator empty_end(no_data.get(), -1);
    EXPECT_TRUE(empty == empty_end);
}

}  // namespace
