/*
 * Checks how the planning stage hands out offsets and makes the buffers. The stage visits nodes in
 * the given order, gives targets their static and dynamic offsets and, with reuse on, takes back
 * ranges whose consumers have been placed. It then asks the allocator for buffers and lists them
 * in the bin info. Targets with fixed sizes make the expected offsets easy to work out by hand. A
 * test either runs all of this with compile(), or calls start() and places nodes one by one with
 * calculate_node_mem_size().
 */
#include "compiler/ozm_nn_compiler_mem.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "compiler/compiler_test_support.h"
#include "compiler/stage8_fixture.h"
#include "graph/graph_test_builder.h"
#include "targets/ozm_nn_target_elementwise_op.h"

namespace {

using stage8_test::heap_allocator;
using stage8_test::list_traverser;
using stage8_test::stage_context;

// A processed target of fixed sizes that records its base addresses.
class sized_target : public ozm_nn_target_base {
 public:
  sized_target(npu_perf_model& model, ozm_nn_node_base& node, ozm_nn_compiler_internal& context, uint32_t s,
               uint32_t d)
      : ozm_nn_target_base(model, node, context) {
    static_size_ = s;
    dynamic_size_ = d;
    process();
  }
  uint32_t set_static_base_addr(uint8_t* base) override {
    static_base = base;
    return 0;
  }
  uint32_t offset(bool dynamic = true) const {
    uint32_t s = 0, d = 0;
    get_data_offset(s, d);
    return dynamic ? d : s;
  }
  uint8_t* static_base = nullptr;

 protected:
  uint32_t do_process() override { return 0; }
};

// What offset() returns for activations the stage has given no place in the intermediate buffer.
constexpr uint32_t kUnset = 0xFFFFFFFFu;

class MemPlanning : public testing::Test {
 protected:
  MemPlanning() {
    context_.allocator = &allocator_;
    context_.set(OZM_NN_COMPILE_PROP_MEMORY_REUSE, 1);  // the compiler's default
  }

  ozm_nn_node_base* node(uint32_t id, ozm_nn_op_type op = OZM_NN_OP_RELU, uint32_t s = 0, uint32_t d = 4096) {
    ozm_nn_node_base* n = b_.op(id, op);
    add_target(n, s, d);
    return n;
  }
  sized_target* add_target(ozm_nn_node_base* n, uint32_t s, uint32_t d) {
    targets_.emplace_back(new sized_target(model_, *n, context_, s, d));
    context_.targets[n] = targets_.back().get();
    return targets_.back().get();
  }
  // A graph input in a buffer of its own: no intermediate bytes.
  ozm_nn_node_base* input() {
    ozm_nn_node_base* n = b_.input(100);
    add_target(n, 0, 0);
    return n;
  }
  // Valid only for nodes whose target came from add_target(); the cast would be wrong for the
  // elementwise target further down.
  sized_target* target(ozm_nn_node_base* n) { return static_cast<sized_target*>(context_.targets[n]); }
  uint32_t compile(const std::vector<ozm_nn_node_base*>& order) {
    context_.order.reset(new list_traverser(order));
    return stage_.compile(b_.graph());
  }
  // The stage with a fresh offset allocator, as compile begins.
  void start() {
    // Compiling an empty order sets up the allocator without placing anything. The records that
    // run leaves are dropped, so the bin info holds only what the test adds. Tests set their
    // properties before calling it.
    context_.order.reset(new list_traverser({}));
    stage_.compile(b_.graph());
    context_.get_bin_info().clear();
  }

  graph_test_builder b_;
  stage_context context_;
  heap_allocator allocator_;
  npu_mem_model mem_;
  npu_perf_model model_{mem_};
  std::vector<std::unique_ptr<sized_target>> targets_;
  ozm_nn_compiler_mem stage_{context_};
};

TEST_F(MemPlanning, ChainReusesARangeOnceItsConsumersArePlaced) {
  for (uint32_t reuse : {1u, 0u}) {
    context_.set(OZM_NN_COMPILE_PROP_MEMORY_REUSE, reuse);
    graph_test_builder fresh;
    // The swap gives b_ an empty graph, while the old one lives on in fresh until the round ends.
    // cleanup() and the cleared bin info then let the second plan start from nothing.
    std::swap(b_, fresh);
    ozm_nn_node_base* in = input();
    ozm_nn_node_base* a = node(1);
    ozm_nn_node_base* c = node(2);
    ozm_nn_node_base* d = node(3);
    ozm_nn_node_base* e = node(4);
    b_.connect(in, a);
    b_.connect(a, c);
    b_.connect(c, d);
    b_.connect(d, e);
    stage_.cleanup();
    context_.get_bin_info().clear();
    ASSERT_EQ(compile({in, a, c, d, e}), 0u);
    if (reuse != 0) {
      // a's range comes back when c is placed, after c took its own.
      EXPECT_EQ(target(a)->offset(), 0u);
      EXPECT_EQ(target(c)->offset(), 4096u);
      // d fits in a's freed range at 0, and placing it frees c's range at 4096 for e, so two
      // ranges serve four nodes.
      EXPECT_EQ(target(d)->offset(), 0u);
      EXPECT_EQ(target(e)->offset(), 4096u);
      EXPECT_EQ(stage_.peak(), 8192u);
    } else {
      EXPECT_EQ(target(d)->offset(), 8192u);
      EXPECT_EQ(stage_.peak(), 4u * 4096);
    }
  }
}

TEST_F(MemPlanning, StaticDataIsPackedInOrderIntoOneNetworkBuffer) {
  ozm_nn_node_base* in = input();
  ozm_nn_node_base* a = node(1, OZM_NN_OP_RELU, 100);
  ozm_nn_node_base* c = node(2, OZM_NN_OP_RELU, 200);
  ozm_nn_node_base* d = node(3, OZM_NN_OP_RELU, 50);
  b_.connect(in, a);
  b_.connect(a, c);
  b_.connect(c, d);
  ASSERT_EQ(compile({in, a, c, d}), 0u);
  // Static data is laid end to end without padding: 0, then 0 + 100, then 100 + 200. The 350 bytes
  // in total are rounded up to 4096 for the buffer.
  EXPECT_EQ(target(a)->offset(false), 0u);
  EXPECT_EQ(target(c)->offset(false), 100u);
  EXPECT_EQ(target(d)->offset(false), 300u);
  const ozm_nn_bin_info& bins = context_.get_bin_info();
  ASSERT_EQ(bins.size(), 2u);
  EXPECT_EQ(bins[0].kind, OZM_NN_BIN_ITEM_NETWORK);
  EXPECT_EQ(bins[0].patch_id, 0xFFFFFFFFu);
  EXPECT_EQ(bins[0].size, 4096u);
  EXPECT_EQ(bins[1].kind, OZM_NN_BIN_ITEM_INTERMEDIATE);
  EXPECT_EQ(bins[1].patch_id, 0xFFFFFFFEu);
  EXPECT_EQ(bins[1].size, stage_.peak());
  ASSERT_EQ(allocator_.requests.size(), 2u);
  EXPECT_EQ(allocator_.requests[0].alignment, 4096u);
  EXPECT_EQ(allocator_.requests[0].flags, 2u);
  EXPECT_EQ(allocator_.requests[1].flags, 3u);
  // c receives the start of the buffer even though its static offset is 100; the offset is not
  // added in.
  EXPECT_EQ(target(c)->static_base, allocator_.buffers[0]->bytes.data());
}

TEST_F(MemPlanning, SingleBufferPutsActivationsBehindTheStaticData) {
  context_.set(OZM_NN_COMPILE_PROP_SINGLE_BUFFER, 1);
  start();
  ozm_nn_node_base* a = node(1, OZM_NN_OP_RELU, 100, 8192);
  ASSERT_EQ(stage_.calculate_node_mem_size(a, target(a)), 0u);
  uint8_t *s = nullptr, *d = nullptr;
  uint32_t offset = 0;
  ASSERT_EQ(stage_.allocate_mem(s, d, offset), 0u);
  // The 100 static bytes are rounded up to 4096, so the activations begin there and the buffer
  // holds 4096 + 8192 = 12288 bytes. Both pointers are the start of that one buffer. The
  // intermediate size is still listed, which lets the dump stage subtract it to find the network
  // part.
  EXPECT_EQ(offset, 4096u);
  EXPECT_EQ(d, s);
  const ozm_nn_bin_info& bins = context_.get_bin_info();
  ASSERT_EQ(bins.size(), 2u);
  EXPECT_EQ(bins[0].size, 4096u + 8192);
  EXPECT_EQ(bins[1].size, 8192u);
  EXPECT_NE(bins[1].buffer, nullptr);
}

TEST_F(MemPlanning, NoActivationsListAnEmptyIntermediateBuffer) {
  start();
  uint8_t *s = nullptr, *d = nullptr;
  uint32_t offset = 0;
  // With nothing to store the allocator gets no request, yet both records are listed, with null
  // buffers.
  ASSERT_EQ(stage_.allocate_mem(s, d, offset), 0u);
  const ozm_nn_bin_info& bins = context_.get_bin_info();
  ASSERT_EQ(bins.size(), 2u);
  EXPECT_EQ(bins[0].buffer, nullptr);
  EXPECT_EQ(bins[1].buffer, nullptr);
  EXPECT_EQ(bins[1].size, 0u);
  EXPECT_TRUE(allocator_.requests.empty());
}

TEST_F(MemPlanning, RefusedBuffersFailTheStageAndPlaceNothing) {
  allocator_.refuse = true;
  ozm_nn_node_base* a = node(1, OZM_NN_OP_RELU, 100);
  EXPECT_EQ(compile({a}), 1u);
  EXPECT_EQ(target(a)->static_base, nullptr);
}

TEST_F(MemPlanning, GraphOutputsKeepTheirActivationOutOfTheIntermediateBuffer) {
  // With 0 the output's activation gets no offset in the intermediate buffer; with 1 it takes the
  // first range. The ids differ by round since both rounds build in the same graph.
  for (uint32_t io : {0u, 1u}) {
    context_.set(OZM_NN_COMPILE_PROP_IO_IN_INTERMEDIATE, io);
    start();
    ozm_nn_node_base* a = node(10 + io);
    b_.connect(a, b_.output(20 + io));
    ASSERT_EQ(stage_.calculate_node_mem_size(a, target(a)), 0u);
    EXPECT_EQ(target(a)->offset(), io == 0 ? kUnset : 0u) << io;
  }
}

TEST_F(MemPlanning, ConcatProducersWriteIntoTheRangeTheFirstReserves) {
  start();
  ozm_nn_node_base* a = node(1);
  ozm_nn_node_base* c = node(2);
  ozm_nn_node_base* cat = node(3, OZM_NN_OP_CONCAT, 0, 8192);
  b_.connect(a, cat, 0);
  b_.connect(c, cat, 1);
  // Placing a reserves all 8192 bytes for the concat and gives it offset 0. The producers' own
  // targets stay unset, and the concat's turn later keeps the range.
  ASSERT_EQ(stage_.calculate_node_mem_size(a, target(a)), 0u);
  ASSERT_EQ(stage_.calculate_node_mem_size(c, target(c)), 0u);
  EXPECT_EQ(stage_.calculate_node_mem_size(cat, target(cat)), 0u);
  EXPECT_EQ(target(cat)->offset(), 0u);
  EXPECT_EQ(target(a)->offset(), kUnset);
  EXPECT_EQ(target(c)->offset(), kUnset);

  ozm_nn_node_base* shared = node(4);
  ozm_nn_node_base* cat2 = node(5, OZM_NN_OP_CONCAT);
  b_.connect(shared, cat2);
  b_.connect(shared, node(6));
  // A producer that feeds a concat and another node as well is refused with 2.
  EXPECT_EQ(stage_.calculate_node_mem_size(shared, target(shared)), 2u);
}

// p -> ADD <- q, and q -> r placed after the addition.
class ElementwiseRegion : public MemPlanning {
 protected:
  ElementwiseRegion() {
    start();
    p_ = node(1);
    q_ = node(2);
    add_ = b_.op(3, OZM_NN_OP_ELEMENTWISE_ADD);
    b_.connect(p_, add_, 0);
    b_.connect(q_, add_, 1);
    // A real elementwise target is needed here, because the stage reports the place of the two
    // inputs to it.
    add_target_ = std::make_unique<ozm_nn_target_elementwise_op>(model_, *add_, context_);
    context_.targets[add_] = add_target_.get();
  }
  ozm_nn_node_base *p_, *q_, *add_;
  std::unique_ptr<ozm_nn_target_elementwise_op> add_target_;
};

TEST_F(ElementwiseRegion, ProducersGetAdjacentRanges) {
  ASSERT_EQ(stage_.calculate_node_mem_size(p_, target(p_)), 0u);
  ASSERT_EQ(stage_.calculate_node_mem_size(q_, target(q_)), 0u);
  uint32_t size = 0, offset = 0;
  add_target_->input_allocated(size, offset);
  EXPECT_EQ(size, 8192u);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(target(p_)->offset(), 0u);
  EXPECT_EQ(target(q_)->offset(), 4096u);
}

TEST_F(ElementwiseRegion, RegionStaysReservedWhileEitherProducerHasConsumersLeft) {
  ozm_nn_node_base* r = node(4);
  // At 8192 bytes it fits at offset 0 only if the parts of both p and q are free.
  ozm_nn_node_base* after = node(5, OZM_NN_OP_RELU, 0, 8192);
  b_.connect(q_, r);
  b_.connect(r, after);
  ASSERT_EQ(stage_.calculate_node_mem_size(p_, target(p_)), 0u);
  ASSERT_EQ(stage_.calculate_node_mem_size(q_, target(q_)), 0u);
  // The addition is p's last consumer but q still feeds r.
  auto sum = std::make_unique<sized_target>(model_, *add_, context_, 0, 4096);
  ASSERT_EQ(stage_.calculate_node_mem_size(add_, sum.get()), 0u);
  // The region takes 0 to 8192, the sum 8192 to 12288, and r then starts at 12288. p's half has no
  // reader left after the addition but stays blocked together with q's.
  EXPECT_EQ(sum->offset(), 8192u);  // not inside the region
  ASSERT_EQ(stage_.calculate_node_mem_size(r, target(r)), 0u);
  EXPECT_EQ(target(r)->offset(), 12288u);  // q's part is still read by r
  // r was q's last consumer: the whole region is free again.
  ASSERT_EQ(stage_.calculate_node_mem_size(after, target(after)), 0u);
  EXPECT_EQ(target(after)->offset(), 0u);
}

TEST_F(MemPlanning, MissingTargetsAndTraverserAreRefused) {
  EXPECT_EQ(stage_.compile(b_.graph()), 5u);  // no traverser
  // Made without a target, so the stage cannot place it and logs the node's name with the status
  // 5.
  ozm_nn_node_base* a = b_.op(1);
  log_level_guard restore;
  ozm_nn_logging::set_level(1);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(compile({a}), 5u);
  const std::string logged = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("Compiling n1 = 5"), std::string::npos) << logged;
  // The buffers are still made and listed.
  EXPECT_EQ(context_.get_bin_info().size(), 2u);
  EXPECT_EQ(stage_.calculate_node_mem_size(nullptr, nullptr), 5u);
  EXPECT_EQ(stage_.assign_node_mem(a, nullptr, nullptr, nullptr, 0), 5u);
}

}  // namespace
