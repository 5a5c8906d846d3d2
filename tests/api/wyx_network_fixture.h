#ifndef WYX_NETWORK_FIXTURE_H
#define WYX_NETWORK_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/wyx_compiler_controller.h"
#include "api/wyx_graph_serialize.h"
#include "api/wyx_test_compiler.h"
#include "graph/graph_test_builder.h"
#include "platform/android_log_capture.h"
#include "platform/sim_npu_device.h"
#include "runtime/allocator_api.h"
#include "runtime/ozm_nn_allocator.h"
#include "runtime/wyx_log.h"
#include "runtime/wyx_network_context.h"
#include "runtime/wyx_network_info.h"

// INPUT 1 -> op 2 -> OUTPUT 3, unsigned 8-bit tensors of 1 x 2 x 2 x 3.
inline ozm_nn_graph* small_graph(const char* name, ozm_nn_op_type op = OZM_NN_OP_RELU) {
    graph_test_builder b;
    b.graph().set_name(name);
    ozm_nn_node_base* in = b.input(1);
    ozm_nn_node_base* mid = b.op(2, op);
    ozm_nn_node_base* out = b.output(3);
    b.connect(in, mid);
    b.connect(mid, out);
    return b.release();
}

// The device: every output byte is its input byte plus one.
inline int plus_one(const sim_exec_request& r) {
    if (r.buffers.size() < 2) {
        return -1;
    }
    const sim_exec_buffer& in = r.buffers.front();
    const sim_exec_buffer& out = r.buffers.back();
    const uint32_t size = in.available < out.available ? in.available : out.available;
    for (uint32_t i = 0; i < size; ++i) {
        out.memory[i] = static_cast<uint8_t>(in.memory[i] + 1);
    }
    return 0;
}

// A network context and allocator on a fresh simulated device, and a
// compile of graphs through the compiler stand-in into `info_`.
class NetworkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        sim_npu_device::instance().reset();
        android_log_capture::instance().clear();
        ASSERT_EQ(wyx_controller_network_init(&ctx_), 0u);
        ASSERT_EQ(allocator_init(&allocator_, ctx_), 0u);
        settings_ = {allocator_, 0, 0x10000000, 0, false, 1.0f, ctx_};
    }
    void TearDown() override {
        wyx_network_info_free_io(&info_);
        allocator_deinit(allocator_);
        wyx_controller_network_deinit(ctx_);
        EXPECT_EQ(script_.compilers_alive, 0u);
        EXPECT_EQ(script_.partitions_alive, 0u);
        // The device refuses malformed records; a test that sends one on
        // purpose says how many.
        EXPECT_EQ(sim_npu_device::instance().rejections(), expected_rejections_)
            << sim_npu_device::instance().last_rejection();
        wyx_set_log_level(0);
    }
    int32_t compile(ozm_nn_graph* graph) {
        wyx_test_factory factory(script_);
        return wyx_compile_graph(factory, graph, settings_, &info_, &tail_flags_);
    }
    // The small graph compiled and serialised for host execution without a
    // pool, as zubrant_wyx_nn_serialize would write it.
    std::vector<uint8_t> serialized_network() {
        EXPECT_EQ(compile(small_graph("g")), 0);
        std::vector<uint8_t> b(static_cast<size_t>(wyx_serialized_network_size(info_)));
        const wyx_network_settings settings{0, 0, 1, 0};
        EXPECT_EQ(wyx_write_network(info_, settings, b.data(), static_cast<uint32_t>(b.size()), ctx_), 0);
        return b;
    }
    static bool logged(const std::string& text) { return android_log_capture::instance().contains(text); }

    wyx_network_context* ctx_ = nullptr;
    ozm_nn_allocator* allocator_ = nullptr;
    wyx_compile_settings settings_{};
    wyx_test_script script_;
    wyx_network_info info_{};
    uint32_t tail_flags_ = 0;
    uint32_t expected_rejections_ = 0;
};

#endif
