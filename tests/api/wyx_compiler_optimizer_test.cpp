// The compile driver at graph-context level with the compiler stand-in:
// an offline model or an appended node list compiles, loads and executes;
// the appended list's softmax beta reaches the output descriptions.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "api/wyx_graph_context.h"
#include "api/wyx_graph_execute.h"
#include "api/wyx_network_fixture.h"

namespace {

output tensor_output(uint32_t b, uint32_t h, uint32_t w, uint32_t d, uint32_t element_size) {
    output o;
    std::memset(&o, 0, sizeof o);
    o.rank = 4;
    o.max_sizes[0] = b;
    o.max_sizes[1] = h;
    o.max_sizes[2] = w;
    o.max_sizes[3] = d;
    o.elementsize = element_size;
    return o;
}

class ContextCompile : public ::testing::Test {
protected:
    void SetUp() override {
        sim_npu_device::instance().reset();
        sim_npu_device::instance().set_exec_hook(plus_one);
        android_log_capture::instance().clear();
        ctx_ = do_graph_startup();
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override {
        do_teardown(ctx_);
        EXPECT_EQ(script_.compilers_alive + script_.partitions_alive, 0u);
        EXPECT_EQ(sim_npu_device::instance().rejections(), expected_rejections_)
            << sim_npu_device::instance().last_rejection();
    }
    int32_t compile() {
        ctx_->state = WYX_GRAPH_BUILDING;
        wyx_test_factory factory(script_);
        const int32_t rc = wyx_compiler_optimizer(ctx_, 0x10000000, factory);
        if (rc == 0) {
            ctx_->state = WYX_GRAPH_COMPILED;
        }
        return rc;
    }

    wyx_graph_context* ctx_ = nullptr;
    wyx_test_script script_;
    uint32_t expected_rejections_ = 0;
};

TEST_F(ContextCompile, offline_model_compiles_loads_and_executes) {
    std::unique_ptr<ozm_nn_graph> graph(small_graph("g"));
    std::ostringstream os;
    ASSERT_EQ(graph->serialize(os, true), 0u);
    const std::string model = os.str();
    ctx_->offline_model = reinterpret_cast<const uint8_t*>(model.data());
    ctx_->offline_model_size = static_cast<uint32_t>(model.size());
    ASSERT_EQ(compile(), 0);
    EXPECT_EQ(ctx_->network_info.num_inputs, 1u);
    EXPECT_EQ(ctx_->network_info.num_outputs, 1u);
    ASSERT_EQ(do_prepare(ctx_, 1), 0);
    EXPECT_EQ(ctx_->state, static_cast<uint32_t>(WYX_GRAPH_LOADED));

    std::vector<uint8_t> in(12);
    for (uint32_t i = 0; i < 12; ++i) {
        in[i] = static_cast<uint8_t>(7 * i);
    }
    std::vector<uint8_t> out(12, 0);
    zubrant_wyx_nn_tensordef i = {1, 2, 2, 3, in.data(), 12, 12, 0};
    zubrant_wyx_nn_tensordef o = {0, 0, 0, 0, out.data(), 12, 0, 0};
    ASSERT_EQ(do_execute(ctx_, &i, 1, &o, 1), 0);
    for (uint32_t k = 0; k < 12; ++k) {
        EXPECT_EQ(out[k], static_cast<uint8_t>(in[k] + 1)) << k;
    }
}

TEST_F(ContextCompile, model_that_does_not_read_is_a_graph_error) {
    const uint8_t model[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ctx_->offline_model = model;
    ctx_->offline_model_size = sizeof model;
    EXPECT_EQ(compile(), 1);
    EXPECT_TRUE(android_log_capture::instance().contains("create graph error"));
    EXPECT_EQ(script_.compiled_graph, "");
}

TEST_F(ContextCompile, appended_softmax_beta_marks_the_outputs) {
    const output image = tensor_output(1, 2, 2, 3, 1);
    const output scalar = tensor_output(1, 1, 1, 1, 4);
    const float range_min = 0.0f;
    const float range_max = 6.0f;
    const float beta = 0.5f;
    const input softmax_inputs[4] = {{0x100, 0}, {0x200, 0}, {0x201, 0}, {0x202, 0}};
    const output softmax_outputs[3] = {image, scalar, scalar};
    const input output_inputs[1] = {{0x300, 0}};
    ASSERT_EQ(do_append_node(ctx_, 0x100, 0, 0, 0, 1, nullptr, &image), 0);
    ASSERT_EQ(do_append_const_node(ctx_, 0x200, 1, 1, 1, 1, reinterpret_cast<const uint8_t*>(&range_min), 4), 0);
    ASSERT_EQ(do_append_const_node(ctx_, 0x201, 1, 1, 1, 1, reinterpret_cast<const uint8_t*>(&range_max), 4), 0);
    ASSERT_EQ(do_append_const_node(ctx_, 0x202, 1, 1, 1, 1, reinterpret_cast<const uint8_t*>(&beta), 4), 0);
    ASSERT_EQ(do_append_node(ctx_, 0x300, 119, 0, 4, 3, softmax_inputs, softmax_outputs), 0);
    ASSERT_EQ(do_append_node(ctx_, 0x400, 1, 0, 1, 0, output_inputs, nullptr), 0);
    ASSERT_EQ(compile(), 0);
    EXPECT_EQ(script_.compiled_graph, "test-graph");
    ASSERT_EQ(ctx_->network_info.num_outputs, 1u);
    EXPECT_EQ(ctx_->network_info.outputs[0].desc.dims[0].flags, 1u);
    EXPECT_EQ(ctx_->network_info.outputs[0].desc.softmax_beta, 0.5f);
    EXPECT_EQ(ctx_->network_info.inputs[0].desc.softmax_beta, 0.0f);

    uint8_t flags[4] = {9, 9, 9, 9};
    float reported = 0.0f;
    ctx_->cpu_tail_flags = 0x300;
    EXPECT_EQ(temp_network_scan(ctx_, &flags[0], &flags[1], &flags[2], &flags[3], &reported), 0);
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 4), (std::vector<uint8_t>{0, 0, 1, 1}));
    EXPECT_EQ(reported, 0.5f);
}

}  // namespace
