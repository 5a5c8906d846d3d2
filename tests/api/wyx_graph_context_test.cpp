#include "api/wyx_graph_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/android_log_capture.h"
#include "platform/sim_npu_device.h"
#include "runtime/network_fixture.h"
#include "runtime/wyx_network_context.h"
#include "runtime/wyx_network_load.h"
#include "zubrant_wyx_nn.h"

namespace {

// A start that fails part-way, with one of the two devices refusing to
// open, yields no graph and leaves neither a descriptor nor a runtime
// reference behind, through the context start-up and through the API.
TEST(GraphStartup, AFailedStartReleasesItsDescriptorsAndReference) {
  sim_npu_device& sim = sim_npu_device::instance();
  for (const char* refused : {YKM_NPU_DEVICE_PATH, ION_DEVICE_PATH}) {
    sim_npu_config config;
    config.failing_opens = {refused};
    sim.reset(config);
    const size_t devices = sim.open_devices();
    const uint32_t references = wyx_controller_runtime_references();
    EXPECT_EQ(do_graph_startup(), nullptr) << refused;
    EXPECT_EQ(sim.open_devices(), devices) << refused;
    EXPECT_EQ(wyx_controller_runtime_references(), references) << refused;
    uint32_t id = 0;
    EXPECT_EQ(zubrant_wyx_nn_init(&id), -2) << refused;
    EXPECT_EQ(sim.open_devices(), devices) << refused;
    EXPECT_EQ(wyx_controller_runtime_references(), references) << refused;
  }
  sim.reset();
}

// A graph context whose network info holds a compiled network, as the
// compile driver leaves it, on a fresh simulated device.
class GraphContextPrepare : public ::testing::Test {
 protected:
  void SetUp() override {
    sim().reset(sim_npu_config());
    ctx_ = do_graph_startup();
    ASSERT_NE(ctx_, nullptr);
    // The records point at this array (no static-nodes mode), so it lives
    // as long as the fixture.
    tensor_output_.rank = 4;
    for (uint32_t& size : tensor_output_.max_sizes) size = 1;
    tensor_output_.max_sizes[3] = 8;
    tensor_output_.elementsize = 1;
    ASSERT_EQ(do_append_node(ctx_, 0x10, 0, 0, 0, 1, nullptr, &tensor_output_), 0);
    ASSERT_EQ(do_append_node(ctx_, 0x11, 1, 0, 1, 0, &output_input_, nullptr), 0);
    ctx_->state = WYX_GRAPH_BUILDING;
  }

  void TearDown() override {
    // The test network's buffers live in its own allocator, so they go
    // after the unload and before the context.
    wyx_controller_unload_network(ctx_->network);
    net_.reset();
    do_teardown(ctx_);
    EXPECT_TRUE(sim().loaded_networks().empty());
    EXPECT_EQ(sim().rejections(), expected_rejections_) << sim().last_rejection();
  }

  void compiled() {
    net_ = std::make_unique<test_network>(ctx_->network);
    ctx_->network_info = net_->info;
    // The context frees its io arrays, which come from malloc.
    ctx_->network_info.inputs = static_cast<_wyx_buffer_v2_t*>(std::malloc(sizeof(_wyx_buffer_v2_t)));
    ctx_->network_info.outputs = static_cast<_wyx_buffer_v2_t*>(std::malloc(sizeof(_wyx_buffer_v2_t)));
    std::memcpy(ctx_->network_info.inputs, net_->info.inputs, sizeof(_wyx_buffer_v2_t));
    std::memcpy(ctx_->network_info.outputs, net_->info.outputs, sizeof(_wyx_buffer_v2_t));
    ctx_->state = WYX_GRAPH_COMPILED;
  }

  static sim_npu_device& sim() { return sim_npu_device::instance(); }

  wyx_graph_context* ctx_ = nullptr;
  std::unique_ptr<test_network> net_;
  const input output_input_{0x10, 0};
  uint32_t expected_rejections_ = 0;
  output tensor_output_{};
};

TEST_F(GraphContextPrepare, LoadingACompiledGraphMakesItLoadedAndDropsTheRecords) {
  compiled();
  uint32_t power = 5;
  ASSERT_EQ(do_config(ctx_, ZUBRANT_WYX_NN_CONFIG_POWER, &power, 4), 0);
  ASSERT_EQ(do_prepare(ctx_, 1), 0);
  EXPECT_EQ(ctx_->state, WYX_GRAPH_LOADED);
  EXPECT_EQ(ctx_->nodes.count, 0u);
  EXPECT_EQ(ctx_->nodes.head, nullptr);
  ASSERT_EQ(sim().loaded_networks().size(), 1u);
  // The power level set before the load reached the driver with it.
  EXPECT_EQ(sim().last_load().record.power_level, 5u);
  // A loaded graph has nothing left to prepare.
  EXPECT_EQ(do_prepare(ctx_, 1), 0);
  EXPECT_EQ(sim().loaded_networks().size(), 1u);
}

TEST_F(GraphContextPrepare, PrepareWithoutLoadingStopsAtCompiled) {
  compiled();
  EXPECT_EQ(do_prepare(ctx_, 0), 0);
  EXPECT_EQ(ctx_->state, WYX_GRAPH_COMPILED);
  EXPECT_TRUE(sim().loaded_networks().empty());
  EXPECT_EQ(ctx_->nodes.count, 2u);
}

TEST_F(GraphContextPrepare, FailedLoadKeepsTheCompiledGraphAndItsRecords) {
  compiled();
  std::memset(net_->blob->native(), 0, 16);  // no longer a network blob
  net_->blob->complete();
  EXPECT_EQ(do_prepare(ctx_, 1), -11);
  EXPECT_EQ(ctx_->state, WYX_GRAPH_COMPILED);
  EXPECT_EQ(ctx_->nodes.count, 2u);
}

TEST_F(GraphContextPrepare, GraphUnderConstructionFailsInCompilation) {
  // Beside the input's straight path to the output, a float softmax that
  // no accelerator part feeds: a graph the compiler refuses.
  ASSERT_EQ(do_append_node(ctx_, 0x12, 46, 0, 1, 1, &output_input_, &tensor_output_), 0);
  android_log_capture::instance().clear();
  EXPECT_EQ(do_prepare(ctx_, 1), -16);
  EXPECT_FALSE(android_log_capture::instance().contains("create graph error"));
  EXPECT_TRUE(android_log_capture::instance().contains("Compiler call failed"));
  EXPECT_EQ(ctx_->state, WYX_GRAPH_BUILDING);
}

TEST_F(GraphContextPrepare, ConfigurationOfALoadedGraph) {
  compiled();
  ASSERT_EQ(do_prepare(ctx_, 1), 0);
  android_log_capture::instance().clear();
  // Settings that only a graph before compilation takes.
  struct refused {
    uint32_t id;
    const char* message;
  };
  const refused cases[] = {
      {ZUBRANT_WYX_NN_CONFIG_PREALLOC_GROUPS, "Invalid state for pre-alloc request"},
      {ZUBRANT_WYX_NN_CONFIG_DSP_EXECUTION, "Invalid state for requesting DSP execution"},
      {ZUBRANT_WYX_NN_CONFIG_COMPRESSION, "Invalid state for compression request"},
      {ZUBRANT_WYX_NN_CONFIG_FORCE_SIGNED, "Invalid state for forcing signedness"},
  };
  uint32_t value = 7;
  for (const refused& c : cases) {
    EXPECT_EQ(do_config(ctx_, c.id, &value, 4), -9) << c.id;
    EXPECT_TRUE(android_log_capture::instance().contains(c.message)) << c.message;
  }
  const uint32_t options = ctx_->options;
  EXPECT_EQ(do_config(ctx_, ZUBRANT_WYX_NN_CONFIG_DISABLE_XTILING, nullptr, 0), 0);
  EXPECT_TRUE(android_log_capture::instance().contains("cannot disable x-tiling: wrong stage"));
  EXPECT_EQ(ctx_->options, options);
  // DCVS reaches the loaded network at once.
  EXPECT_EQ(do_config(ctx_, ZUBRANT_WYX_NN_CONFIG_DCVS, &value, 4), 0);
  const auto props = sim().set_properties();
  ASSERT_FALSE(props.empty());
  EXPECT_EQ(props.back().params[0], 7u);
  EXPECT_EQ(ctx_->network_info.dcvs_value, 7u);
  EXPECT_NE(ctx_->network_info.flags & WYX_NET_DCVS_SET, 0u);
}

TEST(GraphContextRecords, StaticNodesKeepPrivateCopiesOfTheCallerArrays) {
  wyx_graph_context* ctx = do_graph_startup();
  ASSERT_NE(ctx, nullptr);
  input in[2] = {{1, 0}, {2, 1}};
  uint8_t data[3] = {7, 8, 9};
  ASSERT_EQ(do_append_node(ctx, 0x20, 15, 0, 2, 0, in, nullptr), 0);  // before the mode: points at the caller
  ASSERT_EQ(do_config(ctx, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0);
  ASSERT_EQ(do_append_node(ctx, 0x21, 15, 0, 2, 0, in, nullptr), 0);
  ASSERT_EQ(do_append_const_node(ctx, 0x22, 1, 1, 1, 3, data, 3), 0);
  ASSERT_EQ(do_append_empty_const_node(ctx, 0x23, 1, 2, 3, 4, 24), 0);
  in[0].src_id = 99;
  data[0] = 0;
  const _node* first = ctx->nodes.head;
  const _node* copied = first->next;
  const _node* constant = copied->next;
  const _node* empty = constant->next;
  EXPECT_EQ(ctx->nodes.count, 4u);
  EXPECT_EQ(first->inputs, in);
  EXPECT_EQ(copied->inputs[0].src_id, 1u);
  EXPECT_EQ(copied->inputs[1].output_idx, 1u);
  EXPECT_EQ(copied->words[0], 15u);
  EXPECT_EQ(copied->words[2], 2u);
  EXPECT_EQ(constant->kind, WYX_NODE_CONSTANT);
  EXPECT_EQ(constant->data[0], 7);
  EXPECT_EQ(constant->data_len, 3u);
  EXPECT_EQ(empty->kind, WYX_NODE_EMPTY_CONSTANT);
  EXPECT_EQ(empty->data, nullptr);
  EXPECT_EQ(empty->data_len, 24u);
  EXPECT_EQ(empty->words[3], 4u);
  EXPECT_EQ(empty->record_size, 56u);
  EXPECT_EQ(ctx->nodes.tail, empty);
  EXPECT_EQ(do_teardown(ctx), 0);
}

}  // namespace
