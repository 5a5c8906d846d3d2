/*
 * Rewrites the surroundings of concatenations in two stages. Nested ones are merged first, over
 * the whole graph, so that the second stage sees the flattened inputs when it visits each
 * concatenation, puts pools in front of unsuitable producers and adds up channel padding. A
 * concatenation then gets either a convolution behind it that drops the padding or, failing that,
 * a pool before a graph output. The changed flag is passed down to the steps themselves, because
 * many visits end with OK and no edit.
 */
#include "passes/ozm_nn_graph_transform_concat.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"
#include "graph/ozm_nn_tensor_layout.h"
#include "numeric/ozm_nn_helper.h"
#include "passes/ozm_nn_graph_transform.h"
#include "passes/ozm_nn_graph_transform_helper.h"
#include "targets/ozm_nn_target_conv2d.h"

namespace {

const ozm_nn_graph_pattern concats = ozm_nn_graph_pattern::ops({OZM_NN_OP_CONCAT});

// The accelerator's channel group; slices of a concatenation start at one.
constexpr int kDepthGroup = 32;
// The widest concatenation whose bubbles a 1x1 convolution squeezes out.
constexpr int kMaxBubbleChannels = 4096;

// As producers these get a pool in any case; the activations below are judged by the node in front
// of them.
constexpr ozm_nn_op_type kElementwise[] = {OZM_NN_OP_ELEMENTWISE_ADD, OZM_NN_OP_ELEMENTWISE_SUB,
                                           OZM_NN_OP_ELEMENTWISE_MUL};
constexpr ozm_nn_op_type kActivations[] = {OZM_NN_OP_RELU,  OZM_NN_OP_PRELU, OZM_NN_OP_CLAMP,
                                           OZM_NN_OP_RELUX, OZM_NN_OP_SIGMOID, OZM_NN_OP_TANH,
                                           OZM_NN_OP_SWISH, OZM_NN_OP_HSWISH, OZM_NN_OP_LEAKYRELU};

template <size_t N>
bool is_one_of(const ozm_nn_node_base& n, const ozm_nn_op_type (&ops)[N]) {
    return n.type() == OZM_NN_NODE_OP && std::find(ops, ops + N, n.op_type()) != ops + N;
}

bool is_concat(const ozm_nn_node_base& n) { return n.type() == OZM_NN_NODE_OP && n.op_type() == OZM_NN_OP_CONCAT; }

// Rounds a count of at least 0 up to a whole group: 0 stays 0, 32 stays 32 and 33 becomes 64.
int64_t round_up(int64_t c) { return (c + kDepthGroup - 1) / kDepthGroup * kDepthGroup; }

}  // namespace

ozm_nn_graph_transform_concat::ozm_nn_graph_transform_concat(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_CONCAT)) {}

uint32_t ozm_nn_graph_transform_concat::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                  bool& changed) {
    const uint32_t st = merge_concats(graph, changed);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    return visit_matches(matcher, concats, [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph, changed); });
}

uint32_t ozm_nn_graph_transform_concat::merge_concats(ozm_nn_graph_base& graph, bool& changed) {
    std::vector<ozm_nn_node*> nodes;
    uint32_t st = graph.get_op_nodes(nodes, OZM_NN_OP_CONCAT);
    if (nodes.empty()) {
        return st;
    }
    // The candidates are collected before the first merge, since merging adds and deletes
    // concatenation nodes. Each merge takes in one level: an input of a merged concatenation that
    // is itself a concatenation stays an input of the new node.
    std::vector<ozm_nn_node_base*> nested;
    for (ozm_nn_node* n : nodes) {
        if (n == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        auto* k = static_cast<ozm_nn_node_base*>(n);
        const std::list<ozm_nn_node_base*>& parents = k->parents();
        if (std::any_of(parents.begin(), parents.end(), [](const ozm_nn_node_base* p) { return is_concat(*p); })) {
            nested.push_back(k);
        }
    }
    // A noted concatenation may be merged into a later one and deleted;
    // each is looked up among the live ones before it is touched.
    for (ozm_nn_node_base* k : nested) {
        std::vector<ozm_nn_node*> live;
        graph.get_op_nodes(live, OZM_NN_OP_CONCAT);
        if (std::find(live.begin(), live.end(), k) == live.end()) {
            continue;
        }
        st = merge_concat(graph, *k, changed);
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_transform_concat::merge_concat(ozm_nn_graph_base& graph, ozm_nn_node_base& concat,
                                                     bool& changed) {
    if (concat.parents().empty()) {
        return OZM_NN_STATUS_OK;
    }
    // Counts the inputs gained by merging: a parent concatenation with 3 inputs adds 2, one with a
    // single input adds 0. A sum of 0 also covers the case of no concatenation among the parents,
    // and the graph is then left alone.
    size_t extra = 0;
    for (ozm_nn_node_base* q : concat.parents()) {
        if (is_concat(*q)) {
            // Another reader still needs this parent's joined output, so the whole merge is given
            // up, not just this parent's share.
            if (q->children().size() > 1) {
                return OZM_NN_STATUS_OK;
            }
            extra += q->port_count(OZM_NN_PORT_INPUT) - 1;
        }
    }
    const ozm_nn_port_base* out = concat.get_port(OZM_NN_PORT_OUTPUT, 0);
    if (concat.port_count(OZM_NN_PORT_OUTPUT) != 1 || extra == 0 || out == nullptr) {
        return OZM_NN_STATUS_OK;
    }
    // Producers in order, and the concatenations merged in (once each, even
    // one that feeds several of concat's inputs).
    std::vector<ozm_nn_port_base*> producers;
    std::vector<ozm_nn_node_base*> merged;
    // The order of this walk is the channel order of the result: inputs a, Q(b, c), d give the
    // producers a, b, c, d.
    for (uint32_t i = 0; i < concat.port_count(OZM_NN_PORT_INPUT); ++i) {
        const ozm_nn_port_base* in = concat.get_port(OZM_NN_PORT_INPUT, static_cast<int>(i));
        ozm_nn_port_base* peer = in != nullptr ? in->pair_port(0) : nullptr;
        ozm_nn_node_base* owner = peer != nullptr ? peer->owner() : nullptr;
        if (owner == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        if (!is_concat(*owner)) {
            producers.push_back(peer);
            continue;
        }
        // Relies on the call appending, so that the ports gathered so far keep their positions.
        const uint32_t st = get_input_pair_ports(*owner, producers);
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
        // A parent feeding two inputs has its producers listed twice, as the data appears twice,
        // but it may be removed only once.
        if (std::find(merged.begin(), merged.end(), owner) == merged.end()) {
            merged.push_back(owner);
        }
    }
    // The readers have to be noted while concat still has its edges.
    std::vector<ozm_nn_port_base*> consumers;
    uint32_t st = get_output_pair_ports(concat, consumers);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }

    auto* node = static_cast<ozm_nn_node_base*>(factory_.create_node(OZM_NN_NODE_OP, OZM_NN_OP_CONCAT));
    if (node == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    st = graph.add_node(node);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    st = node->set_id(concat.id()) | node->set_name(concat.name()) | node->prop_container().clone(concat.prop_container());
    for (ozm_nn_node_base* q : merged) {
        st |= node->append_combined_id(q->id());
    }
    ozm_nn_port_base* node_out = node->port(OZM_NN_PORT_OUTPUT, 0);
    // out is a port of concat, so its tensor is handed over before concat is removed below.
    st |= node_out != nullptr ? node_out->set_tensor(out->tensor()) : OZM_NN_STATUS_INVALID_ARGUMENT;
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    st = remove_node(graph, &concat);
    for (ozm_nn_node_base* q : merged) {
        st |= remove_node(graph, q);
    }
    for (size_t i = 0; st == OZM_NN_STATUS_OK && i < producers.size(); ++i) {
        ozm_nn_port_base* in = node->port(OZM_NN_PORT_INPUT, static_cast<int>(i));
        st = in != nullptr ? graph.add_edge(*producers[i], *in) : OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // node_out is not null here: a missing port has already ended the call through st.
    for (ozm_nn_port_base* c : consumers) {
        st |= graph.add_edge(*node_out, *c);
    }
    // Set even if an edge failed, because the old nodes are gone by now and the graph does differ.
    changed = true;
    return st;
}

// Works by exclusion: what is not rejected here counts as able to write into a slice. Graph inputs
// and constants are rejected, and so is a producer with two or more readers.
bool ozm_nn_graph_transform_concat::does_ancestor_support_concat(ozm_nn_node_base& producer) {
    if (is_one_of(producer, kElementwise) || producer.type() == OZM_NN_NODE_INPUT ||
        producer.type() == OZM_NN_NODE_CONSTANT_DATA || producer.children().size() >= 2 ||
        ozm_nn_target_conv2d::will_use_txtn_kernel(producer)) {
        return false;
    }
    if (!is_one_of(producer, kActivations)) {
        return true;
    }
    // An activation writes what the node before it computes.
    auto* before = static_cast<ozm_nn_node_base*>(ozm_nn_helper::get_connected_node(producer, OZM_NN_PORT_INPUT, 0));
    if (before == nullptr) {
        return true;
    }
    // An addition followed by a ReLU is refused for the sake of the addition, while a convolution
    // followed by a ReLU passes unless it will use the txtn kernel. The look back goes one node
    // only.
    return !is_one_of(*before, kElementwise) && !ozm_nn_target_conv2d::will_use_txtn_kernel(*before);
}

bool ozm_nn_graph_transform_concat::is_bubble_removed(ozm_nn_node_base& concat) {
    // The inserted convolution is recognised by having no id, so the helper that makes it must
    // leave it without one. The inputs keep their unaligned shapes after the rewrite; without this
    // test a further run would insert another convolution.
    const std::list<ozm_nn_node_base*>& children = concat.children();
    return children.size() == 1 && children.front()->type() == OZM_NN_NODE_OP &&
           children.front()->op_type() == OZM_NN_OP_CONV2D && children.front()->id() == ozm_nn_node_base::kNoId;
}

uint32_t ozm_nn_graph_transform_concat::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph,
                                                           bool& changed) {
    ozm_nn_node_base* concat = subgraph_op_node(sg, 0, OZM_NN_OP_CONCAT);
    ozm_nn_port_base* out = concat != nullptr ? concat->get_port(OZM_NN_PORT_OUTPUT, 0) : nullptr;
    if (out == nullptr || out->tensor() == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_graph_transform_helper helper(factory_);
    // Channel counts are summed in 64 bits: counts that each fit a shape
    // entry can add up past 32 bits, and a wrapped sum would pass the bound
    // below. Once every count is at least 0 and the total at most the bound,
    // the padded sum is small too (at most 32 per counted channel).
    bool all_aligned = true;
    // Inputs of 20, 40 and 16 channels give a total of 76 and a padded sum of 32 + 64 + 32 = 128.
    int64_t total = 0;
    int64_t padded = 0;
    std::vector<std::vector<int>> shapes;
    uint32_t st = OZM_NN_STATUS_OK;
    const uint32_t inputs = concat->port_count(OZM_NN_PORT_INPUT);
    for (uint32_t i = 0; st == OZM_NN_STATUS_OK && i < inputs; ++i) {
        ozm_nn_port_base* in = concat->get_port(OZM_NN_PORT_INPUT, static_cast<int>(i));
        auto* producer = static_cast<ozm_nn_node_base*>(
            ozm_nn_helper::get_connected_node(*concat, OZM_NN_PORT_INPUT, static_cast<int>(i)));
        if (in == nullptr || producer == nullptr || in->tensor() == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        if (!does_ancestor_support_concat(*producer)) {
            st = helper.insert_1x1_maxpool(graph, *in);
            changed = changed || st == OZM_NN_STATUS_OK;
        }
        // Read only after a pool may have gone in front, so the shape is that of the tensor the
        // port has now.
        const ozm_nn_tensor_shape& shape = in->tensor()->shape();
        if (shape.size() != 4) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        shapes.emplace_back(shape.begin(), shape.end());
        const int c = shape[OZM_NN_DIM_DEPTH];
        if (c < 0) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        // The last input may have any count, because no slice starts after it: 32 then 40 is
        // aligned, 40 then 32 is not.
        all_aligned = all_aligned && (i + 1 == inputs || c % kDepthGroup == 0);
        total += c;
        padded += round_up(c);
    }
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    if (total <= kMaxBubbleChannels && !all_aligned && !is_bubble_removed(*concat)) {
        st = helper.insert_1x1_conv2d(graph, *concat, nullptr, shapes, static_cast<int>(total),
                                      static_cast<int>(padded));
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
        // The concatenation now yields the padded width, 128 in the example, and the convolution
        // brings it back to 76. Returning here leaves out the output pool below: the convolution
        // already stands between the concatenation and its readers.
        out->tensor()->shape()[OZM_NN_DIM_DEPTH] = static_cast<int>(padded);
        changed = true;
        return OZM_NN_STATUS_OK;
    }
    // Reached when there is no padding to remove, when a convolution removes it already or when
    // the total is above the bound. The loop ends with the first graph output it finds, as the
    // insertion changes the list being walked. On a later run that reader is a pool, so nothing
    // more is added there.
    for (ozm_nn_node_base* child : concat->children()) {
        if (child->type() != OZM_NN_NODE_OUTPUT) {
            continue;
        }
        ozm_nn_port_base* port = child->get_port(OZM_NN_PORT_INPUT, 0);
        if (port == nullptr) {
            return st;
        }
        st = helper.insert_1x1_maxpool(graph, *port);
        changed = changed || st == OZM_NN_STATUS_OK;
        return st;
    }
    return st;
}
