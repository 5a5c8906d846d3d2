#include "compiler/ozm_nn_graph_resize_util.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"

namespace {

constexpr size_t kRank = 4;
constexpr int kBatch = 0;
constexpr int kHeight = 1;
constexpr int kWidth = 2;
constexpr int kDepth = 3;

using ozm_nn_graph_resize_util::port_shape;

// An input shape a formula reads all four sizes of.
const ozm_nn_tensor_shape* full_input(ozm_nn_node_base& node, int index) {
    const ozm_nn_tensor_shape* shape = port_shape(node, OZM_NN_PORT_INPUT, index);
    return shape != nullptr && shape->size() >= kRank ? shape : nullptr;
}

// The output shape, made four sizes long so every formula can write each.
ozm_nn_tensor_shape* output_of(ozm_nn_node_base& node) {
    ozm_nn_tensor_shape* shape = port_shape(node, OZM_NN_PORT_OUTPUT, 0);
    if (shape != nullptr && shape->size() != kRank) {
        shape->resize(kRank, 0);
    }
    return shape;
}

// The output shape after it took input 0's sizes; null when either is
// missing.
ozm_nn_tensor_shape* from_first_input(ozm_nn_node_base& node) {
    const ozm_nn_tensor_shape* in = full_input(node, 0);
    ozm_nn_tensor_shape* out = output_of(node);
    if (in == nullptr || out == nullptr) {
        return nullptr;
    }
    out->assign(in->begin(), in->begin() + kRank);
    return out;
}

// ceil(extent / stride) as a shape size. The extent is summed in 64 bits,
// so no caller's sizes can overflow it; a quotient that is no 32-bit size
// is refused.
uint32_t divide_up(int64_t extent, int32_t stride, int& out) {
    const double q = std::ceil(static_cast<double>(extent) / static_cast<double>(stride));
    if (!(q >= std::numeric_limits<int32_t>::min() && q <= std::numeric_limits<int32_t>::max())) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    out = static_cast<int>(q);
    return OZM_NN_STATUS_OK;
}

// What a sliding window needs beyond the node's stride and padding: the
// window size per dimension and, for a convolution, the dilation.
struct window {
    const std::vector<int32_t>* size;
    const std::vector<int32_t>* dilation;  // null: 1 in every dimension
};

// Width, then height, of a pooled or convolved output.
// `rule` is the padding kind the sizes follow: the node's own, or the one
// a kind without a formula of its own sizes like.
uint32_t slide(ozm_nn_prop_container_base& props, ozm_nn_padding_type rule, const ozm_nn_tensor_shape& in,
               const window& w, ozm_nn_tensor_shape& out) {
    const ozm_nn_dims_info& stride = props.stride();
    const ozm_nn_padding& padding = props.padding();
    const bool windowed = rule == OZM_NN_PADDING_VALID || rule == OZM_NN_PADDING_CUSTOM;
    if (rule != OZM_NN_PADDING_SAME && !windowed) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    if (stride.size() <= kWidth || (windowed && w.size->size() <= kWidth) ||
        (windowed && w.dilation != nullptr && w.dilation->size() <= kWidth) ||
        (rule == OZM_NN_PADDING_CUSTOM && padding.custom.pads.size() <= kWidth)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    for (int d : {kWidth, kHeight}) {
        if (stride[d] < 1) {
            return OZM_NN_STATUS_UNSUPPORTED;
        }
        int64_t extent = in[d];
        if (windowed) {
            const int64_t dilation = w.dilation != nullptr ? (*w.dilation)[d] : 1;
            extent -= (static_cast<int64_t>((*w.size)[d]) - 1) * dilation;
        }
        if (rule == OZM_NN_PADDING_CUSTOM) {
            extent += static_cast<int64_t>(padding.custom.pads[d].first) + padding.custom.pads[d].second;
        }
        const uint32_t status = divide_up(extent, stride[d], out[d]);
        if (status != OZM_NN_STATUS_OK) {
            return status;
        }
    }
    return OZM_NN_STATUS_OK;
}

}  // namespace

namespace ozm_nn_graph_resize_util {

ozm_nn_tensor_shape* port_shape(ozm_nn_node_base& node, ozm_nn_port_type type, int index) {
    ozm_nn_port_base* port = node.get_port(type, index);
    ozm_nn_tensor* tensor = port != nullptr ? port->tensor() : nullptr;
    return tensor != nullptr ? &tensor->shape() : nullptr;
}

uint32_t store_size(int64_t value, int& out) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    out = static_cast<int>(value);
    return OZM_NN_STATUS_OK;
}

uint32_t prop_input(ozm_nn_node_base& node) {
    return from_first_input(node) != nullptr ? OZM_NN_STATUS_OK : OZM_NN_STATUS_INVALID_ARGUMENT;
}

uint32_t handle_elewise(ozm_nn_node_base& node) {
    const ozm_nn_tensor_shape* a = full_input(node, 0);
    const ozm_nn_tensor_shape* b = full_input(node, 1);
    ozm_nn_tensor_shape* out = output_of(node);
    if (a == nullptr || b == nullptr || out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    for (size_t d = 0; d < kRank; ++d) {
        (*out)[d] = (*a)[d] > (*b)[d] ? (*a)[d] : (*b)[d];
    }
    return OZM_NN_STATUS_OK;
}

uint32_t handle_concat(ozm_nn_node_base& node) {
    const int axis = node.prop_container().axis();
    if (axis < 0 || axis > kDepth) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    ozm_nn_tensor_shape* out = from_first_input(node);
    if (out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Summed in 64 bits: two sizes that fit a shape entry can still add up
    // to one that does not, and that sum is refused, not wrapped.
    int64_t sum = (*out)[axis];
    const uint32_t inputs = node.port_count(OZM_NN_PORT_INPUT);
    for (uint32_t k = 1; k < inputs; ++k) {
        const ozm_nn_tensor_shape* in = full_input(node, static_cast<int>(k));
        if (in == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        sum += (*in)[axis];
        const uint32_t status = store_size(sum, (*out)[axis]);
        if (status != OZM_NN_STATUS_OK) {
            return status;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t handle_reshape(ozm_nn_node_base& node) {
    ozm_nn_tensor_shape* out = port_shape(node, OZM_NN_PORT_OUTPUT, 0);
    if (port_shape(node, OZM_NN_PORT_INPUT, 0) == nullptr || out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_dims_info& target = node.prop_container().reshape();
    if (target.size() > kRank) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    out->assign(target.begin(), target.end());
    return OZM_NN_STATUS_OK;
}

uint32_t handle_pooling(ozm_nn_node_base& node) {
    const ozm_nn_tensor_shape* in = full_input(node, 0);
    ozm_nn_tensor_shape* out = output_of(node);
    if (in == nullptr || out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    (*out)[kBatch] = (*in)[kBatch];
    (*out)[kDepth] = (*in)[kDepth];
    ozm_nn_prop_container_base& props = node.prop_container();
    return slide(props, props.padding().type, *in, window{&props.pooling(), nullptr}, *out);
}

uint32_t handle_conv(ozm_nn_node_base& node) {
    const ozm_nn_tensor_shape* in = full_input(node, 0);
    const ozm_nn_tensor_shape* weights = full_input(node, 1);
    ozm_nn_tensor_shape* out = output_of(node);
    if (in == nullptr || weights == nullptr || out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    (*out)[kDepth] = (*weights)[kBatch];
    (*out)[kBatch] = (*in)[kBatch];
    ozm_nn_prop_container_base& props = node.prop_container();
    return slide(props, props.padding().type, *in, window{weights, &props.dilation()}, *out);
}

uint32_t window_extent(ozm_nn_node_base& node, int& height, int& width) {
    const ozm_nn_op_type op = node.op_type();
    const bool conv = op == OZM_NN_OP_CONV2D || op == OZM_NN_OP_DEPTHWISE_CONV2D;
    if (!conv && op != OZM_NN_OP_AVGPOOL && op != OZM_NN_OP_MAXPOOL) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    const ozm_nn_tensor_shape* in = full_input(node, 0);
    const ozm_nn_tensor_shape* weights = conv ? full_input(node, 1) : nullptr;
    if (in == nullptr || (conv && weights == nullptr)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_prop_container_base& props = node.prop_container();
    // CAFFE_SAME only splits the padding the other way, and the targets pad
    // NONE as VALID.
    ozm_nn_padding_type rule = props.padding().type;
    if (rule == OZM_NN_PADDING_CAFFE_SAME) {
        rule = OZM_NN_PADDING_SAME;
    } else if (rule == OZM_NN_PADDING_NONE) {
        rule = OZM_NN_PADDING_VALID;
    }
    ozm_nn_tensor_shape out(kRank, 0);
    const window w = conv ? window{weights, &props.dilation()} : window{&props.pooling(), nullptr};
    const uint32_t status = slide(props, rule, *in, w, out);
    if (status == OZM_NN_STATUS_OK) {
        height = out[kHeight];
        width = out[kWidth];
    }
    return status;
}

uint32_t handle_squeeze(ozm_nn_node_base& node) {
    ozm_nn_tensor_shape* out = from_first_input(node);
    if (out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t status = OZM_NN_STATUS_OK;
    for (int32_t axis : node.prop_container().multi_axis()) {
        if (axis < 0 || axis > kDepth) {
            status = OZM_NN_STATUS_UNSUPPORTED;
            continue;
        }
        (*out)[axis] = 1;
    }
    return status;
}

}  // namespace ozm_nn_graph_resize_util
