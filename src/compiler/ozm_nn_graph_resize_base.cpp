#include "compiler/ozm_nn_graph_resize_base.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/ozm_nn_graph_resize_util.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_traverser_top.h"
#include "graph/ozm_nn_logging.h"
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

constexpr uint32_t kListed = TRAVERSE_OP | TRAVERSE_INPUT | TRAVERSE_OUTPUT;

using ozm_nn_graph_resize_util::port_shape;
using ozm_nn_graph_resize_util::store_size;

// As port_shape, for a shape whose four entries a handler reads or writes.
ozm_nn_tensor_shape* full_shape(ozm_nn_node_base& node, ozm_nn_port_type type, int index) {
    ozm_nn_tensor_shape* shape = port_shape(node, type, index);
    return shape != nullptr && shape->size() == kRank ? shape : nullptr;
}

uint32_t not_supported(const ozm_nn_node_base& node) {
    ozm_nn_logging::error("node %s: not supported", node.name());
    return OZM_NN_STATUS_UNSUPPORTED;
}

// A single-precision product truncated toward zero, as a shape entry.
uint32_t store_scaled(float value, int& out) {
    if (!(value > -2147483648.0f && value < 2147483648.0f)) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    out = static_cast<int>(value);
    return OZM_NN_STATUS_OK;
}

// Input 0 and output 0 with four entries each, and the shape recorded for
// the node: what every factor-following handler reads.
struct recorded_io {
    ozm_nn_tensor_shape* in;
    ozm_nn_tensor_shape* out;
    uint32_t status;
};

recorded_io recorded_shapes(ozm_nn_node_base& node, const ozm_nn_tensor_shape& recorded) {
    recorded_io io{full_shape(node, OZM_NN_PORT_INPUT, 0), full_shape(node, OZM_NN_PORT_OUTPUT, 0),
                   OZM_NN_STATUS_OK};
    if (io.in == nullptr || io.out == nullptr || recorded.size() != kRank) {
        io.status = OZM_NN_STATUS_INVALID_ARGUMENT;
    } else if (recorded[kHeight] == 0 || recorded[kWidth] == 0) {
        io.status = OZM_NN_STATUS_UNSUPPORTED;  // no ratio to follow
    }
    return io;
}

// A node's input-0 shape from before the walk, for the operations whose
// output follows a factor the graph does not store.
struct mode_record {
    const char* mode;
    ozm_nn_tensor_shape shape;
};

using mode_list = std::vector<mode_record>;

// How one operation type is resized. With a mode the handler receives the
// shape recorded for the node, otherwise the caller's new shape (which
// only the graph inputs read).
struct resize_rule {
    ozm_nn_op_type op;
    const char* mode;
    uint32_t (*resize)(ozm_nn_graph_resize_base& self, ozm_nn_node_base& node, ozm_nn_tensor_shape& shape);
};

constexpr const char* kScaling = "Scaling";
constexpr const char* kReshape = "Reshape";
constexpr const char* kPixelShuffle = "PixelShuffle";
constexpr const char* kSpaceToDepth = "SpaceToDepth";

using self_t = ozm_nn_graph_resize_base;
using shape_t = ozm_nn_tensor_shape;

uint32_t propagate(self_t&, ozm_nn_node_base& node, shape_t&) { return ozm_nn_graph_resize_util::prop_input(node); }
uint32_t conv(self_t&, ozm_nn_node_base& node, shape_t&) { return ozm_nn_graph_resize_util::handle_conv(node); }
uint32_t pool(self_t&, ozm_nn_node_base& node, shape_t&) { return ozm_nn_graph_resize_util::handle_pooling(node); }
uint32_t concat(self_t&, ozm_nn_node_base& node, shape_t&) { return ozm_nn_graph_resize_util::handle_concat(node); }
uint32_t elementwise(self_t&, ozm_nn_node_base& node, shape_t&) {
    return ozm_nn_graph_resize_util::handle_elewise(node);
}
uint32_t nop(self_t& self, ozm_nn_node_base& node, shape_t& s) { return self.handle_nop(node, s); }
uint32_t deconv(self_t& self, ozm_nn_node_base& node, shape_t&) { return self.handle_deconvolution(node); }
uint32_t scaling(self_t& self, ozm_nn_node_base& node, shape_t& s) { return self.handle_scaling(node, s); }
uint32_t reshape(self_t& self, ozm_nn_node_base& node, shape_t& s) { return self.handle_reshape(node, s); }
uint32_t pad(self_t& self, ozm_nn_node_base& node, shape_t&) { return self.handle_pad(node); }
uint32_t shuffle(self_t& self, ozm_nn_node_base& node, shape_t& s) { return self.handle_pixel_shuffle(node, s); }
uint32_t batchnorm(self_t& self, ozm_nn_node_base& node, shape_t&) { return self.handle_batchnorm(node); }
uint32_t permute(self_t& self, ozm_nn_node_base& node, shape_t&) { return self.handle_permute(node); }
uint32_t argmax(self_t& self, ozm_nn_node_base& node, shape_t&) { return self.handle_argmax(node); }
uint32_t space2depth(self_t& self, ozm_nn_node_base& node, shape_t& s) { return self.handle_space2depth(node, s); }

// Every operation type the resizer follows; any other stops the walk with 2.
constexpr resize_rule kRules[] = {
    {OZM_NN_OP_NOP, nullptr, &nop},
    {OZM_NN_OP_CONV2D, nullptr, &conv},
    {OZM_NN_OP_DEPTHWISE_CONV2D, nullptr, &conv},
    {OZM_NN_OP_DECONV, nullptr, &deconv},
    {OZM_NN_OP_DEPTHWISE_DECONV, nullptr, &deconv},
    {OZM_NN_OP_AVGPOOL, nullptr, &pool},
    {OZM_NN_OP_MAXPOOL, nullptr, &pool},
    {OZM_NN_OP_CONCAT, nullptr, &concat},
    {OZM_NN_OP_ELEMENTWISE_ADD, nullptr, &elementwise},
    {OZM_NN_OP_ELEMENTWISE_SUB, nullptr, &elementwise},
    {OZM_NN_OP_ELEMENTWISE_MUL, nullptr, &elementwise},
    {OZM_NN_OP_RESIZE_BILINEAR, kScaling, &scaling},
    {OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR, kScaling, &scaling},
    {OZM_NN_OP_RESHAPE, kReshape, &reshape},
    {OZM_NN_OP_RELU, nullptr, &propagate},
    {OZM_NN_OP_PRELU, nullptr, &propagate},
    {OZM_NN_OP_SOFTMAX, nullptr, &propagate},
    {OZM_NN_OP_QUANTIZE, nullptr, &propagate},
    {OZM_NN_OP_REQUANTIZE, nullptr, &propagate},
    {OZM_NN_OP_DEQUANTIZE, nullptr, &propagate},
    {OZM_NN_OP_BIAS_ADD, nullptr, &propagate},
    {OZM_NN_OP_CLAMP, nullptr, &propagate},
    {OZM_NN_OP_RELUX, nullptr, &propagate},
    {OZM_NN_OP_SIGMOID, nullptr, &propagate},
    {OZM_NN_OP_TANH, nullptr, &propagate},
    {OZM_NN_OP_SWISH, nullptr, &propagate},
    {OZM_NN_OP_HSWISH, nullptr, &propagate},
    {OZM_NN_OP_LEAKYRELU, nullptr, &propagate},
    {OZM_NN_OP_PAD, nullptr, &pad},
    {OZM_NN_OP_DEPTH2SPACE, kPixelShuffle, &shuffle},
    {OZM_NN_OP_BATCHNORM, nullptr, &batchnorm},
    {OZM_NN_OP_PERMUTE, nullptr, &permute},
    {OZM_NN_OP_ARGMAX, nullptr, &argmax},
    {OZM_NN_OP_ARGMIN, nullptr, &argmax},
    {OZM_NN_OP_SPACE2DEPTH, kSpaceToDepth, &space2depth},
};

const resize_rule* rule_of(ozm_nn_op_type op) {
    for (const resize_rule& rule : kRules) {
        if (rule.op == op) {
            return &rule;
        }
    }
    return nullptr;
}

// Hands out, and forgets, the first record of a mode: the n-th node of a
// mode takes the shape recorded for the n-th, as both passes walk one order.
bool take_record(mode_list& records, const char* mode, ozm_nn_tensor_shape& out) {
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (std::strcmp(it->mode, mode) == 0) {
            out = std::move(it->shape);
            records.erase(it);
            return !out.empty();
        }
    }
    return false;
}

}  // namespace

uint32_t ozm_nn_graph_resize_base::graph_resize(const ozm_nn_graph* graph, ozm_nn_resize_param* param) {
    if (graph == nullptr || param == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_graph_traverser_top order(*graph, kListed);
    order.init();  // a graph it cannot order fully is walked as far as it got

    mode_list records;
    for (ozm_nn_node_base* node : order) {
        if (node == nullptr) {
            continue;
        }
        const resize_rule* rule = rule_of(node->op_type());
        const ozm_nn_tensor_shape* in = port_shape(*node, OZM_NN_PORT_INPUT, 0);
        if (rule != nullptr && rule->mode != nullptr && in != nullptr && in->size() == kRank) {
            records.push_back(mode_record{rule->mode, *in});
        }
    }

    uint32_t status = OZM_NN_STATUS_OK;
    for (uint32_t i = 0; i < order.count() && status == OZM_NN_STATUS_OK; ++i) {
        ozm_nn_node_base* node = order[static_cast<int>(i)];
        if (node == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        const resize_rule* rule = rule_of(node->op_type());
        if (rule == nullptr) {
            return OZM_NN_STATUS_UNSUPPORTED;
        }
        if (rule->mode == nullptr) {
            status = rule->resize(*this, *node, param->shape);
            continue;
        }
        ozm_nn_tensor_shape recorded;
        status = take_record(records, rule->mode, recorded) ? rule->resize(*this, *node, recorded)
                                                            : static_cast<uint32_t>(OZM_NN_STATUS_INVALID_ARGUMENT);
    }
    return status;
}

uint32_t ozm_nn_graph_resize_base::handle_nop(ozm_nn_node_base& node, ozm_nn_tensor_shape& new_shape) {
    // A size below 1 would hand every later formula an empty tensor.
    if (new_shape.size() != kRank || new_shape[kHeight] < 1 || new_shape[kWidth] < 1) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    switch (node.type()) {
        case OZM_NN_NODE_INPUT: {
            ozm_nn_tensor_shape* out = full_shape(node, OZM_NN_PORT_OUTPUT, 0);
            if (out == nullptr) {
                ozm_nn_logging::error("node %s: not supported", node.name());
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            if ((*out)[kBatch] != new_shape[kBatch] || (*out)[kDepth] != new_shape[kDepth]) {
                ozm_nn_logging::error("node %s: B or C dimemsion resize is not supported", node.name());
                return OZM_NN_STATUS_UNSUPPORTED;
            }
            if ((*out)[kHeight] == new_shape[kHeight] && (*out)[kWidth] == new_shape[kWidth]) {
                ozm_nn_logging::info("node %s: no change in X and Y dimension, no need to do resize", node.name());
                return OZM_NN_STATUS_OK;
            }
            (*out)[kWidth] = new_shape[kWidth];
            (*out)[kHeight] = new_shape[kHeight];
            return OZM_NN_STATUS_OK;
        }
        case OZM_NN_NODE_OUTPUT:
            return OZM_NN_STATUS_OK;
        case OZM_NN_NODE_CONSTANT_DATA: {
            ozm_nn_tensor_shape* out = full_shape(node, OZM_NN_PORT_OUTPUT, 0);
            if (out == nullptr) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            (*out)[kWidth] = new_shape[kWidth];
            (*out)[kHeight] = new_shape[kHeight];
            return OZM_NN_STATUS_OK;
        }
        default:
            return not_supported(node);
    }
}

uint32_t ozm_nn_graph_resize_base::handle_deconvolution(ozm_nn_node_base& node) {
    const ozm_nn_tensor_shape* in = full_shape(node, OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor_shape* out = full_shape(node, OZM_NN_PORT_OUTPUT, 0);
    const ozm_nn_tensor_shape* k = full_shape(node, OZM_NN_PORT_INPUT, 1);
    ozm_nn_prop_container_base& props = node.prop_container();
    const ozm_nn_dims_info& s = props.stride();
    if (in == nullptr || out == nullptr || k == nullptr || s.size() <= kWidth) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    int64_t dx = 1;
    int64_t dy = 1;
    if (props.is_supported(OZM_NN_PROP_DILATION)) {
        if (props.dilation().size() <= kWidth) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        dx = props.dilation()[kWidth];
        dy = props.dilation()[kHeight];
    }
    const ozm_nn_padding& padding = props.padding();
    int64_t width = 0;
    int64_t height = 0;
    switch (padding.type) {
        case OZM_NN_PADDING_VALID:
            width = int64_t{s[kWidth]} * (*in)[kWidth] + std::max<int64_t>((*k)[kWidth] - int64_t{s[kWidth]}, 0);
            height =
                int64_t{s[kHeight]} * (*in)[kHeight] + std::max<int64_t>((*k)[kHeight] - int64_t{s[kHeight]}, 0);
            break;
        case OZM_NN_PADDING_SAME:
            width = int64_t{s[kWidth]} * (*in)[kWidth];
            height = int64_t{s[kHeight]} * (*in)[kHeight];
            break;
        case OZM_NN_PADDING_CUSTOM:
            if (padding.custom.pads.size() <= kWidth) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            width = int64_t{s[kWidth]} * ((*in)[kWidth] - 1) + (*k)[kWidth] * dx -
                    2 * int64_t{padding.custom.pads[kWidth].first};
            height = int64_t{s[kHeight]} * ((*in)[kHeight] - 1) + (*k)[kHeight] * dy -
                     2 * int64_t{padding.custom.pads[kHeight].first};
            break;
        default:
            return not_supported(node);
    }
    uint32_t status = store_size(width, (*out)[kWidth]) | store_size(height, (*out)[kHeight]);
    if (status != OZM_NN_STATUS_OK || padding.type != OZM_NN_PADDING_SAME) {
        return status;
    }
    // The padding that makes the new output, split evenly; the targets derive
    // their own SAME padding from the shapes and do not read these pairs.
    const auto per_side = [&](int d, int& pad) {
        return store_size((int64_t{(*out)[d]} - 1) * s[d] + (*k)[d] - (*in)[d], pad);
    };
    int total_x = 0;
    int total_y = 0;
    status = per_side(kWidth, total_x) | per_side(kHeight, total_y);
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    ozm_nn_padding same;
    same.type = OZM_NN_PADDING_SAME;
    same.custom.fill_value = 0.0f;
    same.custom.fill_mode = padding.custom.fill_mode;
    same.custom.pads = {{0, 0}, {total_y / 2, total_y / 2}, {total_x / 2, total_x / 2}, {0, 0}};
    return props.set_padding(same);
}

uint32_t ozm_nn_graph_resize_base::handle_scaling(ozm_nn_node_base& node, ozm_nn_tensor_shape& recorded) {
    const recorded_io io = recorded_shapes(node, recorded);
    if (io.status != OZM_NN_STATUS_OK) {
        return io.status;
    }
    // The node's former output-to-input ratio, per direction.
    const float rx = static_cast<float>((*io.out)[kWidth]) / static_cast<float>(recorded[kWidth]);
    const float ry = static_cast<float>((*io.out)[kHeight]) / static_cast<float>(recorded[kHeight]);
    return store_scaled(rx * static_cast<float>((*io.in)[kWidth]), (*io.out)[kWidth]) |
           store_scaled(ry * static_cast<float>((*io.in)[kHeight]), (*io.out)[kHeight]);
}

uint32_t ozm_nn_graph_resize_base::handle_pixel_shuffle(ozm_nn_node_base& node, ozm_nn_tensor_shape& recorded) {
    const recorded_io io = recorded_shapes(node, recorded);
    if (io.status != OZM_NN_STATUS_OK) {
        return io.status;
    }
    // The block size (its reciprocal for space-to-depth), read from the
    // width and used for the height too.
    const float r = static_cast<float>((*io.out)[kWidth]) / static_cast<float>(recorded[kWidth]);
    if (!(r > 0.0f)) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    const float depth = static_cast<float>((*io.in)[kDepth]) / (r * r);
    return store_scaled(r * static_cast<float>((*io.in)[kWidth]), (*io.out)[kWidth]) |
           store_scaled(r * static_cast<float>((*io.in)[kHeight]), (*io.out)[kHeight]) |
           store_scaled(depth, (*io.out)[kDepth]);
}

uint32_t ozm_nn_graph_resize_base::handle_space2depth(ozm_nn_node_base& node, ozm_nn_tensor_shape& recorded) {
    return handle_pixel_shuffle(node, recorded);
}

uint32_t ozm_nn_graph_resize_base::handle_reshape(ozm_nn_node_base& node, ozm_nn_tensor_shape& recorded) {
    ozm_nn_tensor_shape* in = full_shape(node, OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor_shape* out = full_shape(node, OZM_NN_PORT_OUTPUT, 0);
    if (in == nullptr || out == nullptr || recorded.size() != kRank) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // A dimension the resize changed that the reshape carried through.
    std::vector<int> carried;
    for (int d = 0; d < static_cast<int>(kRank); ++d) {
        if ((*in)[d] != recorded[d] && (*out)[d] == recorded[d]) {
            carried.push_back(d);
        }
    }
    if (carried.empty()) {
        return OZM_NN_STATUS_OK;
    }
    if (carried.size() == 1 && (carried[0] == kHeight || carried[0] == kWidth)) {
        (*out)[carried[0]] = (*in)[carried[0]];
        return OZM_NN_STATUS_OK;
    }
    return not_supported(node);
}

uint32_t ozm_nn_graph_resize_base::handle_pad(ozm_nn_node_base& node) {
    ozm_nn_tensor_shape* in = full_shape(node, OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor_shape* out = full_shape(node, OZM_NN_PORT_OUTPUT, 0);
    if (in == nullptr || out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_padding& padding = node.prop_container().padding();
    if (padding.type != OZM_NN_PADDING_CUSTOM) {
        (*out)[kWidth] = (*in)[kWidth];
        (*out)[kHeight] = (*in)[kHeight];
        return not_supported(node);
    }
    if (padding.custom.pads.size() <= kWidth) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const auto padded = [&](int d) {
        return int64_t{padding.custom.pads[d].first} + (*in)[d] + padding.custom.pads[d].second;
    };
    return store_size(padded(kWidth), (*out)[kWidth]) | store_size(padded(kHeight), (*out)[kHeight]);
}

uint32_t ozm_nn_graph_resize_base::handle_argmax(ozm_nn_node_base& node) {
    if (full_shape(node, OZM_NN_PORT_OUTPUT, 0) == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const int axis = node.prop_container().axis();
    if (axis < 0 || axis > kDepth) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    const uint32_t status = ozm_nn_graph_resize_util::prop_input(node);
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    (*full_shape(node, OZM_NN_PORT_OUTPUT, 0))[axis] = 1;
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_resize_base::handle_batchnorm(ozm_nn_node_base& node) {
    ozm_nn_tensor_shape* in = full_shape(node, OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor_shape* out = full_shape(node, OZM_NN_PORT_OUTPUT, 0);
    if (in == nullptr || out == nullptr || (*out)[kDepth] != (*in)[kDepth]) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    (*out)[kWidth] = (*in)[kWidth];
    (*out)[kHeight] = (*in)[kHeight];
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_resize_base::handle_permute(ozm_nn_node_base& node) {
    ozm_nn_tensor_shape* in = full_shape(node, OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor_shape* out = full_shape(node, OZM_NN_PORT_OUTPUT, 0);
    const ozm_nn_permute_order& order = node.prop_container().permute_order();
    if (in == nullptr || out == nullptr || order.size() != kRank) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (std::any_of(order.begin(), order.end(), [](uint32_t axis) { return axis > static_cast<uint32_t>(kDepth); })) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    for (size_t i = 0; i < kRank; ++i) {
        (*out)[i] = (*in)[order[i]];
    }
    return OZM_NN_STATUS_OK;
}
