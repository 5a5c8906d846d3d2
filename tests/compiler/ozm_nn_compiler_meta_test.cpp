#include "compiler/ozm_nn_compiler_meta.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiler_test_support.h"
#include "compiler/ozm_nn_compiler_base.h"
#include "compiler/ozm_nn_compiler_pipeline.h"
#include "compiler/stage8_fixture.h"
#include "graph/ozm_nn_node_io.h"
#include "support/conv_graph.h"

namespace {

using stage8_test::heap_allocator;
using stage8_test::list_traverser;
using stage8_test::stage_context;
using wyx_test::out_tensor;

// Counts what goes back to the allocator and what is closed.
class counting_allocator : public heap_allocator {
 public:
  void free(ozm_nn_buffer* buffer) override { freed.push_back(buffer); }
  std::vector<ozm_nn_buffer*> freed;
};

class closing_buffer : public ozm_nn_buffer {
 public:
  void* native() override { return this; }
  int complete() override {
    ++completed;
    return 0;
  }
  int completed = 0;
};

uint32_t round_up(uint32_t n, uint32_t a) { return (n + a - 1) / a * a; }

// input -> CONV2D -> CONV2D -> output through the whole compiler.
TEST(CompileTwoConvolutions, BuffersInputsOutputsAndTheSequence) {
  log_level_guard restore;
  wyx_test::two_conv_graph g;
  g.first.conv->append_combined_id(7);
  counting_allocator allocator;
  ozm_nn_compiler_base compiler;
  ASSERT_EQ(compiler.init(allocator), 0u);
  ASSERT_EQ(compiler.set_property(OZM_NN_COMPILE_PROP_MACC_INFO, 1), 0u);
  const uint32_t status = compiler.compile(g.b.graph());
  // Everything up to the results ran; what follows is not part of this
  // build when the dump stage is absent.
  if (ozm_nn_compiler_pipeline[OZM_NN_STAGE_DUMP].make == nullptr) {
    EXPECT_EQ(status, 2u);
  } else {
    EXPECT_EQ(status, 0u);
  }

  ozm_nn_bin_info bins;
  ASSERT_EQ(compiler.get_object(OZM_NN_OBJ_BIN, &bins), 0u);
  ASSERT_EQ(bins.size(), 3u);
  ozm_nn_target_base* first = compiler.get_target(g.first.conv);
  ozm_nn_target_base* second = compiler.get_target(g.second.conv);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  uint32_t s1 = 0, d1 = 0, s2 = 0, d2 = 0;
  ASSERT_EQ(first->get_data_size(s1, d1), 0u);
  ASSERT_EQ(second->get_data_size(s2, d2), 0u);
  // Constant data of both layers in one network buffer.
  EXPECT_EQ(bins[0].kind, OZM_NN_BIN_ITEM_NETWORK);
  EXPECT_EQ(bins[0].patch_id, 0xFFFFFFFFu);
  EXPECT_EQ(bins[0].size, round_up(s1 + s2, 4096));
  EXPECT_NE(bins[0].buffer, nullptr);
  // Only the first layer's output is intermediate: the second writes the
  // graph output's buffer and the input has its own.
  EXPECT_EQ(bins[1].kind, OZM_NN_BIN_ITEM_INTERMEDIATE);
  EXPECT_EQ(bins[1].patch_id, 0xFFFFFFFEu);
  EXPECT_EQ(bins[1].size, round_up(d1, 1024));
  EXPECT_NE(bins[1].buffer, nullptr);
  EXPECT_EQ(bins[2].kind, OZM_NN_BIN_ITEM_BLOB);
  EXPECT_EQ(bins[2].patch_id, 0u);
  EXPECT_NE(bins[2].buffer, nullptr);
  uint32_t so = 0, dyn = 0;
  first->get_data_offset(so, dyn);
  EXPECT_EQ(so, 0u);
  EXPECT_EQ(dyn, 0u);
  second->get_data_offset(so, dyn);
  EXPECT_EQ(so, s1);
  EXPECT_EQ(dyn, 0xFFFFFFFFu);

  ozm_nn_io_info io;
  ASSERT_EQ(compiler.get_object(OZM_NN_OBJ_IO, &io), 0u);
  ASSERT_EQ(io.size(), 2u);
  EXPECT_TRUE(io[0].input);
  EXPECT_EQ(io[0].node_id, 1u);
  // The id of the buffer the caller gives for the input.
  EXPECT_EQ(io[0].tensor_id, dynamic_cast<ozm_nn_node_io*>(g.in)->get_buffer_id());
  EXPECT_EQ(io[0].tensor_id, out_tensor(g.in)->id());
  EXPECT_EQ(io[0].tensor, out_tensor(g.in));
  EXPECT_EQ(io[0].batch_count, 1u);
  EXPECT_FALSE(io[1].input);
  EXPECT_EQ(io[1].node_id, 2u);
  EXPECT_EQ(io[1].tensor_id, dynamic_cast<ozm_nn_node_io*>(g.out)->get_buffer_id());
  EXPECT_EQ(io[1].tensor, out_tensor(g.second.conv));

  ozm_nn_exe_sequence_info sequence;
  ASSERT_EQ(compiler.get_object(OZM_NN_OBJ_EXE_SEQUENCE, &sequence), 0u);
  ASSERT_EQ(sequence.size(), 2u);
  EXPECT_EQ(sequence[0].node_id, 10u);
  EXPECT_EQ(sequence[0].op_type, static_cast<uint32_t>(OZM_NN_OP_CONV2D));
  EXPECT_EQ(sequence[0].name, "n10");
  EXPECT_EQ(sequence[0].combined_ids, std::vector<uint32_t>{7});
  EXPECT_EQ(sequence[1].node_id, 20u);

  ozm_nn_intermediate_info layers;
  ASSERT_EQ(compiler.get_object(OZM_NN_OBJ_INTERMEDIATE, &layers), 0u);
  ASSERT_EQ(layers.size(), 2u);  // the sorted order lists no constants
  EXPECT_EQ(layers[0].name, "n10");
  EXPECT_EQ(layers[0].tensors, std::vector<ozm_nn_tensor*>{out_tensor(g.first.conv)});

  // 3 x 3 x 16 x 32 x 8 x 8 and 3 x 3 x 32 x 32 x 8 x 8.
  EXPECT_EQ(compiler.get_macc_info().total_macc, 294912u + 589824u);

  // The buffers were taken: the compiler gives none back.
  compiler.deinit();
  EXPECT_TRUE(allocator.freed.empty());
}

class MetaStage : public testing::Test {
 protected:
  MetaStage() { context_.allocator = &allocator_; }

  wyx_test::two_conv_graph g_;
  stage_context context_;
  counting_allocator allocator_;
  npu_mem_model mem_;
  npu_perf_model model_{mem_};
};

TEST_F(MetaStage, CleanupGivesBackOwnedBuffersOnceAndSkipsNullOnes) {
  closing_buffer a, b;
  {
    ozm_nn_compiler_meta stage(context_);
    stage.get_bin_info() = {{OZM_NN_BIN_ITEM_NETWORK, 0xFFFFFFFFu, &a, 0, 4096},
                            {OZM_NN_BIN_ITEM_INTERMEDIATE, 0xFFFFFFFEu, nullptr, 0, 0},
                            {OZM_NN_BIN_ITEM_BLOB, 0, &b, 0, 64}};
    context_.order.reset(new list_traverser({}));
    stage.compile(g_.b.graph());
    // Every buffer the compile wrote is closed, the intermediates too.
    EXPECT_EQ(a.completed, 1);
    EXPECT_EQ(b.completed, 1);
  }
  EXPECT_EQ(allocator_.freed, (std::vector<ozm_nn_buffer*>{&a, &b}));

  allocator_.freed.clear();
  ozm_nn_compiler_meta taken(context_);
  taken.get_bin_info() = {{OZM_NN_BIN_ITEM_NETWORK, 0xFFFFFFFFu, &a, 0, 4096}};
  taken.clear_ownership(OZM_NN_OBJ_BIN);
  EXPECT_EQ(taken.cleanup(), 0u);
  EXPECT_TRUE(allocator_.freed.empty());
  EXPECT_TRUE(taken.get_bin_info().empty());
  EXPECT_TRUE(taken.owns(OZM_NN_OBJ_BIN));  // the next compile's buffers are the stage's again
}

TEST_F(MetaStage, MissingInputsOrTraverserFailWhileTheOtherListsFill) {
  ozm_nn_compiler_meta stage(context_);
  EXPECT_EQ(stage.setup_intermediate_info(g_.b.graph()), 5u);
  EXPECT_EQ(stage.setup_exe_sequence_info(g_.b.graph()), 5u);
  EXPECT_EQ(stage.setup_macc_info(g_.b.graph()), 5u);
  EXPECT_EQ(stage.setup_config_info(g_.b.graph()), 5u);

  graph_test_builder b;
  ozm_nn_node_base* relu = b.op(1);
  ozm_nn_node_base* out = b.output(2);
  ozm_nn_node_base* unused = b.input(3);
  b.connect(relu, out);
  (void)unused;
  stage_context context;
  context.allocator = &allocator_;
  context.order.reset(new list_traverser({relu, out}));
  stage8_test::layer_target target(model_, *relu, context, 1, 16);
  target.generates_code = false;  // no kernel chosen
  context.targets[relu] = &target;
  context.set(OZM_NN_COMPILE_PROP_CONFIG_INFO, 1);
  ozm_nn_compiler_meta meta(context);
  // The only input feeds nothing: no record, and the outputs still come.
  EXPECT_EQ(meta.setup_io_info(b.graph(), true), 0u);
  EXPECT_TRUE(meta.get_io_info().empty());
  EXPECT_EQ(meta.compile(b.graph()), 0u);
  ASSERT_EQ(meta.get_io_info().size(), 1u);
  EXPECT_FALSE(meta.get_io_info()[0].input);
  ASSERT_EQ(meta.get_intermediate_info().size(), 1u);
  EXPECT_EQ(meta.get_intermediate_info()[0].name, "n1");
  EXPECT_TRUE(meta.get_exe_sequence_info().empty());
  EXPECT_TRUE(meta.get_config_info().empty());
  EXPECT_TRUE(meta.get_macc_info().items.empty());  // property 13 off

  graph_test_builder none;
  none.op(1);
  EXPECT_EQ(meta.setup_io_info(none.graph(), true), 5u);
  EXPECT_EQ(meta.setup_io_info(none.graph(), false), 5u);
}

}  // namespace
