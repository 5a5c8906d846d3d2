// Data conversion beside code generation over real depthwise-convolution
// targets, placed in memory the way memory planning places them: the
// weights land in the network buffer and the blob is one the runtime reads.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "compiler/ozm_nn_aco_format.h"
#include "compiler/ozm_nn_compiler_composite.h"
#include "compiler/ozm_nn_compiler_code.h"
#include "compiler/ozm_nn_assembler_file.h"
#include "compiler/stage8_fixture.h"
#include "graph/npu_log.h"
#include "runtime/host_aco.h"
#include "sections/npu_hw_scope.h"
#include "support/conv_graph.h"
#include "targets/ozm_nn_target_depthwise_conv.h"
#include "targets/ozm_nn_target_io.h"

namespace {

using wyx_test::add_conv;
using wyx_test::out_tensor;

struct version_case {
    npu_version version;
    uint32_t hw_v2;
};

class CompositeOverTargets : public testing::TestWithParam<version_case> {};

// input -> three depthwise 3x3 layers of 16 channels -> output, 8x8.
TEST_P(CompositeOverTargets, ConvertsTheWeightsAndWritesABlobTheRuntimeReads) {
    npu_hw_scope hw(GetParam().version);
    const uint32_t level = npu_log::get_singleton()->level();
    npu_log::get_singleton()->set_level(0);

    graph_test_builder b;
    stage8_test::stage_context context;
    stage8_test::heap_allocator allocator;
    context.allocator = &allocator;
    context.set(OZM_NN_COMPILE_PROP_HW_V2, GetParam().hw_v2);
    context.set(OZM_NN_COMPILE_PROP_SINGLE_LAYER, 0xFFFFFFFFu);
    npu_mem_model mem;
    npu_perf_model model{mem};

    ozm_nn_node_base* in = b.input(1);
    wyx_test::set_activation(out_tensor(in), {1, 8, 8, 16});
    const wyx_test::conv_layer first = add_conv(b, in, 10, 8, 8, 16, 16, OZM_NN_OP_DEPTHWISE_CONV2D);
    const wyx_test::conv_layer dw = add_conv(b, first.conv, 20, 8, 8, 16, 16, OZM_NN_OP_DEPTHWISE_CONV2D);
    const wyx_test::conv_layer last = add_conv(b, dw.conv, 30, 8, 8, 16, 16, OZM_NN_OP_DEPTHWISE_CONV2D);
    ozm_nn_node_base* out = b.output(2);
    b.connect(last.conv, out);

    // The targets in execution order, the graph input's and output's too.
    std::vector<std::unique_ptr<ozm_nn_target_base>> targets;
    std::vector<ozm_nn_target_conv2d*> convs;
    ozm_nn_node_base* const order[] = {in, first.conv, dw.conv, last.conv, out};
    for (ozm_nn_node_base* node : order) {
        ozm_nn_target_base* t = nullptr;
        if (node == in || node == out) {
            t = new ozm_nn_target_io(model, *node, context);
        } else {
            ozm_nn_target_conv2d* conv = new ozm_nn_target_depthwise_conv(model, *node, context);
            convs.push_back(conv);
            t = conv;
        }
        targets.emplace_back(t);
        context.targets[node] = t;
        ASSERT_EQ(t->process(), 0u) << t->name();
    }
    context.order.reset(new stage8_test::list_traverser({in, first.conv, dw.conv, last.conv, out}));

    // Memory planning: constants one after the other in the network
    // buffer, every output its own range of the intermediates.
    uint32_t static_total = 0, dynamic_total = 0;
    std::vector<uint32_t> static_at, dynamic_at;
    for (auto& t : targets) {
        uint32_t s = 0, d = 0;
        ASSERT_EQ(t->get_data_size(s, d), 0u) << t->name();
        static_at.push_back(static_total);
        dynamic_at.push_back(dynamic_total);
        static_total += s;
        dynamic_total += d;
    }
    std::vector<uint8_t> network(static_total, 0);
    std::vector<uint8_t> intermediates(dynamic_total, 0);
    for (size_t i = 0; i < targets.size(); ++i) {
        targets[i]->set_data_offset(static_at[i], dynamic_at[i]);
        ASSERT_EQ(targets[i]->set_static_base_addr(network.data()), 0u) << targets[i]->name();
        ASSERT_EQ(targets[i]->set_dynamic_base_addr(intermediates.data(), 0, 1), 0u) << targets[i]->name();
    }
    for (auto& t : targets) ASSERT_EQ(t->set_dynamic_base_addr(intermediates.data(), 0, 0), 0u) << t->name();

    ozm_nn_compiler_composite composite(context);
    ASSERT_EQ(composite.init(), 0u);
    ASSERT_EQ(composite.compile(b.graph()), 0u);
    npu_log::get_singleton()->set_level(level);

    // Every target's weights were converted into its part of the buffer.
    for (ozm_nn_target_conv2d* conv : convs) {
        const ozm_nn_tensor* w = conv->hw_weights();
        const uint8_t* at = static_cast<const uint8_t*>(w->storage().data);
        ASSERT_GE(at, network.data());
        bool any = false;
        for (uint32_t k = 0; k < w->storage().size; ++k) any = any || at[k] != 0;
        EXPECT_TRUE(any) << conv->name();
    }
    EXPECT_EQ(context.get_compiling_option(OZM_NN_COMPILE_PROP_LAYER_COUNT), 3u);

    const auto* code = static_cast<const ozm_nn_compiler_code*>(composite.stages()[1].get());
    ASSERT_EQ(code->assembler()->chunks().size(), 1u);
    EXPECT_EQ(code->assembler()->chunks()[0]->layer_count(), 3u);
    ASSERT_EQ(allocator.buffers.size(), 1u);
    std::vector<uint8_t>& blob = allocator.buffers[0]->bytes;
    host_aco_container c;
    ASSERT_EQ(host_aco_init_container(&c, blob.data(), static_cast<uint32_t>(blob.size())), 0);
    const std::vector<host_aco_location> data = host_aco_patch_locations(&c, 0xFFFFFFFFu);
    const std::vector<host_aco_location> inter = host_aco_patch_locations(&c, 0xFFFFFFFEu);
    // Weights and bias of three layers; the two activations between them,
    // each written once and read once (graph input and output have buffers
    // of their own).
    EXPECT_GE(data.size(), 6u);
    EXPECT_EQ(inter.size(), 4u);
    const uint32_t first_chunk = aco_test::rd32(blob, 20);
    for (const auto* list : {&data, &inter}) {
        for (const host_aco_location& l : *list) {
            const uint32_t chunk_id = l.chunk_id, location = l.location, width = l.width;
            EXPECT_EQ(chunk_id, 1u);
            EXPECT_LE(location + width, first_chunk);
        }
    }
    EXPECT_EQ(host_aco_patch_by_encoded_id(&c, 0xFFFFFFFFu, 0x40000000u), 0);
}

INSTANTIATE_TEST_SUITE_P(BothVersions, CompositeOverTargets,
                         testing::Values(version_case{NPU_VERSION_1_1, 0}, version_case{NPU_VERSION_2_0, 1}));

}  // namespace
