/*
 * Brings the inputs of two-input adds, subtracts and multiplies to the output's shape when their
 * own shapes differ. transform_subgraph checks the node and passes input 0, then input 1, to
 * broadcast_input, which filters out inputs that need nothing or do not fit and creates the target
 * tensor. That tensor goes either to broadcast_constant, which fills it at compile time, or to
 * broadcast_computed, which puts two nodes in front of the input so that it is filled at run time.
 * Both take over the tensor and delete it when they give up before building anything.
 */
#include "passes/ozm_nn_graph_broadcast_tensors.h"

#include <algorithm>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_helper.h"
#include "numeric/ozm_nn_tensor_util.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

const ozm_nn_graph_pattern elementwise =
    ozm_nn_graph_pattern::ops({OZM_NN_OP_ELEMENTWISE_ADD, OZM_NN_OP_ELEMENTWISE_SUB, OZM_NN_OP_ELEMENTWISE_MUL});

// Given to both nodes broadcast_computed makes, so this id does not tell one from the other.
constexpr uint32_t kCreatedId = 0xFFFFFFFFu;

// Every dimension of `in` is 1 or the output's.
bool broadcastable(const ozm_nn_tensor_shape& in, const ozm_nn_tensor_shape& out) {
    // Dimensions are paired from the front, not from the last one as NumPy does, and those beyond
    // the shorter shape are not looked at. Against an output of [1, 4, 4, 8], an input of [1, 1,
    // 1, 8] passes and [1, 2, 4, 8] fails, since 2 is neither 1 nor 4.
    for (size_t i = 0; i < std::min(in.size(), out.size()); ++i) {
        if (in[i] != 1 && in[i] != out[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

ozm_nn_graph_broadcast_tensors::ozm_nn_graph_broadcast_tensors(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_BROADCAST_TENSORS)) {}

// The setting stays on the object for later runs until it is called again; broadcast_input reads
// it for constant inputs.
void ozm_nn_graph_broadcast_tensors::force_dynamic_boardcast(bool force) { force_dynamic_ = force ? 1 : 0; }

uint32_t ozm_nn_graph_broadcast_tensors::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                   bool& changed) {
    return visit_matches(matcher, elementwise,
                         [&](ozm_nn_sub_graph& sg) { return transform_subgraph(graph, sg, changed); });
}

uint32_t ozm_nn_graph_broadcast_tensors::transform_subgraph(ozm_nn_graph_base& graph, ozm_nn_sub_graph& sg,
                                                            bool& changed) {
    ozm_nn_node_base* n = subgraph_op_node(sg, 0, -1);
    if (n == nullptr || n->port_count(OZM_NN_PORT_INPUT) != 2) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_tensor* t0 = ozm_nn_helper::get_tensor(*n, OZM_NN_PORT_INPUT, 0);
    const ozm_nn_tensor* t1 = ozm_nn_helper::get_tensor(*n, OZM_NN_PORT_INPUT, 1);
    if (t0 == nullptr || t1 == nullptr || ozm_nn_helper::get_tensor(*n, OZM_NN_PORT_OUTPUT, 0) == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (t0->shape() == t1->shape()) {
        return OZM_NN_STATUS_OK;
    }
    // Each input is compared with the output on its own, so both may be expanded: [1, 4, 1, 8] and
    // [1, 1, 4, 8] both grow to [1, 4, 4, 8]. Input 1 is tried only if input 0 gave no error.
    const uint32_t st = broadcast_input(graph, *n, 0, changed);
    return st != OZM_NN_STATUS_OK ? st : broadcast_input(graph, *n, 1, changed);
}

uint32_t ozm_nn_graph_broadcast_tensors::broadcast_input(ozm_nn_graph_base& graph, ozm_nn_node_base& node, int k,
                                                         bool& changed) {
    const ozm_nn_tensor* tk = ozm_nn_helper::get_tensor(node, OZM_NN_PORT_INPUT, k);
    const ozm_nn_tensor* out = ozm_nn_helper::get_tensor(node, OZM_NN_PORT_OUTPUT, 0);
    if (tk == nullptr || out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // An input that does not fit is not an error: the node stays as it is and changed is not
    // touched.
    if (tk->shape() == out->shape() || !broadcastable(tk->shape(), out->shape())) {
        return OZM_NN_STATUS_OK;
    }
    int w = 0, h = 0, d = 0, b = 0;
    bool constant = false;
    // Only the two statuses matter here; the second call reuses the same variables and the sizes
    // are not read afterwards.
    uint32_t st = ozm_nn_helper::get_tensor_dims(*tk, w, h, d, b) | ozm_nn_helper::get_tensor_dims(*out, w, h, d, b);
    if (st == OZM_NN_STATUS_OK) {
        st = ozm_nn_helper::is_constant_tensor(node, OZM_NN_PORT_INPUT, k, constant);
    }
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    // Shape from the output, type and quantisation from the input: broadcasting repeats values and
    // does not rescale them.
    ozm_nn_tensor* broadcasted =
        factory_.create_tensor(tk->name() + "_broadcasted", tk->data_type(), out->shape(), tk->quantization());
    if (broadcasted == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    return constant && force_dynamic_ == 0 ? broadcast_constant(node, k, broadcasted, changed)
                                           : broadcast_computed(graph, node, k, broadcasted, changed);
}

uint32_t ozm_nn_graph_broadcast_tensors::broadcast_constant(ozm_nn_node_base& node, int k, ozm_nn_tensor* b,
                                                            bool& changed) {
    ozm_nn_tensor* tk = ozm_nn_helper::get_tensor(node, OZM_NN_PORT_INPUT, k);
    // Uses the dimension order of the source, so the expanded data stays in the layout the
    // constant had.
    uint32_t st = ozm_nn_helper::alloc_tensor(*b, tk->layout());
    if (st != OZM_NN_STATUS_OK) {
        delete b;
        return st;
    }
    st = ozm_nn_tensor_util::broadcast(*tk, *b);
    // The constant's whole net carries the expanded data.
    st |= replace_tensor(&node, OZM_NN_PORT_INPUT, static_cast<uint32_t>(k), b);
    // Statuses are combined with a bitwise or from here on, so the result is nonzero if either
    // step failed but need not be a single code: 2 and 1 come back as 3.
    changed = true;
    return st;
}

uint32_t ozm_nn_graph_broadcast_tensors::broadcast_computed(ozm_nn_graph_base& graph, ozm_nn_node_base& node, int k,
                                                            ozm_nn_tensor* b, bool& changed) {
    ozm_nn_port_base* in = node.get_port(OZM_NN_PORT_INPUT, k);
    const ozm_nn_tensor* tk = in != nullptr ? in->tensor() : nullptr;
    const ozm_nn_tensor* out = ozm_nn_helper::get_tensor(node, OZM_NN_PORT_OUTPUT, 0);
    if (tk == nullptr) {
        delete b;
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Both shapes are four-dimensional here. The resize scales height and
    // width only.
    const ozm_nn_tensor_shape& s = tk->shape();
    const ozm_nn_tensor_shape& o = out->shape();
    // Batch and depth must already agree, and height and width must be 1 or equal. [1, 1, 1, 8]
    // can go to [1, 4, 4, 8], but [1, 4, 4, 1] cannot, as its depth would have to grow; that input
    // is left alone with status 0.
    if (s[0] != o[0] || s[3] != o[3] || (s[1] != 1 && s[1] != o[1]) || (s[2] != 1 && s[2] != o[2])) {
        delete b;
        return OZM_NN_STATUS_OK;
    }
    auto* pool = static_cast<ozm_nn_node_base*>(factory_.create_node(OZM_NN_NODE_OP, OZM_NN_OP_MAXPOOL));
    auto* resize = static_cast<ozm_nn_node_base*>(factory_.create_node(OZM_NN_NODE_OP, OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR));
    uint32_t st = graph.add_node(pool);
    st |= graph.add_node(resize);
    if (st != OZM_NN_STATUS_OK) {
        delete b;
        return st;
    }
    // Holds the pool's result, which has the same shape and quantisation as the input because only
    // the resize changes the size.
    ozm_nn_tensor* d32 = factory_.create_tensor(tk->name() + "_d32", tk->data_type(), tk->shape(), tk->quantization());
    if (d32 == nullptr) {
        delete b;
        return OZM_NN_STATUS_FAILURE;
    }
    pool->set_id(kCreatedId);
    pool->set_name(tk->name() + "_broadcasted");
    // A window of one element moved by one element returns each value unchanged.
    pool->prop_container().set_pooling({1, 1, 1, 1});
    pool->prop_container().set_stride({1, 1, 1, 1});
    resize->set_id(kCreatedId);
    resize->set_name(tk->name() + "_d32");
    ozm_nn_resize mode;
    mode.mode_flag = false;
    mode.align_corners = false;
    resize->prop_container().set_resize(mode);
    resize->prop_container().set_padding(ozm_nn_padding());
    // The rewiring below moves a single edge, so the input must have exactly one producer.
    ozm_nn_port_base* producer = in->pair_count() == 1 ? in->pair_port(0) : nullptr;
    if (producer == nullptr || producer->owner() == nullptr) {
        delete d32;
        delete b;
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_port_base* pool_in = pool->port(OZM_NN_PORT_INPUT, 0);
    ozm_nn_port_base* pool_out = pool->port(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_port_base* resize_in = resize->port(OZM_NN_PORT_INPUT, 0);
    ozm_nn_port_base* resize_out = resize->port(OZM_NN_PORT_OUTPUT, 0);
    if (pool_in == nullptr || pool_out == nullptr || resize_in == nullptr || resize_out == nullptr) {
        delete d32;
        delete b;
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // P -> 1x1 max pool (D: the input's shape) -> resize (B: the output's
    // shape) -> this input.
    // Only this input's edge: a producer that also feeds the other input
    // keeps that edge.
    st = graph.remove_edge(*producer, *in);
    st |= graph.add_edge(*producer, *pool_in);
    st |= graph.add_edge(*pool_out, *resize_in);
    st |= graph.add_edge(*resize_out, *in);
    // Tensors are set after the edges exist, so that each reaches both ends of its connection: d32
    // the pool's output and the resize's input, b the resize's output and this node's input. For
    // an input of [1, 1, 1, 8] that makes d32 [1, 1, 1, 8] and b [1, 4, 4, 8].
    st |= replace_tensor(pool_out, d32);
    st |= replace_tensor(resize_out, b);
    changed = true;
    return st;
}
