#include "passes/ozm_nn_graph_add_pass_through.h"

#include <vector>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor.h"
#include "passes/ozm_nn_graph_transform.h"
#include "passes/ozm_nn_graph_transform_helper.h"
#include "passes/ozm_nn_graph_vesk_txtn_conv_fix.h"

namespace {

const ozm_nn_graph_pattern elementwise =
    ozm_nn_graph_pattern::ops({OZM_NN_OP_ELEMENTWISE_ADD, OZM_NN_OP_ELEMENTWISE_SUB, OZM_NN_OP_ELEMENTWISE_MUL});

bool is_add_or_sub(const ozm_nn_node_base& node) {
    return node.type() == OZM_NN_NODE_OP &&
           (node.op_type() == OZM_NN_OP_ELEMENTWISE_ADD || node.op_type() == OZM_NN_OP_ELEMENTWISE_SUB);
}

}  // namespace

ozm_nn_graph_add_pass_through::ozm_nn_graph_add_pass_through(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_ADD_PASS_THROUGH)) {}

uint32_t ozm_nn_graph_add_pass_through::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                  bool& changed) {
    shared_producers_.clear();
    uint32_t st = visit_matches(matcher, elementwise,
                                [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph, changed); });
    if (st == OZM_NN_STATUS_OK) {
        st = split_shared_producers(graph, changed);
    }
    shared_producers_.clear();
    return st;
}

uint32_t ozm_nn_graph_add_pass_through::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph,
                                                           bool& changed) {
    ozm_nn_node_base* n = subgraph_op_node(sg, 0, -1);
    if (n == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_graph_transform_helper helper(factory_);
    for (uint32_t i = n->port_count(OZM_NN_PORT_INPUT); i-- > 0;) {
        ozm_nn_port_base* in = n->get_port(OZM_NN_PORT_INPUT, static_cast<int>(i));
        ozm_nn_port_base* peer = in != nullptr && in->pair_count() == 1 ? in->pair_port(0) : nullptr;
        ozm_nn_node_base* p = peer != nullptr ? peer->owner() : nullptr;
        const ozm_nn_tensor* t = in != nullptr ? in->tensor() : nullptr;
        if (p == nullptr || t == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        uint32_t add_sub_children = 0;
        bool feeds_output = false;
        for (const ozm_nn_node_base* child : p->children()) {
            add_sub_children += is_add_or_sub(*child) ? 1 : 0;
            feeds_output = feeds_output || child->type() == OZM_NN_NODE_OUTPUT;
        }
        if (p->children().size() >= 2 && add_sub_children >= 2) {
            shared_producers_.insert(p);
        }
        uint32_t st = OZM_NN_STATUS_OK;
        if (p->type() == OZM_NN_NODE_INPUT || p->type() == OZM_NN_NODE_CONSTANT_DATA) {
            if (require_image_major_tensor(*p)) {
                if (t->shape().size() != 4) {
                    return OZM_NN_STATUS_INVALID_ARGUMENT;
                }
                std::vector<std::vector<int>> groups = {t->shape()};
                const int channels = t->shape()[3];
                st = helper.insert_1x1_conv2d(graph, *p, n, groups, channels, channels);
                changed = changed || st == OZM_NN_STATUS_OK;
            } else if (n->op_type() != OZM_NN_OP_ELEMENTWISE_MUL) {
                st = helper.insert_1x1_maxpool(graph, *in);
                changed = changed || st == OZM_NN_STATUS_OK;
            }
        }
        if (st == OZM_NN_STATUS_OK && feeds_output) {
            st = helper.insert_1x1_maxpool(graph, *in);
            changed = changed || st == OZM_NN_STATUS_OK;
        }
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_add_pass_through::split_shared_producers(ozm_nn_graph_base& graph, bool& changed) {
    ozm_nn_graph_transform_helper helper(factory_);
    for (ozm_nn_node_base* x : shared_producers_) {
        ozm_nn_port_base* out = x->get_port(OZM_NN_PORT_OUTPUT, 0);
        if (out == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        // A pool taken in replaces its peer at that index and is appended
        // behind the peers not yet visited.
        for (uint32_t i = out->pair_count(); i-- > 0;) {
            ozm_nn_port_base* peer = out->pair_port(static_cast<int>(i));
            if (peer == nullptr || peer->owner() == nullptr) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            if (is_add_or_sub(*peer->owner())) {
                const uint32_t st = helper.insert_1x1_maxpool(graph, *peer);
                if (st != OZM_NN_STATUS_OK) {
                    return st;
                }
            }
        }
        changed = true;
    }
    return OZM_NN_STATUS_OK;
}
