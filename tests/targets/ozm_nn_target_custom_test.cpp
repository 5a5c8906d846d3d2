#include "targets/ozm_nn_target_custom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernels/npu_bin_obj.h"
#include "kernels/npu_kernel.h"
#include "sections/npu_custom_cmd_section.h"
#include "target_graph.h"
#include "targets/ozm_nn_target_tensors.h"

namespace {

using target_test::target_graph;

// in [1,4,4,40] (left without a layout, as a graph input is) -> op -> out.
struct custom_graph {
  explicit custom_graph(ozm_nn_op_type op) {
    in = g.b.input(1);
    node = g.b.op(2, op);
    out = g.b.output(3);
    g.shape(in, {1, 4, 4, 40});
    g.shape(node, {1, 4, 4, 40});
    g.b.connect(in, node);
    g.b.connect(node, out);
    g.give_target(in);  // the graph input's target has no kernel
  }
  // The block's leading words once placed: opcode, parameter count, input
  // count, output count.
  std::vector<uint32_t> block_head(ozm_nn_target_custom& t) {
    EXPECT_EQ(t.set_dynamic_base_addr(nullptr, 4096, 2), 0u);
    npu_bin_obj bin;
    t.get_npu_object(bin);
    std::vector<uint32_t> words(4, 0xFFFFFFFFu);
    if (bin.custom == nullptr) {
      ADD_FAILURE() << "no custom block";
      return words;
    }
    std::ostringstream os;
    EXPECT_EQ(bin.custom->generateAcoSection(os), 0);
    const std::string bytes = os.str();
    if (bytes.size() >= 16) std::memcpy(words.data(), bytes.data(), 16);
    return words;
  }

  target_graph g;
  ozm_nn_node_base *in, *node, *out;
};

TEST(CustomTarget, TakesItsKernelWithoutASearchAndLaysOutAnUnlaidInput) {
  custom_graph x(OZM_NN_OP_PAD);
  ozm_nn_target_custom t(x.g.model, *x.node, x.g.context);
  ASSERT_EQ(t.process(), 0u);
  EXPECT_TRUE(t.can_generate_code());
  EXPECT_EQ(t.get_candidate_count(), 0u);
  // The firmware's layout: 32 channels innermost, then x, the channel
  // blocks and y.
  const ozm_nn_data_layout& l = x.in->get_port(OZM_NN_PORT_OUTPUT, 0)->tensor()->storage().layout;
  ASSERT_GE(l.size(), 4u);
  EXPECT_EQ(l[0].dim, 3u);
  EXPECT_EQ(l[0].extent, 32u);
  EXPECT_EQ(l[1].dim, 2u);
  EXPECT_EQ(l[2].dim, 3u);
  EXPECT_EQ(l[2].extent, 2u);
  EXPECT_EQ(l[3].dim, 1u);
  uint32_t s = 1, d = 0;
  ASSERT_EQ(t.get_data_size(s, d), 0u);
  EXPECT_EQ(s, 0u);
  const ozm_nn_tensor* out = x.node->get_port(OZM_NN_PORT_OUTPUT, 0)->tensor();
  EXPECT_EQ(d, ozm_nn_target_tensors::aligned(out->storage().size));
}

// A pad of 1 x 65536 x 65537 x 32: 2^37 + 2^21 bytes, whose 32-bit
// product is 2 MiB. The layer is refused with 5 instead of being sized
// by the wrapped product.
TEST(CustomTarget, AStoragePast32BitsIsRefused) {
  custom_graph x(OZM_NN_OP_PAD);
  x.g.shape(x.in, {1, 65536, 65537, 32});
  x.g.shape(x.node, {1, 65536, 65537, 32});
  ozm_nn_target_custom t(x.g.model, *x.node, x.g.context);
  EXPECT_EQ(t.process(), 5u);
  const ozm_nn_tensor* in = x.in->get_port(OZM_NN_PORT_OUTPUT, 0)->tensor();
  EXPECT_TRUE(in->storage().layout.empty());
}

TEST(CustomTarget, DescribesOnlyTheFirstInputOfATwoInputOperation) {
  custom_graph x(OZM_NN_OP_POW);
  auto* second = x.g.b.input(4);
  x.g.shape(second, {1, 4, 4, 40});
  x.g.b.connect(second, x.node, 1);
  ozm_nn_target_custom t(x.g.model, *x.node, x.g.context);
  ASSERT_EQ(t.process(), 0u);
  EXPECT_EQ(x.block_head(t), (std::vector<uint32_t>{41, 0, 1, 1}));
}

TEST(CustomTarget, TheOperationCodeIsTheOpType) {
  custom_graph x(OZM_NN_OP_PAD);
  ozm_nn_target_custom t(x.g.model, *x.node, x.g.context);
  ASSERT_EQ(t.process(), 0u);
  EXPECT_EQ(x.block_head(t), (std::vector<uint32_t>{22, 0, 1, 1}));
}

TEST(CustomTarget, AMissingInputIsRefusedBeforeAnyKernel) {
  target_graph g;
  auto* node = g.b.op(2, OZM_NN_OP_PAD);
  ozm_nn_target_custom t(g.model, *node, g.context);
  EXPECT_EQ(t.process(), 5u);
  EXPECT_FALSE(t.can_generate_code());
}

}  // namespace
