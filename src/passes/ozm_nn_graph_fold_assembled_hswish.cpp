/*
 * Starts from a multiply taken as the last step of a hard swish and climbs through its parents to
 * find the other five nodes. Any mismatch in structure, readers or constant values ends the
 * attempt with status 0 and an untouched graph. Once the whole chain is confirmed, a new node is
 * wired between the operand and the old consumers, and then the six old nodes are removed. Matches
 * are gathered before folding starts, so transform first checks that a matched node still exists.
 */
#include "passes/ozm_nn_graph_fold_assembled_hswish.h"

#include <algorithm>
#include <vector>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_tensor_util.h"
#include "passes/ozm_nn_graph_activation_util.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

const ozm_nn_graph_pattern outer_multiply = ozm_nn_graph_pattern::ops({OZM_NN_OP_ELEMENTWISE_MUL});

constexpr float kSixth = 1.0f / 6.0f;
constexpr float kThree = 3.0f;

// The node type is tested first, so op_type is read only from operation nodes.
bool is_op(const ozm_nn_node_base* n, ozm_nn_op_type op) {
    return n->type() == OZM_NN_NODE_OP && n->op_type() == op;
}

template <class Test>
ozm_nn_node_base* first_parent(ozm_nn_node_base& node, Test test) {
    for (ozm_nn_node_base* p : node.parents()) {
        if (test(p)) {
            return p;
        }
    }
    return nullptr;
}

template <class Test>
ozm_nn_node_base* last_parent(ozm_nn_node_base& node, Test test) {
    ozm_nn_node_base* found = nullptr;
    for (ozm_nn_node_base* p : node.parents()) {
        found = test(p) ? p : found;
    }
    return found;
}

// Whether node's only reader is `reader`.
bool read_only_by(ozm_nn_node_base& node, const ozm_nn_node_base* reader) {
    return node.children().size() == 1 && node.children().front() == reader;
}

// 0 when the constant's output holds `value` everywhere, 2 when it holds
// something else, 5 without a tensor.
uint32_t holds(ozm_nn_node_base& constant, float value) {
    const ozm_nn_port_base* out = constant.get_port(OZM_NN_PORT_OUTPUT, 0);
    if (out == nullptr || out->tensor() == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Any nonzero answer from the comparison counts as a different value, not as an error.
    return ozm_nn_tensor_util::is_tensor_single_value(out->tensor(), value) == 0 ? OZM_NN_STATUS_OK
                                                                                 : OZM_NN_STATUS_UNSUPPORTED;
}

}  // namespace

ozm_nn_graph_fold_assembled_hswish::ozm_nn_graph_fold_assembled_hswish(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_FOLD_ASSEMBLED_HSWISH)) {}

uint32_t ozm_nn_graph_fold_assembled_hswish::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                       bool& changed) {
    return visit_matches(matcher, outer_multiply, [&](ozm_nn_sub_graph& sg) {
        // The inner multiply of a chain folded before is a match too, and
        // it is gone by now.
        std::vector<ozm_nn_node*> live;
        // The list is fetched anew for each match, since the fold before may have shortened it.
        // sg[0] is only compared by address here, because the node behind it may already be
        // deleted.
        graph.get_op_nodes(live, OZM_NN_OP_ELEMENTWISE_MUL);
        if (sg.empty() || std::find(live.begin(), live.end(), sg[0]) == live.end()) {
            return sg.empty() ? static_cast<uint32_t>(OZM_NN_STATUS_INVALID_ARGUMENT) : OZM_NN_STATUS_OK;
        }
        return transform_subgraph(sg, graph, changed);
    });
}

uint32_t ozm_nn_graph_fold_assembled_hswish::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph,
                                                                bool& changed) {
    ozm_nn_node_base* outer = subgraph_op_node(sg, 0, -1);
    if (outer == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const auto is_const = [](const ozm_nn_node_base* n) { return n->type() == OZM_NN_NODE_CONSTANT_DATA; };
    // Parents are searched by kind, not by port, so the constant may be on either side of the
    // multiply.
    ozm_nn_node_base* sixth = first_parent(*outer, is_const);
    ozm_nn_node_base* inner = first_parent(*outer, [](const ozm_nn_node_base* n) {
        return is_op(n, OZM_NN_OP_ELEMENTWISE_MUL);
    });
    if (sixth == nullptr || inner == nullptr) {
        return OZM_NN_STATUS_OK;
    }
    ozm_nn_node_base* relu = first_parent(*inner, [](const ozm_nn_node_base* n) { return is_op(n, OZM_NN_OP_RELU); });
    // The other factor of the inner multiply is the x of the formula. A relu multiplied by itself
    // has no other factor, so operand is null and the chain is left alone.
    ozm_nn_node_base* operand =
        relu != nullptr ? last_parent(*inner, [relu](const ozm_nn_node_base* n) { return n != relu; }) : nullptr;
    if (operand == nullptr) {
        return OZM_NN_STATUS_OK;
    }
    ozm_nn_node_base* adder = last_parent(*relu, [](ozm_nn_node_base* n) {
        return is_op(n, OZM_NN_OP_ELEMENTWISE_ADD) && n->children().size() == 1;
    });
    if (adder == nullptr) {
        return OZM_NN_STATUS_OK;
    }
    ozm_nn_node_base* three = nullptr;
    for (ozm_nn_node_base* p : adder->parents()) {
        // A computed parent other than operand means the sum is taken over a different value than
        // the one multiplied, as in x * relu(y + 3).
        if (!is_const(p) && p != operand) {
            return OZM_NN_STATUS_OK;
        }
        three = three == nullptr && is_const(p) ? p : three;
    }
    // Reached, for example, by x + x, where both terms are the operand and no constant is added.
    if (three == nullptr) {
        return OZM_NN_STATUS_OK;
    }
    // Every node of the chain but the outer multiply must feed only the
    // next node of the chain.
    if (!read_only_by(*inner, outer) || !read_only_by(*sixth, outer) || !read_only_by(*relu, inner) ||
        !read_only_by(*adder, relu) || !read_only_by(*three, adder)) {
        return OZM_NN_STATUS_OK;
    }
    // The values are compared last, after the structure has been confirmed.
    uint32_t st = holds(*sixth, kSixth);
    if (st == OZM_NN_STATUS_OK) {
        st = holds(*three, kThree);
    }
    if (st != OZM_NN_STATUS_OK) {
        // A different constant, such as 2 in place of 3, only means this is no hard swish, so it
        // becomes status 0; a constant without a tensor stays an error.
        return st == OZM_NN_STATUS_UNSUPPORTED ? OZM_NN_STATUS_OK : st;
    }

    // Each node stands after the one that reads it, and the removal loop relies on this: by the
    // time a node is deleted, its reader's inputs have been cut.
    ozm_nn_node_base* const chain[] = {outer, inner, sixth, relu, adder, three};
    // Collected while the outer multiply is still connected, as this is where the readers to be
    // served by the new node are found.
    std::vector<ozm_nn_port_base*> consumers;
    for (uint32_t i = 0; i < outer->port_count(OZM_NN_PORT_OUTPUT); ++i) {
        const ozm_nn_port_base* out = outer->get_port(OZM_NN_PORT_OUTPUT, static_cast<int>(i));
        if (out != nullptr) {
            const std::vector<ozm_nn_port_base*> more = ozm_nn_graph_activation_util::consumers(*out);
            consumers.insert(consumers.end(), more.begin(), more.end());
        }
    }
    const ozm_nn_port_base* outer_out = outer->get_port(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_tensor* tensor = outer_out != nullptr ? outer_out->tensor() : nullptr;

    auto* hswish = static_cast<ozm_nn_node_base*>(factory_.create_node(OZM_NN_NODE_OP, OZM_NN_OP_HSWISH));
    if (hswish == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    st = graph.add_node(hswish) | hswish->set_id(ozm_nn_node_base::kNoId);
    ozm_nn_port_base* out = hswish->port(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_port_base* in = hswish->port(OZM_NN_PORT_INPUT, 0);
    if (out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The new node takes over the outer multiply's output tensor, so consumers go on reading the
    // same tensor with its shape and quantisation.
    st |= out->set_tensor(tensor);
    for (ozm_nn_port_base* c : consumers) {
        st |= c != nullptr ? graph.add_edge(*out, *c) : OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_port_base* operand_out = operand->get_port(OZM_NN_PORT_OUTPUT, 0);
    st |= operand_out != nullptr && in != nullptr ? graph.add_edge(*operand_out, *in) : OZM_NN_STATUS_INVALID_ARGUMENT;
    for (ozm_nn_node_base* node : chain) {
        // Constants have no inputs to cut, and their only reader has let go of them by now, so
        // they go straight to removal.
        if (node->type() == OZM_NN_NODE_OP) {
            const uint32_t cut = disconnect_inputs(graph, *node, true);
            st |= cut;
            if (cut == OZM_NN_STATUS_OK) {
                st |= disconnect_outputs(graph, *node);
            }
        }
        st |= remove_node(graph, node);
    }
    // An earlier true is kept, and this fold adds its own only if every step returned 0.
    changed = changed || st == OZM_NN_STATUS_OK;
    return st;
}
