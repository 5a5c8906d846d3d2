#include "passes/ozm_nn_graph_fold_batchnorm.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_string_table.h"
#include "graph/ozm_nn_tensor_base.h"
#include "numeric/ozm_nn_element_ops.h"
#include "numeric/ozm_nn_eval_binary_op.h"
#include "numeric/ozm_nn_helper.h"
#include "numeric/ozm_nn_tensor_convert.h"
#include "numeric/ozm_nn_tensor_util.h"
#include "passes/ozm_nn_graph_transform.h"
#include "runtime/wyx_log.h"

namespace {

using pattern = ozm_nn_graph_pattern;
using tensor_ptr = std::unique_ptr<ozm_nn_tensor>;

// 0 layer, 1 batch normalisation.
const pattern layer_then_batchnorm = pattern::ops(
    {OZM_NN_OP_BATCHNORM}, {pattern::ops({OZM_NN_OP_CONV2D, OZM_NN_OP_DEPTHWISE_CONV2D, OZM_NN_OP_DECONV})});

ozm_nn_tensor* input_tensor(ozm_nn_node_base& node, int index) {
    const ozm_nn_port_base* port = node.get_port(OZM_NN_PORT_INPUT, index);
    return port != nullptr ? port->tensor() : nullptr;
}

// Whether the producer of that input also feeds another port.
bool input_shared(const ozm_nn_node_base& node, int index) {
    const ozm_nn_port_base* port = node.get_port(OZM_NN_PORT_INPUT, index);
    const ozm_nn_port_base* producer = port != nullptr ? port->pair_port(0) : nullptr;
    return producer != nullptr && producer->pair_count() > 1;
}

// A float32 view of t: t itself when it already is float32, else a copy
// kept in `owned`. Null when the copy fails.
const ozm_nn_tensor* as_float(ozm_nn_tensor& t, tensor_ptr& owned) {
    if (t.data_type() == OZM_NN_DATA_FLOAT32) {
        return &t;
    }
    owned.reset(ozm_nn_helper::copy_tensor(t, OZM_NN_DATA_FLOAT32));
    return owned.get();
}

float* floats_of(const ozm_nn_tensor& t) {
    const ozm_nn_data_storage& s = t.storage();
    return s.data != nullptr ? reinterpret_cast<float*>(s.data + s.offset) : nullptr;
}

uint64_t float_count(const ozm_nn_tensor& t) { return t.storage().data != nullptr ? t.storage().size / 4 : 0; }

// Multiplies every weight by the scale of its output channel. Weights are
// [output channels, rows, columns, input channels], depthwise weights
// [channels, rows, columns, multiplier] with output channel
// c x multiplier + m; the unpadded layout gives each element's position.
uint32_t scale_weights(ozm_nn_tensor& w, const float* scale, bool depthwise) {
    const ozm_nn_data_layout& layout = w.storage().layout;
    if (layout.size() != 4) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    uint32_t size[4] = {};
    uint32_t dim[4] = {};
    bool seen[4] = {};
    for (size_t k = 0; k < 4; ++k) {
        if (layout[k].dim > 3 || seen[layout[k].dim] || layout[k].start != 0 || layout[k].extent != layout[k].size) {
            return OZM_NN_STATUS_UNSUPPORTED;
        }
        seen[layout[k].dim] = true;
        dim[k] = layout[k].dim;
        size[k] = layout[k].size;
    }
    const uint32_t multiplier = depthwise ? static_cast<uint32_t>(w.shape()[3]) : 1;
    float* data = floats_of(w);
    uint32_t at[4] = {};  // position along each layout entry, innermost first
    uint32_t index[4] = {};  // position along each shape dimension
    const uint64_t count = float_count(w);
    for (uint64_t e = 0; e < count; ++e) {
        for (size_t k = 0; k < 4; ++k) {
            index[dim[k]] = at[k];
        }
        const uint32_t channel = depthwise ? index[0] * multiplier + index[3] : index[0];
        data[e] = static_cast<float>(mul_func(data[e], scale[channel]));
        for (size_t k = 0; k < 4 && ++at[k] == size[k]; ++k) {
            at[k] = 0;
        }
    }
    return OZM_NN_STATUS_OK;
}

// The replacement keeps the identity and role of the tensor it replaces.
void take_identity(ozm_nn_tensor& made, const ozm_nn_tensor& old) {
    auto* t = static_cast<ozm_nn_tensor_base*>(&made);
    t->set_id(old.id());
    t->set_flag(old.flag());
}

// The graph API makes per-channel weights, and this refusal ends the
// compile with nothing but a status: the layer and the reason are logged
// at error level, to the compiler's log and, since the compile driver
// silences that one during prepare, to the front end's log as well.
void log_refusal(const ozm_nn_node_base& layer, const ozm_nn_node_base& batchnorm, const char* what) {
    char text[256];
    std::snprintf(text, sizeof text, "%s: batch normalisation 0x%x cannot be folded into %s node 0x%x: per-channel %s",
                  ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_FOLD_BATCHNORM), batchnorm.id(),
                  ozm_op_type_table[layer.op_type()].c_str(), layer.id(), what);
    ozm_nn_logging::error(std::string(text));
    WYX_LOGE(nullptr, "%s", text);
}

void drop_if_unheld(ozm_nn_tensor* t) {
    if (static_cast<ozm_nn_tensor_base*>(t)->ref_count() == 0) {
        delete t;
    }
}

}  // namespace

ozm_nn_graph_fold_batchnorm::ozm_nn_graph_fold_batchnorm(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_FOLD_BATCHNORM)) {}

uint32_t ozm_nn_graph_fold_batchnorm::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                bool& changed) {
    return visit_matches(matcher, layer_then_batchnorm, [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph, changed); });
}

uint32_t ozm_nn_graph_fold_batchnorm::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph,
                                                         bool& changed) {
    ozm_nn_node_base* layer = subgraph_op_node(sg, 0, -1);
    ozm_nn_node_base* batchnorm = subgraph_op_node(sg, 1, OZM_NN_OP_BATCHNORM);
    if (layer == nullptr || batchnorm == nullptr ||
        (layer->op_type() != OZM_NN_OP_CONV2D && layer->op_type() != OZM_NN_OP_DEPTHWISE_CONV2D &&
         layer->op_type() != OZM_NN_OP_DECONV)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (input_shared(*layer, 1) || input_shared(*layer, 2)) {
        return OZM_NN_STATUS_OK;
    }
    uint32_t st = fold_batchnorm_into_conv(*layer, *batchnorm);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    layer->append_combined_id(batchnorm->id());
    std::vector<ozm_nn_node_base*> parents;
    batchnorm->get_parents(parents);
    for (ozm_nn_node_base* parent : parents) {
        if (parent->type() != OZM_NN_NODE_CONSTANT_DATA) {
            continue;
        }
        // A scale or shift constant that another node reads stays for it.
        if (parent->children().size() > 1) {
            st |= disconnect_node(graph, *parent, *batchnorm);
            continue;
        }
        st |= remove_node(graph, parent);
    }
    // A node is deleted only with every edge gone: whatever the bypass left
    // (it refuses a batch normalisation without consumers) goes with it.
    st |= bypass_node(graph, *batchnorm);
    st |= remove_node(graph, batchnorm);
    changed = true;
    return st;
}

uint32_t ozm_nn_graph_fold_batchnorm::fold_batchnorm_into_conv(ozm_nn_node_base& layer,
                                                               ozm_nn_node_base& batchnorm) {
    ozm_nn_tensor* w = input_tensor(layer, 1);
    ozm_nn_tensor* b = input_tensor(layer, 2);
    ozm_nn_tensor* s = input_tensor(batchnorm, 1);
    ozm_nn_tensor* h = input_tensor(batchnorm, 2);
    if (w == nullptr || b == nullptr || s == nullptr || h == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (w->quantization().is_per_channel_quant() || s->quantization().is_per_channel_quant()) {
        log_refusal(layer, batchnorm, w->quantization().is_per_channel_quant() ? "weights" : "scale");
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    // The weights are always worked on in a copy: the graph's own tensor is
    // not touched until the fold has succeeded.
    tensor_ptr w_float(ozm_nn_helper::copy_tensor(*w, OZM_NN_DATA_FLOAT32));
    tensor_ptr b_owned;
    tensor_ptr s_owned;
    tensor_ptr h_owned;
    const ozm_nn_tensor* b_float = as_float(*b, b_owned);
    const ozm_nn_tensor* scale = as_float(*s, s_owned);
    const ozm_nn_tensor* shift = as_float(*h, h_owned);
    if (w_float == nullptr || b_float == nullptr || scale == nullptr || shift == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    if (w->shape().size() != 4) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    const bool depthwise = layer.op_type() == OZM_NN_OP_DEPTHWISE_CONV2D;
    const uint64_t channels =
        static_cast<uint64_t>(w->shape()[0]) * static_cast<uint64_t>(depthwise ? w->shape()[3] : 1);
    if (float_count(*scale) != channels || float_count(*shift) != channels || float_count(*b_float) != channels) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    tensor_ptr w_new(w->clone(false));
    tensor_ptr b_new(const_cast<ozm_nn_tensor*>(b_float)->clone(false));
    if (w_new == nullptr || b_new == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    uint32_t st = scale_weights(*w_float, floats_of(*scale), depthwise);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    if (w->data_type() == OZM_NN_DATA_FLOAT32) {
        // Same type and order: the folded values are the new data.
        if (w_new->storage().size != w_float->storage().size) {
            return OZM_NN_STATUS_UNSUPPORTED;
        }
        std::memcpy(w_new->storage().data + w_new->storage().offset, floats_of(*w_float), w_new->storage().size);
    } else {
        // The weights' range is derived anew from the folded values. convert
        // quantises float data into unsigned destinations only; signed 8-
        // and 16-bit weights take its quantising step directly, keeping
        // their type, signedness and full integer range. 32-bit weights stay
        // refused (2): a range derived over 32-bit codes has a scale below
        // single-precision epsilon for any span under 512, and such a scale
        // gets offset 0, so the codes would not hold the folded values.
        w_new->quantization().min = std::numeric_limits<float>::quiet_NaN();
        w_new->quantization().max = std::numeric_limits<float>::quiet_NaN();
        st = ozm_nn_data_type_signed(w->data_type()) ? ozm_nn_convert::quantise_float(*w_float, *w_new)
                                                      : ozm_nn_tensor_util::convert(*w_float, *w_new);
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
    }
    float* bias = floats_of(*b_new);
    const float* sc = floats_of(*scale);
    const float* sh = floats_of(*shift);
    for (uint64_t c = 0; c < channels; ++c) {
        bias[c] = static_cast<float>(mul_func(bias[c], sc[c]));
        bias[c] = static_cast<float>(add_func(bias[c], sh[c]));
    }
    take_identity(*w_new, *w);
    take_identity(*b_new, *b);
    ozm_nn_tensor* weights = w_new.release();
    ozm_nn_tensor* biases = b_new.release();
    st = replace_tensor(layer.get_port(OZM_NN_PORT_INPUT, 1), weights) |
         replace_tensor(layer.get_port(OZM_NN_PORT_INPUT, 2), biases);
    drop_if_unheld(weights);
    drop_if_unheld(biases);
    return st;
}
