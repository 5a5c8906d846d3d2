/*
 * Checks how the shapes in a graph are worked out again when its input gets a new height and
 * width. A helper class assembles an input, a chain of operations with the output shapes they had
 * before, and a graph output, then runs the resizer and keeps its log. The old shapes matter,
 * because scaling operations and reshapes derive from them what to apply to the new input. The
 * tests compare the returned status, 0, 2 or 5, and the shapes left in the graph.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/ozm_nn_graph_resize_base.h"
#include "compiler_test_support.h"
#include "graph/graph_test_builder.h"
#include "graph/ozm_nn_prop_container_base.h"

namespace {

using shape = ozm_nn_tensor_shape;
using pads = std::vector<std::pair<int32_t, int32_t>>;

// Returns a reference, so tests use it both to read a result and to plant an old shape.
shape& out_shape(ozm_nn_node_base* n) { return n->port(OZM_NN_PORT_OUTPUT, 0)->tensor()->shape(); }

// The list holds one pair per dimension, the padding before and after it. It stays empty for the
// types that carry no explicit amounts.
ozm_nn_padding padding_of(ozm_nn_padding_type type, pads p = {}) {
    ozm_nn_padding padding;
    padding.type = type;
    padding.custom.pads = std::move(p);
    return padding;
}

// Graphs of an input and operations, each with the output shape it had
// before the resize.
class resize_graph {
public:
    explicit resize_graph(const shape& input) {
        input_ = b_.input(1);
        out_shape(input_) = input;
    }

    ozm_nn_node_base* input() { return input_; }

    // An operation on `from` (port 0) and the given constants (ports 1...).
    ozm_nn_node_base* op(ozm_nn_op_type type, ozm_nn_node_base* from, const shape& out,
                         const std::vector<shape>& constants = {}) {
        // The operation takes its id before its constants do, so the first operation of a graph is
        // n2 however many constants it has. The log checks rely on that.
        ozm_nn_node_base* n = b_.op(next_id_++, type);
        b_.connect(from, n, 0);
        int port = 1;
        for (const shape& s : constants) {
            ozm_nn_node_base* c = b_.constant(next_id_++);
            out_shape(c) = s;
            // Counts up from port 1, so the weights land on port 1 and the bias on port 2.
            b_.connect(c, n, port++);
        }
        ozm_nn_port_base* result = n->port(OZM_NN_PORT_OUTPUT, 0);
        if (result->tensor() == nullptr) {  // nodes that make their ports on demand
            result->set_tensor(ozm_nn_factory::get().create_tensor("out", OZM_NN_DATA_UINT8, out, ozm_nn_quant()));
        }
        // Set after the ports are connected and the tensor exists. This is the old shape from
        // which the resizer takes its ratios, so it has to be in place before resize runs.
        out_shape(n) = out;
        return n;
    }
    // Id 99 stays clear of the ids counted up from 2 as long as a graph is small.
    void finish(ozm_nn_node_base* last) { b_.connect(last, b_.output(99), 0); }

    // Runs the resizer and keeps what it logged.
    uint32_t resize(const shape& new_shape) {
        ozm_nn_resize_param param{new_shape};
        testing::internal::CaptureStdout();
        // A temporary resizer serves each call, so nothing is kept in it from one resize to the
        // next; what lasts is in the graph.
        const uint32_t status = ozm_nn_graph_resize_base().graph_resize(&b_.graph(), &param);
        log_ = testing::internal::GetCapturedStdout();
        return status;
    }
    const std::string& log() const { return log_; }

private:
    graph_test_builder b_;
    ozm_nn_node_base* input_;
    uint32_t next_id_ = 2;
    std::string log_;
};

struct one_op_case {
    const char* what;
    ozm_nn_op_type op;
    shape in;
    shape out;
    std::vector<shape> constants;
    // A plain function that sets the properties, called once the node exists and before the
    // resize.
    void (*setup)(ozm_nn_prop_container_base&);
    shape new_in;
    uint32_t status;
    shape expected;
};

// Lets rows without properties share the same call, so the loop needs no null check.
void none(ozm_nn_prop_container_base&) {}
void conv_3x3_stride_2_valid(ozm_nn_prop_container_base& p) {
    p.set_stride({1, 2, 2, 1});
    p.set_dilation({1, 1, 1, 1});
    p.set_padding(padding_of(OZM_NN_PADDING_VALID));
}
void stride_2_valid(ozm_nn_prop_container_base& p) {
    p.set_stride({1, 2, 2, 1});
    p.set_padding(padding_of(OZM_NN_PADDING_VALID));
}
void stride_2_same(ozm_nn_prop_container_base& p) {
    p.set_stride({1, 2, 2, 1});
    p.set_padding(padding_of(OZM_NN_PADDING_SAME));
}
// The amounts before and after differ, which shows which one counts. The deconvolution row expects
// (8 - 1) * 2 + 3 - 2 * 1 = 15, so the leading 1 is taken twice and the 9 has no effect. With 1 +
// 9 the result would be 7.
void stride_2_custom_1(ozm_nn_prop_container_base& p) {
    p.set_stride({1, 2, 2, 1});
    p.set_padding(padding_of(OZM_NN_PADDING_CUSTOM, {{0, 0}, {1, 9}, {1, 9}, {0, 0}}));
}
// Adds one row above and below and two columns on each side, so 10x12 becomes 12x16.
void pad_custom(ozm_nn_prop_container_base& p) {
    p.set_padding(padding_of(OZM_NN_PADDING_CUSTOM, {{0, 0}, {1, 1}, {2, 2}, {0, 0}}));
}
void pad_same(ozm_nn_prop_container_base& p) { p.set_padding(padding_of(OZM_NN_PADDING_SAME)); }
void axis_1(ozm_nn_prop_container_base& p) { p.set_axis(1); }
void axis_3(ozm_nn_prop_container_base& p) { p.set_axis(3); }
// A shape of four entries has axes 0 to 3, so 4 is the first one outside it.
void axis_4(ozm_nn_prop_container_base& p) { p.set_axis(4); }
void order_0312(ozm_nn_prop_container_base& p) { p.set_permute_order({0, 3, 1, 2}); }
// Four entries, but the last one names a dimension that does not exist; this gives 2.
void order_0314(ozm_nn_prop_container_base& p) { p.set_permute_order({0, 3, 1, 4}); }
// Has fewer entries than the shape has dimensions, which gives 5 and not 2.
void order_short(ozm_nn_prop_container_base& p) { p.set_permute_order({0, 3, 1}); }

// A refusal does not promise an untouched output. The SAME pad and the overflowing concat end with
// values taken from the input although they return 2, while the refused argmax, permute and
// reshape rows keep their old shape.
TEST(graph_resize, BringsEachOperationUpToDate) {
    // Valid convolution: (320 - 3) / 2 + 1 = 159 and (240 - 3) / 2 + 1 = 119, rounding the
    // division down. Bilinear by 1.5: 7 * 15 / 10 = 10.5, cut to 10. Valid deconvolution: 8 * 2 +
    // (3 - 2) = 17; a 1x1 kernel is smaller than the stride, adds nothing and gives 16. The
    // reshape rows depend on how many of height and width match between the old input and output:
    // one is carried over, none leaves the output as it was, two are refused.
    const one_op_case cases[] = {
        {"3x3/2 valid convolution", OZM_NN_OP_CONV2D, {1, 224, 224, 3}, {1, 111, 111, 16}, {{16, 3, 3, 3}, {16, 1, 1, 1}},
         &conv_3x3_stride_2_valid, {1, 320, 240, 3}, 0, {1, 159, 119, 16}},
        {"bilinear x2", OZM_NN_OP_RESIZE_BILINEAR, {1, 16, 16, 8}, {1, 32, 32, 8}, {}, &none, {1, 24, 20, 8}, 0,
         {1, 48, 40, 8}},
        {"bilinear x1.5 truncates", OZM_NN_OP_RESIZE_BILINEAR, {1, 10, 10, 8}, {1, 15, 15, 8}, {}, &none,
         {1, 7, 7, 8}, 0, {1, 10, 10, 8}},
        {"nearest x2", OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR, {1, 16, 16, 8}, {1, 32, 32, 8}, {}, &none, {1, 8, 4, 8}, 0,
         {1, 16, 8, 8}},
        {"depth to space", OZM_NN_OP_DEPTH2SPACE, {1, 8, 8, 16}, {1, 16, 16, 4}, {}, &none, {1, 12, 10, 16}, 0,
         {1, 24, 20, 4}},
        {"space to depth", OZM_NN_OP_SPACE2DEPTH, {1, 16, 16, 4}, {1, 8, 8, 16}, {}, &none, {1, 24, 20, 4}, 0,
         {1, 12, 10, 16}},
        {"reshape carrying the height", OZM_NN_OP_RESHAPE, {1, 8, 8, 16}, {1, 8, 1, 128}, {}, &none,
         {1, 12, 10, 16}, 0, {1, 12, 1, 128}},
        {"reshape carrying nothing", OZM_NN_OP_RESHAPE, {1, 8, 8, 16}, {1, 1, 1, 1024}, {}, &none, {1, 12, 12, 16},
         0, {1, 1, 1, 1024}},
        {"reshape carrying two", OZM_NN_OP_RESHAPE, {1, 8, 8, 16}, {1, 8, 8, 16}, {}, &none, {1, 12, 10, 16}, 2,
         {1, 8, 8, 16}},
        {"valid deconvolution", OZM_NN_OP_DECONV, {1, 8, 8, 16}, {1, 1, 1, 16}, {{16, 3, 3, 16}, {16, 1, 1, 1}},
         &stride_2_valid, {1, 8, 8, 16}, 0, {1, 17, 17, 16}},
        {"valid 1x1 deconvolution", OZM_NN_OP_DECONV, {1, 8, 8, 16}, {1, 1, 1, 16}, {{16, 1, 1, 16}, {16, 1, 1, 1}},
         &stride_2_valid, {1, 8, 8, 16}, 0, {1, 16, 16, 16}},
        {"same deconvolution", OZM_NN_OP_DECONV, {1, 8, 8, 16}, {1, 1, 1, 16}, {{16, 3, 3, 16}, {16, 1, 1, 1}},
         &stride_2_same, {1, 8, 8, 16}, 0, {1, 16, 16, 16}},
        {"custom deconvolution", OZM_NN_OP_DECONV, {1, 8, 8, 16}, {1, 1, 1, 16}, {{16, 3, 3, 16}, {16, 1, 1, 1}},
         &stride_2_custom_1, {1, 8, 8, 16}, 0, {1, 15, 15, 16}},
        {"custom pad", OZM_NN_OP_PAD, {1, 10, 12, 8}, {1, 1, 1, 8}, {}, &pad_custom, {1, 10, 12, 8}, 0,
         {1, 12, 16, 8}},
        {"same pad", OZM_NN_OP_PAD, {1, 10, 12, 8}, {1, 1, 1, 8}, {}, &pad_same, {1, 10, 12, 8}, 2, {1, 10, 12, 8}},
        {"argmax on depth", OZM_NN_OP_ARGMAX, {1, 10, 12, 8}, {1, 1, 1, 1}, {}, &axis_3, {1, 10, 12, 8}, 0,
         {1, 10, 12, 1}},
        {"argmax past the shape", OZM_NN_OP_ARGMAX, {1, 10, 12, 8}, {1, 1, 1, 1}, {}, &axis_4, {1, 10, 12, 8}, 2,
         {1, 1, 1, 1}},
        {"permute", OZM_NN_OP_PERMUTE, {1, 10, 12, 8}, {1, 1, 1, 1}, {}, &order_0312, {1, 10, 12, 8}, 0,
         {1, 8, 10, 12}},
        {"permute past the shape", OZM_NN_OP_PERMUTE, {1, 10, 12, 8}, {1, 1, 1, 1}, {}, &order_0314, {1, 10, 12, 8},
         2, {1, 1, 1, 1}},
        {"permute of three", OZM_NN_OP_PERMUTE, {1, 10, 12, 8}, {1, 1, 1, 1}, {}, &order_short, {1, 10, 12, 8}, 5,
         {1, 1, 1, 1}},
        {"batch norm", OZM_NN_OP_BATCHNORM, {1, 10, 12, 8}, {1, 1, 1, 8}, {}, &none, {1, 20, 6, 8}, 0, {1, 20, 6, 8}},
        {"batch norm changing depth", OZM_NN_OP_BATCHNORM, {1, 10, 12, 8}, {1, 1, 1, 4}, {}, &none, {1, 20, 6, 8}, 5,
         {1, 1, 1, 4}},
        {"activation", OZM_NN_OP_SIGMOID, {1, 10, 12, 8}, {1, 1, 1, 8}, {}, &none, {1, 20, 6, 8}, 0, {1, 20, 6, 8}},
        // 2^30 + (2^30 - 1) is the largest height a shape holds; one more
        // is refused rather than wrapped to -2^31. The input's height stays.
        {"concat of heights up to 2^31 - 1", OZM_NN_OP_CONCAT, {1, 8, 8, 4}, {1, 16, 8, 4}, {{1, 1073741823, 8, 4}},
         &axis_1, {1, 1073741824, 8, 4}, 0, {1, 2147483647, 8, 4}},
        {"concat of heights past 2^31 - 1", OZM_NN_OP_CONCAT, {1, 8, 8, 4}, {1, 16, 8, 4}, {{1, 1073741824, 8, 4}},
         &axis_1, {1, 1073741824, 8, 4}, 2, {1, 1073741824, 8, 4}},
    };
    for (const one_op_case& c : cases) {
        resize_graph g(c.in);
        ozm_nn_node_base* n = g.op(c.op, g.input(), c.out, c.constants);
        ASSERT_NE(n, nullptr) << c.what;
        c.setup(n->prop_container());
        g.finish(n);
        EXPECT_EQ(g.resize(c.new_in), c.status) << c.what;
        // The input takes its new shape in every row, also where the operation after it is
        // refused.
        EXPECT_EQ(out_shape(g.input()), c.new_in) << c.what;
        EXPECT_EQ(out_shape(n), c.expected) << c.what;
        // Of the rows that give 2, those for argmax, permute and concat are not held to this
        // message; the status alone is checked there.
        if (c.status == 2 && c.op != OZM_NN_OP_ARGMAX && c.op != OZM_NN_OP_PERMUTE && c.op != OZM_NN_OP_CONCAT) {
            EXPECT_NE(g.log().find("node n2: not supported"), std::string::npos) << c.what << ": " << g.log();
        }
    }
}

TEST(graph_resize, SameDeconvolutionStoresItsSymmetricPadding) {
    resize_graph g({1, 8, 8, 16});
    ozm_nn_node_base* n = g.op(OZM_NN_OP_DECONV, g.input(), {1, 1, 1, 16}, {{16, 3, 3, 16}, {16, 1, 1, 1}});
    stride_2_same(n->prop_container());
    g.finish(n);
    // The new size equals the old one, yet the output shape and the padding are still worked out.
    ASSERT_EQ(g.resize({1, 8, 8, 16}), 0u);
    // The type stays SAME while the computed amounts go into the custom list. The total of 25 is
    // odd, and the halves stored are equal, so one is left over and appears on neither side.
    const ozm_nn_padding& p = n->prop_container().padding();
    EXPECT_EQ(p.type, OZM_NN_PADDING_SAME);
    // (16 - 1) * 2 + 3 - 8 = 25 in all, 12 on each side.
    EXPECT_EQ(p.custom.pads, (pads{{0, 0}, {12, 12}, {12, 12}, {0, 0}}));
}

TEST(graph_resize, InputsTakeOnlyANewHeightAndWidth) {
    log_level_guard level;
    ozm_nn_logging::set_level(3);
    struct input_case {
        const char* what;
        shape new_in;
        uint32_t status;
        const char* message;
    };
    // An empty message is found in any log, so those rows check just the status and the shapes.
    const input_case cases[] = {
        {"same size", {1, 224, 224, 3}, 0, "node n1: no change in X and Y dimension, no need to do resize"},
        {"another batch", {2, 320, 240, 3}, 2, "node n1: B or C dimemsion resize is not supported"},
        {"another depth", {1, 320, 240, 4}, 2, "node n1: B or C dimemsion resize is not supported"},
        {"three entries", {1, 320, 240}, 5, ""},
        {"five entries", {1, 320, 240, 3, 1}, 5, ""},
        {"zero height", {1, 0, 240, 3}, 5, ""},
        {"zero width", {1, 320, 0, 3}, 5, ""},
        {"negative width", {1, 320, -2, 3}, 5, ""},
        {"one by one", {1, 1, 1, 3}, 0, ""},
    };
    for (const input_case& c : cases) {
        resize_graph g({1, 224, 224, 3});
        ozm_nn_node_base* relu = g.op(OZM_NN_OP_RELU, g.input(), {1, 224, 224, 3});
        g.finish(relu);
        EXPECT_EQ(g.resize(c.new_in), c.status) << c.what;
        EXPECT_NE(g.log().find(c.message), std::string::npos) << c.what << ": " << g.log();
        // On success the new height and width reach the input and the operation behind it. On a
        // refusal both keep 224x224, so a bad shape is turned down before anything is written.
        const shape expected = c.status == 0 ? shape{1, c.new_in[1], c.new_in[2], 3} : shape{1, 224, 224, 3};
        EXPECT_EQ(out_shape(g.input()), expected) << c.what;
        EXPECT_EQ(out_shape(relu), expected) << c.what;
    }
}

TEST(graph_resize, AnOperationWithoutAResizeStopsTheWalkThere) {
    resize_graph g({1, 10, 10, 8});
    ozm_nn_node_base* first = g.op(OZM_NN_OP_RELU, g.input(), {1, 10, 10, 8});
    // The weights are made for 10 * 10 * 8 = 800 input values. The resized input would bring 20 *
    // 20 * 8 = 3200, which does not fit them.
    ozm_nn_node_base* fc = g.op(OZM_NN_OP_FULLY_CONNECTED, first, {1, 1, 1, 4}, {{4, 1, 1, 800}});
    ozm_nn_node_base* last = g.op(OZM_NN_OP_RELU, fc, {1, 1, 1, 4});
    g.finish(last);
    out_shape(last) = {1, 1, 1, 7};  // a value only a resize would replace
    EXPECT_EQ(g.resize({1, 20, 20, 8}), 2u);
    EXPECT_EQ(g.log(), "");
    // The operation before the stop is already resized and the one after it is not, so a failed
    // call can leave a graph with a mix of new and old shapes.
    EXPECT_EQ(out_shape(first), (shape{1, 20, 20, 8}));
    EXPECT_EQ(out_shape(last), (shape{1, 1, 1, 7}));
}

// The ratios are 20 / 10 = 2 and 30 / 20 = 1.5, so height 12 becomes 24 and then 36, and width 6
// becomes 12 and then 18. The second ratio has to come from the old output of the first operation:
// dividing 30 by the new 24 would give 1.25 and a height of 30.
TEST(graph_resize, EachResizeKeepsItsOwnRatio) {
    resize_graph g({1, 10, 10, 8});
    ozm_nn_node_base* a = g.op(OZM_NN_OP_RESIZE_BILINEAR, g.input(), {1, 20, 20, 8});
    ozm_nn_node_base* b = g.op(OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR, a, {1, 30, 30, 8});
    g.finish(b);
    ASSERT_EQ(g.resize({1, 12, 6, 8}), 0u);
    EXPECT_EQ(out_shape(a), (shape{1, 24, 12, 8}));
    EXPECT_EQ(out_shape(b), (shape{1, 36, 18, 8}));
}

TEST(graph_resize, RefusesARatioOverARecordedZeroSize) {
    resize_graph g({1, 8, 8, 8});
    // The old height of 0 becomes the divisor in the ratio of the next operation. That operation
    // is refused with 2 and keeps its shape, although relu itself can take the new size.
    ozm_nn_node_base* relu = g.op(OZM_NN_OP_RELU, g.input(), {1, 0, 8, 8});
    ozm_nn_node_base* scale = g.op(OZM_NN_OP_RESIZE_BILINEAR, relu, {1, 16, 16, 8});
    g.finish(scale);
    EXPECT_EQ(g.resize({1, 4, 4, 8}), 2u);
    EXPECT_EQ(out_shape(scale), (shape{1, 16, 16, 8}));
}

TEST(graph_resize, RefusesMissingArguments) {
    ozm_nn_resize_param param{{1, 2, 2, 3}};
    graph_test_builder b;
    EXPECT_EQ(ozm_nn_graph_resize_base().graph_resize(nullptr, &param), 5u);
    EXPECT_EQ(ozm_nn_graph_resize_base().graph_resize(&b.graph(), nullptr), 5u);
    // A deconvolution without weights.
    resize_graph g({1, 8, 8, 16});
    // No constants are passed, so there is no kernel size for the output formula. Stride and
    // padding are set, which leaves the absent weights as the reason for the 5.
    ozm_nn_node_base* n = g.op(OZM_NN_OP_DECONV, g.input(), {1, 16, 16, 16});
    stride_2_valid(n->prop_container());
    g.finish(n);
    EXPECT_EQ(g.resize({1, 4, 4, 16}), 5u);
}

}  // namespace
