/*
 * Exercises the stage that gives graph nodes a target and has each target search for its best
 * kernel. A table of makers puts a fake target in place of the real ones; its number of tilings
 * follows from the node id, so a test picks candidate counts and failures by picking ids. The
 * fixture sorts the graph, then runs init and compile, and keeps the stage so that its targets can
 * be looked up afterwards. Hardware constants and the memory alignment are process-wide, which is
 * why the fixture holds guards for them.
 */
#include "compiler/ozm_nn_compiler_target.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/compiler_test_support.h"
#include "compiler/ozm_nn_compiler_base.h"
#include "compiler/ozm_nn_compiler_sort.h"
#include "graph/graph_test_builder.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "sections/npu_hw.h"
#include "sections/npu_hw_scope.h"
#include "targets/fake_kernel.h"
#include "targets/npu_perf_model_lut.h"
#include "targets/ozm_nn_lut_base.h"
#include "targets/ozm_nn_target_base.h"

namespace {

using target_test::fake_kernel;
using target_test::fake_tiling;
using target_test::perf;

// Every target the tests make: it remembers its kind and offers one fake
// kernel with as many viable tilings as its node's id says (ids above 100
// have none), over a 8x8x16 layer.
class kind_target : public ozm_nn_target_base {
 public:
  kind_target(npu_perf_model& model, ozm_nn_node_base& node, ozm_nn_compiler_internal& context,
              ozm_nn_target_kind kind)
      : ozm_nn_target_base(model, node, context), kind(kind) {}
  // Tells a test which maker the stage picked, since all kinds are built as this one class.
  ozm_nn_target_kind kind;

 protected:
  uint32_t do_process() override {
    // Nodes that are not operations succeed without a search and offer no candidates.
    if (node().type() != OZM_NN_NODE_OP) {
      return 0;
    }
    std::vector<fake_tiling> tilings;
    // Id 7 gives seven tilings with slices 8, 16 up to 56. Id 102 gives two, but the flag needs an
    // id below 100, so neither is viable. The last figure falls from 99 by one per tiling, so no
    // two tilings of a node are equal.
    for (uint32_t i = 1; i <= node().id() % 100; ++i) {
      tilings.push_back({i * 8, node().id() < 100, perf(0, 0, 100 - i)});
    }
    auto k = std::make_unique<fake_kernel>("k", 2, tilings);
    k->describe(8, 8, 16);
    std::vector<std::unique_ptr<npu_kernel>> candidates;
    candidates.push_back(std::move(k));
    // The search result becomes the result for this node. When no tiling is viable, compile ends
    // with 8 in the tests below.
    return find_best_kernel(candidates);
  }
};

// The kind is a template argument because the table holds plain function pointers, which cannot
// carry a value of their own. Each instantiation returns a new object through a raw pointer, so
// whoever calls the maker has to take ownership.
template <ozm_nn_target_kind Kind>
ozm_nn_target_base* make_kind(npu_perf_model& model, ozm_nn_node_base& node, ozm_nn_compiler_internal& context) {
  return new kind_target(model, node, context, Kind);
}

// The array bound makes a surplus row a compile error. A missing row would compile, but would be
// zeroed and so have a null maker, and the stage refuses a null maker with 2.
const ozm_nn_target_maker_row kTestMakers[OZM_NN_TARGET_KIND_COUNT] = {
    {OZM_NN_TARGET_IO, "io", &make_kind<OZM_NN_TARGET_IO>},
    {OZM_NN_TARGET_CONV2D, "conv2d", &make_kind<OZM_NN_TARGET_CONV2D>},
    {OZM_NN_TARGET_DEPTHWISE_CONV, "dw", &make_kind<OZM_NN_TARGET_DEPTHWISE_CONV>},
    {OZM_NN_TARGET_DECONV, "deconv", &make_kind<OZM_NN_TARGET_DECONV>},
    {OZM_NN_TARGET_CUSTOM, "custom", &make_kind<OZM_NN_TARGET_CUSTOM>},
    {OZM_NN_TARGET_CONCAT, "concat", &make_kind<OZM_NN_TARGET_CONCAT>},
    {OZM_NN_TARGET_PRELU, "prelu", &make_kind<OZM_NN_TARGET_PRELU>},
    {OZM_NN_TARGET_AVGPOOL, "avgpool", &make_kind<OZM_NN_TARGET_AVGPOOL>},
    {OZM_NN_TARGET_POOL, "pool", &make_kind<OZM_NN_TARGET_POOL>},
    {OZM_NN_TARGET_ELEMENTWISE_OP, "eltwise", &make_kind<OZM_NN_TARGET_ELEMENTWISE_OP>},
    {OZM_NN_TARGET_ELEMENTWISE_MUL, "mul", &make_kind<OZM_NN_TARGET_ELEMENTWISE_MUL>},
    {OZM_NN_TARGET_RESIZE_BILINEAR, "resize", &make_kind<OZM_NN_TARGET_RESIZE_BILINEAR>},
};

// The target alignment is process-wide as well; put back after each test.
struct hw_alignment_scope {
  ~hw_alignment_scope() { OZM_NN_HW_MEM_ALIGNMENT = saved; }
  // Read when the guard is constructed, so the guard has to exist before a test assigns the
  // alignment.
  uint32_t saved = OZM_NN_HW_MEM_ALIGNMENT;
};

// Members are destroyed in reverse order of declaration. The stage therefore goes before the
// compiler and the graph it was used with, and the two hardware guards, declared first, go last.
// Keep that order when adding members.
class TargetStage : public testing::Test {
 protected:
  // The stage over the sorted graph, with the test's makers.
  uint32_t run(const ozm_nn_target_maker_row* makers = kTestMakers) {
    ozm_nn_compiler_sort sort(compiler_);
    // This has to be an EXPECT: the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(sort.compile(b_.graph()), 0u);
    stage_ = std::make_unique<ozm_nn_compiler_target>(compiler_, makers);
    // A failed init ends the run, and its status is passed on unchanged, so callers see one status
    // for both steps.
    const uint32_t init = stage_->init();
    if (init != 0) {
      return init;
    }
    return stage_->compile(b_.graph());
  }
  // The cast holds for stages run with kTestMakers, whose makers all build a kind_target. With
  // another table it would be undefined behaviour. A node without a target gives null, so use the
  // result just for nodes that got one.
  kind_target* target_of(ozm_nn_node_base* node) {
    return static_cast<kind_target*>(stage_->get_target(node));
  }

  npu_hw_scope hw_{NPU_VERSION_1_1};
  hw_alignment_scope alignment_;
  log_level_guard log_;
  graph_test_builder b_;
  ozm_nn_compiler_base compiler_;
  std::unique_ptr<ozm_nn_compiler_target> stage_;
};

TEST_F(TargetStage, SetsTheHardwareConstantsOfTheVersion) {
  ASSERT_EQ(compiler_.set_property(OZM_NN_COMPILE_PROP_HW_V2, 1), 0u);
  ASSERT_EQ(compiler_.set_property(OZM_NN_COMPILE_PROP_KWYF, 1), 0u);
  ozm_nn_compiler_target stage(compiler_);
  EXPECT_EQ(stage.name(), "target optimization");
  ASSERT_EQ(stage.init(), 0u);
  EXPECT_EQ(npu_hw::VERSION, 2u);
  EXPECT_EQ(npu_hw::DMA_WORD_SIZE, 32u);
  EXPECT_EQ(npu_hw::NPU_CAL_FREQUENCY, 850000u);
  EXPECT_EQ(npu_hw::NUM_INTERNAL_SYNC_FLAGS, 64u);
  EXPECT_EQ(npu_hw::MAX_DMA_BLOCK_COUNT, 32768u);
  EXPECT_EQ(npu_hw::DATA_MEM_ALIGNMENT, 1024u);

  // A fresh compiler has neither property set, so its init overwrites the constants of the first
  // stage: version 1 instead of 2, a word size of 16 instead of 32, and so on. The last init to
  // run decides what the whole process sees.
  ozm_nn_compiler_base other;
  ozm_nn_compiler_target later(other);
  ASSERT_EQ(later.init(), 0u);
  EXPECT_EQ(npu_hw::VERSION, 1u);
  EXPECT_EQ(npu_hw::DMA_WORD_SIZE, 16u);
  EXPECT_EQ(npu_hw::NPU_CAL_FREQUENCY, 700000u);
  EXPECT_EQ(npu_hw::NUM_INTERNAL_SYNC_FLAGS, 20u);
  EXPECT_EQ(npu_hw::MAX_DMA_BLOCK_COUNT, 2048u);
  EXPECT_EQ(npu_hw::DATA_MEM_ALIGNMENT, 1024u);  // once raised, stays
}

// Setting the property accepts 4; the range is checked later, in init. The failure is not final,
// as the same stage initialises once the mode is 3. Modes 0 to 2 pass init in the tuning table
// test below.
TEST_F(TargetStage, AnInvalidLookupTableModeFailsInitWithFive) {
  ASSERT_EQ(compiler_.set_property(OZM_NN_COMPILE_PROP_PERF_LUT_MODE, 4), 0u);
  ozm_nn_compiler_target stage(compiler_);
  EXPECT_EQ(stage.init(), 5u);
  ASSERT_EQ(compiler_.set_property(OZM_NN_COMPILE_PROP_PERF_LUT_MODE, 3), 0u);
  EXPECT_EQ(stage.init(), 0u);
}

TEST_F(TargetStage, ANodeWithoutTargetFailsWithTwoAndItsName) {
  ozm_nn_node_base* in = b_.input(1);
  ozm_nn_node_base* relu = b_.op(2, OZM_NN_OP_RELU);
  relu->set_name("lonely_relu");
  ozm_nn_node_base* out = b_.output(3);
  b_.connect(in, relu);
  b_.connect(relu, out);
  ozm_nn_logging::set_level(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(run(), 2u);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("handling Target Error: lonely_relu"), std::string::npos);
  // No tiling was searched before the failure, so the recorded maximum is still 0.
  EXPECT_EQ(compiler_.get_property(OZM_NN_COMPILE_PROP_MAX_CANDIDATES), 0u);
}

TEST_F(TargetStage, TargetsNotYetBuiltAreRefusedLikeUnsupportedNodes) {
  ozm_nn_node_base* in = b_.input(1);
  ozm_nn_node_base* out = b_.output(2);
  b_.connect(in, out);
  // The expected status is read from the table itself. While the io row has a null maker the graph
  // must be refused with 2, and with a maker in place the same graph must compile, so the test
  // holds in both states.
  EXPECT_EQ(run(ozm_nn_target_makers), ozm_nn_target_makers[OZM_NN_TARGET_IO].make == nullptr ? 2u : 0u);
}

TEST_F(TargetStage, CustomOperationsGetTheCustomTargetAndTheWiderAlignment) {
  ozm_nn_node_base* in = b_.input(1);
  ozm_nn_node_base* pad = b_.op(2, OZM_NN_OP_PAD);
  ozm_nn_node_base* out = b_.output(3);
  b_.connect(in, pad);
  b_.connect(pad, out);
  // The mark belongs to an operation type and is kept in the compiler, not in the node. It has to
  // be set before run, because the stage chooses the targets there.
  ASSERT_EQ(compiler_.set_custom_op(OZM_NN_OP_PAD, true), 0u);
  ASSERT_EQ(run(), 0u);
  EXPECT_EQ(target_of(pad)->kind, OZM_NN_TARGET_CUSTOM);
  EXPECT_EQ(target_of(in)->kind, OZM_NN_TARGET_IO);
  EXPECT_EQ(OZM_NN_HW_MEM_ALIGNMENT, 4096u);
}

// The alignment is a global that outlives a compile, so a compile without custom operations has to
// write 256 itself instead of leaving the value alone. The fixture's guard has read the old value
// before this body starts, so the 4096 assigned here is not what it puts back.
TEST_F(TargetStage, ALaterCompileWithoutCustomOperationGoesBackToTheLoadTimeAlignment) {
  OZM_NN_HW_MEM_ALIGNMENT = 4096;  // left by an earlier compile with a custom operation
  ozm_nn_node_base* in = b_.input(1);
  ozm_nn_node_base* out = b_.output(2);
  b_.connect(in, out);
  ASSERT_EQ(run(), 0u);
  EXPECT_EQ(OZM_NN_HW_MEM_ALIGNMENT, 256u);
}

// The ids serve as tiling counts: 2, 7, 4 and 5 along the chain. The largest sits in the middle,
// so a stage that kept the count of the first or last operation would record 2 or 5 and fail here.
TEST_F(TargetStage, RecordsTheLargestCandidateCountAndTheXTilingOfEachNode) {
  ozm_nn_node_base* in = b_.input(1);
  ozm_nn_node_base* a = b_.op(2, OZM_NN_OP_CONV2D);
  ozm_nn_node_base* c = b_.op(7, OZM_NN_OP_CONV2D);
  ozm_nn_node_base* d = b_.op(4, OZM_NN_OP_CONV2D);
  ozm_nn_node_base* cat = b_.op(5, OZM_NN_OP_CONCAT);
  ozm_nn_node_base* out = b_.output(6);
  b_.connect(in, a);
  b_.connect(a, c);
  b_.connect(c, d);
  b_.connect(d, cat);
  b_.connect(cat, out);
  ASSERT_EQ(run(), 0u);
  EXPECT_EQ(compiler_.get_property(OZM_NN_COMPILE_PROP_MAX_CANDIDATES), 7u);
  EXPECT_EQ(compiler_.get_target(a), nullptr);  // the compiler's own pipeline holds other targets
  EXPECT_TRUE(target_of(a)->xtiling_enabled());
  EXPECT_FALSE(target_of(d)->xtiling_enabled());   // feeds a concat
  EXPECT_FALSE(target_of(cat)->xtiling_enabled());  // feeds the graph output
  EXPECT_TRUE(target_of(out)->xtiling_enabled());   // no consumers
  // Status 3 goes with a successful search; a failed one leaves 2, as the next test shows.
  EXPECT_EQ(target_of(a)->status(), 3u);
  EXPECT_EQ(target_of(cat)->kind, OZM_NN_TARGET_CONCAT);

  // After cleanup a lookup gives null, so the checks on the targets have to come first.
  EXPECT_EQ(stage_->cleanup(), 0u);
  EXPECT_EQ(stage_->get_target(a), nullptr);
}

TEST_F(TargetStage, AFailedSearchNamesTheLayerAndStillRecordsTheCandidateCount) {
  ozm_nn_node_base* in = b_.input(1);
  ozm_nn_node_base* a = b_.op(3, OZM_NN_OP_CONV2D);
  // Id 102 gives two tilings, neither of them viable, so this node has kernels to look at but none
  // to choose.
  ozm_nn_node_base* bad = b_.op(102, OZM_NN_OP_CONV2D);
  bad->set_name("no_tiling_conv");
  ozm_nn_node_base* out = b_.output(6);
  b_.connect(in, a);
  b_.connect(a, bad);
  b_.connect(bad, out);
  ozm_nn_logging::set_level(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(run(), 8u);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("Error: Failed to find any perf candidate"), std::string::npos) << log;
  EXPECT_NE(log.find("Process Target Error: no_tiling_conv"), std::string::npos) << log;
  // Node 3 was searched before the failure and had three tilings. That count is recorded although
  // compile returns 8.
  EXPECT_EQ(compiler_.get_property(OZM_NN_COMPILE_PROP_MAX_CANDIDATES), 3u);
  // The failed node keeps its target, so its status can still be read after compile has given up.
  EXPECT_EQ(target_of(bad)->status(), 2u);
}

TEST_F(TargetStage, AnUnnamedFailingNodeIsNamedByItsId) {
  ozm_nn_node_base* in = b_.input(1);
  // 0xab is 171, which gives 71 tilings, none viable. The message prints the id in hexadecimal
  // without a prefix, so the expected text is "ab" and not "171".
  ozm_nn_node_base* bad = b_.op(0xab, OZM_NN_OP_CONV2D);
  bad->set_name("");
  b_.connect(in, bad);
  ozm_nn_logging::set_level(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(run(), 8u);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Process Target Error: ab"), std::string::npos);
}

struct avgpool_case {
  const char* what;
  ozm_nn_padding_type padding;
  bool include_padding;
  ozm_nn_target_kind kind;
};

// With stride 1, a 3x3 window on 8x8 needs (8 - 1) * 1 + 3 - 8 = 2 rows of padding to keep 8 rows
// with SAME. Windows at the border then cover fewer real values, and if padding is left out of the
// average their divisor differs from the inner ones. VALID adds no padding, and counting the
// padding keeps the divisor at 9, so both of those cases get the plain pool target.
TEST_F(TargetStage, AveragePoolsNeedingPaddingGetTheScalingTarget) {
  const avgpool_case cases[] = {
      {"3x3 SAME", OZM_NN_PADDING_SAME, false, OZM_NN_TARGET_AVGPOOL},
      {"3x3 VALID", OZM_NN_PADDING_VALID, false, OZM_NN_TARGET_POOL},
      {"3x3 SAME including padding", OZM_NN_PADDING_SAME, true, OZM_NN_TARGET_POOL},
  };
  for (const avgpool_case& c : cases) {
    graph_test_builder g;
    ozm_nn_node_base* in = g.input(1);
    in->port(OZM_NN_PORT_OUTPUT, 0)->tensor()->shape() = {1, 8, 8, 16};
    ozm_nn_node_base* pool = g.op(2, OZM_NN_OP_AVGPOOL);
    g.connect(in, pool);
    ozm_nn_prop_container& props = pool->prop_container();
    props.set_pooling({1, 3, 3, 1});
    props.set_stride({1, 1, 1, 1});
    ozm_nn_padding padding;
    padding.type = c.padding;
    props.set_padding(padding);
    props.set_include_padding(c.include_padding);
    ozm_nn_compiler_target stage(compiler_, kTestMakers);
    ASSERT_EQ(stage.init(), 0u);
    // Handling the node directly picks its target without a sorted order and without the kernel
    // search that compile adds.
    ASSERT_EQ(stage.handle_node(pool), 0u) << c.what;
    EXPECT_EQ(static_cast<kind_target*>(stage.get_target(pool))->kind, c.kind) << c.what;
  }
}

TEST_F(TargetStage, AnAveragePoolWithoutInputTensorFailsWithFive) {
  ozm_nn_node_base* pool = b_.op(2, OZM_NN_OP_AVGPOOL);
  // With padding left out of the average, the choice of target depends on whether any padding is
  // needed, and that takes the height and width of the input tensor. This pool has none, so the
  // stage gives 5 and stores no target.
  pool->prop_container().set_include_padding(false);
  ozm_nn_compiler_target stage(compiler_, kTestMakers);
  ASSERT_EQ(stage.init(), 0u);
  EXPECT_EQ(stage.handle_node(pool), 5u);
  EXPECT_EQ(stage.get_target(pool), nullptr);
}

// A tuning row for the tests' 8x8x16 layer that names tiling 16.
std::unique_ptr<ozm_nn_lut_base> tuning_table(ozm_nn_platform platform) {
  auto lut = std::make_unique<ozm_nn_lut_base>();
  // The layer {8,8,16} equals what the fake target describes, and the 2 before the values equals
  // the second argument of its kernel. Slice 16 is the second tiling, so a node needs an id of at
  // least 2 to offer it.
  EXPECT_EQ(lut->init({"a,1,c,d,{{(npu_op_type)0,{8,8,16},{8,8,16},{3,3,16,16},{1,1},{0,0},219},2,"
                       "{16,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0}}"}),
            0u);
  lut->set_platform(platform);
  return lut;
}

TEST_F(TargetStage, LoadsTheGraphsTuningTableInTheModesThatUseIt) {
  struct row {
    uint32_t mode;
    ozm_nn_platform platform;
    uint32_t candidates;
  } rows[] = {
      {0, OZM_NN_PLATFORM_HW_V11, 1},  // a hit answers with one candidate
      {2, OZM_NN_PLATFORM_HW_V11, 1},
      {1, OZM_NN_PLATFORM_HW_V11, 5},  // the table is not loaded: full search
      {3, OZM_NN_PLATFORM_HW_V11, 5},
      {0, OZM_NN_PLATFORM_HW_V20, 5},  // a table of another platform
  };
  for (const row& r : rows) {
    graph_test_builder g;
    ozm_nn_node_base* in = g.input(1);
    // Id 5 gives five tilings, so a full search counts 5 where a table hit counts 1. That
    // difference is how the rows tell the two paths apart.
    ozm_nn_node_base* conv = g.op(5, OZM_NN_OP_CONV2D);
    g.connect(in, conv);
    std::unique_ptr<ozm_nn_lut_base> lut = tuning_table(r.platform);
    ASSERT_EQ(g.graph().set_ozm_lut(*lut), 0u);
    // Each row gets its own compiler, so the mode and the order of one row cannot reach the next.
    ozm_nn_compiler_base compiler;
    ASSERT_EQ(compiler.set_property(OZM_NN_COMPILE_PROP_PERF_LUT_MODE, r.mode), 0u);
    ozm_nn_compiler_sort sort(compiler);
    ASSERT_EQ(sort.compile(g.graph()), 0u);
    ozm_nn_compiler_target stage(compiler, kTestMakers);
    ASSERT_EQ(stage.init(), 0u);
    ASSERT_EQ(stage.compile(g.graph()), 0u) << r.mode;
    EXPECT_EQ(stage.get_target(conv)->get_candidate_count(), r.candidates) << r.mode;
    if (r.candidates == 1) {
      EXPECT_EQ(stage.get_target(conv)->get_kernel()->get_param(NPU_PARAM_XOUT_SLICE), 16u);
    }
    // The table is reference counted. The test takes the pointer out of the unique_ptr and gives
    // up its own reference, because a plain delete at the end of the scope would destroy the table
    // while the graph still exists.
    lut.release()->rm_ref();
  }
}

// A null row pointer or a count of zero gives null instead of an empty array, so the result has to
// be checked before it is indexed.
TEST(TargetStageRows, TuningRowsConvertByDroppingTheLastValue) {
  EXPECT_EQ(ozm_nn_compiler_target::convert_to_npu_lut(nullptr, 1), nullptr);
  ozm_lut_param row{};
  EXPECT_EQ(ozm_nn_compiler_target::convert_to_npu_lut(&row, 0), nullptr);
  row.op_type = 4;
  row.input[2] = 7;
  row.kernel[3] = 9;
  row.padding[0] = 8;
  // Has bits set above the lower 32, so a copy through a 32-bit field would change it.
  row.quantization = 0x1010000000000dbull;
  row.implementation_id = 0xFFFFFFFFu;
  // Each value equals its index, so a copy that started at the wrong element would show at index
  // 16.
  for (uint32_t i = 0; i < ozm_lut_param::value_count; ++i) {
    row.values[i] = i;
  }
  std::unique_ptr<npu_lut_param[]> out = ozm_nn_compiler_target::convert_to_npu_lut(&row, 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0].op_info.op, 4u);
  EXPECT_EQ(out[0].op_info.input[2], 7u);
  EXPECT_EQ(out[0].op_info.kernel[3], 9u);
  EXPECT_EQ(out[0].op_info.padding[0], 8u);
  EXPECT_EQ(out[0].op_info.quant, 0x1010000000000dbull);
  EXPECT_EQ(out[0].implementation_id, 0xFFFFFFFFu);
  EXPECT_EQ(out[0].values[16], 16u);
}

}  // namespace
