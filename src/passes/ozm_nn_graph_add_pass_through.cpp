#include "passes/ozm_nn_graph_add_pass_through.h"

#include <cstdint>
#include <vector>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_helper.h"
#include "passes/ozm_nn_graph_transform.h"
#include "passes/ozm_nn_graph_transform_helper.h"
#include "passes/ozm_nn_graph_vesk_txtn_conv_fix.h"
#include "targets/ozm_nn_target_conv2d.h"

namespace {

const ozm_nn_graph_pattern elementwise =
    ozm_nn_graph_pattern::ops({OZM_NN_OP_ELEMENTWISE_ADD, OZM_NN_OP_ELEMENTWISE_SUB, OZM_NN_OP_ELEMENTWISE_MUL});

bool is_add_or_sub(const ozm_nn_node_base& node) {
    return node.type() == OZM_NN_NODE_OP &&
           (node.op_type() == OZM_NN_OP_ELEMENTWISE_ADD || node.op_type() == OZM_NN_OP_ELEMENTWISE_SUB);
}

// Channels of one block of the layout almost every kernel writes.
constexpr int32_t kBlockChannels = 32;

// Activations that later passes fold into their producer, or turn into a
// multiply by a constant, which keeps its input's order: their output is
// stored in the order their input is.
constexpr ozm_nn_op_type kOrderKeeping[] = {
    OZM_NN_OP_RELU,    OZM_NN_OP_RELUX, OZM_NN_OP_CLAMP, OZM_NN_OP_PRELU, OZM_NN_OP_LEAKYRELU,
    OZM_NN_OP_SIGMOID, OZM_NN_OP_TANH,  OZM_NN_OP_SWISH, OZM_NN_OP_HSWISH,
};

bool keeps_order(const ozm_nn_node_base& node) {
    for (ozm_nn_op_type op : kOrderKeeping) {
        if (node.type() == OZM_NN_NODE_OP && node.op_type() == op) {
            return true;
        }
    }
    return false;
}

// The element-wise kernels pair their inputs element by element in the
// order they are stored, so both must hold their elements in one order. A
// convolution on the image-major kernel with more than 32 output channels
// stores all channels of a pixel together ([C W H]), where the other
// kernels store 32-channel blocks ([C32 W C H]); so does an activation
// over its output.
bool stores_channels_by_pixel(ozm_nn_node_base& node) {
    ozm_nn_node_base* n = &node;
    while (keeps_order(*n)) {
        n = static_cast<ozm_nn_node_base*>(ozm_nn_helper::get_connected_node(*n, OZM_NN_PORT_INPUT, 0));
        if (n == nullptr) {
            return false;
        }
    }
    const ozm_nn_tensor* out = ozm_nn_helper::get_tensor(*n, OZM_NN_PORT_OUTPUT, 0);
    return out != nullptr && out->shape().size() == 4 && out->shape()[3] > kBlockChannels &&
           ozm_nn_target_conv2d::will_use_txtn_kernel(*n);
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
        // A pool stores 32-channel blocks whatever order it reads.
        if (st == OZM_NN_STATUS_OK && (feeds_output || stores_channels_by_pixel(*p))) {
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
