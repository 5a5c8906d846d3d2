/*
 * Recognises short operation chains between an input node and an output node and reports them as
 * flags. wyx_match_cpu_tail tries the patterns in table order; search_op tests the start node and
 * follow_children walks on from there, both advancing one position counter. A chain counts as
 * found when that counter reaches the pattern's step count.
 */
#include "api/cpu_tail_patterns.h"

#include <vector>

#include "api/wyx_graph_context.h"
#include "graph/ozm_nn_node.h"
#include "graph/ozm_nn_node_base.h"

namespace {

constexpr nodeDesc kIn = {OZM_NN_NODE_INPUT, OZM_NN_OP_NOP};
constexpr nodeDesc kOut = {OZM_NN_NODE_OUTPUT, OZM_NN_OP_NOP};
constexpr nodeDesc kDeq = {OZM_NN_NODE_OP, OZM_NN_OP_DEQUANTIZE};
constexpr nodeDesc kQua = {OZM_NN_NODE_OP, OZM_NN_OP_QUANTIZE};
constexpr nodeDesc kArg = {OZM_NN_NODE_OP, OZM_NN_OP_ARGMAX};
constexpr nodeDesc kSmx = {OZM_NN_NODE_OP, OZM_NN_OP_SOFTMAX};

// Marks the softmax chains that contain a dequantise step but no quantise step.
constexpr uint32_t kFloatSoftmax = WYX_TAIL_SOFTMAX | WYX_TAIL_DEQUANTISED;

bool matches(const ozm_nn_node& node, const nodeDesc& step) {
    return node.type() == step.type && node.op_type() == step.op;
}

// Steps 1, 3 and 4 of the search: the first child that matches the next
// step is followed, and only that one.
int follow_children(const wyx_cpu_tail_pattern& pattern, const ozm_nn_node& node, uint32_t* position) {
    std::vector<ozm_nn_node_base*> children;
    node.get_children(children);
    for (const ozm_nn_node_base* child : children) {
        if (child == nullptr || !matches(*child, pattern.steps[*position])) {
            continue;
        }
        if (++*position == pattern.count) {
            return 1;
        }
        return follow_children(pattern, *child, position);
    }
    *position = 0;
    return 0;
}

}  // namespace

const wyx_cpu_tail_pattern cpu_tail_patterns[WYX_TAIL_PATTERN_COUNT] = {
    {5, {kIn, kDeq, kArg, kQua, kOut}, WYX_TAIL_ARGMAX},
    {3, {kIn, kArg, kOut}, WYX_TAIL_ARGMAX},
    {4, {kIn, kDeq, kArg, kOut}, WYX_TAIL_ARGMAX},
    {4, {kIn, kArg, kDeq, kOut}, WYX_TAIL_ARGMAX},
    {5, {kIn, kDeq, kSmx, kQua, kOut}, WYX_TAIL_SOFTMAX},
    {3, {kIn, kSmx, kOut}, WYX_TAIL_SOFTMAX},
    {4, {kIn, kDeq, kSmx, kOut}, kFloatSoftmax},
    {4, {kIn, kSmx, kDeq, kOut}, kFloatSoftmax},
};

int search_op(const wyx_cpu_tail_pattern& pattern, const ozm_nn_node* start, uint32_t* position) {
    // The bound check keeps steps[*position] inside the pattern; a position left at count by an
    // earlier success is refused here and reset.
    if (start == nullptr || position == nullptr || *position >= pattern.count) {
        if (position != nullptr) {
            *position = 0;
        }
        return 0;
    }
    // A mismatch leaves the position alone, so the children are tested against the same step. For
    // input, argmax, output against the three-step pattern, position goes from 0 to 1 here, then
    // to 2 and 3 in follow_children, which returns 1.
    if (matches(*start, pattern.steps[*position]) && ++*position == pattern.count) {
        return 1;
    }
    return follow_children(pattern, *start, position);
}

uint32_t wyx_match_cpu_tail(const ozm_nn_node* input) {
    for (const wyx_cpu_tail_pattern& pattern : cpu_tail_patterns) {
        uint32_t position = 0;
        if (search_op(pattern, input, &position) == 1) {
            return pattern.tail_flags;
        }
    }
    return 0;
}
