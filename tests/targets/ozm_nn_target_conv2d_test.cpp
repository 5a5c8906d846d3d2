/*
 * Checks the convolution and depthwise targets from kernel choice to constant data in the network
 * buffer, along with the static tests that decide which layers they take. The fixture registers
 * each target in a shared context, where a later layer finds its producer. A target goes through
 * process, data offset, size query, static base address and data generation in that order, since
 * the buffer is allocated from the reported size and the constants are converted into it. The
 * static checks need only a graph, without targets or context.
 */
#include "targets/ozm_nn_target_conv2d.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_context.h"
#include "graph/npu_log.h"
#include "kernels/npu_kernel_conv_loopb_tnti.h"
#include "kernels/npu_kernel_conv_loopc_tnti_kxky.h"
#include "kernels/npu_kernel_conv_loopc_txtn_xtiling.h"
#include "kernels/npu_mem_info.h"
#include "kernels/npu_mem_model.h"
#include "kernels/npu_ti_kernel_depthwise_conv.h"
#include "support/conv_graph.h"
#include "targets/npu_perf_model.h"
#include "targets/ozm_nn_target_depthwise_conv.h"
#include "targets/ozm_nn_target_io.h"

namespace {

using target_test::fake_context;
using wyx_test::out_tensor;

// Rounds up to a multiple of 256: 0 stays 0, 1 gives 256, 256 stays 256 and 257 gives 512. The sum
// wraps for values above 0xFFFFFF00.
uint32_t align256(uint32_t n) { return (n + 255) / 256 * 256; }

class ConvTarget : public testing::Test {
 protected:
  // Creates and registers a target but leaves process() to the test, which may first set options
  // on it. The context gets a raw pointer, so the caller must keep the returned object alive while
  // other targets may look it up.
  template <typename Target = ozm_nn_target_conv2d>
  std::unique_ptr<Target> make(ozm_nn_node_base* node) {
    auto t = std::make_unique<Target>(model_, *node, context_);
    context_.targets[node] = t.get();
    return t;
  }

  fake_context context_;
  npu_mem_model mem_;
  // Initialised from mem_, so the order of these two members matters.
  npu_perf_model model_{mem_};
};

TEST_F(ConvTarget, ProcessChoosesALoopKernelAndSizesTheHardwareTensors) {
  wyx_test::two_conv_graph g;
  auto first = make(g.first.conv);
  ASSERT_EQ(first->process(), 0u);
  npu_kernel* k = first->get_kernel();
  ASSERT_NE(k, nullptr);
  // Either loop kernel is accepted, so the test doesn't depend on which one the performance model
  // rates better.
  EXPECT_TRUE(dynamic_cast<npu_kernel_conv_loopb_tnti*>(k) != nullptr ||
              dynamic_cast<npu_kernel_conv_loopc_tnti_kxky*>(k) != nullptr);
  EXPECT_GE(first->get_candidate_count(), 1u);

  // 8-bit data: a 32-bit accumulator and biases at input scale x weight scale.
  ozm_nn_tensor* bias = first->hw_bias();
  ASSERT_NE(bias, nullptr);
  EXPECT_EQ(bias->data_type(), OZM_NN_DATA_INT32);
  EXPECT_EQ(bias->quantization().type, OZM_NN_QUANT_TF32);
  EXPECT_EQ(bias->quantization().offset, 0);
  EXPECT_FLOAT_EQ(bias->quantization().scale, out_tensor(g.in)->quantization().scale *
                                                  out_tensor(g.first.weights)->quantization().scale);
  ASSERT_NE(first->hw_weights(), nullptr);
  // The order is output channels, kernel rows, kernel columns, input channels.
  EXPECT_EQ(first->hw_weights()->shape(), (ozm_nn_tensor_shape{32, 3, 3, 16}));
  EXPECT_FALSE(first->hw_weights()->storage().layout.empty());

  uint32_t s = 0, d = 0;
  ASSERT_EQ(first->get_data_size(s, d), 0u);
  // Each tensor is rounded up by itself before the sum. Sizes of 4700 and 300 bytes would need
  // 4864 + 512 = 5376, not the 5120 that rounding their sum of 5000 gives.
  EXPECT_EQ(s, align256(first->hw_weights()->storage().size) + align256(bias->storage().size));
  EXPECT_EQ(d, align256(out_tensor(g.first.conv)->storage().size));
  // The data alone takes 2048 bytes at one byte per value. The layout may add padding, hence a
  // lower bound.
  EXPECT_GE(out_tensor(g.first.conv)->storage().size, 8u * 8 * 32);

  // The second layer reads the first one's output layout.
  auto second = make(g.second.conv);
  EXPECT_EQ(second->process(), 0u);
}

// input (1 x 16 x 16 x 3) -> 3x3 convolution to 32 channels: a shallow
// first layer the image-major kernels take, by compile property 17.
TEST_F(ConvTarget, ImageMajorFirstLayerCandidatesFollowProperty17) {
  // The value none means that process() fails and leaves no kernel, not that the kernel is left
  // open.
  enum class want { loop, txtn, txtn_xtiling, none };
  struct p17_case {
    uint32_t p17;
    bool shared_producer;
    bool channel_major_input;
    want expected;
  };
  const p17_case cases[] = {
      {0, false, false, want::loop},
      {1, false, false, want::txtn},
      {2, false, false, want::txtn_xtiling},
      {2, true, false, want::none},
      {3, false, true, want::loop},
  };
  for (const p17_case& c : cases) {
    graph_test_builder b;
    ozm_nn_node_base* in = b.input(1);
    wyx_test::set_activation(out_tensor(in), {1, 16, 16, 3});
    wyx_test::conv_layer l = wyx_test::add_conv(b, in, 10, 16, 16, 3, 32);
    // A second consumer of the graph input. With property value 2 this turns the x-tiling case
    // into a refusal, with no fall back to a loop kernel.
    if (c.shared_producer) {
      b.connect(in, b.op(30));
    }
    // Gives the input a channel-major layout in advance: 3 channels padded to 32 over a 16 x 16
    // map, so 8192 bytes. With property value 3 the loop kernels are then expected.
    if (c.channel_major_input) {
      out_tensor(in)->storage().layout = {{3, 0, 3, 32}, {2, 0, 16, 16}, {1, 0, 16, 16}, {0, 0, 1, 1}};
      out_tensor(in)->storage().size = 32 * 16 * 16;
    }
    // The context is shared by all cases, so the property has to be set anew for each one.
    context_.set(OZM_NN_COMPILE_PROP_TXTN_KERNELS, c.p17);
    // The graph input's target: it has no kernel, so its layout is read
    // from its storage.
    ozm_nn_target_io io(model_, *in, context_);
    context_.targets[in] = &io;
    auto t = make(l.conv);
    // Has to come before process(), which makes the kernel choice.
    t->enable_xtiling(c.expected == want::txtn_xtiling);
    const uint32_t status = t->process();
    npu_kernel* k = t->get_kernel();
    const std::string name = "p17 " + std::to_string(c.p17);
    switch (c.expected) {
      case want::loop:
        EXPECT_EQ(status, 0u) << name;
        // A dynamic_cast of a null pointer gives null, so a missing kernel fails this check
        // without being dereferenced.
        EXPECT_TRUE(dynamic_cast<npu_kernel_conv_loopb_tnti*>(k) != nullptr ||
                    dynamic_cast<npu_kernel_conv_loopc_tnti_kxky*>(k) != nullptr)
            << name;
        break;
      case want::txtn:
        EXPECT_EQ(status, 0u) << name;
        EXPECT_NE(dynamic_cast<npu_kernel_conv_loopc_txtn*>(k), nullptr) << name;
        // A cast to a base class also succeeds for objects of a derived class, so the x-tiling
        // kernel is ruled out explicitly.
        EXPECT_EQ(dynamic_cast<npu_kernel_conv_loopc_txtn_xtiling*>(k), nullptr) << name;
        break;
      case want::txtn_xtiling:
        EXPECT_EQ(status, 0u) << name;
        EXPECT_NE(dynamic_cast<npu_kernel_conv_loopc_txtn_xtiling*>(k), nullptr) << name;
        break;
      case want::none:
        EXPECT_EQ(status, 5u) << name;  // no candidate on the image-major path
        EXPECT_EQ(k, nullptr) << name;
        break;
    }
  }
}

TEST_F(ConvTarget, StaticDataPutsTheBiasFirstAndTheWeightsAfterItsAlignedBytes) {
  wyx_test::two_conv_graph g;
  auto t = make(g.first.conv);
  EXPECT_EQ(t->set_static_base_addr(nullptr), 5u);  // no kernel yet
  ASSERT_EQ(t->process(), 0u);
  t->set_data_offset(512, 0xFFFFFFFFu);
  uint32_t s = 0, d = 0;
  ASSERT_EQ(t->get_data_size(s, d), 0u);
  // The target's data starts at offset 512, so the buffer needs those bytes in front of the s
  // bytes reported.
  std::vector<uint8_t> buffer(512 + s);
  ASSERT_EQ(t->set_static_base_addr(buffer.data()), 0u);
  // The weights start at the next multiple of 256 after the bias, counted from the target's own
  // offset. A bias of 128 bytes would put them at 512 + 256 = 768.
  const uint32_t weights_at = 512 + align256(t->hw_bias()->storage().size);
  EXPECT_EQ(t->hw_bias()->storage().data, buffer.data() + 512);
  EXPECT_EQ(t->hw_weights()->storage().data, buffer.data() + weights_at);
  npu_mem_info bias, weights;
  ASSERT_EQ(t->get_kernel()->get_data_mem_info(NPU_DATA_BIAS, bias), 0);
  ASSERT_EQ(t->get_kernel()->get_data_mem_info(NPU_DATA_WEIGHT, weights), 0);
  // The number after the plus sign is the same byte offset from the buffer start that the storage
  // pointers show, so the kernel's addresses and the converted data agree.
  EXPECT_EQ(bias.addr_symbol, "$_4294967295+512");
  EXPECT_EQ(weights.addr_symbol, "$_4294967295+" + std::to_string(weights_at));

  // Converted into the network buffer.
  EXPECT_EQ(t->generate_data(), 0u);
  // The vector starts zeroed, so a nonzero byte in the weights' range can only come from the
  // conversion.
  bool any = false;
  for (uint32_t i = 0; i < t->hw_weights()->storage().size; ++i) {
    any = any || buffer[weights_at + i] != 0;
  }
  EXPECT_TRUE(any);
}

TEST_F(ConvTarget, MissingPortsAndTensorsAreRefused) {
  // A convolution without a bias on port 2.
  graph_test_builder b;
  ozm_nn_node_base* in = b.input(1);
  ozm_nn_node_base* conv = b.op(2, OZM_NN_OP_CONV2D);
  b.connect(in, conv);
  b.connect(b.constant(3), conv, 1);
  auto t = make(conv);
  EXPECT_EQ(t->process(), 5u);
  EXPECT_EQ(t->get_kernel(), nullptr);
  std::vector<std::unique_ptr<npu_kernel>> none;
  // Each later step is also called directly after the failed process(), and each must report 5 by
  // itself instead of relying on the caller to stop.
  EXPECT_EQ(t->config_kernel(none), 5u);
  EXPECT_EQ(t->setup_hw_tensors(), 5u);
  EXPECT_EQ(t->generate_data(), 5u);
}

TEST_F(ConvTarget, PerChannelWeightsWithinOnePercentBecomeInt8PerTensor) {
  wyx_test::two_conv_graph g;
  ozm_nn_quant& q = out_tensor(g.first.weights)->quantization();
  q.type = OZM_NN_QUANT_TF8_PER_CHAN;
  q.per_channel.clear();
  q.per_channel_range.clear();
  for (int c = 0; c < 32; ++c) {
    // The ranges grow from 1.0 to 1 + 31 x 0.0003 = 1.0093, so the widest differs from the
    // narrowest by 0.93 percent, just under the one percent of the test's name.
    const float r = 1.0f + 0.0003f * static_cast<float>(c);
    q.per_channel_range.push_back({-r, r});
    ozm_nn_quant_tf tf;
    tf.scale = 2 * r / 255;
    tf.offset = -128;
    tf.qmin = 0;
    tf.qmax = 255;
    q.per_channel.push_back(tf);
  }
  auto t = make(g.first.conv);
  std::vector<std::unique_ptr<npu_kernel>> candidates;
  candidates.emplace_back(new npu_kernel_conv_loopb_tnti("c"));
  // Called directly with a single candidate: this step alone creates the hardware weights, without
  // a search by process().
  t->config_kernel(candidates);
  ASSERT_NE(t->hw_weights(), nullptr);
  EXPECT_EQ(t->hw_weights()->data_type(), OZM_NN_DATA_INT8);
  EXPECT_EQ(t->hw_weights()->quantization().type, OZM_NN_QUANT_TF8);
}

// will_use_txtn_kernel over its limits, on input -> conv -> output (and a
// second consumer of the input where a case asks for it).
struct txtn_case {
  const char* name;
  // ni and no are the last and first dimensions of the weights, k is both kernel sides, and w_out
  // is the width of the convolution's output.
  int ni, no, k, stride_x, w_out;
  bool shared_producer;
  bool expected;
};

// Rows sit on both sides of a limit. The volume 8 x 32 x 8 x 8 = 16384 passes, while 33 outputs
// count as 64 and give 32768. Sixteen input channels fail although their volume is only 16 x 32 x
// 3 x 3 = 4608, so the channel count has a limit of its own. Width 993 fails only with a shared
// producer.
constexpr txtn_case kTxtnCases[] = {
    {"shallow first layer", 3, 32, 3, 1, 56, false, true},
    {"sixteen input channels", 16, 32, 3, 1, 56, false, false},
    {"x stride 4", 3, 32, 3, 4, 56, false, false},
    {"weight volume exactly 16384", 8, 32, 8, 3, 56, false, true},
    {"33 outputs round up to 64", 8, 33, 8, 3, 56, false, false},
    {"shared producer, row pitch exactly 32768", 1, 256, 1, 1, 992, true, true},
    {"shared producer, one block more", 1, 256, 1, 1, 993, true, false},
    {"single consumer, any width", 1, 256, 1, 1, 993, false, true},
};

TEST(ConvTargetChecks, TxtnKernelLimits) {
  for (const txtn_case& c : kTxtnCases) {
    graph_test_builder b;
    ozm_nn_node_base* in = b.input(1);
    ozm_nn_node_base* conv = b.op(2, OZM_NN_OP_CONV2D);
    ozm_nn_node_base* weights = b.constant(3);
    b.connect(in, conv);
    b.connect(weights, conv, 1);
    if (c.shared_producer) {
      // An additional consumer of the input, which brings the row pitch limit into play.
      b.connect(in, b.op(4));
    }
    out_tensor(conv)->shape() = {1, 8, c.w_out, c.no};
    out_tensor(weights)->shape() = {c.no, c.k, c.k, c.ni};
    conv->prop_container().set_stride({1, 1, c.stride_x, 1});
    EXPECT_EQ(ozm_nn_target_conv2d::will_use_txtn_kernel(*conv), c.expected) << c.name;
    EXPECT_EQ(ozm_nn_target_conv2d::parent_has_multiple_consumer(*conv), c.shared_producer) << c.name;
  }
}

TEST(ConvTargetChecks, TxtnNeedsAGraphInputParentAndAConvolution) {
  graph_test_builder b;
  ozm_nn_node_base* relu = b.op(1);
  ozm_nn_node_base* conv = b.op(2, OZM_NN_OP_CONV2D);
  ozm_nn_node_base* weights = b.constant(3);
  b.connect(relu, conv);
  b.connect(weights, conv, 1);
  out_tensor(conv)->shape() = {1, 8, 8, 32};
  // These are the sizes of the accepted shallow first layer, so the relu parent is what makes the
  // convolution fail. The relu itself fails as it is no convolution.
  out_tensor(weights)->shape() = {32, 3, 3, 3};
  conv->prop_container().set_stride({1, 1, 1, 1});
  EXPECT_FALSE(ozm_nn_target_conv2d::will_use_txtn_kernel(*conv));
  EXPECT_FALSE(ozm_nn_target_conv2d::will_use_txtn_kernel(*relu));
}

TEST(ConvTargetChecks, PartitionChecks) {
  struct conv_case {
    const char* name;
    int ky, h_in, dilation, group;
    bool expected;
  };
  // The kernel may be at most 15 rows taller than the input: 20 - 5 = 15 passes and 21 - 5 = 16
  // fails. The dilated and grouped rows use a 3-row kernel on 8 rows, which keeps them clear of
  // that limit.
  const conv_case cases[] = {
      {"kernel 15 rows taller", 20, 5, 1, 1, true},
      {"kernel 16 rows taller", 21, 5, 1, 1, false},
      {"dilated", 3, 8, 2, 1, false},
      {"grouped", 3, 8, 1, 2, false},
  };
  for (const conv_case& c : cases) {
    graph_test_builder b;
    ozm_nn_node_base* in = b.input(1);
    ozm_nn_node_base* conv = b.op(2, OZM_NN_OP_CONV2D);
    ozm_nn_node_base* weights = b.constant(3);
    b.connect(in, conv);
    b.connect(weights, conv, 1);
    out_tensor(in)->shape() = {1, c.h_in, 8, 16};
    out_tensor(weights)->shape() = {32, c.ky, 3, 16};
    out_tensor(weights)->quantization() = ozm_nn_quant(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, false);
    conv->prop_container().set_dilation({1, c.dilation, c.dilation, 1});
    conv->prop_container().set_group(c.group);
    EXPECT_EQ(ozm_nn_target_conv2d::is_supported_conv(*conv), c.expected) << c.name;
  }

  graph_test_builder b;
  ozm_nn_node_base* dw = b.op(1, OZM_NN_OP_DEPTHWISE_CONV2D);
  ozm_nn_node_base* weights = b.constant(2);
  b.connect(weights, dw, 1);
  // For depthwise weights the last dimension is the channel multiplier, and only the value 1 is
  // accepted of the two tried.
  out_tensor(weights)->shape() = {32, 3, 3, 1};
  EXPECT_TRUE(ozm_nn_target_depthwise_conv::is_supported_depthwise_conv(*dw));
  out_tensor(weights)->shape() = {32, 3, 3, 2};  // a channel multiplier of 2
  EXPECT_FALSE(ozm_nn_target_depthwise_conv::is_supported_depthwise_conv(*dw));
}

TEST_F(ConvTarget, DepthwiseRunsThePerChannelKernelWith32BitBiases) {
  graph_test_builder b;
  ozm_nn_node_base* in = b.input(1);
  wyx_test::set_activation(out_tensor(in), {1, 8, 8, 32});
  wyx_test::conv_layer l = wyx_test::add_conv(b, in, 10, 8, 8, 32, 32, OZM_NN_OP_DEPTHWISE_CONV2D);
  auto t = make<ozm_nn_target_depthwise_conv>(l.conv);
  ASSERT_EQ(t->process(), 0u);
  EXPECT_NE(dynamic_cast<npu_ti_kernel_depthwise_conv*>(t->get_kernel()), nullptr);
  EXPECT_EQ(t->hw_bias()->data_type(), OZM_NN_DATA_INT32);
  // A null candidate is refused even though process() has already succeeded on this target.
  EXPECT_EQ(t->config_kernel(nullptr), 5u);
  t->set_data_offset(0, 0xFFFFFFFFu);
  uint32_t s = 0, d = 0;
  ASSERT_EQ(t->get_data_size(s, d), 0u);
  // Exactly the reported size is enough here, because the static offset is 0.
  std::vector<uint8_t> buffer(s);
  ASSERT_EQ(t->set_static_base_addr(buffer.data()), 0u);
  EXPECT_EQ(t->generate_data(), 0u);
}

}  // namespace
