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
#include "kernels/npu_kernel_eltwise.h"
#include "kernels/npu_kernel_eltwise_mul.h"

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

// Lays an activation out as a depthwise layer or a resize leaves it: the
// 32-channel blocked order, no room behind the data.
void lay_out_as_producer(ozm_nn_tensor* t) {
  const ozm_nn_tensor_shape& sh = t->shape();
  const uint32_t y = static_cast<uint32_t>(sh[1]), x = static_cast<uint32_t>(sh[2]);
  const uint32_t groups = (static_cast<uint32_t>(sh[3]) + 31) / 32;
  t->storage().layout = {{3, 0, 32, 32}, {2, 0, x, x}, {3, 0, groups, groups}, {1, 0, y, y}};
  t->storage().size = 32 * x * groups * y * t->element_size();
}

// The activation inputs of a processed element-wise target hold `sizes`
// bytes, and their producers' activations, which memory planning gives a
// range, grew with them.
void expect_inputs_sized(target_test::target_graph& g, ozm_nn_node_base& node, const uint64_t sizes[2]) {
  for (int i = 0; i < 2; ++i) {
    ozm_nn_node_base* producer = node.get_port(OZM_NN_PORT_INPUT, i)->pair_port(0)->owner();
    if (producer->type() == OZM_NN_NODE_CONSTANT_DATA) continue;
    const ozm_nn_tensor* in = node.get_port(OZM_NN_PORT_INPUT, i)->tensor();
    EXPECT_EQ(in->storage().size, sizes[i]) << i;
    uint32_t s = 0, d = 0;
    ASSERT_EQ(g.context.get_target(producer)->get_data_size(s, d), 0u);
    EXPECT_GE(d, sizes[i]) << i;
  }
}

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
    g.give_target(a);
    g.give_target(b);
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

struct add_read_case {
  const char* name;
  ozm_nn_quant_type in, out;
  bool producer_has_room;  // the input storage already holds more than is read
  bool second_has_target;
  uint32_t status;
};

// 10 x 10 x 32 inputs (3200 elements, no multiple of a block). The channel
// reads whole blocks of both inputs at the inputs' bytes per value, so the
// target grows each input to the bytes read, also when the output has
// fewer bytes per value and so a smaller header; an input that already
// holds that much keeps its size. A producer whose activation has to grow
// needs a target.
TEST(ElementwiseOpChecks, BothInputsAreGrownToTheBytesTheChannelReads) {
  const add_read_case cases[] = {
      {"8-bit", OZM_NN_QUANT_TF8, OZM_NN_QUANT_TF8, false, true, 0},
      {"16-bit inputs, 8-bit output", OZM_NN_QUANT_TF16, OZM_NN_QUANT_TF8, false, true, 0},
      {"room enough already", OZM_NN_QUANT_TF8, OZM_NN_QUANT_TF8, true, true, 0},
      {"a producer without a target", OZM_NN_QUANT_TF8, OZM_NN_QUANT_TF8, false, false, 5},
  };
  for (const add_read_case& c : cases) {
    SCOPED_TRACE(c.name);
    target_graph g;
    ozm_nn_node_base* a = g.b.op(1, OZM_NN_OP_CONV2D);
    ozm_nn_node_base* b = g.b.op(2, OZM_NN_OP_CONV2D);
    ozm_nn_node_base* add = g.b.op(3, OZM_NN_OP_ELEMENTWISE_ADD);
    for (ozm_nn_node_base* n : {a, b}) {
      ozm_nn_tensor* t = g.shape(n, {1, 10, 10, 32}, c.in);
      lay_out_as_producer(t);
      if (c.producer_has_room) t->storage().size = 65536;
      if (n == a || c.second_has_target) {
        g.give_target(n);
        g.context.get_target(n)->update_dynamic_size();
      }
    }
    g.shape(add, {1, 10, 10, 32}, c.out);
    g.b.connect(a, add, 0);
    g.b.connect(b, add, 1);
    add->prop_container().set_elementwise_coefficient({1.0f, 1.0f});
    ozm_nn_target_elementwise_op t(g.model, *add, g.context);
    ASSERT_EQ(t.process(), c.status);
    if (c.status != 0) continue;
    auto* k = static_cast<npu_kernel_eltwise*>(t.get_kernel());
    const uint32_t bpv = c.in == OZM_NN_QUANT_TF16 ? 2 : 1;
    const uint64_t read = uint64_t{k->tiling().block_size} * k->tiling().block_count * bpv;
    EXPECT_GT(read, 3200u * bpv);
    const uint64_t in_size = c.producer_has_room ? 65536u : read;
    const uint64_t sizes[2] = {in_size, in_size};
    expect_inputs_sized(g, *add, sizes);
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
  void build(bool const0, bool const1, const ozm_nn_tensor_shape& y_shape = {1, 4, 4, 32}) {
    x_ = const0 ? g_.b.constant(1) : g_.b.input(1);
    y_ = const1 ? g_.b.constant(2) : g_.b.input(2);
    mul_ = g_.b.add(OZM_NN_NODE_OP, OZM_NN_OP_ELEMENTWISE_MUL, 3, "mul1");
    out_ = g_.b.output(4);
    g_.shape(x_, {1, 4, 4, 32});
    g_.shape(y_, y_shape);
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

struct v3_case {
  const char* name;
  ozm_nn_tensor_shape map;
  bool constant;  // the hard swish's multiply by ones, else the excitation
  npu_version version;
};

// MobileNet v3's multiplies behind producers that keep no room behind
// their data: the hard swish after a 14 x 14 x 96 depthwise layer and the
// excitation of 14 x 14 x 32 and 7 x 7 x 32 maps by their broadcast gate.
// The kernel takes blocks that reach past the data, and the target grows
// the activations it reads to cover them.
TEST(ElementwiseMulChecks, MultipliesBehindConvolutionsCoverTheirLastBlock) {
  const v3_case cases[] = {
      {"hard swish 14x14x96", {1, 14, 14, 96}, true, NPU_VERSION_1_1},
      {"hard swish 14x14x96", {1, 14, 14, 96}, true, NPU_VERSION_2_0},
      {"excitation 14x14x32", {1, 14, 14, 32}, false, NPU_VERSION_1_1},
      {"excitation 14x14x32", {1, 14, 14, 32}, false, NPU_VERSION_2_0},
      {"excitation 7x7x32", {1, 7, 7, 32}, false, NPU_VERSION_1_1},
      {"excitation 7x7x32", {1, 7, 7, 32}, false, NPU_VERSION_2_0},
  };
  for (const v3_case& c : cases) {
    SCOPED_TRACE(c.name + std::string(c.version == NPU_VERSION_2_0 ? " on 2.0" : " on 1.1"));
    target_graph g(c.version);
    ozm_nn_node_base* x = g.b.op(1, OZM_NN_OP_DEPTHWISE_CONV2D);
    ozm_nn_node_base* y = c.constant ? g.b.constant(2) : g.b.op(2, OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR);
    ozm_nn_node_base* mul = g.b.op(3, OZM_NN_OP_ELEMENTWISE_MUL);
    lay_out_as_producer(g.shape(x, c.map));
    g.shape(y, c.map);
    if (c.constant) {
      g.fill(y, 128);
    } else {
      lay_out_as_producer(y->port(OZM_NN_PORT_OUTPUT, 0)->tensor());
      g.give_target(y);
    }
    g.shape(mul, c.map);
    g.b.connect(x, mul, 0);
    g.b.connect(y, mul, 1);
    g.give_target(x);
    ozm_nn_target_elementwise_mul t(g.model, *mul, g.context);
    ASSERT_EQ(t.process(), 0u);
    auto* k = static_cast<npu_kernel_eltwise_mul*>(t.get_kernel());
    const uint64_t data = static_cast<uint64_t>(c.map[1]) * c.map[2] * c.map[3];
    const uint64_t reads[2] = {k->read_bytes(NPU_DATA_INPUT), k->read_bytes(NPU_DATA_INPUT2)};
    EXPECT_EQ(reads[0], uint64_t{k->tiling().block_size} * k->tiling().block_count);
    EXPECT_GT(reads[0], data);
    expect_inputs_sized(g, *mul, reads);
    if (c.constant) {
      // The copy is laid out by the kernel, its last block's room included.
      EXPECT_GE(t.const_copy(1)->storage().size, reads[1]);
    }
  }
}

// The target multiplies inputs of one shape only: a 1 x 1 x c gate reaches
// it broadcast to the map by the graph passes, never as it is.
TEST_F(ElementwiseMul, AGateThatIsNotBroadcastIsRefused) {
  build(false, false, {1, 1, 1, 32});
  auto t = target();
  EXPECT_EQ(t->process(), 2u);
  EXPECT_EQ(t->get_kernel(), nullptr);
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
