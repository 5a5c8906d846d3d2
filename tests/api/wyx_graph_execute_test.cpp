// The execute front end on a network compiled by the compiler stand-in and
// loaded on the simulated device: the caller's tensors are checked against
// the network, described, run, and the outputs come back.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <functional>
#include <vector>

#include "api/wyx_graph_execute.h"
#include "api/wyx_network_fixture.h"
#include "runtime/wyx_device_memory.h"
#include "runtime/wyx_network_load.h"

namespace {

// 2 x 2 x 3 unsigned bytes per batch, as the stand-in compiles small_graph.
constexpr uint32_t kH = 2;
constexpr uint32_t kW = 2;
constexpr uint32_t kD = 3;
constexpr uint32_t kBytes = kH * kW * kD;

zubrant_wyx_nn_tensordef tensor(std::vector<uint8_t>& bytes, uint32_t batches, uint32_t valid) {
    return {batches, kH, kW, kD, bytes.data(), static_cast<uint32_t>(bytes.size()), valid, 0};
}

class Execute : public NetworkFixture {
protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        ASSERT_EQ(compile(small_graph("g")), 0);
        sim_npu_device::instance().set_exec_hook(plus_one);
    }
    void TearDown() override {
        if (loaded_) {
            wyx_controller_unload_network(ctx_);
        }
        NetworkFixture::TearDown();
    }
    void load() {
        ASSERT_EQ(wyx_controller_load_network(ctx_, &info_, 0, 1, 0), 0u);
        loaded_ = true;
    }
    wyx_execute_target target() { return {ctx_, &info_, false}; }
    // An input (0) and an output (1) buffer sized by the layout query and
    // registered with the accelerator.
    void register_buffers(zubrant_wyx_nn_hw_tensor (&t)[2], wyx_memory_record (&mem)[2]) {
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(wyx_get_memory_layout(ctx_, k == 1, 0, &t[k], nullptr), 0);
            mem[k].size = t[k].required_size;
            ASSERT_EQ(wyx_controller_memory_alloc(ctx_, &mem[k]), 0u);
            t[k].fd = mem[k].fd;
            t[k].buffer_size = mem[k].size;
            ASSERT_EQ(wyx_register_tensor(ctx_, &t[k]), 0);
        }
    }
    void release_buffers(zubrant_wyx_nn_hw_tensor (&t)[2], wyx_memory_record (&mem)[2]) {
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(wyx_deregister_tensor(ctx_, &t[k]), 0);
            wyx_controller_memory_free(ctx_, &mem[k]);
        }
    }

    bool loaded_ = false;
};

TEST_F(Execute, one_batch_runs_on_the_device_and_fills_the_output) {
    load();
    std::vector<uint8_t> in(kBytes);
    for (uint32_t i = 0; i < kBytes; ++i) {
        in[i] = static_cast<uint8_t>(10 + i);
    }
    std::vector<uint8_t> out(kBytes, 0);
    zubrant_wyx_nn_tensordef i = tensor(in, 1, kBytes);
    zubrant_wyx_nn_tensordef o = {0, 0, 0, 0, out.data(), kBytes, 0, 0};
    ASSERT_EQ(wyx_execute(target(), &i, 1, &o, 1), 0);
    EXPECT_EQ(o.batches, 1u);
    EXPECT_EQ(o.height, kH);
    EXPECT_EQ(o.width, kW);
    EXPECT_EQ(o.depth, kD);
    EXPECT_EQ(o.data_valid_len, kBytes);
    for (uint32_t k = 0; k < kBytes; ++k) {
        EXPECT_EQ(out[k], in[k] + 1) << k;
    }
}

TEST_F(Execute, batches_run_one_after_another_on_their_own_data) {
    load();
    std::vector<uint8_t> in(3 * kBytes);
    for (size_t k = 0; k < in.size(); ++k) {
        in[k] = static_cast<uint8_t>(k);
    }
    std::vector<uint8_t> out(3 * kBytes, 0);
    zubrant_wyx_nn_tensordef i = tensor(in, 3, 3 * kBytes);
    zubrant_wyx_nn_tensordef o = {0, 0, 0, 0, out.data(), 3 * kBytes, 0, 0};
    ASSERT_EQ(wyx_execute(target(), &i, 1, &o, 1), 0);
    EXPECT_EQ(o.batches, 3u);
    EXPECT_EQ(o.data_valid_len, 3 * kBytes);
    for (size_t k = 0; k < out.size(); ++k) {
        EXPECT_EQ(out[k], in[k] + 1) << k;
    }
}

struct mismatch_case {
    const char* what;
    std::function<void(std::vector<zubrant_wyx_nn_tensordef>&, std::vector<zubrant_wyx_nn_tensordef>&)> damage;
    int32_t result;
    const char* message;
};

const mismatch_case kMismatches[] = {
    {"no batches", [](auto& i, auto&) { i[0].batches = 0; }, -13, "Batches is equal to 0"},
    {"two inputs for a one-input network", [](auto& i, auto&) { i.push_back(i[0]); }, -13,
     "Invalid number of input buffers: received 2 expected: 1"},
    {"no outputs", [](auto&, auto& o) { o.clear(); }, -13, "At least one input and output needed"},
    {"two outputs", [](auto&, auto& o) { o.push_back(o[0]); }, -13,
     "Invalid number of output buffers: received 2 expected: 1"},
    {"input valid length beyond its data", [](auto& i, auto&) { i[0].data_valid_len = i[0].dataLen + 1; }, -13,
     "Invalid data sizes input[0]"},
    {"output valid length beyond its data", [](auto&, auto& o) { o[0].data_valid_len = o[0].dataLen + 1; }, -13,
     "Invalid data sizes output[0]"},
    {"input valid length not its elements", [](auto& i, auto&) { i[0].data_valid_len = kBytes - 1; }, -12,
     "Invalid tensor length"},
    {"input of other dimensions", [](auto& i, auto&) { i[0].depth = 2; i[0].width = 3; }, -12,
     "Invalid tensor dimensions"},
    {"input without data", [](auto& i, auto&) { i[0].data = nullptr; }, -12, "Invalid tensor length"},
    {"output smaller than the network's output", [](auto&, auto& o) { o[0].dataLen = kBytes - 1; }, -13,
     "Data length < valid length"},
};

TEST_F(Execute, every_count_and_size_mismatch_gives_its_code) {
    load();
    std::vector<uint8_t> in(kBytes, 1);
    std::vector<uint8_t> out(kBytes, 0);
    for (const mismatch_case& c : kMismatches) {
        std::vector<zubrant_wyx_nn_tensordef> inputs = {tensor(in, 1, kBytes)};
        std::vector<zubrant_wyx_nn_tensordef> outputs = {{0, 0, 0, 0, out.data(), kBytes, 0, 0}};
        c.damage(inputs, outputs);
        android_log_capture::instance().clear();
        const uint32_t runs = sim_npu_device::instance().executions();
        EXPECT_EQ(wyx_execute(target(), inputs.data(), static_cast<uint32_t>(inputs.size()), outputs.data(),
                              static_cast<uint32_t>(outputs.size())),
                  c.result)
            << c.what;
        EXPECT_TRUE(logged(c.message)) << c.what;
        EXPECT_EQ(sim_npu_device::instance().executions(), runs) << c.what;
    }
}

TEST_F(Execute, sixteen_bit_output_needs_twice_the_bytes) {
    info_.outputs[0].desc.quant_kind = WYX_QUANT_TF16;
    load();
    std::vector<uint8_t> in(kBytes, 1);
    std::vector<uint8_t> out(2 * kBytes, 0);
    zubrant_wyx_nn_tensordef i = tensor(in, 1, kBytes);
    zubrant_wyx_nn_tensordef o = {0, 0, 0, 0, out.data(), 2 * kBytes - 1, 0, 0};
    EXPECT_EQ(wyx_execute(target(), &i, 1, &o, 1), -13);
    EXPECT_TRUE(logged("Data length < valid length"));
}

TEST_F(Execute, input_batches_must_match_the_first_input) {
    // Two inputs of a network; the second carries fewer batches than the first.
    wyx_network_info_free_io(&info_);
    graph_test_builder b;
    ozm_nn_node_base* a = b.input(1);
    ozm_nn_node_base* c = b.input(4);
    ozm_nn_node_base* add = b.op(2, OZM_NN_OP_ELEMENTWISE_ADD);
    ozm_nn_node_base* out = b.output(3);
    b.connect(a, add, 0);
    b.connect(c, add, 1);
    b.connect(add, out);
    ASSERT_EQ(compile(b.release()), 0);
    load();
    std::vector<uint8_t> first(2 * kBytes, 1);
    std::vector<uint8_t> second(kBytes, 1);
    std::vector<uint8_t> result(2 * kBytes, 0);
    zubrant_wyx_nn_tensordef inputs[2] = {tensor(first, 2, 2 * kBytes), tensor(second, 1, kBytes)};
    zubrant_wyx_nn_tensordef o = {0, 0, 0, 0, result.data(), 2 * kBytes, 0, 0};
    EXPECT_EQ(wyx_execute(target(), inputs, 2, &o, 1), -13);
    EXPECT_TRUE(logged("Invalid number of batches input[1]: 1 vs 2"));
}

TEST_F(Execute, output_with_minimum_and_maximum_tensors) {
    info_.io_entries[1].flags = WYX_IO_MIN_MAX_TENSORS;
    info_.outputs[0].desc.min = -2.0f;
    info_.outputs[0].desc.max = 6.0f;
    load();
    std::vector<uint8_t> in(3 * kBytes, 1);
    std::vector<uint8_t> out(3 * kBytes, 0);
    std::vector<uint8_t> mins(12, 0);
    std::vector<uint8_t> maxs(12, 0);
    std::vector<uint8_t> no_float(4, 0);
    zubrant_wyx_nn_tensordef i = tensor(in, 3, 3 * kBytes);
    zubrant_wyx_nn_tensordef o[4] = {{0, 0, 0, 0, out.data(), 3 * kBytes, 0, 0},
                                     {3, 1, 1, 1, mins.data(), 12, 12, 0},
                                     {3, 1, 1, 1, maxs.data(), 12, 12, 0},
                                     {1, 1, 1, 1, no_float.data(), 4, 4, 0}};
    ASSERT_EQ(wyx_execute(target(), &i, 1, o, 4), 0);
    EXPECT_EQ(o[0].data_valid_len, 3 * kBytes);
    for (int b = 0; b < 3; ++b) {
        float lo = 0;
        float hi = 0;
        std::memcpy(&lo, &mins[4 * b], 4);
        std::memcpy(&hi, &maxs[4 * b], 4);
        EXPECT_EQ(lo, -2.0f);
        EXPECT_EQ(hi, 6.0f);
    }

    o[1].data_valid_len = 8;
    EXPECT_EQ(wyx_execute(target(), &i, 1, o, 4), -13);
    EXPECT_TRUE(logged("Invalid output min data length"));
    o[1].data_valid_len = 12;
    o[3].dataLen = 0;  // no float-request word to read
    o[3].data_valid_len = 0;
    EXPECT_EQ(wyx_execute(target(), &i, 1, o, 4), -12);
    EXPECT_TRUE(logged("Invalid float request tensor"));
}

TEST_F(Execute, memory_layout_of_inputs_and_outputs) {
    load();
    zubrant_wyx_nn_hw_tensor t{};
    uint8_t quant[16] = {};
    ASSERT_EQ(wyx_get_memory_layout(ctx_, false, 0, &t, quant), 0);
    EXPECT_EQ(t.format, 2u);  // depth, width, height
    EXPECT_EQ(t.element_size, 1u);
    EXPECT_EQ(t.num_dims, 4u);
    EXPECT_EQ(t.dims[0].count, kD);
    EXPECT_EQ(t.dims[1].count, kW);
    EXPECT_EQ(t.dims[2].count, kH);
    EXPECT_EQ(t.required_size, 32u);  // 12 bytes rounded up
    EXPECT_EQ(t.buffer_id, info_.inputs[0].desc.buffer_id);
    EXPECT_EQ(std::memcmp(quant, &info_.inputs[0].desc.min, 16), 0);
    EXPECT_EQ(wyx_get_memory_layout(ctx_, true, 0, &t, nullptr), 0);
    EXPECT_EQ(t.buffer_id, info_.outputs[0].desc.buffer_id);
    EXPECT_EQ(wyx_get_memory_layout(ctx_, false, 1, &t, nullptr), -1);
    EXPECT_TRUE(logged("Requested buffer is invalid"));
}

TEST_F(Execute, registering_maps_whole_pages) {
    load();
    wyx_memory_record caller{};
    caller.size = 5000;
    ASSERT_EQ(wyx_controller_memory_alloc(ctx_, &caller), 0u);
    zubrant_wyx_nn_hw_tensor t{};
    t.fd = caller.fd;
    t.buffer_size = 5000;
    t.max_batches = 1;
    ASSERT_EQ(wyx_register_tensor(ctx_, &t), 0);
    const uint32_t addr = static_cast<uint32_t>(t.handle & 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(t.handle >> 32), ctx_->network_handle);
    EXPECT_NE(sim_npu_device::instance().memory_at(addr, 8192), nullptr);
    EXPECT_EQ(sim_npu_device::instance().memory_at(addr, 8193), nullptr);
    EXPECT_EQ(wyx_deregister_tensor(ctx_, &t), 0);
    EXPECT_EQ(wyx_controller_memory_free(ctx_, &caller), 4u);  // never mapped on the device by itself

    t.max_batches = 1000;
    EXPECT_EQ(wyx_register_tensor(ctx_, &t), -1);
    EXPECT_TRUE(logged("Can not register tensor, as the batch dimension of 1000 exceeds maximum"));
}

TEST_F(Execute, registered_execution_refuses_empty_lists) {
    zubrant_wyx_nn_hw_tensor t{};
    EXPECT_EQ(wyx_execute_hw(target(), &t, 0, &t, 1, nullptr, nullptr), -7);
    EXPECT_EQ(wyx_execute_hw(target(), &t, 1, nullptr, 1, nullptr, nullptr), -7);
}

// Registered buffers: the layout query sizes them, register maps them, and
// the network runs on them directly, with or without a completion callback.
TEST_F(Execute, registered_buffers_run_directly) {
    load();
    zubrant_wyx_nn_hw_tensor t[2] = {};
    wyx_memory_record mem[2] = {};
    ASSERT_NO_FATAL_FAILURE(register_buffers(t, mem));
    auto* in = static_cast<uint8_t*>(mem[0].cpu_addr);
    auto* out = static_cast<uint8_t*>(mem[1].cpu_addr);
    for (uint32_t k = 0; k < kBytes; ++k) {
        in[k] = static_cast<uint8_t>(k + 40);
    }
    ASSERT_EQ(wyx_execute_hw(target(), &t[0], 1, &t[1], 1, nullptr, nullptr), 0);
    for (uint32_t k = 0; k < kBytes; ++k) {
        EXPECT_EQ(out[k], static_cast<uint8_t>(k + 41)) << k;
    }

    struct done_state {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        int32_t status = -100;
    } done;
    auto on_done = [](void* user, int32_t status) {
        auto* d = static_cast<done_state*>(user);
        std::lock_guard<std::mutex> lock(d->m);
        d->status = status;
        d->done = true;
        d->cv.notify_all();
    };
    std::memset(out, 0, kBytes);
    ASSERT_EQ(wyx_execute_hw(target(), &t[0], 1, &t[1], 1, on_done, &done), 0);
    {
        std::unique_lock<std::mutex> lock(done.m);
        ASSERT_TRUE(done.cv.wait_for(lock, std::chrono::seconds(10), [&] { return done.done; }));
    }
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(out[0], 41);
    release_buffers(t, mem);
}

// With a completion callback the controller runs the network after the call
// has returned, on the records the call built: they must outlive it. Many
// runs back to back give the execute thread every chance to read them late
// (a sanitizer build reports a read of freed records).
TEST_F(Execute, completion_callback_runs_on_records_that_outlive_the_call) {
    load();
    zubrant_wyx_nn_hw_tensor t[2] = {};
    wyx_memory_record mem[2] = {};
    ASSERT_NO_FATAL_FAILURE(register_buffers(t, mem));
    auto* in = static_cast<uint8_t*>(mem[0].cpu_addr);
    auto* out = static_cast<uint8_t*>(mem[1].cpu_addr);
    struct done_state {
        std::mutex m;
        std::condition_variable cv;
        int runs = 0;
        int failed = 0;
    } done;
    auto on_done = [](void* user, int32_t status) {
        auto* d = static_cast<done_state*>(user);
        std::lock_guard<std::mutex> lock(d->m);
        ++d->runs;
        d->failed += status != 0 ? 1 : 0;
        d->cv.notify_all();
    };
    constexpr int kRuns = 200;
    for (int run = 0; run < kRuns; ++run) {
        in[0] = static_cast<uint8_t>(run);
        ASSERT_EQ(wyx_execute_hw(target(), &t[0], 1, &t[1], 1, on_done, &done), 0);
        std::unique_lock<std::mutex> lock(done.m);
        ASSERT_TRUE(done.cv.wait_for(lock, std::chrono::seconds(10), [&] { return done.runs == run + 1; }));
        ASSERT_EQ(out[0], static_cast<uint8_t>(run + 1)) << run;
    }
    EXPECT_EQ(done.failed, 0);
    release_buffers(t, mem);
}

// A graph whose unsupported tail the partitioner cut off: the tail flags of
// the compile reach the io entries, execute marks the output records, and
// the runtime produces the outputs on the CPU.
TEST_F(Execute, cpu_tails_produce_the_outputs) {
    struct tail_case {
        ozm_nn_op_type op;
        uint32_t out_bytes;  // per batch
    };
    for (const tail_case c : {tail_case{OZM_NN_OP_ARGMAX, 4 * kH * kW}, tail_case{OZM_NN_OP_SOFTMAX, kBytes}}) {
        wyx_network_info_free_io(&info_);
        script_ = wyx_test_script();
        script_.supported = false;
        const ozm_nn_op_type op = c.op;
        script_.parts = [op](ozm_nn_graph&) {
            graph_test_builder tail;
            ozm_nn_node_base* in = tail.input(10);
            ozm_nn_node_base* t = tail.op(20, op);
            tail.connect(in, t);
            tail.connect(t, tail.output(30));
            return std::vector<ozm_nn_partition_item>{{true, small_graph("body")}, {false, tail.release()}};
        };
        tail_flags_ = 0;
        ASSERT_EQ(compile(small_graph("g")), 0);
        load();
        // Depth values 1, 5, 3 at every pixel: the maximum is at depth 1.
        std::vector<uint8_t> in(kBytes);
        for (uint32_t k = 0; k < kBytes; ++k) {
            in[k] = static_cast<uint8_t>(k % 3 == 0 ? 1 : k % 3 == 1 ? 5 : 3);
        }
        std::vector<uint8_t> out(c.out_bytes, 0xEE);
        zubrant_wyx_nn_tensordef i = tensor(in, 1, kBytes);
        zubrant_wyx_nn_tensordef o = {0, 0, 0, 0, out.data(), c.out_bytes, 0, 0};
        ASSERT_EQ(wyx_execute(target(), &i, 1, &o, 1), 0) << op;
        EXPECT_EQ(o.data_valid_len, c.out_bytes) << op;
        for (uint32_t p = 0; p < kH * kW; ++p) {
            if (op == OZM_NN_OP_ARGMAX) {
                int32_t index = -1;
                std::memcpy(&index, &out[4 * p], 4);
                EXPECT_EQ(index, 1) << "pixel " << p;
            } else {
                // Probabilities over 0..1 in eight bits: the largest input
                // has the largest share and the shares add up to one.
                const uint8_t* px = &out[3 * p];
                EXPECT_GT(px[1], px[2]);
                EXPECT_GT(px[2], px[0]);
                EXPECT_NEAR(px[0] + px[1] + px[2], 255, 3);
            }
        }
        wyx_controller_unload_network(ctx_);
        loaded_ = false;
    }
}

}  // namespace
