/*
 * Checks that a depth concatenation makes its inputs slices of one output buffer, and that a graph
 * input takes the layout its consumer reads. The concat fixture builds producers with ready
 * layouts, processes and registers their targets, and only then creates the concat target, which
 * each test processes itself. Placement follows in a fixed order: process, data offset, then base
 * address, which also moves the producers' output tensors. Refusals are checked by their exact
 * status numbers.
 */
#include "targets/ozm_nn_target_concat.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/compiler_test_support.h"
#include "fake_context.h"
#include "graph/npu_log.h"
#include "kernels/npu_mem_model.h"
#include "support/conv_graph.h"
#include "targets/npu_perf_model.h"
#include "targets/ozm_nn_target_conv2d.h"
#include "targets/ozm_nn_target_io.h"

namespace {

using target_test::fake_context;
using wyx_test::out_tensor;

// A producer without a kernel: placement moves its output only.
class plain_target : public ozm_nn_target_base {
 public:
  using ozm_nn_target_base::ozm_nn_target_base;

 protected:
  uint32_t do_process() override { return 0; }
};

// Depth-32 blocks over a width-10, height-4 map.
ozm_nn_data_layout blocked(uint32_t depth, uint32_t block = 32, uint32_t width = 10) {
  return {{3, 0, block, block}, {2, 0, width, width}, {3, 0, depth / block, depth / block}, {1, 0, 4, 4}};
}

// relu producers of the given depths -> CONCAT on the depth axis.
class ConcatTarget : public testing::Test {
 protected:
  // Must return void, because ASSERT_EQ leaves the enclosing function with a plain return.
  void build(const std::vector<uint32_t>& depths, int axis = 3) {
    concat_ = b_.op(100, OZM_NN_OP_CONCAT);
    concat_->prop_container().set_axis(axis);
    // A node of open port count gets its output port on first use.
    concat_->port(OZM_NN_PORT_OUTPUT, 0)->set_tensor(ozm_nn_factory::get().create_tensor(
        "cat", OZM_NN_DATA_UINT8, {1, 4, 10, 128}, ozm_nn_quant(OZM_NN_QUANT_TF8, 0.0f, 6.0f, false, false)));
    for (size_t k = 0; k < depths.size(); ++k) {
      ozm_nn_node_base* p = b_.op(static_cast<uint32_t>(k + 1));
      out_tensor(p)->shape() = {1, 4, 10, static_cast<int>(depths[k])};
      out_tensor(p)->storage().layout = blocked(depths[k]);
      b_.connect(p, concat_, static_cast<int>(k));
      producers_.push_back(p);
      auto t = std::make_unique<plain_target>(model_, *p, context_);
      ASSERT_EQ(t->process(), 0u);
      // The context holds a raw pointer while producer_targets_ owns the object. Growing that
      // vector moves the unique_ptrs, not the targets, so registered pointers stay valid.
      context_.targets[p] = t.get();
      producer_targets_.push_back(std::move(t));
    }
    // Not processed here, so that a test can first alter the producers' layouts.
    target_ = std::make_unique<ozm_nn_target_concat>(model_, *concat_, context_);
  }

  graph_test_builder b_;
  ozm_nn_node_base* concat_ = nullptr;
  std::vector<ozm_nn_node_base*> producers_;
  std::vector<std::unique_ptr<plain_target>> producer_targets_;
  std::unique_ptr<ozm_nn_target_concat> target_;
  fake_context context_;
  npu_mem_model mem_;
  // Initialised from mem_, so mem_ has to be declared before it.
  npu_perf_model model_{mem_};
};

TEST_F(ConcatTarget, InputsGetSlicesOfEveryOutputRow) {
  build({32, 64, 32});
  ASSERT_EQ(target_->process(), 0u);
  // Each offset is the sum of the earlier depths times the width of 10: 32 x 10 = 320, then 320 +
  // 64 x 10 = 960, then 960 + 320 = 1280. The last entry is the end of one output row, not an
  // input.
  EXPECT_EQ(target_->input_offsets(), (std::vector<uint32_t>{0, 320, 960, 1280}));
  EXPECT_EQ(target_->depth_block_count(), 4u);
  ozm_nn_tensor* out = out_tensor(concat_);
  const ozm_nn_data_layout expected = blocked(128);
  ASSERT_EQ(out->storage().layout.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(out->storage().layout[i].dim, expected[i].dim);
    EXPECT_EQ(out->storage().layout[i].extent, expected[i].extent);
  }
  // The start values differ from the expected ones, so the checks fail if either value is left
  // unwritten.
  uint32_t s = 1, d = 0;
  ASSERT_EQ(target_->get_data_size(s, d), 0u);
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(d, 5120u);  // 128 x 10 x 4 bytes, a multiple of 256

  // Not placed yet: nothing moves.
  EXPECT_EQ(target_->set_dynamic_base_addr(nullptr, 0, 2), 0u);
  target_->set_data_offset(0, 8192);
  uint8_t base[1];
  ASSERT_EQ(target_->set_dynamic_base_addr(base, 100, 2), 0u);
  EXPECT_EQ(out->storage().offset, 8292u);
  EXPECT_EQ(out->storage().data, base);
  const uint32_t slices[] = {0, 320, 960};
  // An input's offset is the concat's data offset plus its slice plus the base offset, for the
  // second input 8192 + 320 + 100 = 8612. The input's own block count of 1 or 2 becomes the
  // output's 4, so stepping one row skips the neighbours' slices.
  for (size_t k = 0; k < 3; ++k) {
    ozm_nn_tensor* in = out_tensor(producers_[k]);
    EXPECT_EQ(in->storage().layout[2].extent, 4u) << k;  // the output's row pitch
    EXPECT_EQ(in->storage().offset, 8192 + slices[k] + 100) << k;
    EXPECT_EQ(in->storage().data, base) << k;
    EXPECT_EQ(static_cast<ozm_nn_tensor_base*>(in)->ref_tensor(), out) << k;
  }
}

TEST_F(ConcatTarget, RefusesWhatItCannotJoin) {
  // Axis 2 is the width. Placement after the refused process() reports its own status, 7.
  build({32, 32}, 2);
  EXPECT_EQ(target_->process(), 2u);  // along the width
  EXPECT_EQ(target_->set_dynamic_base_addr(nullptr, 0, 2), 7u);
}

TEST_F(ConcatTarget, FirstInputNeedsFourLayoutEntriesAndABlock) {
  build({32, 32});
  // Leaves three entries, one short of the four that describe a blocked map.
  out_tensor(producers_[0])->storage().layout.pop_back();
  EXPECT_EQ(target_->process(), 5u);

}

TEST_F(ConcatTarget, ZeroBlockSizeIsRefused) {
  build({32, 32});
  // Both producers are changed alike, so a mismatch between the two layouts can't be what causes
  // the refusal.
  for (ozm_nn_node_base* p : producers_) {
    out_tensor(p)->storage().layout[0].size = 0;
  }
  EXPECT_EQ(target_->process(), 5u);
}

TEST_F(ConcatTarget, LayoutsAndWidthsMustAgree) {
  build({32, 32});
  // Width 9 against the first input's 10.
  out_tensor(producers_[1])->storage().layout[1].size = 9;
  EXPECT_EQ(target_->process(), 5u);
  EXPECT_FALSE(target_->layout_match(blocked(32), blocked(32, 32, 12)));
  // Only the number of depth blocks differs here, 1 against 2, and that is allowed since inputs
  // may have different depths.
  EXPECT_TRUE(target_->layout_match(blocked(32), blocked(64)));
  ozm_nn_data_storage storage;
  // Dimension 4 lies outside the 0 to 3 of a four-dimensional shape.
  storage.layout = {{4, 0, 1, 1}};
  ozm_nn_tensor_shape shape;
  EXPECT_EQ(target_->get_logical_shape(storage, shape), 5u);
}

TEST(ConcatTargetChecks, SupportedDepths) {
  struct depth_case {
    const char* name;
    std::vector<int> depths;
    int axis;
    int constant_batch;  // batch of a constant third input; 0 for none
    bool expected;
  };
  const depth_case cases[] = {
      {"total 32", {20, 12}, 3, 0, true},
      {"total 4110, first not whole blocks", {4010, 100}, 3, 0, false},
      {"total 4116, first whole blocks", {4096, 20}, 3, 0, true},
      {"along the width", {20, 12}, 2, 0, false},
      {"constant of batch 1", {32, 32}, 3, 1, true},
      {"constant of batch 2", {32, 32}, 3, 2, false},
  };
  // The first depth matters only in the larger totals: 20 is no multiple of 32 yet passes with
  // total 32, while 4010 = 125 x 32 + 10 fails and 4096 = 128 x 32 passes.
  for (const depth_case& c : cases) {
    graph_test_builder b;
    ozm_nn_node_base* concat = b.op(100, OZM_NN_OP_CONCAT);
    concat->prop_container().set_axis(c.axis);
    int k = 0;
    for (int depth : c.depths) {
      ozm_nn_node_base* p = b.op(static_cast<uint32_t>(k + 1));
      out_tensor(p)->shape() = {1, 4, 10, depth};
      b.connect(p, concat, k++);
    }
    if (c.constant_batch != 0) {
      ozm_nn_node_base* p = b.constant(50);
      // Apart from the batch, both constant cases are identical, so the batch alone decides
      // between them.
      out_tensor(p)->shape() = {c.constant_batch, 4, 10, 1};
      b.connect(p, concat, k);
    }
    EXPECT_EQ(ozm_nn_target_concat::is_supported_concat(*concat), c.expected) << c.name;
  }
}

// input -> conv: the graph input is laid out as the convolution reads it.
class IoTarget : public testing::Test {
 protected:
  fake_context context_;
  npu_mem_model mem_;
  npu_perf_model model_{mem_};
};

TEST_F(IoTarget, GraphInputTakesItsConsumersLayout) {
  wyx_test::two_conv_graph g;
  ozm_nn_target_conv2d conv(model_, *g.first.conv, context_);
  ASSERT_EQ(conv.process(), 0u);
  // The convolution is processed and registered before the input, whose layout is taken from it.
  context_.targets[g.first.conv] = &conv;
  ozm_nn_target_io in(model_, *g.in, context_);
  ozm_nn_target_io out(model_, *g.out, context_);
  ASSERT_EQ(in.process(), 0u);
  ASSERT_EQ(out.process(), 0u);
  EXPECT_FALSE(in.can_generate_code());

  uint32_t s = 9, d = 9;
  ASSERT_EQ(in.get_data_size(s, d), 0u);
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(d, 0u);  // in its own buffer
  const uint32_t bytes = out_tensor(g.in)->storage().size;
  EXPECT_GE(bytes, 8u * 8 * 16);
  EXPECT_FALSE(out_tensor(g.in)->storage().layout.empty());
  EXPECT_EQ(out.get_data_size(s, d), 0u);
  EXPECT_EQ(d, 0u);
  // This offset stays stored in the target. It has no effect while the property is off, and gives
  // 4096 + 256 = 4352 once the property is on and the base is set.
  in.set_data_offset(0, 4096);
  EXPECT_EQ(in.set_dynamic_base_addr(nullptr, 0, 2), 0u);
  EXPECT_EQ(out_tensor(g.in)->storage().offset, 0u);  // property 3 off: not placed

  context_.set(OZM_NN_COMPILE_PROP_IO_IN_INTERMEDIATE, 1);
  ASSERT_EQ(in.get_data_size(s, d), 0u);
  EXPECT_EQ(d, bytes);
  uint8_t base[1];
  EXPECT_EQ(in.set_dynamic_base_addr(base, 256, 2), 0u);
  EXPECT_EQ(out_tensor(g.in)->storage().offset, 4352u);
  EXPECT_EQ(out_tensor(g.in)->storage().data, base);
}

TEST_F(IoTarget, InputsThatFeedNothingOrNoTargetAreRefused) {
  // The log level set below belongs to a singleton shared with other tests. Declared first, the
  // guard is destroyed last.
  log_level_guard restore;
  graph_test_builder b;
  ozm_nn_node_base* lone = b.input(1);
  ozm_nn_target_io t(model_, *lone, context_);
  uint32_t s = 0, d = 0;
  EXPECT_EQ(t.get_data_size(s, d), 2u);

  ozm_nn_node_base* in = b.input(2);
  b.connect(in, b.op(3));
  b.connect(in, b.op(4));
  ozm_nn_target_io shared(model_, *in, context_);
  npu_log::get_singleton()->set_level(3);
  // Both streams are captured and joined, so the check doesn't depend on which one the logger
  // writes to. Two consumers still give a single message.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(shared.get_data_size(s, d), 5u);  // the first consumer has no target
  const std::string logged = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(logged, "Same input feed to multiple ops: check tensor layout compatbility"), 1u);
}

}  // namespace
