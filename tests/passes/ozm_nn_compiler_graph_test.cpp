/*
 * Exercises the stage that rewrites a graph before the rest of compilation: how it orders passes
 * from a dependency table, creates them, and runs them over a graph. The usual path is a context
 * compiler that holds the properties, a stage built on it, init to create the passes, then compile
 * on a small graph written as text lines. Properties that decide which passes exist are set on the
 * context before init. Compile reports through its status, the graph's transformed flag and the
 * log, so many tests capture the log to learn which passes changed something.
 */
#include "passes/ozm_nn_compiler_graph.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/compiler_test_support.h"
#include "compiler/ozm_nn_compiler_base.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_node_io.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_graph;
using ids = std::vector<ozm_nn_graph_transform>;

// A compiler used only as the stage's context: its properties.
std::unique_ptr<ozm_nn_compiler_base> new_context() {
    // The returned pointer owns the compiler, and the stage is built on a reference to it, so each
    // test declares the context before the stage to make it outlive the stage. The tests
    // dereference the result unchecked, so what the factory creates must derive from
    // ozm_nn_compiler_base.
    return std::unique_ptr<ozm_nn_compiler_base>(
        dynamic_cast<ozm_nn_compiler_base*>(ozm_nn_factory::get().create_compiler()));
}

// The cast lets a test state ids as bare numbers, including 32, which has no row in the dependency
// table.
ids as_ids(std::initializer_list<uint32_t> values) {
    ids out;
    for (uint32_t v : values) {
        out.push_back(static_cast<ozm_nn_graph_transform>(v));
    }
    return out;
}

TEST(ozm_nn_compiler_graph, default_order_follows_the_dependency_table) {
    // Holds each id from 0 to 30 once, and a pass comes after the ones it depends on: 5 stands
    // before 7, and 4 before 29.
    const ids order = as_ids({0, 2, 4, 5, 9, 14, 17, 13, 1, 7, 16, 18, 19, 21, 8, 12,
                              26, 24, 3, 27, 11, 28, 6, 10, 25, 29, 30, 15, 22, 20, 23});
    auto context = new_context();
    ozm_nn_compiler_graph stage(*context);
    EXPECT_EQ("graph transformation", stage.name());
    // The list starts with a stray 9 to show that the call replaces the contents. Appending would
    // leave 9 in front of the order, and in the list twice.
    ids list = as_ids({9});
    EXPECT_EQ(0u, stage.get_transform_passes(list));
    EXPECT_EQ(order, list);
    // Pass 31 runs only for hardware 2.0.
    ASSERT_EQ(0u, context->set_property(OZM_NN_COMPILE_PROP_HW_V2, 1));
    ids with_31 = order;
    with_31.push_back(OZM_NN_TRANSFORM_VESK_TXTN_CONV_FIX);
    EXPECT_EQ(0u, stage.get_transform_passes(list));
    EXPECT_EQ(with_31, list);
    // The value has to be exactly 1. With 2 the list, which still holds the 32 entries of the
    // previous call, goes back to the 31 of the default order.
    ASSERT_EQ(0u, context->set_property(OZM_NN_COMPILE_PROP_HW_V2, 2));
    EXPECT_EQ(0u, stage.get_transform_passes(list));
    EXPECT_EQ(order, list);
}

TEST(ozm_nn_compiler_graph, init_creates_every_pass_in_order) {
    auto context = new_context();
    ozm_nn_compiler_graph stage(*context);
    // Without an argument init builds the default list itself, so this also covers the path from
    // the ordering to the created passes.
    EXPECT_EQ(0u, stage.init());
    std::vector<std::string> names;
    for (const auto& pass : stage.passes()) {
        names.push_back(pass->name());
    }
    // Every pass of the default order.
    std::vector<std::string> expected;
    // The names are looked up from the ids, so a pass created under the wrong id, or at the wrong
    // place, shows up as a mismatch at its position.
    for (uint32_t id : {0, 2, 4, 5, 9, 14, 17, 13, 1, 7, 16, 18, 19, 21, 8, 12, 26, 24, 3, 27, 11, 28, 6, 10, 25, 29,
                        30, 15, 22, 20, 23}) {
        expected.push_back(ozm_nn_graph_transform_name(static_cast<ozm_nn_graph_transform>(id)));
    }
    EXPECT_EQ(expected, names);
    EXPECT_EQ(0u, stage.tear_down());
    EXPECT_TRUE(stage.passes().empty());
}

// Two separate checks can refuse a caller's list. The order check comes first and looks at the
// whole list, so {7, 5} gives status 5 with no pass made. Creation then goes one id at a time and
// stops at the first it cannot make: {5, 32, 7} keeps pass 5, gives status 1 at 32 and never
// reaches 7.
TEST(ozm_nn_compiler_graph, a_list_out_of_dependency_order_is_refused) {
    struct list_case {
        const char* what;
        ids list;
        uint32_t status;
        size_t passes;
        const char* log;
    };
    // The default order up to pass 29, with 4 taken out, which leaves 25 ids. A dependency counts
    // only if the list contains it, so row 29 is still satisfied.
    ids without_4 = as_ids({0, 2, 5, 9, 14, 17, 13, 1, 7, 16, 18, 19, 21, 8, 12, 26, 24, 3, 27, 11, 28, 6, 10, 25, 29});
    const list_case cases[] = {
        {"a dependency after its pass", as_ids({7, 5}), 5, 0,
         "Transformation dependency requirement not met: [transform, dep] 7 5\n"},
        {"an unlisted dependency is not required", as_ids({7}), 0, 1, ""},
        {"dependencies first", as_ids({5, 7}), 0, 2, ""},
        {"row 29 names pass 4, which is not listed", without_4, 0, without_4.size(), ""},
        {"an id without a row passes the check but is not made", as_ids({5, 32, 7}), 1, 1, ""},
    };
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.what);
        auto context = new_context();
        ozm_nn_compiler_graph stage(*context);
        ids list = c.list;
        uint32_t st = 0;
        // The log is the value compared here, while the status leaves the lambda through the
        // captured variable and is compared in a statement of its own, after the call has surely
        // finished.
        EXPECT_EQ(c.log, wyx_test::logged_at(1, [&] { st = stage.init(list); }));
        EXPECT_EQ(c.status, st);
        EXPECT_EQ(c.passes, stage.passes().size());
    }
}

TEST(ozm_nn_compiler_graph, add_transformation_of_an_unknown_id_makes_nothing) {
    auto context = new_context();
    ozm_nn_compiler_graph stage(*context);
    // The failed call must leave the stage usable: the next one, with a known id, succeeds and its
    // pass is the first in the list.
    EXPECT_EQ(1u, stage.add_transformation(32));
    EXPECT_TRUE(stage.passes().empty());
    EXPECT_EQ(0u, stage.add_transformation(OZM_NN_TRANSFORM_QUANT));
    ASSERT_EQ(1u, stage.passes().size());
    EXPECT_EQ("fixing quantization", stage.passes()[0]->name());
}

// Each row gives an id, its number of dependencies and the dependencies themselves. Pass 0 has
// none and is placed first, which frees 4. Passes 1, 2, 3 and 5 never become free, and that
// leftover makes the status 5.
TEST(ozm_nn_compiler_graph, a_cyclic_table_reports_the_deadlock) {
    // 1 -> 2 -> 3 -> 1 cannot be ordered; 4 waits on 0, which runs; 5 waits
    // on itself and on the cycle (a component of one is not reported).
    const ozm_nn_transform_dependency table[] = {
        {0, 0, {}}, {1, 1, {2}}, {2, 1, {3}}, {3, 1, {1}}, {4, 1, {0}}, {5, 2, {5, 1}},
    };
    ids list;
    uint32_t st = 0;
    // Compared letter for letter with the logged text, spelling included, so the two must change
    // together.
    const std::string header = "--- graph trasnformation dependancy deadlock between ---\n";
    // The header encloses the members of the cycle, which are listed as 3, 2, 1. Pass 5 is missing
    // from the log although it could not be ordered either.
    EXPECT_EQ(header + "3\n2\n1\n" + header,
              wyx_test::logged_at(1, [&] { st = ozm_nn_compiler_graph::order_passes(table, 6, list); }));
    EXPECT_EQ(5u, st);
    // The passes that could be ordered stay in the list even though the call failed, so a caller
    // has to look at the status before using it.
    EXPECT_EQ(as_ids({0, 4}), list);
}

// One line per node, written as a name, an operation and its inputs; other tests add shapes,
// ranges or strides after the brackets.
const std::vector<std::string> softmax_graph = {"in: INPUT", "s: SOFTMAX(in)", "out: OUTPUT(s)"};

TEST(ozm_nn_compiler_graph, a_transformed_graph_skips_the_stage) {
    auto context = new_context();
    ozm_nn_compiler_graph stage(*context);
    ASSERT_EQ(0u, stage.init());
    pass_graph g(softmax_graph);
    // Starts at a value other than the expected one, so that the check fails if compile never
    // assigns it.
    uint32_t st = 1;
    // The quantisation pass rewrites a softmax output on every run.
    std::string out = wyx_test::logged_at(3, [&] { st = stage.compile(g.graph()); });
    EXPECT_EQ(0u, st);
    EXPECT_EQ(1u, count_of(out, "fixing quantization activated!\n"));
    EXPECT_EQ(1u, count_of(out, "activated!"));
    EXPECT_TRUE(g.graph().get_transfomed_flag());
    // Compile also links the graph's ends to their tensors: the input node takes the id of the
    // tensor it feeds, the output node the id of the one it reads.
    EXPECT_EQ(g.tensor("in")->id(), static_cast<ozm_nn_node_io*>(g.node("in"))->get_buffer_id());
    EXPECT_EQ(g.tensor("s")->id(), static_cast<ozm_nn_node_io*>(g.node("out"))->get_buffer_id());

    stage.cleanup();
    // The flag set by the first compile is what causes the skip. The log holds nothing but the
    // skip message, so no pass reported a change.
    out = wyx_test::logged_at(3, [&] { st = stage.compile(g.graph()); });
    EXPECT_EQ(0u, st);
    EXPECT_EQ("Skipping stage: graph transformation\n", out);

    // The property is set after init and still takes effect, so it is read when compile runs. It
    // overrides the transformed flag, and the softmax is rewritten a second time.
    ASSERT_EQ(0u, context->set_property(OZM_NN_COMPILE_PROP_RERUN_TRANSFORMS, 1));
    stage.cleanup();
    out = wyx_test::logged_at(3, [&] { st = stage.compile(g.graph()); });
    EXPECT_EQ(0u, st);
    EXPECT_EQ(1u, count_of(out, "fixing quantization activated!\n"));
}

TEST(ozm_nn_compiler_graph, a_pass_that_changes_nothing_is_not_reported) {
    auto context = new_context();
    ozm_nn_compiler_graph stage(*context);
    ASSERT_EQ(0u, stage.init());
    pass_graph g({"in: INPUT", "p: MAXPOOL(in)", "out: OUTPUT(p)"});
    uint32_t st = 1;
    EXPECT_EQ("", wyx_test::logged_at(3, [&] { st = stage.compile(g.graph()); }));
    EXPECT_EQ(0u, st);
    // The flag records that the stage ran to its end, not that a pass altered the graph.
    EXPECT_TRUE(g.graph().get_transfomed_flag());
}

// The log must hold the failure alone, with the stage, the pass and its status. The softmax would
// make the quantisation pass report a change, so the absence of that message shows that the passes
// after the failure did not run. The flag stays false, so a later compile would not skip the
// stage.
TEST(ozm_nn_compiler_graph, a_failing_pass_stops_the_stage) {
    auto context = new_context();
    ozm_nn_compiler_graph stage(*context);
    ASSERT_EQ(0u, stage.init());
    // A layer that has a bias already cannot take the bias-add's.
    pass_graph g({"in: INPUT", "w: CONST", "b0: CONST", "conv: CONV2D(in, w, b0)", "b: CONST", "add: BIAS_ADD(conv, b)",
                  "rq: REQUANTIZE(add)", "s: SOFTMAX(rq)", "out: OUTPUT(s)"});
    uint32_t st = 0;
    const std::string out = wyx_test::logged_at(3, [&] { st = stage.compile(g.graph()); });
    EXPECT_EQ(5u, st);
    EXPECT_EQ("graph transformation fold requantize ret = 5\n\n", out);
    EXPECT_FALSE(g.graph().get_transfomed_flag());
}

TEST(ozm_nn_compiler_graph, a_convolution_without_a_bias_gets_one_before_its_quantisation_is_fixed) {
    auto context = new_context();
    ozm_nn_compiler_graph stage(*context);
    ASSERT_EQ(0u, stage.init());
    pass_graph g({"in: INPUT u8[1,4,4,3]", "w: CONST u8[8,1,1,3]", "c: CONV2D(in, w) u8[1,4,4,8]", "out: OUTPUT(c)"});
    uint32_t st = 1;
    const std::string out = wyx_test::logged_at(3, [&] { st = stage.compile(g.graph()); });
    EXPECT_EQ(0u, st) << out;
    EXPECT_EQ(1u, count_of(out, "insert zero bias activated!\n"));
    // The bias is input 2 and holds one value per output channel, taken from the first dimension
    // of the weights: [8,1,1,3] gives eight.
    EXPECT_EQ((ozm_nn_tensor_shape{1, 1, 1, 8}), g.node("c")->get_port(OZM_NN_PORT_INPUT, 2)->tensor()->shape());
    EXPECT_TRUE(g.graph().get_transfomed_flag());
}

// The zero bias a bias-less layer gets must survive the per-channel weight
// pass's conversion to float.
TEST(ozm_nn_compiler_graph, per_channel_weights_without_a_bias_compile) {
    auto context = new_context();
    ozm_nn_compiler_graph stage(*context);
    ASSERT_EQ(0u, stage.init());
    pass_graph g({"in: INPUT u8[1,4,4,2] tf8(0,2.55)", "w: CONST i8[2,1,1,2]", "c: CONV2D(in, w) u8[1,4,4,2]",
                  "out: OUTPUT(c)"});
    g.set_data<int8_t>("w", {10, 20, 30, 40});
    ozm_nn_quant q;
    q.type = OZM_NN_QUANT_TF8_PER_CHAN;
    q.is_signed = true;
    // Each output channel has its own range, and its scale is the maximum divided by 127, so 1.27
    // gives 0.01. The two ranges are nearly alike, and the weights end up with a single TF8
    // quantisation.
    q.per_channel_range = {{-1.27f, 1.27f}, {-1.26f, 1.26f}};
    q.per_channel = {{0, 0.01f, -127, 127}, {0, 1.26f / 127, -127, 127}};
    g.quant("w") = q;
    uint32_t st = 1;
    const std::string out = wyx_test::logged_at(3, [&] { st = stage.compile(g.graph()); });
    EXPECT_EQ(0u, st) << out;
    // Read through the convolution's port, because the bias is not among the nodes the graph was
    // written with and has no name here to look it up by.
    const ozm_nn_tensor* bias = g.node("c")->get_port(OZM_NN_PORT_INPUT, 2)->tensor();
    EXPECT_EQ(OZM_NN_DATA_FLOAT32, bias->data_type());
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f}), pass_graph::data_of<float>(*bias));
    EXPECT_EQ(OZM_NN_QUANT_TF8, g.quant("w").type);
}

// A stage told that values are not needed tells the passes it creates.
TEST(ozm_nn_compiler_graph, passes_made_after_values_are_declined_make_constants_without_them) {
    for (bool needed : {true, false}) {
        SCOPED_TRACE(needed);
        auto context = new_context();
        ozm_nn_compiler_graph stage(*context);
        // Must come before init, since the passes are created there and take the setting with
        // them.
        stage.set_values_needed(needed);
        ASSERT_EQ(0u, stage.init());
        pass_graph g({"in: INPUT u8[1,4,4,2] tf8(0,2.55)", "w: CONST i8[2,1,1,2]", "b: CONST f32[2,1,1,1]",
                      "c: CONV2D(in, w, b) u8[1,4,4,2]", "out: OUTPUT(c)"});
        g.set_data<int8_t>("w", {10, 20, 30, 40});
        g.set_data<float>("b", {0.0f, 0.0f});
        ozm_nn_quant q;
        q.type = OZM_NN_QUANT_TF8_PER_CHAN;
        q.is_signed = true;
        // The ranges lie further apart than in the test above, 1.27 against 0.5, and these weights
        // end up as TF16.
        q.per_channel_range = {{-1.27f, 1.27f}, {-0.5f, 0.5f}};
        q.per_channel = {{0, 0.01f, -127, 127}, {0, 0.5f / 127, -127, 127}};
        g.quant("w") = q;
        uint32_t st = 1;
        const std::string out = wyx_test::logged_at(3, [&] { st = stage.compile(g.graph()); });
        EXPECT_EQ(0u, st) << out;
        const ozm_nn_tensor* w = g.node("c")->get_port(OZM_NN_PORT_INPUT, 1)->tensor();
        EXPECT_EQ(OZM_NN_QUANT_TF16, w->quantization().type);
        // Only the values depend on the setting. The type check above holds both times, so without
        // values the constant is still described but has no data.
        EXPECT_EQ(needed, w->storage().data != nullptr);
    }
}

TEST(ozm_nn_compiler_graph, the_txtn_fix_runs_for_hardware_2_only) {
    for (uint32_t v2 : {0u, 1u}) {
        SCOPED_TRACE(v2);
        auto context = new_context();
        // Set before init, because init decides from this property whether pass 31 is created at
        // all.
        ASSERT_EQ(0u, context->set_property(OZM_NN_COMPILE_PROP_HW_V2, v2));
        ozm_nn_compiler_graph stage(*context);
        ASSERT_EQ(0u, stage.init());
        pass_graph g({"in: INPUT u8[1,8,8,3]", "w: CONST u8[16,2,2,3]",
                      "c: CONV2D(in, w) u8[1,8,8,16] tf8(0,4) stride=1,1,1,1", "m: MAXPOOL(c) u8[1,8,8,16] tf8(0,4)",
                      "out: OUTPUT(m)"});
        uint32_t st = 1;
        const std::string out = wyx_test::logged_at(3, [&] { st = stage.compile(g.graph()); });
        EXPECT_EQ(0u, st) << out;
        // The fix widens the convolution's output, which the pool reads, from 8 to 16 bits;
        // without the pass it keeps the type it was written with.
        EXPECT_EQ(v2 == 1 ? OZM_NN_DATA_UINT16 : OZM_NN_DATA_UINT8, g.tensor("c")->data_type());
    }
}

TEST(ozm_nn_compiler_graph, property_20_sends_constants_through_the_resize) {
    for (uint32_t forced : {0u, 1u}) {
        SCOPED_TRACE(forced);
        auto context = new_context();
        ASSERT_EQ(0u, context->set_property(OZM_NN_COMPILE_PROP_FORCE_DYNAMIC_BROADCAST, forced));
        ozm_nn_compiler_graph stage(*context);
        ASSERT_EQ(0u, stage.init());
        pass_graph g({"in: INPUT u8[1,8,8,16]", "k: CONST u8[1,1,1,16]", "s: ELEMENTWISE_MUL(in, k) u8[1,8,8,16]",
                      "out: OUTPUT(s)"});
        g.set_data<uint8_t>("k", std::vector<uint8_t>(16, 7));
        uint32_t st = 1;
        const std::string out = wyx_test::logged_at(3, [&] { st = stage.compile(g.graph()); });
        EXPECT_EQ(0u, st) << out;
        std::vector<ozm_nn_node*> resizes;
        g.graph().get_op_nodes(resizes, OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR);
        // The loop value doubles as the expected count: no resize when the property is 0, one when
        // it is 1 for the single constant that has to grow from [1,1,1,16] to [1,8,8,16].
        EXPECT_EQ(forced, resizes.size());
    }
}

TEST(ozm_nn_compiler_graph, graph_inputs_and_outputs_need_their_tensors) {
    auto context = new_context();
    ozm_nn_compiler_graph stage(*context);
    ASSERT_EQ(0u, stage.init());
    // The dash leaves the output node unconnected, so it has no tensor to take an id from, and
    // compile fails with 5 without logging anything.
    pass_graph lone({"in: INPUT", "s: SOFTMAX(in) u8[1,2,2,8] unset", "out: OUTPUT(-)"});
    uint32_t st = 0;
    EXPECT_EQ("", wyx_test::logged_at(3, [&] { st = stage.compile(lone.graph()); }));
    EXPECT_EQ(5u, st);
    EXPECT_FALSE(lone.graph().get_transfomed_flag());
    EXPECT_EQ("unset", pass_graph::quant_text(lone.quant("s")));  // no pass ran
    // A graph marked transformed skips before the status is looked at.
    lone.graph().set_transformed_flag(true);
    EXPECT_EQ(0u, stage.compile(lone.graph()));
}

}  // namespace
