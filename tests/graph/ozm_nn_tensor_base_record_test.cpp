#include "graph/ozm_nn_tensor_base.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "graph/ozm_nn_factory.h"

namespace {

std::unique_ptr<ozm_nn_tensor_base> fresh(uint32_t graph_version = 103) {
    auto t = std::make_unique<ozm_nn_tensor_base>("", OZM_NN_DATA_FLOAT32, ozm_nn_tensor_shape(), ozm_nn_quant());
    t->set_graph_version(graph_version);
    return t;
}

TEST(ozm_nn_tensor_base_record, data_after_an_offset_reads_back_at_offset_zero) {
    ozm_nn_tensor_base t("w", OZM_NN_DATA_UINT8, {1, 1, 2, 2}, ozm_nn_quant(OZM_NN_QUANT_TF8, 0.0f, 1.0f, false, false));
    t.set_id(77);
    t.set_flag(3);
    t.storage().data = new uint8_t[20]();
    t.storage().offset = 16;
    t.storage().size = 4;
    for (int i = 0; i < 4; ++i) t.storage().data[16 + i] = static_cast<uint8_t>(10 + i);
    t.storage().layout = {{3, 0, 2, 2}, {2, 0, 2, 2}, {1, 0, 1, 1}, {0, 0, 1, 1}};
    t.set_data_ownership(true);
    std::ostringstream os;
    ASSERT_EQ(t.serialize(os, true), 0u);

    auto back = fresh();
    std::istringstream is(os.str());
    ASSERT_EQ(back->deserialize(is), 0u);
    EXPECT_EQ(is.peek(), EOF);
    EXPECT_EQ(back->name(), "w");
    EXPECT_EQ(back->id(), 77u);
    EXPECT_EQ(back->flag(), 3u);
    EXPECT_EQ(back->shape(), t.shape());
    EXPECT_EQ(back->quantization().qmax, 255);
    EXPECT_EQ(back->storage().layout.size(), 4u);
    EXPECT_EQ(back->storage().offset, 0u);
    ASSERT_EQ(back->storage().size, 4u);
    EXPECT_TRUE(back->data_ownership());
    EXPECT_EQ(back->storage().data[3], 13);
}

TEST(ozm_nn_tensor_base_record, data_block_rules) {
    ozm_nn_tensor_base constant("c", OZM_NN_DATA_UINT8, {1}, ozm_nn_quant());
    constant.set_flag(5);
    constant.storage().data = new uint8_t[2]{7, 8};
    constant.storage().size = 2;
    constant.set_data_ownership(true);
    std::ostringstream asked_not;
    ASSERT_EQ(constant.serialize(asked_not, false), 0u);  // flag 5 always carries its data
    auto back = fresh();
    std::istringstream is(asked_not.str());
    ASSERT_EQ(back->deserialize(is), 0u);
    ASSERT_NE(back->storage().data, nullptr);
    EXPECT_EQ(back->storage().data[1], 8);

    ozm_nn_tensor_base hollow("h", OZM_NN_DATA_UINT8, {1}, ozm_nn_quant());
    hollow.storage().size = 9;  // a size without data
    std::ostringstream os;
    EXPECT_EQ(hollow.serialize(os, true), 5u);
    std::ostringstream without;
    EXPECT_EQ(hollow.serialize(without, false), 0u);
}

TEST(ozm_nn_tensor_base_record, refused_records) {
    ozm_nn_tensor_base t("t", OZM_NN_DATA_INT8, {1, 2}, ozm_nn_quant());
    std::ostringstream os;
    ASSERT_EQ(t.serialize(os, false), 0u);
    const std::string good = os.str();
    // name (4 + 2), id, then the data type.
    std::string bad_type = good;
    const uint32_t nine = 9;
    std::memcpy(&bad_type[10], &nine, 4);
    auto a = fresh();
    std::istringstream is(bad_type);
    EXPECT_EQ(a->deserialize(is), 5u);
    EXPECT_EQ(a->data_type(), OZM_NN_DATA_FLOAT32);

    for (size_t cut = 0; cut < good.size(); ++cut) {
        auto b = fresh();
        std::istringstream short_is(good.substr(0, cut));
        EXPECT_EQ(b->deserialize(short_is) & 3u, 3u) << "cut at " << cut;
    }
}

}  // namespace
