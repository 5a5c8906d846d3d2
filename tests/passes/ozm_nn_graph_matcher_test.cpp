/*
 * Pins down how a pattern tree is matched against a graph: which nodes are tried as root and in
 * what order, what makes a match fail, and how matches are reported. A pattern node holds a list
 * of alternatives, each a node type with an op type, and sub-patterns for its first input ports.
 * Most behaviour sits in one table run by a single loop; the tests after it change the graph
 * between matches or call the matcher's smaller entry points directly.
 */
#include "passes/ozm_nn_graph_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_graph;
using P = ozm_nn_graph_pattern;

// The matches as "name name ..." lines, nodes in match order.
std::vector<std::string> names(const std::vector<ozm_nn_sub_graph>& results) {
    std::vector<std::string> out;
    for (const ozm_nn_sub_graph& sg : results) {
        std::string line;
        for (const ozm_nn_node_base* n : sg) {
            // The separator goes in front of every name but the first, so an empty sub-graph gives
            // an empty line.
            line += (line.empty() ? "" : " ") + n->name();
        }
        out.push_back(line);
    }
    return out;
}

// Only the op type is a wildcard here; the node type stays fixed to op nodes. This is allowed in a
// sub-pattern, while at the root the matcher refuses it with status 5.
P any_op() { return P::node(OZM_NN_NODE_OP, OZM_NN_PATTERN_ANY); }

// One row of the table. The matches are compared even when the status is an error, because a
// failing call keeps what it found before the failure.
struct match_case {
    const char* what;
    std::vector<std::string> graph;
    P pattern;
    uint32_t status;
    std::vector<std::string> matches;
};

// The root rows show that order follows the alternatives first and the graph second: for RELU,
// CLAMP, RELUX the result is r1, r2, c, x although x was inserted first. Alternatives are not
// merged, so a repeated one reports its nodes again. Below the root, a producer must feed nothing
// but the node being matched: conv read by both relu and pool fails as a sub-pattern, yet matches
// as the root. A constant read by two BIAS_ADD nodes fails in the same way.
const std::vector<match_case>& match_cases() {
    // A match lists inputs before the node that reads them, and the root comes last. For RELU over
    // REQUANTIZE over BIAS_ADD this gives conv, q, b, add, rq, relu, with b after q because it
    // sits on the second input port. Code that picks nodes out of a match by index depends on this
    // order.
    static const std::vector<match_case> cases = {
        {"root alternatives visit their lists in turn, each in insertion order",
         {"in: INPUT", "x: RELUX(in)", "r1: RELU(x)", "c: CLAMP(r1)", "r2: RELU(c)", "out: OUTPUT(r2)"},
         P::ops({OZM_NN_OP_RELU, OZM_NN_OP_CLAMP, OZM_NN_OP_RELUX}),
         0,
         {"r1", "r2", "c", "x"}},
        {"a match lists the nodes in post-order of the pattern",
         {"in: INPUT", "conv: CONV2D(in)", "q: QUANTIZE(conv)", "b: CONST", "add: BIAS_ADD(q, b)",
          "rq: REQUANTIZE(add)", "relu: RELU(rq)", "out: OUTPUT(relu)"},
         P::ops({OZM_NN_OP_RELU},
                {P::ops({OZM_NN_OP_REQUANTIZE},
                        {P::ops({OZM_NN_OP_BIAS_ADD}, {P::ops({OZM_NN_OP_QUANTIZE}, {P::ops({OZM_NN_OP_CONV2D})}),
                                                       P::constant()})})}),
         0,
         {"conv q b add rq relu"}},
        {"a producer that feeds another node stops the match",
         {"in: INPUT", "conv: CONV2D(in)", "relu: RELU(conv)", "pool: MAXPOOL(conv)"},
         P::ops({OZM_NN_OP_RELU}, {P::ops({OZM_NN_OP_CONV2D})}),
         0,
         {}},
        {"the same producer matches as the root",
         {"in: INPUT", "conv: CONV2D(in)", "relu: RELU(conv)", "pool: MAXPOOL(conv)"},
         P::ops({OZM_NN_OP_CONV2D}, {P::node(OZM_NN_NODE_INPUT)}),
         0,
         {"in conv"}},
        {"a shared constant gets no exception",
         {"in: INPUT", "b: CONST", "a1: BIAS_ADD(in, b)", "a2: BIAS_ADD(a1, b)"},
         P::ops({OZM_NN_OP_BIAS_ADD}, {any_op(), P::constant()}),
         0,
         {}},
        {"input ports beyond the sub-patterns are not examined",
         {"in: INPUT", "conv: CONV2D(in, -, -)"},
         P::ops({OZM_NN_OP_CONV2D}, {P::node(OZM_NN_NODE_INPUT)}),
         0,
         {"in conv"}},
        {"an input port without a peer fails",
         {"in: INPUT", "add: BIAS_ADD(in, -)"},
         P::ops({OZM_NN_OP_BIAS_ADD}, {P::node(OZM_NN_NODE_INPUT), P::constant()}),
         0,
         {}},
        {"a wildcard op type at the root is refused",
         {"in: INPUT", "r: RELU(in)"},
         any_op(),
         5,
         {}},
        {"a wildcard node type at the root is refused",
         {"in: INPUT", "r: RELU(in)"},
         P::node(OZM_NN_PATTERN_ANY, OZM_NN_OP_RELU),
         5,
         {}},
        {"matches of the alternatives before a bad one stay",
         {"in: INPUT", "r: RELU(in)"},
         P{{{OZM_NN_NODE_OP, OZM_NN_OP_RELU}, {OZM_NN_NODE_INVALID, OZM_NN_OP_NOP}}, {}},
         5,
         {"r"}},
        {"wildcards inside a sub-pattern are allowed",
         {"in: INPUT", "b: CONST", "add: BIAS_ADD(in, b)"},
         P::ops({OZM_NN_OP_BIAS_ADD}, {P::node(OZM_NN_PATTERN_ANY, OZM_NN_PATTERN_ANY),
                                       P::node(OZM_NN_PATTERN_ANY, OZM_NN_PATTERN_ANY)}),
         0,
         {"in b add"}},
        {"two alternatives of one node-type list visit it twice",
         {"a: CONST", "b: CONST"},
         P{{{OZM_NN_NODE_CONSTANT_DATA, OZM_NN_OP_NOP}, {OZM_NN_NODE_CONSTANT_DATA, OZM_NN_OP_RELU}}, {}},
         0,
         {"a", "b", "a", "b"}},
        {"a repeated alternative yields each match twice",
         {"in: INPUT", "r: RELU(in)"},
         P::ops({OZM_NN_OP_RELU, OZM_NN_OP_RELU}),
         0,
         {"r", "r"}},
        {"the op type is still tested on a node-type list",
         {"a: CONST"},
         P::node(OZM_NN_NODE_CONSTANT_DATA, OZM_NN_OP_RELU),
         0,
         {}},
        {"an empty alternatives list in a sub-pattern never matches",
         {"in: INPUT", "r: RELU(in)"},
         P::ops({OZM_NN_OP_RELU}, {P{}}),
         0,
         {}},
    };
    return cases;
}

TEST(ozm_nn_graph_matcher, cases) {
    for (const match_case& c : match_cases()) {
        SCOPED_TRACE(c.what);
        pass_graph g(c.graph);
        ozm_nn_graph_matcher matcher(g.graph());
        std::vector<ozm_nn_sub_graph> results;
        EXPECT_EQ(c.status, matcher.match(c.pattern, results));
        EXPECT_EQ(c.matches, names(results));
    }
}

TEST(ozm_nn_graph_matcher, reads_the_lists_at_each_match) {
    pass_graph g({"in: INPUT", "r1: RELU(in)", "r2: RELU(r1)"});
    ozm_nn_graph_matcher matcher(g.graph());
    // A node removed since the matcher was made is a null entry, skipped;
    // one added since is found.
    ozm_nn_node_base* r1 = g.node("r1");
    // Both edges of r1 go first, so that it has no connections left when it is removed.
    g.graph().remove_edge(*g.node("in")->port(OZM_NN_PORT_OUTPUT, 0), *r1->port(OZM_NN_PORT_INPUT, 0));
    g.graph().remove_edge(*r1->port(OZM_NN_PORT_OUTPUT, 0), *g.node("r2")->port(OZM_NN_PORT_INPUT, 0));
    ASSERT_EQ(0u, g.graph().remove_node(r1));
    // The new node is connected to nothing. It can still match, since the pattern used below has
    // no sub-patterns and so looks at no input port.
    g.op(9, OZM_NN_OP_RELU)->set_name("r3");
    std::vector<ozm_nn_sub_graph> results;
    EXPECT_EQ(0u, matcher.match(P::ops({OZM_NN_OP_RELU}), results));
    EXPECT_EQ((std::vector<std::string>{"r2", "r3"}), names(results));
}

TEST(ozm_nn_graph_matcher, an_input_port_with_two_peers_fails) {
    pass_graph g({"in: INPUT", "a: CONST", "add: BIAS_ADD(in, a)"});
    ozm_nn_graph_matcher matcher(g.graph());
    const P pattern = P::ops({OZM_NN_OP_BIAS_ADD}, {P::node(OZM_NN_NODE_INPUT), P::constant()});
    std::vector<ozm_nn_sub_graph> results;
    // A first match proves that the pattern fits, so the later failure can only come from the
    // added edge.
    EXPECT_EQ(0u, matcher.match(pattern, results));
    EXPECT_EQ(1u, results.size());
    ozm_nn_node_base* b = g.constant(9);
    // Port 1 of add is already fed by a; this gives it a second peer.
    ASSERT_EQ(0u, g.connect(b, g.node("add"), 1));
    // A match appends to the vector, so the earlier result has to go before the check for
    // emptiness means anything.
    results.clear();
    EXPECT_EQ(0u, matcher.match(pattern, results));
    EXPECT_TRUE(results.empty());
}

TEST(ozm_nn_graph_matcher, earlier_results_stay_and_type_test_stands_alone) {
    pass_graph g({"in: INPUT", "r: RELU(in)"});
    ozm_nn_graph_matcher matcher(g.graph());
    // Starts with one empty sub-graph, which must still be entry 0 after the match has been added
    // behind it.
    std::vector<ozm_nn_sub_graph> results(1);
    EXPECT_EQ(0u, matcher.match(P::ops({OZM_NN_OP_RELU}), results));
    EXPECT_EQ(2u, results.size());
    EXPECT_TRUE(results[0].empty());
    // One fitting alternative is enough, whatever its place in the list: CLAMP fails and RELU then
    // succeeds.
    EXPECT_TRUE(matcher.match_node_type(P::ops({OZM_NN_OP_CLAMP, OZM_NN_OP_RELU}), *g.node("r")));
    EXPECT_FALSE(matcher.match_node_type(P::ops({OZM_NN_OP_CLAMP}), *g.node("r")));
    ozm_nn_sub_graph out;
    // A null node is reported as no match and is not dereferenced.
    EXPECT_FALSE(matcher.match_node(P::ops({OZM_NN_OP_RELU}), nullptr, out));
}

TEST(ozm_nn_graph_matcher, pattern_copies_are_deep) {
    P inner = P::ops({OZM_NN_OP_CONV2D});
    P outer = P::ops({OZM_NN_OP_RELU}, {inner});
    P copy = outer;
    // The change is made two levels down, in the sub-pattern's own alternatives. A copy that
    // shared its inputs with the original would show MAXPOOL here instead of CONV2D.
    outer.inputs[0].alternatives[0].op_type = OZM_NN_OP_MAXPOOL;
    EXPECT_EQ(OZM_NN_OP_CONV2D, copy.inputs[0].alternatives[0].op_type);
}

}  // namespace
