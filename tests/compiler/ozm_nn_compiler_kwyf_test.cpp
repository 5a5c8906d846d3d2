/*
 * Checks which activation tensors the stage marks as compressed. The mark is a status on the
 * tensor itself, and a producer's output tensor is also its consumer's input, so nodes on both
 * sides can change it. Tests with walk() run the whole stage over the fixture's graph, in a
 * compiler with both needed properties set. Others build a graph of their own and hand nodes to
 * handle_node() one at a time, which lets them choose the order.
 */
#include <gtest/gtest.h>

#include <string>

#include "compiler/ozm_nn_compiler_base.h"
#include "compiler/ozm_nn_compiler_kwyf.h"
#include "compiler_test_support.h"
#include "graph/graph_test_builder.h"
#include "graph/ozm_nn_graph_traverser_dftop.h"
#include "graph/ozm_nn_prop_container_base.h"

namespace {

ozm_nn_tensor* out_tensor(ozm_nn_node_base* n) { return n->port(OZM_NN_PORT_OUTPUT, 0)->tensor(); }

ozm_nn_tesnor_kwyf_status state(ozm_nn_node_base* n) { return out_tensor(n)->kwyf_status(); }

// A compiler asking for activation compression on hardware 2.0, and a
// graph the test builds before calling walk().
class kwyf_test : public testing::Test {
protected:
    // The stage is bound to compiler_, which is declared before it and so exists first. Without
    // both properties the stage leaves the tensors alone.
    kwyf_test() : stage_(compiler_) {
        compiler_.set_property(OZM_NN_COMPILE_PROP_KWYF, 1);
        compiler_.set_property(OZM_NN_COMPILE_PROP_HW_V2, 1);
        in_ = b_.input(1);
    }

    // Runs the stage over the graph in the sorting stage's order.
    uint32_t walk() {
        // The order is made here and not in the constructor, because it has to cover the nodes the
        // test has added since. The mask names operations, inputs and outputs but no constants.
        compiler_.set_graph_traverser(
            new ozm_nn_graph_traverser_dftop(b_.graph(), TRAVERSE_OP | TRAVERSE_INPUT | TRAVERSE_OUTPUT));
        testing::internal::CaptureStdout();
        const uint32_t status = stage_.compile(b_.graph());
        log_ = testing::internal::GetCapturedStdout();
        return status;
    }

    ozm_nn_node_base* op(ozm_nn_op_type type, uint32_t id, ozm_nn_node_base* from) {
        ozm_nn_node_base* n = b_.op(id, type);
        b_.connect(from, n, 0);
        return n;
    }

    graph_test_builder b_;
    ozm_nn_compiler_base compiler_;
    ozm_nn_compiler_kwyf stage_;
    ozm_nn_node_base* in_;
    std::string log_;
};

TEST_F(kwyf_test, ActivationsBetweenAcceleratorLayersBecomeCompressed) {
    ozm_nn_node_base* weights = b_.constant(3);
    ozm_nn_node_base* bias = b_.constant(4);
    ozm_nn_node_base* conv = op(OZM_NN_OP_CONV2D, 2, in_);
    b_.connect(weights, conv, 1);
    b_.connect(bias, conv, 2);
    ozm_nn_node_base* relu = op(OZM_NN_OP_RELU, 5, conv);
    b_.connect(relu, b_.output(6));
    ASSERT_EQ(walk(), 0u);
    EXPECT_EQ(state(in_), OZM_NN_KWYF_DISABLED);  // the caller writes it
    EXPECT_EQ(state(conv), OZM_NN_KWYF_ENABLED);
    EXPECT_EQ(state(relu), OZM_NN_KWYF_DISABLED);  // the caller reads it
    // DEFAULT is the state of a tensor no rule has touched, unlike DISABLED, which is a decision
    // to keep it plain.
    EXPECT_EQ(state(weights), OZM_NN_KWYF_DEFAULT);
    EXPECT_EQ(state(bias), OZM_NN_KWYF_DEFAULT);
}

// A veto has to win in either order. With the convolution first, the addition takes back the mark
// already set; with the addition first, the convolution must not set it over the veto. The graph
// is new in each round because the status stays on its tensors.
TEST_F(kwyf_test, AnElementWiseInputStaysPlainWhicheverNodeComesFirst) {
    for (bool producer_first : {true, false}) {
        graph_test_builder b;
        ozm_nn_node_base* in = b.input(1);
        ozm_nn_node_base* conv = b.op(2, OZM_NN_OP_CONV2D);
        ozm_nn_node_base* add = b.op(3, OZM_NN_OP_ELEMENTWISE_ADD);
        b.connect(in, conv, 0);
        b.connect(conv, add, 0);
        b.connect(in, add, 1);
        if (producer_first) {
            ASSERT_EQ(stage_.handle_node(*conv), 0u);
            ASSERT_EQ(stage_.handle_node(*add), 0u);
        } else {
            ASSERT_EQ(stage_.handle_node(*add), 0u);
            ASSERT_EQ(stage_.handle_node(*conv), 0u);
        }
        EXPECT_EQ(state(conv), OZM_NN_KWYF_DISABLED) << producer_first;
        EXPECT_EQ(state(add), OZM_NN_KWYF_ENABLED) << producer_first;
    }
}

TEST_F(kwyf_test, EachOperationRuleSetsItsOwnTensors) {
    struct rule_case {
        const char* what;
        ozm_nn_op_type op;
        ozm_nn_tesnor_kwyf_status input;  // the producer's output, a RELU's
        ozm_nn_tesnor_kwyf_status output;
    };
    // The producer is a RELU, which on its own marks its output as compressed. ENABLED in the
    // input column thus means the operation made no objection, and DISABLED that it vetoed its
    // input.
    const rule_case cases[] = {
        {"concat", OZM_NN_OP_CONCAT, OZM_NN_KWYF_DISABLED, OZM_NN_KWYF_DISABLED},
        {"subtraction", OZM_NN_OP_ELEMENTWISE_SUB, OZM_NN_KWYF_DISABLED, OZM_NN_KWYF_ENABLED},
        {"multiplication", OZM_NN_OP_ELEMENTWISE_MUL, OZM_NN_KWYF_DISABLED, OZM_NN_KWYF_ENABLED},
        {"bilinear resize", OZM_NN_OP_RESIZE_BILINEAR, OZM_NN_KWYF_ENABLED, OZM_NN_KWYF_DISABLED},
        // Without weights the cropping check cannot judge: no cropping.
        {"deconvolution", OZM_NN_OP_DECONV, OZM_NN_KWYF_ENABLED, OZM_NN_KWYF_ENABLED},
        {"depthwise deconvolution", OZM_NN_OP_DEPTHWISE_DECONV, OZM_NN_KWYF_ENABLED, OZM_NN_KWYF_ENABLED},
        {"pool", OZM_NN_OP_MAXPOOL, OZM_NN_KWYF_ENABLED, OZM_NN_KWYF_ENABLED},
    };
    for (const rule_case& c : cases) {
        graph_test_builder b;
        ozm_nn_node_base* relu = b.op(2, OZM_NN_OP_RELU);
        ozm_nn_node_base* n = b.op(3, c.op);
        b.connect(b.input(1), relu, 0);
        b.connect(relu, n, 0);
        if (n->port(OZM_NN_PORT_OUTPUT, 0)->tensor() == nullptr) {  // nodes that make their ports on demand
            n->port(OZM_NN_PORT_OUTPUT, 0)->set_tensor(
                ozm_nn_factory::get().create_tensor("out", OZM_NN_DATA_UINT8, {1, 2, 2, 3}, ozm_nn_quant()));
        }
        ASSERT_EQ(stage_.handle_node(*relu), 0u) << c.what;
        ASSERT_EQ(stage_.handle_node(*n), 0u) << c.what;
        EXPECT_EQ(state(relu), c.input) << c.what;
        EXPECT_EQ(state(n), c.output) << c.what;
    }
}

TEST_F(kwyf_test, ADeconvolutionThatCropsKeepsItsOutputPlain) {
    // 4x4 -> 8x8 by a 3x3 kernel at stride 2: the kernels make 10x10 and crop.
    for (int out : {8, 2}) {
        graph_test_builder b;
        ozm_nn_node_base* in = b.input(1);
        ozm_nn_node_base* w = b.constant(2);
        ozm_nn_node_base* n = b.op(3, OZM_NN_OP_DECONV);
        // The output side picks the whole case: 8 goes with a 4x4 input and a 3x3 kernel, 2 with a
        // 1x1 input and a 1x1 kernel. The weights are connected this time, since the cropping
        // check cannot judge without them.
        const int side = out == 8 ? 4 : 1, k = out == 8 ? 3 : 1;
        in->port(OZM_NN_PORT_OUTPUT, 0)->set_tensor(
            ozm_nn_factory::get().create_tensor("i", OZM_NN_DATA_UINT8, {1, side, side, 1}, ozm_nn_quant()));
        w->port(OZM_NN_PORT_OUTPUT, 0)->set_tensor(
            ozm_nn_factory::get().create_tensor("w", OZM_NN_DATA_UINT8, {1, k, k, 1}, ozm_nn_quant()));
        n->port(OZM_NN_PORT_OUTPUT, 0)->set_tensor(
            ozm_nn_factory::get().create_tensor("o", OZM_NN_DATA_UINT8, {1, out, out, 1}, ozm_nn_quant()));
        b.connect(in, n, 0);
        b.connect(w, n, 1);
        n->prop_container().set_stride({1, 2, 2, 1});
        ozm_nn_padding pad;
        pad.type = OZM_NN_PADDING_VALID;
        n->prop_container().set_padding(pad);
        ASSERT_EQ(stage_.handle_node(*n), 0u);
        // A 1x1 input through a 1x1 kernel fills the 2x2 output exactly.
        EXPECT_EQ(state(n), out == 8 ? OZM_NN_KWYF_DISABLED : OZM_NN_KWYF_ENABLED) << out;
    }
}

TEST_F(kwyf_test, CustomOperationsKeepBothSidesPlain) {
    compiler_.set_custom_op(OZM_NN_OP_SOFTMAX, true);
    ozm_nn_node_base* relu = op(OZM_NN_OP_RELU, 2, in_);
    ozm_nn_node_base* softmax = op(OZM_NN_OP_SOFTMAX, 3, relu);
    b_.connect(softmax, b_.output(4));
    ASSERT_EQ(walk(), 0u);
    // The RELU would compress its output for a consumer that allows it, so DISABLED here comes
    // from the custom operation behind it.
    EXPECT_EQ(state(relu), OZM_NN_KWYF_DISABLED);
    EXPECT_EQ(state(softmax), OZM_NN_KWYF_DISABLED);
}

TEST_F(kwyf_test, RunsOnlyForCompressionOnHardware20) {
    ozm_nn_node_base* relu = op(OZM_NN_OP_RELU, 2, in_);
    b_.connect(op(OZM_NN_OP_RELU, 3, relu), b_.output(4));
    struct gate_case {
        uint32_t kwyf;
        uint32_t v2;
    };
    // Each round sets one property and clears the other. When the stage does its work it makes the
    // graph input DISABLED, so DEFAULT on in_ shows that the input was not handled either. Leaving
    // the tensors untouched is also what lets both rounds share one graph.
    for (const gate_case& c : {gate_case{1, 0}, gate_case{0, 1}}) {
        compiler_.set_property(OZM_NN_COMPILE_PROP_KWYF, c.kwyf);
        compiler_.set_property(OZM_NN_COMPILE_PROP_HW_V2, c.v2);
        ASSERT_EQ(walk(), 0u);
        EXPECT_EQ(state(in_), OZM_NN_KWYF_DEFAULT);
        EXPECT_EQ(state(relu), OZM_NN_KWYF_DEFAULT);
    }
}

TEST_F(kwyf_test, FailsWithoutAnOrderOrATensor) {
    EXPECT_EQ(stage_.compile(b_.graph()), 5u);

    log_level_guard level;
    ozm_nn_logging::set_level(1);
    ozm_nn_node_base* relu = op(OZM_NN_OP_RELU, 2, in_);
    ozm_nn_node_base* concat = b_.op(3, OZM_NN_OP_CONCAT);
    b_.connect(relu, concat, 0);
    // Asking for port 1 creates it. The concat rule fails on this input because there is no tensor
    // to mark, and the logged error names the node, n3.
    concat->port(OZM_NN_PORT_INPUT, 1);  // a second input port without a tensor
    EXPECT_EQ(walk(), 5u);
    EXPECT_NE(log_.find("handling KWYF Error: n3\n"), std::string::npos) << log_;

    // A constant handed over directly is refused with 2; walk() does not ask its order for
    // constants.
    EXPECT_EQ(stage_.handle_node(*b_.constant(9)), 2u);
}

}  // namespace
