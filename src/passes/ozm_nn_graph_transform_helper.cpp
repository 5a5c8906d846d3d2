#include "passes/ozm_nn_graph_transform_helper.h"

#include <cstring>
#include <limits>
#include <string>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_helper.h"

namespace {

constexpr uint32_t kCreatedId = 0xFFFFFFFFu;
constexpr int kWeightsKind = 1;
constexpr int kBiasKind = 2;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The quantisation of a generated constant, by the data type of the
// convolution's output: scale 1 and offset 0, so a stored integer is its
// real value.
struct const_quant_row {
    ozm_nn_data_type type;
    ozm_nn_quant_type kind;
    float min;
    float max;
    bool is_signed;
    float scale;
    int64_t qmin;
    int64_t qmax;
};

constexpr const_quant_row const_quant_table[] = {
    {OZM_NN_DATA_FLOAT32, OZM_NN_QUANT_NONE, kNaN, kNaN, true, kNaN, 0, 0},
    {OZM_NN_DATA_UINT8, OZM_NN_QUANT_TF8, 0.0f, 255.0f, false, 1.0f, 0, 255},
    {OZM_NN_DATA_UINT16, OZM_NN_QUANT_TF16, 0.0f, 65535.0f, false, 1.0f, 0, 65535},
    {OZM_NN_DATA_INT8, OZM_NN_QUANT_TF8, -128.0f, 127.0f, true, 1.0f, -128, 127},
    {OZM_NN_DATA_INT16, OZM_NN_QUANT_TF16, -32768.0f, 32767.0f, true, 1.0f, -32768, 32767},
};

bool const_quant(ozm_nn_data_type type, ozm_nn_quant& q) {
    for (const const_quant_row& row : const_quant_table) {
        if (row.type == type) {
            q.type = row.kind;
            q.min = row.min;
            q.max = row.max;
            q.is_signed = row.is_signed;
            q.offset = 0;
            q.scale = row.scale;
            q.qmin = row.qmin;
            q.qmax = row.qmax;
            return true;
        }
    }
    return false;
}

// The tensor of the producer feeding input port `index` of node.
ozm_nn_tensor* producer_tensor(ozm_nn_node_base& node, int index) {
    const ozm_nn_port_base* in = node.get_port(OZM_NN_PORT_INPUT, index);
    const ozm_nn_port_base* peer = in != nullptr ? in->pair_port(0) : nullptr;
    return peer != nullptr ? peer->tensor() : nullptr;
}

uint8_t* data_of(ozm_nn_tensor& t) {
    ozm_nn_data_storage& s = t.storage();
    return s.data != nullptr ? s.data + s.offset : nullptr;
}

// Writes the value 1 at element `index` in the tensor's type.
uint32_t write_one(ozm_nn_tensor& t, uint64_t index) {
    uint8_t* at = data_of(t) + index * t.element_size();
    switch (t.data_type()) {
        case OZM_NN_DATA_FLOAT32: {
            const float one = 1.0f;
            std::memcpy(at, &one, sizeof one);
            return OZM_NN_STATUS_OK;
        }
        case OZM_NN_DATA_UINT8:
        case OZM_NN_DATA_INT8: *at = 1; return OZM_NN_STATUS_OK;
        case OZM_NN_DATA_UINT16:
        case OZM_NN_DATA_INT16: {
            const uint16_t one = 1;
            std::memcpy(at, &one, sizeof one);
            return OZM_NN_STATUS_OK;
        }
        default: return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
}

}  // namespace

ozm_nn_graph_transform_helper::ozm_nn_graph_transform_helper(ozm_nn_factory& factory) : factory_(factory) {}

ozm_nn_graph_transform_helper::~ozm_nn_graph_transform_helper() {}

ozm_nn_node_base* ozm_nn_graph_transform_helper::add_unit_node(ozm_nn_graph_base& graph, ozm_nn_op_type op,
                                                              uint32_t& status) {
    auto* node = static_cast<ozm_nn_node_base*>(factory_.create_node(OZM_NN_NODE_OP, op));
    if (node == nullptr) {
        return nullptr;
    }
    graph.add_node(node);
    node->set_id(kCreatedId);
    ozm_nn_padding same;
    same.type = OZM_NN_PADDING_SAME;
    status = node->prop_container().set_padding(same) | node->prop_container().set_stride({1, 1, 1, 1});
    return node;
}

ozm_nn_node* ozm_nn_graph_transform_helper::create_pool_node(ozm_nn_graph_base& graph, ozm_nn_data_type type,
                                                             const ozm_nn_tensor_shape& shape,
                                                             const ozm_nn_quant& quant) {
    uint32_t st = OZM_NN_STATUS_OK;
    ozm_nn_node_base* pool = add_unit_node(graph, OZM_NN_OP_MAXPOOL, st);
    if (pool == nullptr || st != OZM_NN_STATUS_OK || pool->prop_container().set_pooling({1, 1, 1, 1}) != OZM_NN_STATUS_OK) {
        return nullptr;
    }
    ozm_nn_tensor* tensor = factory_.create_tensor("MaxPool", type, shape, quant);
    ozm_nn_port_base* out = pool->get_port(OZM_NN_PORT_OUTPUT, 0);
    if (tensor == nullptr || out == nullptr) {
        delete tensor;
        return nullptr;
    }
    out->set_tensor(tensor);
    return pool;
}

uint32_t ozm_nn_graph_transform_helper::make_pool(ozm_nn_graph_base& graph, const ozm_nn_tensor* like,
                                                  ozm_nn_port_base*& pool_in, ozm_nn_port_base*& pool_out) {
    if (like == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    auto* pool =
        static_cast<ozm_nn_node_base*>(create_pool_node(graph, like->data_type(), like->shape(), like->quantization()));
    if (pool == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    pool_in = pool->get_port(OZM_NN_PORT_INPUT, 0);
    pool_out = pool->get_port(OZM_NN_PORT_OUTPUT, 0);
    return pool_in != nullptr && pool_out != nullptr ? OZM_NN_STATUS_OK : OZM_NN_STATUS_INVALID_ARGUMENT;
}

uint32_t ozm_nn_graph_transform_helper::insert_1x1_maxpool_after(ozm_nn_graph_base& graph,
                                                                 ozm_nn_port_base& out_port) {
    ozm_nn_port_base* pool_in = nullptr;
    ozm_nn_port_base* pool_out = nullptr;
    uint32_t st = make_pool(graph, out_port.tensor(), pool_in, pool_out);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    const uint32_t consumers = out_port.pair_count();
    for (uint32_t i = 0; i < consumers; ++i) {
        ozm_nn_port_base* peer = out_port.pair_port(0);
        if (peer == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        st |= graph.remove_edge(out_port, *peer);
        st |= graph.add_edge(*pool_out, *peer);
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
    }
    return graph.add_edge(out_port, *pool_in);
}

uint32_t ozm_nn_graph_transform_helper::insert_1x1_maxpool(ozm_nn_graph_base& graph, ozm_nn_port_base& in_port) {
    ozm_nn_port_base* producer = in_port.pair_port(0);
    ozm_nn_port_base* pool_in = nullptr;
    ozm_nn_port_base* pool_out = nullptr;
    const uint32_t st = make_pool(graph, producer != nullptr ? producer->tensor() : nullptr, pool_in, pool_out);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    return graph.remove_edge(*producer, in_port) | graph.add_edge(*producer, *pool_in) |
           graph.add_edge(*pool_out, in_port);
}

ozm_nn_node_base* ozm_nn_graph_transform_helper::add_constant_node(ozm_nn_graph_base& graph) {
    auto* constant = static_cast<ozm_nn_node_base*>(factory_.create_node(OZM_NN_NODE_CONSTANT_DATA, OZM_NN_OP_NOP));
    if (constant != nullptr) {
        graph.add_node(constant);
        constant->set_id(kCreatedId);
    }
    return constant;
}

uint32_t ozm_nn_graph_transform_helper::create_const_node(ozm_nn_graph_base& graph, ozm_nn_node_base& conv,
                                                          ozm_nn_tensor_shape& shape, int kind) {
    if (kind != kWeightsKind && kind != kBiasKind) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_node_base* constant = add_constant_node(graph);
    if (constant == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    const ozm_nn_port_base* conv_out = conv.get_port(OZM_NN_PORT_OUTPUT, 0);
    const ozm_nn_tensor* out = conv_out != nullptr ? conv_out->tensor() : nullptr;
    if (out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_quant quant;
    if (!const_quant(out->data_type(), quant)) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    ozm_nn_tensor* tensor =
        factory_.create_tensor(kind == kWeightsKind ? "Weights" : "Bias", out->data_type(), shape, quant);
    if (tensor == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    ozm_nn_port_base* const_out = constant->get_port(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_port_base* conv_in = conv.port(OZM_NN_PORT_INPUT, kind);
    // Weights are stored depth innermost, the bias batch (output channel)
    // innermost.
    const ozm_nn_tensor_layout order =
        kind == kWeightsKind ? ozm_nn_tensor_layout{OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_HEIGHT, OZM_NN_DIM_BATCH}
                             : ozm_nn_tensor_layout{OZM_NN_DIM_BATCH, OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_HEIGHT};
    if (const_out == nullptr || conv_in == nullptr || shape.size() != 4 ||
        ozm_nn_helper::alloc_tensor(*tensor, order) != OZM_NN_STATUS_OK) {
        delete tensor;
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const_out->set_tensor(tensor);
    return graph.add_edge(*const_out, *conv_in);
}

uint32_t ozm_nn_graph_transform_helper::generate_weights_data(ozm_nn_node_base& conv,
                                                              std::vector<std::vector<int>>& groups) {
    ozm_nn_tensor* w = producer_tensor(conv, 1);
    if (w == nullptr || w->shape().size() != 4 || data_of(*w) == nullptr || w->element_size() == 0) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint64_t depth = static_cast<uint64_t>(w->shape()[3]);
    const uint64_t elements = w->storage().size / w->element_size();
    std::memset(data_of(*w), 0, w->storage().size);
    uint64_t e = 0;
    for (const std::vector<int>& g : groups) {
        if (g.size() < 4 || g[3] < 0) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        const uint64_t n = static_cast<uint64_t>(g[3]);
        for (uint64_t i = 0; i < n; ++i) {
            // A group list that does not fit the weights is refused rather
            // than written past the buffer.
            if (e >= elements) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            const uint32_t st = write_one(*w, e);
            if (st != OZM_NN_STATUS_OK) {
                return st;
            }
            e += depth + 1;
        }
        if (n % 32 != 0) {
            e += 32 - n % 32;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_transform_helper::generate_bias_data(ozm_nn_node_base& conv) {
    ozm_nn_tensor* b = producer_tensor(conv, 2);
    if (b == nullptr || data_of(*b) == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    std::memset(data_of(*b), 0, b->storage().size);
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_transform_helper::insert_1x1_conv2d(ozm_nn_graph_base& graph, ozm_nn_node_base& producer,
                                                          ozm_nn_node_base* consumer,
                                                          std::vector<std::vector<int>>& groups, int out_channels,
                                                          int in_channels) {
    std::vector<ozm_nn_port_base*> ports;
    for (uint32_t i = 0; i < producer.port_count(OZM_NN_PORT_OUTPUT); ++i) {
        const ozm_nn_port_base* out = producer.get_port(OZM_NN_PORT_OUTPUT, static_cast<int>(i));
        if (out == nullptr) {
            continue;
        }
        for (uint32_t k = 0; k < out->pair_count(); ++k) {
            ozm_nn_port_base* peer = out->pair_port(static_cast<int>(k));
            if (peer == nullptr || peer->owner() == nullptr) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            if (consumer == nullptr || peer->owner() == consumer) {
                ports.push_back(peer);
            }
        }
    }
    return insert_1x1_conv2d(graph, producer, ports, groups, out_channels, in_channels);
}

uint32_t ozm_nn_graph_transform_helper::insert_1x1_conv2d(ozm_nn_graph_base& graph, ozm_nn_node_base& producer,
                                                          std::vector<ozm_nn_port_base*>& consumer_ports,
                                                          std::vector<std::vector<int>>& groups, int out_channels,
                                                          int in_channels) {
    uint32_t props = OZM_NN_STATUS_OK;
    ozm_nn_node_base* conv = add_unit_node(graph, OZM_NN_OP_CONV2D, props);
    if (conv == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    if (props != OZM_NN_STATUS_OK) {
        return props;
    }
    ozm_nn_port_base* from = producer.get_port(OZM_NN_PORT_OUTPUT, 0);
    const ozm_nn_tensor* t = from != nullptr ? from->tensor() : nullptr;
    ozm_nn_port_base* conv_in = conv->get_port(OZM_NN_PORT_INPUT, 0);
    ozm_nn_port_base* conv_out = conv->get_port(OZM_NN_PORT_OUTPUT, 0);
    if (t == nullptr || conv_in == nullptr || conv_out == nullptr || t->shape().empty()) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_tensor_shape shape = t->shape();
    shape.back() = out_channels;
    ozm_nn_tensor* out = factory_.create_tensor("Conv2D", t->data_type(), shape, t->quantization());
    if (out == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    conv_out->set_tensor(out);
    uint32_t st = OZM_NN_STATUS_OK;
    for (ozm_nn_port_base* c : consumer_ports) {
        if (c == nullptr || c->owner() == nullptr) {
            st = OZM_NN_STATUS_INVALID_ARGUMENT;
            break;
        }
        st = graph.remove_edge(*from, *c) | graph.add_edge(*conv_out, *c);
        if (st != OZM_NN_STATUS_OK) {
            break;
        }
    }
    st |= graph.add_edge(*from, *conv_in);
    ozm_nn_tensor_shape weights = {out_channels, 1, 1, in_channels};
    st |= create_const_node(graph, *conv, weights, kWeightsKind) | generate_weights_data(*conv, groups);
    ozm_nn_tensor_shape bias = {out_channels, 1, 1, 1};
    st |= create_const_node(graph, *conv, bias, kBiasKind) | generate_bias_data(*conv);
    return st;
}
