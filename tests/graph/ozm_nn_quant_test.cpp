#include "graph/ozm_nn_quant.h"

#include <gtest/gtest.h>

#include <cmath>

#include "graph/ozm_nn_logging.h"

namespace {

TEST(ozm_nn_quant, DefaultIsUnset) {
    ozm_nn_quant q;
    EXPECT_EQ(q.type, OZM_NN_QUANT_NONE);
    EXPECT_TRUE(std::isnan(q.min));
    EXPECT_TRUE(std::isnan(q.max));
    EXPECT_TRUE(std::isnan(q.scale));
    EXPECT_TRUE(q.is_signed);
    EXPECT_EQ(q.offset, 0);
    EXPECT_EQ(q.qmin, 0);
    EXPECT_EQ(q.qmax, 0);
    EXPECT_TRUE(q.per_channel.empty());
    EXPECT_TRUE(q.per_channel_range.empty());
}

TEST(ozm_nn_quant, RangeConstructorDerivesScaleAndOffset) {
    ozm_nn_quant u(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, false);
    EXPECT_EQ(u.qmin, 0);
    EXPECT_EQ(u.qmax, 255);
    EXPECT_EQ(u.scale, 2.0f / 255.0f);
    EXPECT_EQ(u.offset, -128);

    ozm_nn_quant s(OZM_NN_QUANT_TF8, -1.0f, 1.0f, true, true);
    EXPECT_EQ(s.qmin, -127);
    EXPECT_EQ(s.qmax, 127);
    EXPECT_EQ(s.scale, 1.0f / 127.0f);
    EXPECT_EQ(s.offset, 0);
}

TEST(ozm_nn_quant, DataTypeConstructorTakesSignednessFromType) {
    struct sign_case {
        ozm_nn_data_type type;
        bool is_signed;
    };
    const sign_case cases[] = {
        {OZM_NN_DATA_FLOAT32, true}, {OZM_NN_DATA_2BYTE, true},  {OZM_NN_DATA_UINT8, false},
        {OZM_NN_DATA_UINT16, false}, {OZM_NN_DATA_INT32, true},  {OZM_NN_DATA_INT8, true},
        {OZM_NN_DATA_INT16, true},   {OZM_NN_DATA_UINT32, false}, {OZM_NN_DATA_INVALID, false},
        {static_cast<ozm_nn_data_type>(12), false},
    };
    for (const sign_case& c : cases) {
        ozm_nn_quant q(OZM_NN_QUANT_TF16, 0.0f, 1.0f, c.type, false);
        EXPECT_EQ(q.is_signed, c.is_signed) << c.type;
        EXPECT_EQ(q.qmax, c.is_signed ? 32767 : 65535) << c.type;
    }
}

TEST(ozm_nn_quant, ExplicitConstructorStoresParametersAsGiven) {
    ozm_nn_quant q(OZM_NN_QUANT_TF8, -3.0f, 5.0f, true, 17, 0.25f, true);
    EXPECT_EQ(q.offset, 17);
    EXPECT_EQ(q.scale, 0.25f);
    EXPECT_EQ(q.min, -3.0f);
    EXPECT_EQ(q.qmin, -127);
    EXPECT_EQ(q.qmax, 127);

    ozm_nn_quant qmn(OZM_NN_QUANT_QMN8, -3.0f, 5.0f, true, 1, 0.5f, false);
    EXPECT_EQ(qmn.qmin, 0);
    EXPECT_EQ(qmn.qmax, 0);
}

TEST(ozm_nn_quant, Predicates) {
    struct kind_case {
        ozm_nn_quant_type kind;
        bool per_channel;
        bool qmn;
        bool tf;
    };
    const kind_case cases[] = {
        {OZM_NN_QUANT_NONE, false, false, false},
        {OZM_NN_QUANT_QMN8, false, true, false},
        {OZM_NN_QUANT_QMN16, false, true, false},
        {OZM_NN_QUANT_TF8, false, false, true},
        {OZM_NN_QUANT_TF16, false, false, true},
        {OZM_NN_QUANT_TF32, false, false, true},
        {OZM_NN_QUANT_TF64, false, false, false},
        {OZM_NN_QUANT_TF8_PER_CHAN, true, false, false},
        {OZM_NN_QUANT_TF16_PER_CHAN, true, false, false},
        {OZM_NN_QUANT_TF32_PER_CHAN, true, false, false},
        {OZM_NN_QUANT_INVALID, false, false, false},
    };
    for (const kind_case& c : cases) {
        ozm_nn_quant q;
        q.type = c.kind;
        EXPECT_EQ(q.is_per_channel_quant(), c.per_channel) << c.kind;
        EXPECT_EQ(q.is_qmn_quant(), c.qmn) << c.kind;
        EXPECT_EQ(q.is_tf_quant(), c.tf) << c.kind;
    }
    ozm_nn_quant sym(OZM_NN_QUANT_TF8, -1.0f, 1.0f, true, true);
    EXPECT_TRUE(sym.is_symmetric_quant());
    ozm_nn_quant asym(OZM_NN_QUANT_TF8, -1.0f, 1.0f, true, false);
    EXPECT_FALSE(asym.is_symmetric_quant());
}

}  // namespace
