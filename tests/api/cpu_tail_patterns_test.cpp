// Which unsupported tails the CPU computes: the eight patterns in order,
// each reaching the OUTPUT node from the part's input.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/cpu_tail_patterns.h"
#include "api/wyx_graph_context.h"
#include "graph/ozm_nn_node_base.h"

namespace {

constexpr ozm_nn_op_type kDeq = OZM_NN_OP_DEQUANTIZE;
constexpr ozm_nn_op_type kQua = OZM_NN_OP_QUANTIZE;
constexpr ozm_nn_op_type kArg = OZM_NN_OP_ARGMAX;
constexpr ozm_nn_op_type kSmx = OZM_NN_OP_SOFTMAX;

// INPUT -> ops... -> OUTPUT as a chain of children.
class chain {
public:
    explicit chain(const std::vector<ozm_nn_op_type>& ops, bool with_output = true) {
        add(OZM_NN_NODE_INPUT, OZM_NN_OP_NOP);
        for (ozm_nn_op_type op : ops) {
            add(OZM_NN_NODE_OP, op);
        }
        if (with_output) {
            add(OZM_NN_NODE_OUTPUT, OZM_NN_OP_NOP);
        }
    }
    ozm_nn_node_base* add(ozm_nn_node_type type, ozm_nn_op_type op, ozm_nn_node_base* parent = nullptr) {
        nodes_.push_back(std::make_unique<ozm_nn_node_base>(type, op));
        ozm_nn_node_base* node = nodes_.back().get();
        if (parent == nullptr && nodes_.size() > 1) {
            parent = last_;
        }
        if (parent != nullptr) {
            parent->add_child(node);
            node->add_parent(parent);
        }
        last_ = node;
        return node;
    }
    ozm_nn_node_base* node(size_t i) { return nodes_[i].get(); }

private:
    std::vector<std::unique_ptr<ozm_nn_node_base>> nodes_;
    ozm_nn_node_base* last_ = nullptr;
};

struct tail_case {
    const char* what;
    std::vector<ozm_nn_op_type> ops;
    uint32_t flags;
};

const tail_case kTails[] = {
    {"dequantize argmax quantize (1)", {kDeq, kArg, kQua}, WYX_TAIL_ARGMAX},
    {"argmax (2)", {kArg}, WYX_TAIL_ARGMAX},
    {"dequantize argmax (3)", {kDeq, kArg}, WYX_TAIL_ARGMAX},
    {"argmax dequantize (4)", {kArg, kDeq}, WYX_TAIL_ARGMAX},
    {"dequantize softmax quantize (5)", {kDeq, kSmx, kQua}, WYX_TAIL_SOFTMAX},
    {"softmax (6)", {kSmx}, WYX_TAIL_SOFTMAX},
    {"dequantize softmax: float output (7)", {kDeq, kSmx}, 0x300},
    {"softmax dequantize: float output (8)", {kSmx, kDeq}, 0x300},
    {"dequantize softmax dequantize never reaches the output", {kDeq, kSmx, kDeq}, 0},
    {"argmax then softmax", {kArg, kSmx}, 0},
    {"quantize alone", {kQua}, 0},
    {"no operation", {}, 0},
};

TEST(wyx_cpu_tail, patterns_decide_the_tail_flags) {
    for (const tail_case& c : kTails) {
        chain g(c.ops);
        EXPECT_EQ(wyx_match_cpu_tail(g.node(0)), c.flags) << c.what;
    }
}

TEST(wyx_cpu_tail, a_pattern_must_end_at_the_output_node) {
    chain g({kSmx}, false);
    EXPECT_EQ(wyx_match_cpu_tail(g.node(0)), 0u);
}

TEST(wyx_cpu_tail, search_follows_only_the_first_matching_child) {
    // INPUT has two SOFTMAX children; only the second leads to an OUTPUT.
    chain g({}, false);
    ozm_nn_node_base* input = g.node(0);
    g.add(OZM_NN_NODE_OP, kSmx, input);
    ozm_nn_node_base* second = g.add(OZM_NN_NODE_OP, kSmx, input);
    g.add(OZM_NN_NODE_OUTPUT, OZM_NN_OP_NOP, second);
    uint32_t position = 0;
    EXPECT_EQ(search_op(cpu_tail_patterns[5], input, &position), 0);
    EXPECT_EQ(position, 0u);
}

TEST(wyx_cpu_tail, pattern_may_begin_at_a_child_of_the_start_node) {
    // The start node is an operation; its child is the pattern's INPUT.
    chain g({}, false);
    ozm_nn_node_base* input = g.node(0);
    std::unique_ptr<ozm_nn_node_base> start = std::make_unique<ozm_nn_node_base>(OZM_NN_NODE_OP, kQua);
    start->add_child(input);
    g.add(OZM_NN_NODE_OP, kArg, input);
    g.add(OZM_NN_NODE_OUTPUT, OZM_NN_OP_NOP);
    uint32_t position = 0;
    EXPECT_EQ(search_op(cpu_tail_patterns[1], start.get(), &position), 1);
    EXPECT_EQ(position, 3u);
}

TEST(wyx_cpu_tail, failed_search_resets_the_position) {
    chain g({kDeq, kArg});
    uint32_t position = 0;
    EXPECT_EQ(search_op(cpu_tail_patterns[0], g.node(0), &position), 0);
    EXPECT_EQ(position, 0u);
    position = 0;
    EXPECT_EQ(search_op(cpu_tail_patterns[0], nullptr, &position), 0);
}

}  // namespace
