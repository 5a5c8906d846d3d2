/*
 * Checks the stage that normalises a graph and refuses inconsistent ones. The fixture builds a
 * small valid convolution graph; the tests alter it or build their own, run the stage with
 * standard output captured, and then look at the status, the graph and the log. Compile works in
 * place: it writes names, tensor roles, tensor ids, storage and batch numbers into the graph, so
 * the checks read the same nodes that were passed in. Every refusal tested here gives status 5.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/ozm_nn_compiler_base.h"
#include "compiler/ozm_nn_compiler_validation.h"
#include "compiler_test_support.h"
#include "graph/graph_test_builder.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_io.h"

namespace {

// The port and its tensor are used without a null check, so the port must exist and carry a
// tensor.
ozm_nn_tensor_base* out_tensor(ozm_nn_node_base* n, int port = 0) {
    return static_cast<ozm_nn_tensor_base*>(n->port(OZM_NN_PORT_OUTPUT, port)->tensor());
}

// In a valid graph a linked input port holds the very tensor of the output port that feeds it, so
// this reads what was set on the producer's side.
ozm_nn_tensor_base* in_tensor(ozm_nn_node_base* n, int port) {
    return static_cast<ozm_nn_tensor_base*>(n->port(OZM_NN_PORT_INPUT, port)->tensor());
}

// input(1) -> CONV2D(2, weights from constant 3, bias from 30) -> output(4), buffer ids
// 100 and 200 on the io nodes.
class validation_test : public testing::Test {
protected:
    // The stage is bound to compiler_, which is declared before it and so is already constructed
    // here.
    validation_test() : stage_(compiler_) {
        in_ = b_.input(1);
        weights_ = b_.constant(3);
        conv_ = b_.op(2, OZM_NN_OP_CONV2D);
        out_ = b_.output(4);
        b_.connect(in_, conv_, 0);
        b_.connect(weights_, conv_, 1);
        b_.connect(b_.constant(30), conv_, 2);
        b_.connect(conv_, out_, 0);
        // The buffer ids differ from the node ids, so it shows when the stage copies them into the
        // tensor ids.
        static_cast<ozm_nn_node_io*>(in_)->set_buffer_id(100);
        static_cast<ozm_nn_node_io*>(out_)->set_buffer_id(200);
    }

    // Each call replaces log_, so after several runs it holds the output of the last one.
    // Capturing also keeps expected error messages out of the test output.
    uint32_t run_quietly() {
        testing::internal::CaptureStdout();
        const uint32_t status = stage_.compile(b_.graph());
        log_ = testing::internal::GetCapturedStdout();
        return status;
    }

    log_level_guard level_;
    graph_test_builder b_;
    ozm_nn_compiler_base compiler_;
    ozm_nn_compiler_validation stage_;
    ozm_nn_node_base* in_;
    ozm_nn_node_base* weights_;
    ozm_nn_node_base* conv_;
    ozm_nn_node_base* out_;
    std::string log_;
};

TEST_F(validation_test, NormalisesNamesAndGeneratesTheMissingOnes) {
    struct name_case {
        const char* given;
        uint32_t id;
        const char* expected;
    };
    // A leading dollar sign stays, while one inside a name becomes an underscore. The conversion
    // works on bytes, so a two-byte UTF-8 letter turns into two underscores. An empty name is made
    // from the id in hexadecimal, 26 giving "_1a". Id 0xFFFFFFFF takes a running counter instead,
    // so the last two cases depend on their order and on sharing one stage.
    const name_case cases[] = {
        {"Conv/1.A", 10, "conv_1_a"},
        {"$in", 11, "$in"},
        {"a$b", 12, "a_b"},
        {"x\xC3\xA9Z9", 13, "x__z9"},
        {"", 26, "_1a"},
        {"", 0xFFFFFFFEu, "_fffffffe"},
        {"", 0xFFFFFFFFu, "$0"},
        {"", 0xFFFFFFFFu, "$1"},
    };
    for (const name_case& c : cases) {
        // An input that feeds nothing is only renamed.
        ozm_nn_node_base* n = b_.input(c.id);
        n->set_name(c.given);
        EXPECT_EQ(stage_.validate_node(*n), 0u) << c.given;
        EXPECT_EQ(n->name(), c.expected) << c.given;
    }
}

TEST_F(validation_test, GivesRolesIoIdsAndOneBatch) {
    ozm_nn_logging::set_level(2);
    // Left-over layout values on an activation, which the stage has to clear.
    out_tensor(conv_)->storage().size = 77;
    out_tensor(conv_)->storage().offset = 5;
    ASSERT_EQ(run_quietly(), 0u);

    EXPECT_EQ(out_tensor(in_)->flag(), OZM_NN_TENSOR_GRAPH_INPUT);
    EXPECT_EQ(out_tensor(in_)->id(), 100u);
    EXPECT_EQ(in_tensor(out_, 0)->flag(), OZM_NN_TENSOR_GRAPH_OUTPUT);
    EXPECT_EQ(in_tensor(out_, 0)->id(), 200u);
    EXPECT_EQ(out_tensor(weights_)->flag(), OZM_NN_TENSOR_WEIGHTS);
    // Activations are laid out anew by memory planning.
    EXPECT_EQ(out_tensor(conv_)->storage().size, 0u);
    EXPECT_EQ(out_tensor(conv_)->storage().offset, 0u);
    EXPECT_EQ(static_cast<ozm_nn_node_io*>(in_)->get_batch_num(), 1u);
    // The weights carry no data although their shape asks for 12 values.
    EXPECT_NE(log_.find("Const tensor has no data: n3:0n3"), std::string::npos) << log_;
}

// The role follows from the consumer and not from the node type: constant 3 feeds a convolution
// and becomes weights, while this one feeds an addition and is flagged as a plain constant.
TEST_F(validation_test, FlagsAConstantOnAnOperationWithoutWeights) {
    ozm_nn_node_base* table = b_.constant(5);
    ozm_nn_node_base* add = b_.op(6, OZM_NN_OP_ELEMENTWISE_ADD);
    ozm_nn_node_base* sink = b_.output(7);
    b_.connect(in_, add, 0);
    b_.connect(table, add, 1);
    b_.connect(add, sink, 0);
    ASSERT_EQ(run_quietly(), 0u);
    EXPECT_EQ(out_tensor(table)->flag(), OZM_NN_TENSOR_CONSTANT);
}

TEST_F(validation_test, DuplicateNodeIdsOnlyPassForIoNodesOfOneKind) {
    struct dup_case {
        const char* what;
        ozm_nn_node_type type;
        uint32_t id;
        uint32_t status;
    };
    // The extra node reuses an id of the fixture graph.
    const dup_case cases[] = {
        {"two operations", OZM_NN_NODE_OP, 2, 5},
        {"two inputs", OZM_NN_NODE_INPUT, 1, 0},
        {"an output beside an input", OZM_NN_NODE_OUTPUT, 1, 5},
    };
    for (const dup_case& c : cases) {
        // Each case gets a new graph, compiler and stage, so a duplicate or a rename in one case
        // has no effect on the next.
        graph_test_builder b;
        ozm_nn_compiler_base compiler;
        ozm_nn_compiler_validation stage(compiler);
        ozm_nn_node_base* in = b.input(1);
        ozm_nn_node_base* relu = b.op(2);
        ozm_nn_node_base* out = b.output(3);
        b.connect(in, relu);
        b.connect(relu, out);
        ozm_nn_node_base* extra = b.add(c.type, c.type == OZM_NN_NODE_OP ? OZM_NN_OP_RELU : OZM_NN_OP_NOP, c.id);
        // An input produces data and so gets a consumer of its own; the other two kinds are fed by
        // relu.
        if (c.type == OZM_NN_NODE_INPUT) {
            b.connect(extra, b.op(9));
        } else {
            b.connect(relu, extra);
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(stage.compile(b.graph()), c.status) << c.what;
        const std::string log = testing::internal::GetCapturedStdout();
        // Compares two truth values: the message must appear in the refused cases and must be
        // absent in the accepted one.
        EXPECT_EQ(log.find("Duplicate node id: " + std::to_string(c.id)) != std::string::npos, c.status != 0)
            << c.what << ": " << log;
    }
}

TEST_F(validation_test, UnnumberedNodesAreNeverDuplicates) {
    // The convolution and the new operation now share kNoId. It means that no id was given, so the
    // equal values must not count as a clash.
    conv_->set_id(ozm_nn_node_base::kNoId);
    ozm_nn_node_base* relu = b_.op(ozm_nn_node_base::kNoId);
    ozm_nn_node_base* sink = b_.output(8);
    b_.connect(in_, relu);
    b_.connect(relu, sink);
    EXPECT_EQ(run_quietly(), 0u) << log_;
}

TEST_F(validation_test, RefusesTwoActivationsWithOneTensorId) {
    ozm_nn_node_base* relu = b_.op(5);
    ozm_nn_node_base* relu2 = b_.op(6);
    b_.connect(conv_, relu);
    b_.connect(relu, relu2);
    // Both tensors are outputs of operations, and sharing an id is the one thing wrong with this
    // graph.
    out_tensor(relu2)->set_id(out_tensor(relu)->id());
    EXPECT_EQ(run_quietly(), 5u);
    EXPECT_NE(log_.find("Duplicate tensor id: " + std::to_string(out_tensor(relu)->id())), std::string::npos);
}

TEST_F(validation_test, RefusesALinkRecordedOnOneSideOnly) {
    // relu feeds a port of a node that is not among its children.
    ozm_nn_node_base* relu = b_.op(5);
    ozm_nn_node_base* other = b_.op(6);
    b_.connect(in_, relu);
    b_.connect(in_, other);
    // Records the link on relu's port alone. The input port of the other node still names in_ as
    // its source, so the two ends disagree.
    relu->port(OZM_NN_PORT_OUTPUT, 0)->add_pair_port(other->port(OZM_NN_PORT_INPUT, 0));
    EXPECT_EQ(run_quietly(), 5u);
    EXPECT_NE(log_.find("Validation failed in node:\n"), std::string::npos);
    EXPECT_NE(log_.find("n5"), std::string::npos);
}

TEST_F(validation_test, RefusesAPeerHoldingAnotherTensor) {
    ozm_nn_node_base* relu = b_.op(5);
    b_.connect(conv_, relu);
    ozm_nn_tensor* stray = ozm_nn_factory::get().create_tensor("stray", OZM_NN_DATA_UINT8, {1, 2, 2, 3},
                                                               ozm_nn_quant());
    // Changes just the receiving end of the link; conv_ still holds the old tensor, so the two
    // ports no longer share one.
    relu->port(OZM_NN_PORT_INPUT, 0)->set_tensor(stray);
    EXPECT_EQ(run_quietly(), 5u);
    EXPECT_NE(log_.find("Validation failed in node:\n"), std::string::npos);
}

TEST_F(validation_test, ActivationsShareTheFirstBatchWhileConstantsMayDiffer) {
    // Both activations change together, because a batch that differs from the first one is
    // refused. The output node has no tensor of its own to set: it gets batch 2 from the one conv_
    // feeds it.
    for (ozm_nn_node_base* n : {in_, conv_}) {
        out_tensor(n)->shape() = {2, 4, 4, 3};
    }
    // The first entry of a weight shape counts filters, not batches, so 8 beside a batch of 2 is
    // fine.
    out_tensor(weights_)->shape() = {8, 3, 3, 3};
    ASSERT_EQ(run_quietly(), 0u) << log_;
    EXPECT_EQ(static_cast<ozm_nn_node_io*>(in_)->get_batch_num(), 2u);
    EXPECT_EQ(static_cast<ozm_nn_node_io*>(out_)->get_batch_num(), 2u);

    // The input still has batch 2, so 3 is a mismatch. The 0 set afterwards is refused as well.
    out_tensor(conv_)->shape()[0] = 3;
    EXPECT_EQ(run_quietly(), 5u);
    out_tensor(conv_)->shape()[0] = 0;
    EXPECT_EQ(run_quietly(), 5u);
}

}  // namespace
