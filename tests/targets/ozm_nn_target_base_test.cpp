/*
 * Exercises the target base class through a subclass whose processing each test sets, on a small
 * graph of an input, constant weights, a convolution and an output. process() runs do_process(),
 * which either returns a fixed code or builds fake kernels and passes them to the search; code
 * generation then works on the kernel the search kept. Targets borrow the fixture's model, context
 * and nodes, and targets on one node see the same output tensor, so a change made through one
 * shows in the next. The tests from the padding cases on call static helpers or free functions and
 * need no target.
 */
#include "targets/ozm_nn_target_base.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiler_test_support.h"
#include "fake_context.h"
#include "fake_kernel.h"
#include "graph/graph_test_builder.h"
#include "graph/npu_log.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "kernels/npu_bin_obj.h"
#include "kernels/npu_mem_model.h"
#include "targets/npu_perf_model.h"
#include "targets/ozm_nn_target_observer.h"

namespace {

using target_test::fake_context;
using target_test::fake_kernel;
using target_test::fake_tiling;
using target_test::perf;

// A target whose processing is what the test says: by default it offers
// the kernels `make` builds to the search.
class test_target : public ozm_nn_target_base {
 public:
  using ozm_nn_target_base::ozm_nn_target_base;
  using ozm_nn_target_base::port_tensor;

  // While this is empty, do_process() returns `result` and no search runs; once it is set,
  // `result` is ignored.
  std::function<std::vector<std::unique_ptr<npu_kernel>>()> make;
  uint32_t result = 0;

 protected:
  // The candidates live in a local vector, so a kernel that find_best_kernel() does not take over
  // is destroyed by the time process() returns. Tests may keep a raw pointer just to the kernel
  // the target holds on to.
  uint32_t do_process() override {
    if (!make) {
      return result;
    }
    std::vector<std::unique_ptr<npu_kernel>> candidates = make();
    return find_best_kernel(candidates);
  }
};

// One candidate for an 8x8x4 layer with one viable tiling; `k` is set to
// it when it is made.
std::function<std::vector<std::unique_ptr<npu_kernel>>()> one_layer_kernel(fake_kernel*& k) {
  // The capture refers to the caller's own pointer, so that pointer must still exist when
  // process() calls the function. It is set during process() and not before, and it does not own
  // the kernel.
  return [&k] {
    std::vector<std::unique_ptr<npu_kernel>> v;
    auto a = std::make_unique<fake_kernel>("conv_k", 2, std::vector<fake_tiling>{{1, true, perf(0, 0, 0)}});
    a->describe(8, 8, 4);
    k = a.get();
    v.push_back(std::move(a));
    return v;
  };
}

// Appends each status instead of keeping the last one, so comparing the whole vector also shows
// that there was exactly one notification.
class recording_observer : public ozm_nn_target_observer {
 public:
  void notify(ozm_nn_target* target, uint32_t status) override {
    seen = target;
    statuses.push_back(status);
  }
  ozm_nn_target* seen = nullptr;
  std::vector<uint32_t> statuses;
};

// conv: input -> conv -> output, with weights on port 1.
class TargetBase : public testing::Test {
 protected:
  TargetBase() {
    in_ = b_.input(1);
    weights_ = b_.constant(2);
    conv_ = b_.op(3, OZM_NN_OP_CONV2D);
    out_ = b_.output(4);
    b_.connect(in_, conv_);
    b_.connect(weights_, conv_, 1);
    b_.connect(conv_, out_);
  }

  std::unique_ptr<test_target> target(ozm_nn_node_base* node) {
    return std::make_unique<test_target>(model_, *node, context_);
  }
  // The cast is unchecked and the node must have an output port 0. The pointer is borrowed: a
  // type, size or layout written through it stays in the graph for later targets on the same node.
  ozm_nn_tensor_base* tensor_of(ozm_nn_node_base* n) {
    return static_cast<ozm_nn_tensor_base*>(n->port(OZM_NN_PORT_OUTPUT, 0)->tensor());
  }

  graph_test_builder b_;
  ozm_nn_node_base *in_, *weights_, *conv_, *out_;
  fake_context context_;
  // Has to stay above model_: members are initialised in the order of their declaration, and
  // model_ is constructed from mem_.
  npu_mem_model mem_;
  npu_perf_model model_{mem_};
};

TEST_F(TargetBase, ProcessRecordsTheOutcomeAndTellsTheObserver) {
  auto t = target(conv_);
  EXPECT_EQ(t->name(), "n3");
  EXPECT_EQ(t->status(), 0u);
  recording_observer observer;
  t->set_observer(observer);
  // process() returns this 5 as it is, while status() and the observer get 2, the state of a
  // failed target. The states seen here are 0 before processing, 2 after a failure and 3 after
  // success.
  t->result = 5;
  EXPECT_EQ(t->process(), 5u);
  EXPECT_EQ(t->status(), 2u);
  EXPECT_EQ(observer.seen, t.get());
  EXPECT_EQ(observer.statuses, std::vector<uint32_t>{2});
  // After a failed process() the calls for data sizes and base addresses answer 7 rather than give
  // out numbers that were not worked out.
  uint32_t s = 0, d = 0;
  EXPECT_EQ(t->get_data_size(s, d), 7u);
  EXPECT_EQ(t->set_static_base_addr(nullptr), 7u);
  EXPECT_EQ(t->set_dynamic_base_addr(nullptr, 0, 2), 7u);
  EXPECT_FALSE(t->can_generate_code());

  auto ok = target(conv_);
  EXPECT_EQ(ok->process(), 0u);  // no observer: nothing to tell
  EXPECT_EQ(ok->status(), 3u);
  EXPECT_EQ(ok->get_data_size(s, d), 0u);
  EXPECT_EQ(ok->set_static_base_addr(nullptr), 0u);
  // Both start at 0, so the 0xFFFFFFFF below must come from the call: it is what a target reports
  // until set_data_offset() has placed it.
  uint32_t so = 0, dyn = 0;
  ok->get_data_offset(so, dyn);
  EXPECT_EQ(so, 0xFFFFFFFFu);
  EXPECT_EQ(dyn, 0xFFFFFFFFu);
}

TEST_F(TargetBase, SearchKeepsTheChosenKernelDeletesTheRestAndReappliesItsTiling) {
  int deleted = 0;
  fake_kernel* second = nullptr;
  auto t = target(conv_);
  t->enable_xtiling(true);
  // Three tilings compete, with 9 for the first kernel and 5 and 7 for the second. The lowest
  // figure wins, so the second kernel is kept with its first tiling, slice 2.
  t->make = [&] {
    std::vector<std::unique_ptr<npu_kernel>> v;
    auto a = std::make_unique<fake_kernel>("a", 2, std::vector<fake_tiling>{{1, true, perf(0, 0, 9)}});
    auto c = std::make_unique<fake_kernel>(
        "b", 3, std::vector<fake_tiling>{{2, true, perf(0, 0, 5)}, {3, true, perf(0, 0, 7)}});
    // Both kernels count their destruction in the same variable. It reads 1 after the search, for
    // the loser, and 2 after t.reset(), which shows that the target owns the winner; `second`
    // dangles from then on.
    a->deleted = &deleted;
    c->deleted = &deleted;
    second = c.get();
    v.push_back(std::move(a));
    v.push_back(std::move(c));
    return v;
  };
  npu_log::get_singleton()->set_level(2);
  EXPECT_EQ(t->process(), 0u);
  EXPECT_EQ(npu_log::get_singleton()->level(), 2u);  // restored after the quiet search
  // Counts tilings, not kernels: one from the first kernel and two from the second.
  EXPECT_EQ(t->get_candidate_count(), 3u);
  ASSERT_EQ(t->get_kernel(), second);
  EXPECT_EQ(deleted, 1);
  // Trying a tiling changes the kernel itself, so after the loop it would still hold slice 3. The
  // search has to apply the winning tiling again, or code would be generated for the wrong one.
  EXPECT_EQ(second->get_param(NPU_PARAM_XOUT_SLICE), 2u);  // the last tried was 3
  EXPECT_TRUE(second->xtiling_enabled());
  EXPECT_TRUE(t->can_generate_code());
  t.reset();
  EXPECT_EQ(deleted, 2);
}

TEST_F(TargetBase, AForcedIndexChoosesByCandidateOrder) {
  // Candidates are numbered from 0 across tilings in the order they are tried. Index 1 is
  // therefore slice 4 with the figure 9, which the normal choice would reject in favour of slice 1
  // with the figure 1.
  context_.set(OZM_NN_COMPILE_PROP_FORCED_KERNEL, 1);
  auto t = target(conv_);
  t->make = [] {
    std::vector<std::unique_ptr<npu_kernel>> v;
    v.push_back(std::make_unique<fake_kernel>(
        "a", 2, std::vector<fake_tiling>{{1, true, perf(0, 0, 1)}, {4, true, perf(0, 0, 9)}}));
    return v;
  };
  EXPECT_EQ(t->process(), 0u);
  EXPECT_EQ(t->get_kernel()->get_param(NPU_PARAM_XOUT_SLICE), 4u);
}

TEST_F(TargetBase, ASearchWithoutViableTilingFailsTheLayerWithStatusEight) {
  int deleted = 0;
  auto t = target(conv_);
  t->make = [&] {
    std::vector<std::unique_ptr<npu_kernel>> v;
    for (int i = 0; i < 2; ++i) {
      // The `false` marks the tiling as not viable. Such tilings are not counted either, so the
      // candidate count below is 0 although two kernels were offered, and both kernels are
      // deleted.
      auto k = std::make_unique<fake_kernel>("a", 2, std::vector<fake_tiling>{{1, false, perf(0, 0, 0)}});
      k->deleted = &deleted;
      v.push_back(std::move(k));
    }
    return v;
  };
  log_level_guard guard;
  ozm_nn_logging::set_level(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(t->process(), 8u);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: Failed to find any perf candidate"),
            std::string::npos);
  EXPECT_EQ(deleted, 2);
  EXPECT_FALSE(t->can_generate_code());
  EXPECT_EQ(t->get_candidate_count(), 0u);
}

TEST_F(TargetBase, SearchNeedsTheNodesInputTensor) {
  auto t = target(in_);  // an input node has no input port
  t->make = [] {
    std::vector<std::unique_ptr<npu_kernel>> v;
    // The tiling is viable, so the 5 below comes from the node without an input and not from a
    // failed search, which would give 8.
    v.push_back(std::make_unique<fake_kernel>("a", 2, std::vector<fake_tiling>{{1, true, perf(0, 0, 0)}}));
    return v;
  };
  EXPECT_EQ(t->process(), 5u);
}

TEST_F(TargetBase, CodeGenerationInitialisesTheKernelOnce) {
  auto t = target(conv_);
  fake_kernel* k = nullptr;
  t->make = one_layer_kernel(k);
  // Without a processed kernel both calls answer 5. The three calls after process() then share one
  // kernel, and final_calls stays at 1 because the first of them that needs the final
  // initialisation does it for the others.
  std::ostringstream unprocessed;
  EXPECT_EQ(t->generate_config(unprocessed), 5u);
  npu_bin_obj none;
  EXPECT_EQ(t->get_npu_object(none), 5u);
  ASSERT_EQ(t->process(), 0u);
  std::ostringstream config;
  EXPECT_EQ(t->generate_config(config), 0u);
  // rfind() with position 0 can match at the start alone, so this is a prefix test. The {8,8,4} is
  // the size that one_layer_kernel() gave to describe().
  EXPECT_EQ(config.str().rfind("//{{(npu_op_type)0,{8,8,4}", 0), 0u) << config.str();
  npu_bin_obj bin;
  EXPECT_EQ(t->get_npu_object(bin), 0u);
  std::ostringstream acs;
  EXPECT_EQ(t->generate_code(acs), 0u);
  EXPECT_EQ(acs.str(), "acs of conv_k");
  EXPECT_EQ(k->final_calls, 1);
}

// A kernel answers with negative codes; what the target passes on is a
// compiler status, so a kernel that does not build fails its layer with 8
// (never, say, 0xFFFFFFFD for a -4 ORed with 1).
TEST_F(TargetBase, AKernelThatDoesNotBuildFailsCodeGenerationWithStatusEight) {
  auto t = target(conv_);
  fake_kernel* k = nullptr;
  t->make = one_layer_kernel(k);
  ASSERT_EQ(t->process(), 0u);
  // Can be set just after process(), since `k` points to nothing until the search has called
  // `make`. Both calls below must report the failure: the second may not take the kernel as built
  // because the first one tried.
  k->build_status = -3;
  log_level_guard guard;
  ozm_nn_logging::set_level(0);
  std::ostringstream acs;
  EXPECT_EQ(t->generate_code(acs), 8u);
  npu_bin_obj bin;
  EXPECT_EQ(t->get_npu_object(bin), 8u);
}

TEST_F(TargetBase, PlacesDataWithRealAndSymbolicAddresses) {
  fake_kernel k("k", 2, {});
  auto t = target(conv_);
  ozm_nn_tensor_base activation_tensor("a", OZM_NN_DATA_UINT8, {1, 2, 2, 3}, ozm_nn_quant());
  ozm_nn_tensor_base graph_out_tensor("o", OZM_NN_DATA_UINT8, {1, 2, 2, 3}, ozm_nn_quant());
  ozm_nn_tensor_base* activation = &activation_tensor;
  ozm_nn_tensor_base* graph_out = &graph_out_tensor;
  graph_out->set_flag(2);
  graph_out->set_id(7);
  // An entry is dimension, start, size and extent. Dimension 3, the channels, is split over two
  // entries: the start 2 comes from the first, and the channel count is the product of both
  // extents, 32 * 2 = 64.
  activation->storage().layout = {{0, 0, 4, 4}, {3, 2, 30, 32}, {3, 0, 2, 2}};

  // The real address is the offset alone. The symbol names a buffer, and for the generic buffers
  // 4294967294 (output) and 4294967295 (weights) it adds the channel start: 4096 + 2 = 4098 and
  // 512 + 2 = 514. A flagged graph tensor uses its own id, 7, and an explicit buffer its number,
  // 9; both then start at +0, whatever the offset.
  struct row {
    int type;
    ozm_nn_tensor* tensor;
    uint32_t offset;
    uint32_t buffer;
    uint32_t addr;
    const char* symbol;
  } rows[] = {
      {NPU_DATA_OUTPUT, activation, 4096, 0, 4096, "$_4294967294+4098"},
      {NPU_DATA_WEIGHT, activation, 512, 0, 512, "$_4294967295+514"},
      {NPU_DATA_INPUT, graph_out, 300, 0, 300, "$_7+0"},
      {NPU_DATA_INPUT, activation, 64, 9, 64, "$_9+0"},
  };
  for (const row& r : rows) {
    ASSERT_EQ(t->config_mem(k, r.type, r.tensor, r.offset, r.buffer), 0u);
    npu_mem_info info;
    k.get_data_mem_info(static_cast<npu_data_type>(r.type), info);
    EXPECT_EQ(info.addr, r.addr);
    EXPECT_EQ(info.addr_symbol, r.symbol);
  }
  npu_mem_info info;
  k.get_data_mem_info(NPU_DATA_OUTPUT, info);
  EXPECT_EQ(info.channel_start, 2u);
  EXPECT_EQ(info.channel_count, 64u);  // extents 32 and 2

  // Without a layout there is no channel start to add and the channel count falls back to 1.
  activation->storage().layout.clear();
  EXPECT_EQ(t->config_mem(k, NPU_DATA_OUTPUT, activation, 4096, 0), 0u);
  k.get_data_mem_info(NPU_DATA_OUTPUT, info);
  EXPECT_EQ(info.addr_symbol, "$_4294967294+4096");
  EXPECT_EQ(info.channel_count, 1u);
  EXPECT_EQ(t->config_mem(k, NPU_DATA_OUTPUT, nullptr, 0, 0), 5u);
  // 0xFFFFFFFF is the offset of a target that has not been placed, so it is refused instead of
  // being used as an address.
  EXPECT_EQ(t->config_mem(k, NPU_DATA_OUTPUT, activation, 0xFFFFFFFFu, 0), 5u);

  // With a single buffer the property is the base of real addresses: 0x10000 + 4096 = 0x11000. The
  // symbol must come back empty, although `info` still holds the one from the call before.
  context_.set(OZM_NN_COMPILE_PROP_SINGLE_BUFFER, 0x10000);
  auto single = target(conv_);
  EXPECT_EQ(single->config_mem(k, NPU_DATA_OUTPUT, activation, 4096, 0), 0u);
  k.get_data_mem_info(NPU_DATA_OUTPUT, info);
  EXPECT_EQ(info.addr, 0x11000u);
  EXPECT_EQ(info.addr_symbol, "");
}

TEST_F(TargetBase, BufferIdsFollowTheFlagOrTheReferenceTensor) {
  auto t = target(conv_);
  ozm_nn_tensor_base plain_tensor("p", OZM_NN_DATA_UINT8, {1, 2, 2, 3}, ozm_nn_quant());
  ozm_nn_tensor_base io_tensor("io", OZM_NN_DATA_UINT8, {1, 2, 2, 3}, ozm_nn_quant());
  ozm_nn_tensor_base* plain = &plain_tensor;
  ozm_nn_tensor_base* io = &io_tensor;
  io->set_flag(1);
  io->set_id(12);
  uint32_t id = 0;
  EXPECT_EQ(t->get_buffer_id(nullptr, id), 5u);
  ASSERT_EQ(t->get_buffer_id(plain, id), 0u);
  EXPECT_EQ(id, 0xFFFFFFFEu);
  // An unflagged tensor takes the id of the tensor it refers to, provided that one is flagged.
  // Once the flag of `io` is cleared below, `plain` drops back to the generic id 0xFFFFFFFE, even
  // though `io` still has the id 12.
  plain->set_ref_tensor(io);
  t->get_buffer_id(plain, id);
  EXPECT_EQ(id, 12u);
  t->get_buffer_id(io, id);
  EXPECT_EQ(id, 12u);
  io->set_flag(0);
  t->get_buffer_id(plain, id);
  EXPECT_EQ(id, 0xFFFFFFFEu);
  // io_tensor is declared last and so destroyed first; clearing the reference keeps plain_tensor
  // from pointing at a dead tensor in between.
  plain->set_ref_tensor(nullptr);
}

TEST_F(TargetBase, DescribesTensorsToKernels) {
  fake_kernel k("k", 2, {});
  auto t = target(conv_);
  ozm_nn_tensor_base* a = tensor_of(conv_);
  // Four different sizes, so that a swapped pair would show: batch 2 goes to `no`, height 5 to
  // `y`, width 7 to `x` and channels 9 to `ni`.
  a->shape() = {2, 5, 7, 9};
  a->quantization() = ozm_nn_quant(OZM_NN_QUANT_TF16, -2.0f, 2.0f, true, 3, 0.25f, false);
  a->set_kwyf_status(OZM_NN_KWYF_ENABLED);
  ASSERT_EQ(t->config_data(k, NPU_DATA_OUTPUT, a), 0u);
  npu_tensor_descriptor d;
  k.get_data_tensor_info(NPU_DATA_OUTPUT, d);
  EXPECT_EQ(d.x, 7u);
  EXPECT_EQ(d.y, 5u);
  EXPECT_EQ(d.ni, 9u);
  EXPECT_EQ(d.no, 2u);
  EXPECT_EQ(d.quant, NPU_QUANT_TF16);
  EXPECT_TRUE(d.is_signed);
  EXPECT_EQ(d.offset, 3);
  EXPECT_EQ(d.delta, 0.25);
  // This kind is described by its offset and step, so the minimum is reported as 0 although the
  // quantisation was given -2.
  EXPECT_EQ(d.min, 0.0f);
  EXPECT_TRUE(d.compressed);

  EXPECT_EQ(t->config_data(k, NPU_DATA_INPUT, nullptr), 5u);
  a->shape() = {5, 7, 9};
  EXPECT_EQ(t->config_data(k, NPU_DATA_INPUT, a), 5u);
  a->shape() = {1, -5, 7, 9};
  EXPECT_EQ(t->config_data(k, NPU_DATA_INPUT, a), 5u);
  // The shape is made valid again so that the 2 below can come from the quantisation type alone. A
  // missing tensor, a rank other than four and a negative size give 5 instead.
  a->shape() = {1, 5, 7, 9};
  a->quantization().type = OZM_NN_QUANT_QMN8;
  EXPECT_EQ(t->config_data(k, NPU_DATA_INPUT, a), 2u);
  EXPECT_EQ(t->setup_input(k), 0u);  // the input node's tensor is TF8
}

TEST_F(TargetBase, WritesKernelLayoutsIntoStorageAndReadsThemBack) {
  auto t = target(conv_);
  ozm_nn_tensor_base* a = tensor_of(conv_);  // one byte per value
  npu_data_layout_descriptor layout;
  layout.dim_count = 3;
  // The fields are dimension, valid elements, padding before and padding after. An extent is the
  // sum of the last three: 30 + 2 + 0 = 32, 7 + 1 + 1 = 9 and 5. At one byte a value the storage
  // is 32 * 9 * 5 + 64 = 1504 bytes, header included.
  layout.dims[0] = {NPU_DIM_NI, 30, 2, 0};
  layout.dims[1] = {NPU_DIM_X, 7, 1, 1};
  layout.dims[2] = {NPU_DIM_Y, 5, 0, 0};
  layout.header_size = 64;
  ASSERT_EQ(t->setup_tensor_storage(a, layout), 0u);
  const ozm_nn_data_layout& entries = a->storage().layout;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].dim, 3u);
  EXPECT_EQ(entries[0].start, 2u);
  EXPECT_EQ(entries[0].size, 30u);
  EXPECT_EQ(entries[0].extent, 32u);
  EXPECT_EQ(entries[1].dim, 2u);
  EXPECT_EQ(entries[2].dim, 1u);
  EXPECT_EQ(a->storage().size, 32u * 9 * 5 + 64);
  EXPECT_EQ(t->setup_tensor_storage(nullptr, layout), 5u);
  layout.dim_count = 13;
  EXPECT_EQ(t->setup_tensor_storage(a, layout), 5u);

  // The consumer of conv reads that storage back when conv has a target
  // without a kernel.
  auto consumer_node = b_.op(9, OZM_NN_OP_RELU);
  b_.connect(conv_, consumer_node);
  auto producer = target(conv_);
  // The consumer finds the producer's target through this map, which holds a plain pointer;
  // `producer` must stay alive for as long as the entry is used.
  context_.targets[conv_] = producer.get();
  auto consumer = target(consumer_node);
  fake_kernel k("k", 2, {});
  k.describe(7, 7, 30);
  ASSERT_EQ(consumer->setup_input_layout(k, 0), 0u);
  npu_data_layout_descriptor back;
  ASSERT_EQ(k.get_data_layout(NPU_DATA_INPUT, back), 0);
  EXPECT_EQ(back.dim_count, 3);
  EXPECT_EQ(back.dims[0].dim, static_cast<uint32_t>(NPU_DIM_NI));
  EXPECT_EQ(back.dims[0].pad_before, 2u);
  // Storage keeps no padding after the data, so it is worked out from the entry: extent 9 less
  // start 1 less size 7 leaves 1.
  EXPECT_EQ(back.dims[1].pad_after, 1u);
  EXPECT_EQ(back.header_size, 64u);

  // Storage smaller than its own layout, or extents that do not hold the
  // valid elements, cannot be described.
  a->storage().size = 10;
  EXPECT_EQ(consumer->setup_input_layout(k, 0), 5u);
  // Puts back the right size so that the next refusal is due to the extent alone: start 1 plus
  // size 7 needs 8 elements and the extent is cut to 7.
  a->storage().size = 32u * 9 * 5 + 64;
  a->storage().layout[1].extent = 7;
  EXPECT_EQ(consumer->setup_input_layout(k, 0), 5u);
  EXPECT_EQ(consumer->setup_input_layout(k, 1), 5u);  // no second input
  context_.targets.clear();
  EXPECT_EQ(consumer->setup_input_layout(k, 0), 5u);  // no target, not a constant
}

// A storage size is a 32-bit count of bytes: a layout whose exact size is
// larger is refused with 5 and leaves the tensor as it was, rather than
// being sized by the wrapped product.
TEST_F(TargetBase, StorageSizesPast32BitsAreRefused) {
  struct Case {
    const char* what;
    ozm_nn_data_type type;
    std::vector<npu_layout_dim> dims;
    uint32_t header;
    uint32_t status;
    // Compared just for the rows that succeed; the others must keep the 7 that the loop puts in
    // beforehand.
    uint32_t size;
  };
  const Case cases[] = {
      // 65535 * 65537 = 2^32 - 1 bytes: exactly fits.
      {"exactly 32 bits", OZM_NN_DATA_UINT8, {{NPU_DIM_X, 65535, 0, 0}, {NPU_DIM_Y, 65537, 0, 0}}, 0, 0,
       0xFFFFFFFFu},
      {"one byte of header past", OZM_NN_DATA_UINT8, {{NPU_DIM_X, 65535, 0, 0}, {NPU_DIM_Y, 65537, 0, 0}}, 1, 5,
       0},
      {"two bytes a value past", OZM_NN_DATA_INT16, {{NPU_DIM_X, 65535, 0, 0}, {NPU_DIM_Y, 65537, 0, 0}}, 0, 5, 0},
      // The pad of 1 x 65536 x 65537 x 32: 2^37 + 2^21 bytes, 2 MiB wrapped.
      {"a padded 65536 x 65537 x 32 image", OZM_NN_DATA_UINT8,
       {{NPU_DIM_NI, 32, 0, 0}, {NPU_DIM_X, 65537, 0, 0}, {NPU_DIM_Y, 65536, 0, 0}}, 0, 5, 0},
      // An extent whose own sum wraps: 2^32 - 1 plus one element of pad.
      {"an extent past 32 bits", OZM_NN_DATA_UINT8, {{NPU_DIM_X, 0xFFFFFFFFu, 0, 1}}, 0, 5, 0},
      {"an invalid element type", OZM_NN_DATA_INVALID, {{NPU_DIM_X, 4, 0, 0}}, 0, 5, 0},
  };
  for (const Case& c : cases) {
    auto t = target(conv_);
    ozm_nn_tensor_base* a = tensor_of(conv_);
    a->set_data_type(c.type);
    // A layout of one entry and a size of 7 mark the tensor's old state. A refused call must leave
    // both, so the size has to be checked before anything is written. Each row sets them anew
    // because all rows use the same tensor.
    a->storage().layout = {{OZM_NN_DIM_WIDTH, 0, 7, 7}};
    a->storage().size = 7;
    npu_data_layout_descriptor layout;
    layout.dim_count = static_cast<int32_t>(c.dims.size());
    for (size_t i = 0; i < c.dims.size(); ++i) {
      layout.dims[i] = c.dims[i];
    }
    layout.header_size = c.header;
    EXPECT_EQ(t->setup_tensor_storage(a, layout), c.status) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(a->storage().size, c.size) << c.what;
      EXPECT_EQ(a->storage().layout.size(), c.dims.size()) << c.what;
    } else {
      EXPECT_EQ(a->storage().size, 7u) << c.what;
      EXPECT_EQ(a->storage().layout.size(), 1u) << c.what;
    }
  }
}

// A producer's storage read back as a layout is sized the same way: a
// layout past 32 bits, or a tensor of an invalid element type, is refused.
TEST_F(TargetBase, StorageReadBackPast32BitsIsRefused) {
  auto consumer_node = b_.op(9, OZM_NN_OP_RELU);
  b_.connect(conv_, consumer_node);
  auto producer = target(conv_);
  context_.targets[conv_] = producer.get();
  auto consumer = target(consumer_node);
  ozm_nn_tensor_base* a = tensor_of(conv_);
  struct Case {
    const char* what;
    ozm_nn_data_type type;
    uint32_t height;
    uint32_t status;
  };
  // 65535 * 65537 is 4294967295, the storage size set below. One more row makes 2^32 + 65534,
  // which wraps to 65534 and would seem to fit, so the product must be checked in more than 32
  // bits. The last row is tiny, which leaves its type as the one reason to refuse it.
  const Case cases[] = {
      {"exactly 32 bits", OZM_NN_DATA_UINT8, 65537, 0},
      {"one row past", OZM_NN_DATA_UINT8, 65538, 5},
      {"an invalid element type", OZM_NN_DATA_INVALID, 1, 5},
  };
  for (const Case& c : cases) {
    a->set_data_type(c.type);
    a->storage().layout = {{OZM_NN_DIM_WIDTH, 0, 65535, 65535}, {OZM_NN_DIM_HEIGHT, 0, c.height, c.height}};
    a->storage().size = 0xFFFFFFFFu;
    fake_kernel k("k", 2, {});
    k.describe(7, 7, 30);
    EXPECT_EQ(consumer->setup_input_layout(k, 0), c.status) << c.what;
  }
  // `context_` belongs to the fixture and outlives `producer`, so the entry is removed before the
  // pointer goes stale.
  context_.targets.clear();
}

TEST_F(TargetBase, DynamicSizeIsTheOutputRoundedToTheHardwareAlignment) {
  auto t = target(conv_);
  tensor_of(conv_)->storage().size = 257;
  ASSERT_EQ(t->update_dynamic_size(), 0u);
  // get_data_size() answers only for a processed target. Processing keeps the dynamic size worked
  // out before it: 257 bytes rounded up to 512. A size that is already a multiple of 256 is not
  // raised, as the second half shows.
  t->process();
  uint32_t s = 1, d = 0;
  t->get_data_size(s, d);
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(d, 512u);
  tensor_of(conv_)->storage().size = 256;
  t->update_dynamic_size();
  t->get_data_size(s, d);
  EXPECT_EQ(d, 256u);
  EXPECT_EQ(target(out_)->update_dynamic_size(), 5u);
}

TEST_F(TargetBase, DynamicBaseAddressPlacesTheOutputAfterTheTargetsOffset) {
  auto t = target(conv_);
  ASSERT_EQ(t->process(), 0u);
  // The output lands at the sum of the buffer's offset and the target's: 4096 + 1024 = 5120. The
  // data pointer stays at the plain base, so the offset is kept apart and not added to it.
  t->set_data_offset(0, 1024);
  uint8_t base[4];
  EXPECT_EQ(t->set_dynamic_base_addr(base, 4096, 1), 0u);
  EXPECT_EQ(tensor_of(conv_)->storage().offset, 5120u);
  EXPECT_EQ(tensor_of(conv_)->storage().data, base);
  // `base` is on the stack while the tensor belongs to the fixture's graph, so the pointer is
  // cleared before the array goes away.
  tensor_of(conv_)->storage().data = nullptr;
}

TEST_F(TargetBase, RequantisationWithoutCubicComesFromTheAccumulator) {
  auto t = target(conv_);
  int m = 0, p = 0, k = 0, bits = 0;
  float scale = 0;
  EXPECT_EQ(t->get_m_p_k(m, p, k, bits, scale), 5u);  // accumulator not set
  // The multiplier and shift are derived from this bit width and scale, hence the 5 before they
  // are set. Both come back unchanged, and as no cubic was set up get_cubic_info() answers 7.
  t->set_accumulator(32, 0.0078125f);
  ASSERT_EQ(t->get_m_p_k(m, p, k, bits, scale), 0u);
  EXPECT_EQ(bits, 32);
  EXPECT_EQ(scale, 0.0078125f);
  EXPECT_GT(m, 0);
  ozm_nn_cubic_base* cubic = nullptr;
  EXPECT_EQ(t->get_cubic_info(&cubic), 7u);
}

// The fused activation of conv, its output quantisation kind, and what the
// kernel's activation record must say.
struct activation_case {
  const char* what;
  ozm_nn_fused_activation activation;
  ozm_nn_quant_type output_kind;
  uint32_t status;
  uint32_t type;
  bool cubic;
};

TEST_F(TargetBase, ActivationRecordsByFusedActivation) {
  const activation_case cases[] = {
      {"relu6 has no cubic", OZM_NN_ACTIVATION_RELU6, OZM_NN_QUANT_TF8, 0, 1, false},
      {"clamp", OZM_NN_ACTIVATION_CLAMP, OZM_NN_QUANT_TF8, 0, 0, false},
      {"prelu", OZM_NN_ACTIVATION_PRELU, OZM_NN_QUANT_TF8, 0, 2, false},
      {"sigmoid", OZM_NN_ACTIVATION_SIGMOID, OZM_NN_QUANT_TF8, 0, 3, true},
      {"tanh in 16 bits", OZM_NN_ACTIVATION_TANH, OZM_NN_QUANT_TF16, 0, 3, true},
      {"sigmoid into TF32", OZM_NN_ACTIVATION_SIGMOID, OZM_NN_QUANT_TF32, 6, 3, true},
  };
  log_level_guard guard;
  ozm_nn_logging::set_level(1);
  for (const activation_case& c : cases) {
    // Each row gets its own graph and target, so a cubic made for one activation cannot be found
    // by the next row.
    graph_test_builder g;
    ozm_nn_node_base* in = g.input(1);
    ozm_nn_node_base* conv = g.op(2, OZM_NN_OP_CONV2D);
    g.connect(in, conv);
    conv->prop_container().set_fused_activation(c.activation);
    ozm_nn_tensor* out = conv->port(OZM_NN_PORT_OUTPUT, 0)->tensor();
    out->quantization() = ozm_nn_quant(c.output_kind, 0.0f, 1.0f, false, false);
    test_target t(model_, *conv, context_);
    t.set_accumulator(32, 1.0f / 4096);
    fake_kernel k("k", 2, {});
    testing::internal::CaptureStdout();
    const uint32_t status = t.setup_activation(k);
    const std::string log = testing::internal::GetCapturedStdout();
    // The mask keeps the bits 2 and 4, which are both set in the 6 expected for the TF32 row;
    // other bits are not part of this comparison.
    EXPECT_EQ(status & 6u, c.status) << c.what;
    ozm_nn_cubic_base* cubic = nullptr;
    // The TF32 row expects a cubic as well: it can be fetched even though its initialisation
    // failed, so having one does not mean that setup_activation() succeeded.
    EXPECT_EQ(t.get_cubic_info(&cubic) == 0, c.cubic) << c.what;
    if (c.status == 6) {
      EXPECT_NE(log.find("cubic approximation initialization failed: quantization format not supported."),
                std::string::npos)
          << c.what;
    }
  }
}

TEST_F(TargetBase, ActivationAboveTheLastKindIsUnsupported) {
  conv_->prop_container().set_fused_activation(static_cast<ozm_nn_fused_activation>(11));
  auto t = target(conv_);
  // Set so that a missing accumulator cannot be the reason for the failure; the 2 is then due to
  // the activation value.
  t->set_accumulator(32, 1.0f);
  fake_kernel k("k", 2, {});
  EXPECT_EQ(t->setup_activation(k), 2u);
}

struct padding_case {
  const char* what;
  ozm_nn_padding_type type;
  int in_w, k_w, out_w;
  uint32_t stride;
  uint32_t status;
  uint32_t pad_x;
  bool warns;
};

TEST(TargetPadding, FrontPaddingByPaddingType) {
  // The total padding is (out - 1) * stride + window - in. For 7 columns that is 3 * 2 + 3 - 7 =
  // 2, so 1 in front. For 8 it is 1, which SAME halves down to 0 with a warning and CAFFE_SAME up
  // to 1. VALID needs 3 * 2 + 3 = 9 columns and refuses 7.
  const padding_case cases[] = {
      {"same, even total", OZM_NN_PADDING_SAME, 7, 3, 4, 2, 0, 1, false},
      {"same, odd total rounds down", OZM_NN_PADDING_SAME, 8, 3, 4, 2, 0, 0, true},
      {"caffe same rounds up", OZM_NN_PADDING_CAFFE_SAME, 8, 3, 4, 2, 0, 1, false},
      {"valid", OZM_NN_PADDING_VALID, 9, 3, 4, 2, 0, 0, false},
      {"valid, two columns short", OZM_NN_PADDING_VALID, 7, 3, 4, 2, 5, 0, false},
      {"unknown", OZM_NN_PADDING_UNKNOWN, 7, 3, 4, 2, 5, 0, false},
  };
  log_level_guard guard;
  ozm_nn_logging::set_level(2);
  for (const padding_case& c : cases) {
    ozm_nn_prop_container_base props;
    props.enable_property(OZM_NN_PROP_PADDING);
    ozm_nn_padding padding;
    padding.type = c.type;
    props.set_padding(padding);
    // The start values 99 and CUSTOM match no expected result, so a successful call must have
    // written all three outputs.
    uint32_t px = 99, py = 99;
    npu_padding_type mode = NPU_PADDING_CUSTOM;
    testing::internal::CaptureStdout();
    const uint32_t status = ozm_nn_target_base::get_npu_padding(
        {1, 1, c.in_w, 4}, {1, 1, c.k_w, 4}, {1, 1, c.out_w, 4}, props, c.stride, 1, px, py, mode);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(log.find("Warning: Detected asymmetric padding.") != std::string::npos, c.warns) << c.what;
    if (status == 0) {
      EXPECT_EQ(px, c.pad_x) << c.what;
      EXPECT_EQ(py, 0u) << c.what;
      EXPECT_EQ(mode, NPU_PADDING_ZERO) << c.what;
    }
    // The mode is written here although the call fails, so a caller that ignores the status still
    // sees INVALID.
    if (c.type == OZM_NN_PADDING_UNKNOWN) {
      EXPECT_EQ(mode, NPU_PADDING_INVALID);
    }
  }
}

TEST(TargetPadding, SamePaddingWidensWithTheDilation) {
  ozm_nn_prop_container_base props;
  props.enable_property(OZM_NN_PROP_PADDING);
  props.enable_property(OZM_NN_PROP_DILATION);
  ozm_nn_padding padding;
  padding.type = OZM_NN_PADDING_SAME;
  props.set_padding(padding);
  // A dilated window spans (3 - 1) * d + 1 pixels: 5 across and 7 down. With 7 pixels in and out
  // at stride 1 the totals are 6 + 5 - 7 = 4 and 6 + 7 - 7 = 6, and half of each goes in front.
  props.set_dilation({1, 3, 2, 1});  // height 3, width 2
  uint32_t px = 0, py = 0;
  npu_padding_type mode = NPU_PADDING_CUSTOM;
  ASSERT_EQ(ozm_nn_target_base::get_npu_padding({1, 7, 7, 4}, {1, 3, 3, 4}, {1, 7, 7, 4}, props, 1, 1, px,
                                                py, mode),
            0u);
  EXPECT_EQ(px, 2u);  // total 4
  EXPECT_EQ(py, 3u);  // total 6
  props.set_dilation({1});  // too short: no dilation
  ASSERT_EQ(ozm_nn_target_base::get_npu_padding({1, 7, 7, 4}, {1, 3, 3, 4}, {1, 7, 7, 4}, props, 1, 1, px,
                                                py, mode),
            0u);
  EXPECT_EQ(px, 1u);
  EXPECT_EQ(py, 1u);
}

TEST(TargetPadding, CustomPaddingTakesTheBeforeValuesAndItsFillMode) {
  // Fill mode 0 accepts just a fill of practically zero: 1e-8 passes as ZERO while 0.5 is refused
  // with 2. Mode 1 takes its 5.0 and reports CUSTOM.
  struct row {
    uint32_t fill_mode;
    float fill;
    uint32_t status;
    npu_padding_type mode;
  } rows[] = {
      {1, 5.0f, 0, NPU_PADDING_CUSTOM},
      {0, 1e-8f, 0, NPU_PADDING_ZERO},
      {0, 0.5f, 2, NPU_PADDING_INVALID},  // mode left as the caller set it
      {3, 0.5f, 0, NPU_PADDING_INVALID},
  };
  for (const row& r : rows) {
    ozm_nn_prop_container_base props;
    props.enable_property(OZM_NN_PROP_PADDING);
    ozm_nn_padding padding;
    padding.type = OZM_NN_PADDING_CUSTOM;
    padding.custom.fill_mode = r.fill_mode;
    padding.custom.fill_value = r.fill;
    // Pairs of before and after in the order batch, height, width, channels. The x padding is
    // therefore 1 and the y padding 2; the 2 after the width has no effect on the results.
    padding.custom.pads = {{0, 0}, {2, 0}, {1, 2}, {0, 0}};
    props.set_padding(padding);
    uint32_t px = 0, py = 0;
    npu_padding_type mode = NPU_PADDING_INVALID;
    EXPECT_EQ(ozm_nn_target_base::get_npu_padding({1, 6, 6, 4}, {1, 3, 3, 4}, {1, 6, 6, 4}, props, 1, 1,
                                                  px, py, mode),
              r.status);
    EXPECT_EQ(mode, r.mode);
    if (r.status == 0) {
      EXPECT_EQ(px, 1u);
      EXPECT_EQ(py, 2u);
    }
  }
}

// For index 0 the width may be at most 32 in TF8 and 16 in TF16. The last row shows that index 1
// does not have the TF8 limit, since 33 passes there.
TEST(TargetDataSize, WeightWidthLimitByKind) {
  struct row {
    ozm_nn_quant_type kind;
    int width;
    int index;
    bool supported;
  } rows[] = {
      {OZM_NN_QUANT_TF8, 32, 0, true},  {OZM_NN_QUANT_TF8, 33, 0, false},
      {OZM_NN_QUANT_TF16, 16, 0, true}, {OZM_NN_QUANT_TF16, 17, 0, false},
      {OZM_NN_QUANT_TF8, 33, 1, true},
  };
  for (const row& r : rows) {
    ozm_nn_tensor_base t("w", OZM_NN_DATA_UINT8, {1, 1, r.width, 1},
                         ozm_nn_quant(r.kind, -1.0f, 1.0f, false, false));
    EXPECT_EQ(ozm_nn_target_base::is_supported_data_size(t, r.index), r.supported) << r.width;
  }
  ozm_nn_tensor_base incomplete("w", OZM_NN_DATA_UINT8, {1, 1, 1, 1}, ozm_nn_quant());
  // Only the type is filled in, so the quantisation stays incomplete. Both checks from here on use
  // index 1, where the width limit cannot be what refuses them; the second fails on its three
  // dimensions.
  incomplete.quantization().type = OZM_NN_QUANT_TF8;
  EXPECT_FALSE(ozm_nn_target_base::is_supported_data_size(incomplete, 1));
  ozm_nn_tensor_base flat("w", OZM_NN_DATA_UINT8, {1, 1, 1},
                          ozm_nn_quant(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, false));
  EXPECT_FALSE(ozm_nn_target_base::is_supported_data_size(flat, 1));
}

TEST(TargetHelpers, DimensionMapIsItsOwnInverseAndGcdDividesDown) {
  // The ids 0 to 4 are the ones that map; 5 gives 0xFFFFFFFF, which callers must not use as a
  // dimension. As the map is its own inverse, one function serves both for writing a layout to
  // storage and for reading it back.
  for (uint32_t id = 0; id < 5; ++id) {
    EXPECT_EQ(ozm_nn_target_base::map_dimension(ozm_nn_target_base::map_dimension(id)), id);
  }
  EXPECT_EQ(ozm_nn_target_base::map_dimension(2), 1u);
  EXPECT_EQ(ozm_nn_target_base::map_dimension(5), 0xFFFFFFFFu);
  EXPECT_EQ(find_gcd(12, 18), 6);
  EXPECT_EQ(find_gcd(7, 0), 7);
  EXPECT_EQ(OZM_NN_HW_MEM_ALIGNMENT, 256u);
}

}  // namespace
