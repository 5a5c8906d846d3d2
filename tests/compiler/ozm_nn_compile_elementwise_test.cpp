// Graphs through the whole compiler whose layers are the element-wise,
// pool and resize targets' beside convolutions.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiler_test_support.h"
#include "compiler/ozm_nn_compiler_base.h"
#include "compiler/stage8_fixture.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "kernels/npu_kernel.h"
#include "sections/npu_dma_section.h"
#include "sections/npu_hw.h"
#include "sections/npu_hw_scope.h"
#include "support/conv_graph.h"
#include "support/dma_compile_view.h"
#include "targets/ozm_nn_target_elementwise_mul.h"
#include "targets/ozm_nn_target_elementwise_op.h"
#include "targets/ozm_nn_lut_base.h"

namespace {

using stage8_test::heap_allocator;
using wyx_test::add_conv;
using wyx_test::out_tensor;
using wyx_test::set_activation;

// input -> two convolutions -> ADD -> MAXPOOL 2x2 /2 -> bilinear 2x -> output.
TEST(CompileElementwise, TwoConvolutionsAddedPooledAndResizedCompile) {
  log_level_guard restore;
  graph_test_builder b;
  ozm_nn_node_base* in = b.input(1);
  set_activation(out_tensor(in), {1, 8, 8, 16});
  const wyx_test::conv_layer left = add_conv(b, in, 10, 8, 8, 16, 32);
  const wyx_test::conv_layer right = add_conv(b, in, 20, 8, 8, 16, 32);
  ozm_nn_node_base* add = b.op(30, OZM_NN_OP_ELEMENTWISE_ADD);
  set_activation(out_tensor(add), {1, 8, 8, 32});
  add->prop_container().set_elementwise_coefficient({1.0f, 1.0f});
  b.connect(left.conv, add, 0);
  b.connect(right.conv, add, 1);
  ozm_nn_node_base* pool = b.op(40, OZM_NN_OP_MAXPOOL);
  set_activation(out_tensor(pool), {1, 4, 4, 32});
  ozm_nn_prop_container_base& p = pool->prop_container();
  p.set_stride({1, 2, 2, 1});
  p.set_pooling({1, 2, 2, 1});
  ozm_nn_padding valid;
  valid.type = OZM_NN_PADDING_VALID;
  p.set_padding(valid);
  b.connect(add, pool);
  ozm_nn_node_base* resize = b.op(50, OZM_NN_OP_RESIZE_BILINEAR);
  set_activation(out_tensor(resize), {1, 8, 8, 32});
  ozm_nn_resize r;
  r.align_corners = false;
  resize->prop_container().set_resize(r);
  b.connect(pool, resize);
  ozm_nn_node_base* out = b.output(2);
  b.connect(resize, out);

  heap_allocator allocator;
  ozm_nn_compiler_base compiler;
  ASSERT_EQ(compiler.init(allocator), 0u);
  ASSERT_EQ(compiler.compile(b.graph()), 0u);
  auto* target = dynamic_cast<ozm_nn_target_elementwise_op*>(compiler.get_target(add));
  ASSERT_NE(target, nullptr);
  // Both producers in one region of the intermediate buffer.
  uint32_t size = 0, offset = 0;
  target->input_allocated(size, offset);
  EXPECT_NE(offset, 0xFFFFFFFFu);
  EXPECT_GE(size, 2u * 8 * 8 * 32);
  for (ozm_nn_node_base* n : {pool, resize}) {
    ASSERT_NE(compiler.get_target(n), nullptr);
    EXPECT_TRUE(compiler.get_target(n)->can_generate_code());
  }
  const wyx_test::dma_check_report dma = wyx_test::dma_compile_view::check(compiler);
  EXPECT_TRUE(dma.clean()) << dma.text();
}

// A multiply that reads a graph input: the input's buffer, laid out for
// its consumers at memory planning, keeps the room the multiply's last
// block needs past the 40 x 7 x 32 = 8960 bytes of data, so that no read
// runs past the buffer the runtime makes for it.
TEST(CompileElementwise, AGraphInputKeepsRoomForTheLastBlockThatReadsIt) {
  for (uint32_t hw_v2 : {0u, 1u}) {
    SCOPED_TRACE(hw_v2);
    log_level_guard restore;
    graph_test_builder b;
    ozm_nn_node_base* in = b.input(1);
    set_activation(out_tensor(in), {1, 40, 7, 32});
    const wyx_test::conv_layer conv = add_conv(b, in, 10, 40, 7, 32, 32);
    ozm_nn_node_base* mul = b.op(30, OZM_NN_OP_ELEMENTWISE_MUL);
    set_activation(out_tensor(mul), {1, 40, 7, 32});
    out_tensor(mul)->quantization() = ozm_nn_quant(OZM_NN_QUANT_TF8, 0.0f, 36.0f, false, false);
    b.connect(in, mul, 0);
    b.connect(conv.conv, mul, 1);
    ozm_nn_node_base* out = b.output(2);
    b.connect(mul, out);

    heap_allocator allocator;
    ozm_nn_compiler_base compiler;
    ASSERT_EQ(compiler.init(allocator), 0u);
    ASSERT_EQ(compiler.set_property(OZM_NN_COMPILE_PROP_HW_V2, hw_v2), 0u);
    ASSERT_EQ(compiler.compile(b.graph()), 0u);
    EXPECT_GT(out_tensor(in)->storage().size, 8960u);
    const wyx_test::dma_check_report dma = wyx_test::dma_compile_view::check(compiler);
    EXPECT_TRUE(dma.clean()) << dma.text();
  }
}

// What a read channel's register listing programs: the buffer its start
// address names and the bytes from the first to the end of the last block,
// DMA_DIMENSION 2 as the element-wise kernels program it: dimension-0
// blocks, repeated along dimensions 1 and 2.
struct programmed_read {
  std::string buffer;
  uint64_t begin = 0, end = 0;
};

programmed_read decode_read(npu_dma_section& section) {
  std::ostringstream listing;
  EXPECT_EQ(section.generate(listing), 0);
  std::istringstream lines(listing.str());
  std::map<std::string, std::string> fields;
  for (std::string line; std::getline(lines, line);) {
    const size_t comma = line.find(',');
    if (line.find("set DMA_RD_") == std::string::npos || comma == std::string::npos) continue;
    std::istringstream rest(line.substr(comma + 1));
    for (std::string field; std::getline(rest, field, ',');) {
      const size_t eq = field.find(" = ");
      if (eq == std::string::npos) continue;
      std::string value = field.substr(eq + 3);
      if (!value.empty() && value.back() == ';') value.pop_back();
      fields[field.substr(field.find_first_not_of(' '), eq - field.find_first_not_of(' '))] = value;
    }
  }
  auto number = [&](const char* name) { return std::stoull(fields[name], nullptr, 0); };
  programmed_read r;
  const std::string& start = fields["START_ADDR"];
  const size_t plus = start.find('+');
  r.buffer = start.substr(0, plus);
  r.begin = std::stoull(start.substr(plus + 1));
  EXPECT_EQ(number("DMA_DIMENSION"), 2u) << section.getName();
  const uint64_t w = npu_hw::DMA_WORD_SIZE;
  r.end = r.begin + number("DIM0_NUM_BLKS") * number("STRIDE_DIM0") * w +
          number("DIM1_NUM_BLKS") * number("STRIDE_DIM1") * w + number("DIM2_NUM_BLKS") * number("ROW_INCR") * w +
          (number("DIM0_BLK_SIZE_DWORD") + 1) * w;
  return r;
}

ozm_nn_node_base* producer_of(ozm_nn_node_base& node, int port) {
  return node.get_port(OZM_NN_PORT_INPUT, port)->pair_port(0)->owner();
}

void set_range(ozm_nn_node_base* n, float lo, float hi) {
  out_tensor(n)->quantization() = ozm_nn_quant(OZM_NN_QUANT_TF8, lo, hi, false, false);
}

// input h x w x 16 -> conv to c -> depthwise -> HSWISH -> squeeze (global
// average, conv to c/4, conv back to c) and excite (MUL of the map by the
// 1 x 1 x c gate) -> output: MobileNet v3's block, whose hard swish the
// passes turn into a multiply by a constant and whose gate they broadcast.
void squeeze_excite_block(graph_test_builder& b, int h, int w, int c) {
  ozm_nn_node_base* in = b.input(1);
  set_activation(out_tensor(in), {1, h, w, 16});
  const wyx_test::conv_layer expand = add_conv(b, in, 10, h, w, 16, c);
  const wyx_test::conv_layer dw = add_conv(b, expand.conv, 20, h, w, c, c, OZM_NN_OP_DEPTHWISE_CONV2D);
  ozm_nn_node_base* swish = b.op(30, OZM_NN_OP_HSWISH);
  set_activation(out_tensor(swish), {1, h, w, c});
  set_range(swish, -0.375f, 6.0f);
  b.connect(dw.conv, swish);
  ozm_nn_node_base* pool = b.op(40, OZM_NN_OP_AVGPOOL);
  set_activation(out_tensor(pool), {1, 1, 1, c});
  ozm_nn_prop_container_base& p = pool->prop_container();
  p.set_stride({1, 1, 1, 1});
  p.set_pooling({1, h, w, 1});
  ozm_nn_padding valid;
  valid.type = OZM_NN_PADDING_VALID;
  p.set_padding(valid);
  b.connect(swish, pool);
  const wyx_test::conv_layer squeeze = add_conv(b, pool, 50, 1, 1, c, c / 4);
  const wyx_test::conv_layer gate = add_conv(b, squeeze.conv, 60, 1, 1, c / 4, c);
  set_range(gate.conv, 0.0f, 1.0f);
  ozm_nn_node_base* excite = b.op(70, OZM_NN_OP_ELEMENTWISE_MUL);
  set_activation(out_tensor(excite), {1, h, w, c});
  set_range(excite, -0.375f, 6.0f);
  b.connect(swish, excite, 0);
  b.connect(gate.conv, excite, 1);
  ozm_nn_node_base* out = b.output(2);
  b.connect(excite, out);
}

struct block_case {
  int h, w, c;
  uint32_t hw_v2;
};

class CompileMultiply : public testing::TestWithParam<block_case> {};

// 14 x 14 x 96, 14 x 14 x 32 and 7 x 7 x 32 elements are no multiple of a
// block, so the last block of every multiply reaches past its inputs'
// data: each input channel reads only inside the range memory planning
// gave that input, the room for the last block included.
TEST_P(CompileMultiply, EveryInputReadStaysInThePlannedRangeOfItsInput) {
  const block_case& c = GetParam();
  log_level_guard restore;
  npu_hw_scope hw(c.hw_v2 != 0 ? NPU_VERSION_2_0 : NPU_VERSION_1_1);
  graph_test_builder b;
  squeeze_excite_block(b, c.h, c.w, c.c);
  heap_allocator allocator;
  ozm_nn_compiler_base compiler;
  ASSERT_EQ(compiler.init(allocator), 0u);
  ASSERT_EQ(compiler.set_property(OZM_NN_COMPILE_PROP_HW_V2, c.hw_v2), 0u);
  ASSERT_EQ(compiler.compile(b.graph()), 0u);

  std::vector<ozm_nn_node*> muls;
  b.graph().get_op_nodes(muls, OZM_NN_OP_ELEMENTWISE_MUL);
  ASSERT_EQ(muls.size(), 2u);  // the hard swish and the excitation
  for (ozm_nn_node* m : muls) {
    auto* mul = dynamic_cast<ozm_nn_node_base*>(m);
    ASSERT_NE(mul, nullptr);
    auto* target = dynamic_cast<ozm_nn_target_elementwise_mul*>(compiler.get_target(mul));
    ASSERT_NE(target, nullptr);
    npu_bin_obj obj;
    ASSERT_EQ(target->get_kernel()->get_npu_obj(obj), 0);
    for (int port = 0; port < 2; ++port) {
      SCOPED_TRACE(mul->name() + " input " + std::to_string(port));
      npu_dma_section* channel = obj.dma[port == 0 ? NPU_DATA_INPUT : NPU_DATA_INPUT2];
      ASSERT_NE(channel, nullptr);
      const programmed_read read = decode_read(*channel);
      // The planned range: a constant's copy is the multiply's own static
      // data, an activation its producer's range of the intermediate
      // buffer.
      ozm_nn_node_base* producer = producer_of(*mul, port);
      const bool constant = producer->type() == OZM_NN_NODE_CONSTANT_DATA;
      ozm_nn_target_base* owner = constant ? target : compiler.get_target(producer);
      ASSERT_NE(owner, nullptr);
      uint32_t static_offset = 0, dynamic_offset = 0, static_size = 0, dynamic_size = 0;
      owner->get_data_offset(static_offset, dynamic_offset);
      ASSERT_EQ(owner->get_data_size(static_size, dynamic_size), 0u);
      const uint64_t first = constant ? static_offset : dynamic_offset;
      const uint64_t size = constant ? static_size : dynamic_size;
      EXPECT_EQ(read.buffer, constant ? "$_4294967295" : "$_4294967294");
      EXPECT_GE(read.begin, first);
      EXPECT_LE(read.end, first + size);
      // The last block does reach past the data.
      const uint64_t data = uint64_t{static_cast<uint32_t>(c.h * c.w)} * static_cast<uint32_t>(c.c);
      EXPECT_GT(read.end - read.begin, data);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(MobileNetV3Blocks, CompileMultiply,
                         testing::Values(block_case{14, 14, 96, 0}, block_case{14, 14, 96, 1},
                                         block_case{14, 14, 32, 0}, block_case{14, 14, 32, 1},
                                         block_case{7, 7, 32, 0}, block_case{7, 7, 32, 1}));

// A graph's tuning row for the element-wise layer behind two convolutions
// at 14 x 14 x 32 (6272 elements, quantisation word 0xc3): blocks and
// granules of 512, 8 input and 8 output buffers, none of them the
// search's choice. The layer takes the row on either version.
TEST(CompileElementwise, AGraphsTuningRowIsTakenBehindTwoConvolutions) {
  struct row_case {
    const char* what;
    ozm_nn_op_type op;
    int kind;
    uint32_t hw_v2;
  };
  const row_case cases[] = {
      {"addition on 1.1", OZM_NN_OP_ELEMENTWISE_ADD, 5, 0},
      {"addition on 2.0", OZM_NN_OP_ELEMENTWISE_ADD, 5, 1},
      {"subtraction on 1.1", OZM_NN_OP_ELEMENTWISE_SUB, 6, 0},
      {"subtraction on 2.0", OZM_NN_OP_ELEMENTWISE_SUB, 6, 1},
      {"multiply on 1.1", OZM_NN_OP_ELEMENTWISE_MUL, 11, 0},
      {"multiply on 2.0", OZM_NN_OP_ELEMENTWISE_MUL, 11, 1},
  };
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.what);
    log_level_guard restore;
    npu_hw_scope hw(c.hw_v2 != 0 ? NPU_VERSION_2_0 : NPU_VERSION_1_1);
    graph_test_builder b;
    ozm_nn_node_base* in = b.input(1);
    set_activation(out_tensor(in), {1, 14, 14, 32});
    const wyx_test::conv_layer left = add_conv(b, in, 10, 14, 14, 32, 32);
    const wyx_test::conv_layer right = add_conv(b, in, 20, 14, 14, 32, 32);
    ozm_nn_node_base* join = b.op(30, c.op);
    set_activation(out_tensor(join), {1, 14, 14, 32});
    if (c.op == OZM_NN_OP_ELEMENTWISE_MUL) {
      set_range(join, 0.0f, 36.0f);
    } else {
      join->prop_container().set_elementwise_coefficient({1.0f, 1.0f});
    }
    b.connect(left.conv, join, 0);
    b.connect(right.conv, join, 1);
    ozm_nn_node_base* out = b.output(2);
    b.connect(join, out);
    // Keys 6 and 8 are the buffer counts, 15 the granule, 16 the block.
    auto lut = std::make_unique<ozm_nn_lut_base>();
    ASSERT_EQ(lut->init({"a,1,c,d,{{(npu_op_type)" + std::to_string(c.kind) +
                         ",{14,14,32},{14,14,32},{0,0,0,0},{1,1},{0,0},195},-1,"
                         "{-1,-1,-1,-1,-1,-1,8,-1,8,-1,-1,-1,-1,-1,-1,512,512,-1}}"}),
              0u);
    ASSERT_EQ(lut->set_platform(c.hw_v2 != 0 ? OZM_NN_PLATFORM_HW_V20 : OZM_NN_PLATFORM_HW_V11), 0u);
    ASSERT_EQ(b.graph().set_ozm_lut(*lut), 0u);
    lut.release()->rm_ref();

    heap_allocator allocator;
    ozm_nn_compiler_base compiler;
    ASSERT_EQ(compiler.init(allocator), 0u);
    ASSERT_EQ(compiler.set_property(OZM_NN_COMPILE_PROP_HW_V2, c.hw_v2), 0u);
    ASSERT_EQ(compiler.compile(b.graph()), 0u);
    ozm_nn_target_base* target = compiler.get_target(join);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->get_candidate_count(), 1u);
    const npu_kernel* kernel = target->get_kernel();
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(kernel->get_param(NPU_PARAM_KERNEL_2), 512u);
    EXPECT_EQ(kernel->get_param(NPU_PARAM_KERNEL_1), 512u);
    EXPECT_EQ(kernel->get_param(NPU_PARAM_I_BUF), 8u);
    EXPECT_EQ(kernel->get_param(NPU_PARAM_O_BUF), 8u);
    const wyx_test::dma_check_report dma = wyx_test::dma_compile_view::check(compiler);
    EXPECT_TRUE(dma.clean()) << dma.text();
  }
}

}  // namespace
