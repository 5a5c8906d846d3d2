#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "fake_kernel.h"
#include "target_graph.h"
#include "targets/ozm_nn_target_elementwise_mul.h"
#include "targets/ozm_nn_target_elementwise_op.h"
#include "targets/ozm_nn_target_tensors.h"
#include "kernels/npu_kernel.h"

namespace {

using target_test::target_graph;

// Places a processed target's constant data at offset 0 of a fresh area
// and converts it.
uint32_t place_and_generate(ozm_nn_target_base& t, std::unique_ptr<uint8_t[]>& area) {
  uint32_t s = 0, d = 0;
  t.get_data_size(s, d);
  area.reset(new uint8_t[s == 0 ? 1 : s]);
  t.set_data_offset(0, 0);
  const uint32_t placed = t.set_static_base_addr(area.get());
  return placed != 0 ? placed : t.generate_data();
}

bool file_exists(const std::string& path) { return std::ifstream(path).good(); }

// Runs the body with the working directory a fresh temporary one.
class in_temp_dir {
 public:
  in_temp_dir() {
    char tmpl[] = "/tmp/wyx_target_XXXXXX";
    dir_ = mkdtemp(tmpl);
    char cwd[4096];
    old_ = getcwd(cwd, sizeof(cwd));
    EXPECT_EQ(chdir(dir_.c_str()), 0);
  }
  ~in_temp_dir() {
    EXPECT_EQ(chdir(old_.c_str()), 0);
    std::string cmd = "rm -rf " + dir_;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }

 private:
  std::string dir_, old_;
};

// a, b -> add -> out, both inputs [1,8,8,32].
struct add_graph {
  explicit add_graph(ozm_nn_op_type op, npu_version version = NPU_VERSION_1_1) : g(version) {
    a = g.b.input(1);
    b = g.b.input(2);
    add = g.b.op(3, op);
    out = g.b.output(4);
    g.shape(a, {1, 8, 8, 32});
    g.shape(b, {1, 8, 8, 32}, OZM_NN_QUANT_TF8, -2.0f, 2.0f);
    g.shape(add, {1, 8, 8, 32}, OZM_NN_QUANT_TF8, -3.0f, 3.0f);
    g.b.connect(a, add, 0);
    g.b.connect(b, add, 1);
    g.b.connect(add, out);
    add->prop_container().set_elementwise_coefficient({1.0f, 1.0f});
    g.context.set(OZM_NN_COMPILE_PROP_HW_V2, version == NPU_VERSION_2_0 ? 1 : 0);
  }
  std::unique_ptr<ozm_nn_target_elementwise_op> target() {
    return std::make_unique<ozm_nn_target_elementwise_op>(g.model, *add, g.context);
  }
  ozm_nn_tensor* in(int i) { return add->get_port(OZM_NN_PORT_INPUT, i)->tensor(); }

  target_graph g;
  ozm_nn_node_base *a, *b, *add, *out;
};

class ElementwiseOp : public testing::Test {
 protected:
  add_graph x_{OZM_NN_OP_ELEMENTWISE_ADD};
  target_graph& g_ = x_.g;
  std::unique_ptr<ozm_nn_target_elementwise_op> target() { return x_.target(); }
  ozm_nn_tensor* in(int i) { return x_.in(i); }
};

TEST_F(ElementwiseOp, ProcessesMakesAlignedConstantsAndFillsThemInAddressOrder) {
  auto t = target();
  ASSERT_EQ(t->process(), 0u);
  ASSERT_NE(t->coeff_tensor(), nullptr);
  ASSERT_NE(t->bias_tensor(), nullptr);
  EXPECT_EQ(t->coeff_tensor()->name(), "coeff");
  EXPECT_EQ(t->bias_tensor()->name(), "bias");
  uint32_t s = 0, d = 0;
  ASSERT_EQ(t->get_data_size(s, d), 0u);
  EXPECT_EQ(s, ozm_nn_target_tensors::aligned(t->coeff_tensor()->storage().size) +
                   ozm_nn_target_tensors::aligned(t->bias_tensor()->storage().size));
  EXPECT_EQ(s % 256, 0u);
  EXPECT_EQ(d % 256, 0u);
  EXPECT_GE(d, 8u * 8u * 32u);

  std::unique_ptr<uint8_t[]> area(new uint8_t[s]);
  t->set_data_offset(0, 0);
  ASSERT_EQ(t->set_static_base_addr(area.get()), 0u);
  EXPECT_EQ(t->bias_tensor()->storage().data, area.get());
  EXPECT_EQ(t->coeff_tensor()->storage().data,
            area.get() + ozm_nn_target_tensors::aligned(t->bias_tensor()->storage().size));
  in(0)->storage().offset = 0;
  in(1)->storage().offset = 4096;
  ASSERT_EQ(t->set_dynamic_base_addr(area.get(), 0, 0), 0u);
  ASSERT_EQ(t->generate_data(), 0u);

  // The coefficient tensor holds n copies of the first then n of the second.
  ozm_nn_tensor* c = t->coeff_tensor();
  const uint32_t n = c->storage().size / 2 / c->element_size();
  ASSERT_GT(n, 0u);
  const uint8_t* p = c->storage().data + c->storage().offset;
  for (uint32_t half = 0; half < 2; ++half) {
    for (uint32_t i = 1; i < n; ++i) {
      ASSERT_EQ(std::memcmp(p + (half * n + i) * c->element_size(), p + half * n * c->element_size(),
                            c->element_size()),
                0)
          << half << " " << i;
    }
  }
}

TEST_F(ElementwiseOp, InputsExactlyAtTheDistanceLimitAreAcceptedOneBytePastGives9) {
  struct row {
    bool hw2;
    uint32_t distance;
    uint32_t status;
  } rows[] = {
      {false, 0x2000000u, 0},
      {false, 0x2000001u, 9},
      {true, 0x4000000u, 0},
      {true, 0x4000001u, 9},
  };
  for (const row& r : rows) {
    add_graph x(OZM_NN_OP_ELEMENTWISE_SUB, r.hw2 ? NPU_VERSION_2_0 : NPU_VERSION_1_1);
    auto t = x.target();
    ASSERT_EQ(t->process(), 0u);
    x.in(0)->storage().offset = 1024;
    x.in(1)->storage().offset = 1024 + r.distance;
    EXPECT_EQ(t->set_dynamic_base_addr(nullptr, 0, 2), r.status) << r.distance;
    // The output placement alone never looks at the inputs.
    EXPECT_EQ(t->set_dynamic_base_addr(nullptr, 0, 1), 0u);
  }
}

TEST_F(ElementwiseOp, CoefficientCountOtherThanTwoIsRefused) {
  for (const ozm_nn_multi_scalars& coeff : {ozm_nn_multi_scalars{1.0f}, ozm_nn_multi_scalars{1.0f, 1.0f, 1.0f}}) {
    x_.add->prop_container().set_elementwise_coefficient(coeff);
    auto t = target();
    EXPECT_EQ(t->process(), 5u);
    EXPECT_EQ(t->get_kernel(), nullptr);
  }
}

TEST(ElementwiseOpChecks, MixedQuantisationKindsPassTheStaticCheckButNotTheKernelSetUp) {
  target_graph g;
  auto* a = g.b.input(1);
  auto* b = g.b.input(2);
  auto* add = g.b.op(3, OZM_NN_OP_ELEMENTWISE_ADD);
  g.shape(a, {1, 8, 8, 32});
  g.shape(b, {1, 8, 8, 32}, OZM_NN_QUANT_TF16);
  g.b.connect(a, add, 0);
  g.b.connect(b, add, 1);
  add->prop_container().set_elementwise_coefficient({1.0f, 1.0f});
  EXPECT_TRUE(ozm_nn_target_elementwise_op::is_supported_elementwise_op(*add));
  ozm_nn_target_elementwise_op t(g.model, *add, g.context);
  EXPECT_EQ(t.process(), 2u);

  g.shape(b, {1, 8, 4, 32});
  auto* other = g.b.op(5, OZM_NN_OP_ELEMENTWISE_ADD);
  g.b.connect(a, other, 0);
  g.b.connect(b, other, 1);
  EXPECT_FALSE(ozm_nn_target_elementwise_op::is_supported_elementwise_op(*other));
  auto* lone = g.b.op(6, OZM_NN_OP_ELEMENTWISE_ADD);
  g.b.connect(a, lone, 0);
  EXPECT_FALSE(ozm_nn_target_elementwise_op::is_supported_elementwise_op(*lone));
}

TEST_F(ElementwiseOp, DumpFilesAreNumberedOnePairPerTarget) {
  g_.context.set(OZM_NN_COMPILE_PROP_DUMP_TARGET_DATA, 1);
  in_temp_dir dir;
  auto first = target();
  auto second = target();
  for (auto* t : {first.get(), second.get()}) {
    ASSERT_EQ(t->process(), 0u);
    std::unique_ptr<uint8_t[]> area;
    ASSERT_EQ(place_and_generate(*t, area), 0u);
  }
  // This program's only add/sub targets that dump: numbering starts at 1.
  EXPECT_TRUE(file_exists("1_element_coeff.bin"));
  EXPECT_TRUE(file_exists("1_element_b.bin"));
  EXPECT_TRUE(file_exists("2_element_coeff.bin"));
  EXPECT_TRUE(file_exists("2_element_b.bin"));
}

// x (activation or constant) * y (activation or constant) -> mul1.
class ElementwiseMul : public testing::Test {
 protected:
  void build(bool const0, bool const1) {
    x_ = const0 ? g_.b.constant(1) : g_.b.input(1);
    y_ = const1 ? g_.b.constant(2) : g_.b.input(2);
    mul_ = g_.b.add(OZM_NN_NODE_OP, OZM_NN_OP_ELEMENTWISE_MUL, 3, "mul1");
    out_ = g_.b.output(4);
    g_.shape(x_, {1, 4, 4, 32});
    g_.shape(y_, {1, 4, 4, 32});
    g_.shape(mul_, {1, 4, 4, 32});
    if (const0) g_.fill(x_, 200);
    if (const1) g_.fill(y_, 100);
    g_.b.connect(x_, mul_, 0);
    g_.b.connect(y_, mul_, 1);
    g_.b.connect(mul_, out_);
    if (!const0) g_.give_target(x_);
    if (!const1) g_.give_target(y_);
  }
  std::unique_ptr<ozm_nn_target_elementwise_mul> target() {
    return std::make_unique<ozm_nn_target_elementwise_mul>(g_.model, *mul_, g_.context);
  }

  target_graph g_;
  ozm_nn_node_base *x_ = nullptr, *y_ = nullptr, *mul_ = nullptr, *out_ = nullptr;
};

TEST_F(ElementwiseMul, BothConstantInputsAreCopiedAndPlacedOneAfterTheOther) {
  build(true, true);
  auto t = target();
  ASSERT_EQ(t->process(), 0u);
  ozm_nn_tensor* c0 = t->const_copy(0);
  ozm_nn_tensor* c1 = t->const_copy(1);
  ASSERT_NE(c0, nullptr);
  ASSERT_NE(c1, nullptr);
  EXPECT_EQ(c0->name(), "const_mul_input");
  npu_data_layout_descriptor out_layout;
  ASSERT_EQ(t->get_kernel()->get_data_layout(NPU_DATA_OUTPUT, out_layout), 0);
  const uint32_t h = out_layout.header_size;
  uint32_t s = 0, d = 0;
  ASSERT_EQ(t->get_data_size(s, d), 0u);
  EXPECT_EQ(s, ozm_nn_target_tensors::aligned(c0->storage().size + h) +
                   ozm_nn_target_tensors::aligned(c1->storage().size + h));
  std::unique_ptr<uint8_t[]> area(new uint8_t[s + 512]);
  t->set_data_offset(512, 0);
  ASSERT_EQ(t->set_static_base_addr(area.get()), 0u);
  EXPECT_EQ(c0->storage().data, area.get() + 512);
  EXPECT_EQ(c1->storage().data, area.get() + 512 + ozm_nn_target_tensors::aligned(c0->storage().size));
  EXPECT_EQ(t->generate_data(), 0u);
}

TEST_F(ElementwiseMul, ActivationsOnlyTakeNoStaticSpace) {
  build(false, false);
  auto t = target();
  ASSERT_EQ(t->process(), 0u);
  EXPECT_EQ(t->const_copy(0), nullptr);
  EXPECT_EQ(t->const_copy(1), nullptr);
  uint32_t s = 1, d = 0;
  ASSERT_EQ(t->get_data_size(s, d), 0u);
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(t->set_static_base_addr(nullptr), 0u);
}

TEST_F(ElementwiseMul, DumpsAConstantInputUnderTheTargetsName) {
  build(false, true);
  g_.context.set(OZM_NN_COMPILE_PROP_DUMP_TARGET_DATA, 1);
  in_temp_dir dir;
  auto t = target();
  ASSERT_EQ(t->process(), 0u);
  std::unique_ptr<uint8_t[]> area;
  EXPECT_EQ(place_and_generate(*t, area), 0u);
  EXPECT_TRUE(file_exists("mul1_const1_o.bin"));
  EXPECT_FALSE(file_exists("mul1_const0_o.bin"));
}

// The dump is a diagnostic beside the data, as in every other target: the
// status of data generation is the conversion's whether or not a dump is
// asked for. A copy without bytes fails both the conversion and the dump.
TEST_F(ElementwiseMul, DataGenerationReportsTheConversionNotTheDump) {
  build(false, true);
  in_temp_dir dir;
  auto t = target();
  ASSERT_EQ(t->process(), 0u);
  std::unique_ptr<uint8_t[]> area;
  ASSERT_EQ(place_and_generate(*t, area), 0u);
  ozm_nn_tensor* copy = t->const_copy(1);
  ASSERT_NE(copy, nullptr);
  const uint32_t bytes = copy->storage().size;
  copy->storage().size = 0;
  const uint32_t without_dump = t->generate_data();
  g_.context.set(OZM_NN_COMPILE_PROP_DUMP_TARGET_DATA, 1);
  const uint32_t with_dump = t->generate_data();
  copy->storage().size = bytes;
  EXPECT_NE(without_dump, 0u);
  EXPECT_EQ(with_dump, without_dump);
  EXPECT_EQ(t->generate_data(), 0u);
}

// The target of a computed input: its kernel's output layout is the one
// given, as a producer's chosen kernel leaves it.
class laid_out_producer : public ozm_nn_target_base {
 public:
  laid_out_producer(npu_perf_model& model, ozm_nn_node_base& node, ozm_nn_compiler_internal& context,
                    const npu_data_layout_descriptor& layout)
      : ozm_nn_target_base(model, node, context), layout_(layout) {}

 protected:
  uint32_t do_process() override {
    auto k = std::make_unique<target_test::fake_kernel>("producer", 2, std::vector<target_test::fake_tiling>{});
    k->describe(4, 4, 32);
    k->config_data_layout(NPU_DATA_OUTPUT, layout_);
    adopt_kernel(std::move(k));
    return 0;
  }

 private:
  npu_data_layout_descriptor layout_;
};

// Both inputs of the multiply are computed by layers whose kernels chose
// their output layouts (rows padded to 10 for the second): each input item
// of the multiply takes its own producer's layout, input 1 the second
// input's item.
TEST(ElementwiseMulLayouts, EachComputedInputTakesItsProducersLayout) {
  target_graph g;
  auto* in = g.b.input(1);
  auto* p0 = g.b.op(5, OZM_NN_OP_RELU);
  auto* p1 = g.b.op(6, OZM_NN_OP_RELU);
  auto* mul = g.b.add(OZM_NN_NODE_OP, OZM_NN_OP_ELEMENTWISE_MUL, 3, "mul1");
  auto* out = g.b.output(4);
  // 8 x 4 x 32: one whole block of 1024 elements.
  for (ozm_nn_node_base* n : {in, p0, p1, mul}) {
    g.shape(n, {1, 8, 4, 32});
  }
  g.b.connect(in, p0);
  g.b.connect(in, p1);
  g.b.connect(p0, mul, 0);
  g.b.connect(p1, mul, 1);
  g.b.connect(mul, out);
  npu_data_layout_descriptor layouts[2];
  for (uint32_t i = 0; i < 2; ++i) {
    npu_data_layout_descriptor& l = layouts[i];
    l.dim_count = 4;
    l.dims[0] = {NPU_DIM_NI, 32, 0, 0};
    l.dims[1] = {NPU_DIM_X, 4, 0, 0};
    l.dims[2] = {NPU_DIM_NI, 1, 0, 0};
    l.dims[3] = {NPU_DIM_Y, 8, 0, 2 * i};
  }
  laid_out_producer t0(g.model, *p0, g.context, layouts[0]);
  laid_out_producer t1(g.model, *p1, g.context, layouts[1]);
  ASSERT_EQ(t0.process(), 0u);
  ASSERT_EQ(t1.process(), 0u);
  g.context.targets[p0] = &t0;
  g.context.targets[p1] = &t1;
  for (ozm_nn_node_base* n : {p0, p1}) {
    n->port(OZM_NN_PORT_OUTPUT, 0)->tensor()->storage().layout = {
        {3, 0, 32, 32}, {2, 0, 4, 4}, {3, 0, 1, 1}, {1, 0, 8, 8}};
  }
  ozm_nn_target_elementwise_mul t(g.model, *mul, g.context);
  ASSERT_EQ(t.process(), 0u);
  const npu_data_type items[2] = {NPU_DATA_INPUT, NPU_DATA_INPUT2};
  for (uint32_t i = 0; i < 2; ++i) {
    npu_data_layout_descriptor got;
    ASSERT_EQ(t.get_kernel()->get_data_layout(items[i], got), 0) << i;
    ASSERT_EQ(got.dim_count, 4) << i;
    EXPECT_EQ(got.dims[3].dim, static_cast<uint32_t>(NPU_DIM_Y)) << i;
    EXPECT_EQ(got.dims[3].pad_after, 2 * i) << i;
  }
}

TEST(ElementwiseMulChecks, OneInputPortFailsBeforeAnyKernel) {
  target_graph g;
  auto* x = g.b.input(1);
  auto* mul = g.b.op(3, OZM_NN_OP_ELEMENTWISE_MUL);
  g.b.connect(x, mul, 0);
  ozm_nn_target_elementwise_mul t(g.model, *mul, g.context);
  EXPECT_EQ(t.process(), 5u);
  EXPECT_EQ(t.get_kernel(), nullptr);
}

}  // namespace
