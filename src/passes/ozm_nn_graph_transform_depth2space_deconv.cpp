/*
 * Folds a convolution followed by a depth-to-space step into one deconvolution with stride r.
 * transform lets through pairs whose bias is absent or zero; transform_subgraph checks the sizes,
 * works out r, the output channels and the padding, and only then begins to edit. Each constant is
 * created and connected before it is filled, because the fill functions find their target through
 * the deconvolution's ports. The old constants and nodes are removed at the very end, after the
 * weights have been copied out of them.
 */
#include "passes/ozm_nn_graph_transform_depth2space_deconv.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_prop_types.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "graph/ozm_nn_tensor_layout.h"
#include "numeric/ozm_nn_element_ops.h"
#include "numeric/ozm_nn_helper.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

using pattern = ozm_nn_graph_pattern;

// The inner pattern is the producer. In a match the convolution is node 0 and the depth-to-space
// step node 1, the indices transform_subgraph uses.
const pattern conv_then_d2s = pattern::ops({OZM_NN_OP_DEPTH2SPACE}, {pattern::ops({OZM_NN_OP_CONV2D})});

constexpr int kWeightsPort = 1;
constexpr int kBiasPort = 2;

// Innermost first: output channel, input channel, kernel column, kernel row.
const std::vector<ozm_nn_tensor_shape_dim> channel_major = {OZM_NN_DIM_BATCH, OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH,
                                                            OZM_NN_DIM_HEIGHT};

ozm_nn_tensor* port_tensor(ozm_nn_node_base& node, ozm_nn_port_type type, int index) {
    const ozm_nn_port_base* p = node.get_port(type, index);
    return p != nullptr ? p->tensor() : nullptr;
}

// The tensor fed to an input port of the deconvolution.
ozm_nn_tensor* fed_tensor(ozm_nn_node_base& deconv, int port) {
    // Follows the edge to the constant's output port, where create_deconv_wb_node puts the tensor.
    // The result is null as long as the port is unconnected.
    const ozm_nn_port_base* in = deconv.get_port(OZM_NN_PORT_INPUT, port);
    const ozm_nn_port_base* peer = in != nullptr ? in->pair_port(0) : nullptr;
    return peer != nullptr ? peer->tensor() : nullptr;
}

void zero(ozm_nn_tensor& t) {
    // Clears the whole storage, padding between elements included; a tensor without data is left
    // alone.
    ozm_nn_data_storage& s = t.storage();
    if (s.data != nullptr) {
        std::memset(s.data + s.offset, 0, s.size);
    }
}

// The layout entry of a dimension; null when the layout has none.
const ozm_nn_layout_per_dim* entry_of(const ozm_nn_tensor& t, uint32_t dim) {
    for (const ozm_nn_layout_per_dim& e : t.storage().layout) {
        if (e.dim == dim) {
            return &e;
        }
    }
    return nullptr;
}

// The integer code at `at` of an element of `size` bytes (1, 2 or 4).
int64_t load_code(const uint8_t* at, uint32_t size, bool is_signed) {
    // Codes are widened to 64 bits so that adding an offset cannot wrap, even for the largest
    // unsigned 32-bit code.
    if (size == 4) {
        return is_signed ? int64_t{ozm_nn_load<int32_t>(at)} : int64_t{ozm_nn_load<uint32_t>(at)};
    }
    if (size == 2) {
        return is_signed ? int64_t{ozm_nn_load<int16_t>(at)} : int64_t{ozm_nn_load<uint16_t>(at)};
    }
    return is_signed ? int64_t{ozm_nn_load<int8_t>(at)} : int64_t{*at};
}

// The code of an integer element type that stands for zero under the
// offset (code + offset = 0); false when the type has no such code or is
// no integer type of 1, 2 or 4 bytes.
bool zero_code(ozm_nn_data_type type, int64_t offset, int64_t& code) {
    const uint32_t size = ozm_nn_data_type_size(type);
    // A float has 4 bytes as well, so size alone would let it pass for an integer.
    if (type == OZM_NN_DATA_FLOAT32 || (size != 1 && size != 2 && size != 4)) {
        return false;
    }
    const uint32_t bits = size * 8;
    const bool is_signed = ozm_nn_data_type_table[type].is_signed;
    const int64_t lowest = is_signed ? -(int64_t{1} << (bits - 1)) : 0;
    const int64_t highest = is_signed ? (int64_t{1} << (bits - 1)) - 1 : (int64_t{1} << bits) - 1;
    // An unsigned 8-bit type with offset -128 has the code 128. A signed one with the same offset
    // has none, as 128 is above its highest code 127.
    code = -offset;
    return code >= lowest && code <= highest;
}

// Whether a zero bias can be written in the element type and quantisation
// of `bias`: a float, or integer codes with a code for zero.
bool holds_zero(const ozm_nn_tensor& bias) {
    int64_t code = 0;
    return bias.data_type() == OZM_NN_DATA_FLOAT32 || zero_code(bias.data_type(), bias.quantization().offset, code);
}

// Whether the storage holds every position of its four layout entries.
bool holds_layout(const ozm_nn_tensor& t) {
    // Counts bytes: one-byte elements with extents 32, 16, 3 and 3 need 4608. Testing after each
    // factor ends the walk as soon as the product passes the storage size. Each entry's used part,
    // start plus size, must also lie within its extent.
    uint64_t count = t.element_size();
    for (const ozm_nn_layout_per_dim& e : t.storage().layout) {
        count *= e.extent;
        if (count > t.storage().size || e.start + e.size > e.extent) {
            return false;
        }
    }
    return count <= t.storage().size;
}

}  // namespace

// Looks at the order of the dimensions only; whether the storage is large enough for the layout is
// left to holds_layout.
bool is_channel_major(const ozm_nn_tensor& t) {
    const ozm_nn_data_layout& layout = t.storage().layout;
    return layout.size() == 4 && layout[0].dim == OZM_NN_DIM_BATCH && layout[1].dim == OZM_NN_DIM_DEPTH &&
           layout[2].dim == OZM_NN_DIM_WIDTH && layout[3].dim == OZM_NN_DIM_HEIGHT;
}

ozm_nn_graph_transform_depth2space_deconv::ozm_nn_graph_transform_depth2space_deconv(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_DEPTH2SPACE_DECONV)) {}

bool ozm_nn_graph_transform_depth2space_deconv::is_channel_major(const ozm_nn_tensor& t) {
    // The leading :: is needed: without it the name would find this member and the call would
    // never end.
    return ::is_channel_major(t);
}

// Read as its element type: a float bias within FLT_EPSILON of zero, or
// integer codes that all stand for zero (code + offset = 0). Taking the
// 32-bit codes of a quantised bias for floats would call most of them zero
// (their bit patterns are tiny or denormal floats) and drop the bias.
bool ozm_nn_graph_transform_depth2space_deconv::is_zero_bias(const ozm_nn_tensor& bias) {
    const ozm_nn_data_storage& s = bias.storage();
    // A bias without stored data counts as zero, so it does not stop the rewrite.
    if (s.data == nullptr) {
        return true;
    }
    const uint8_t* data = s.data + s.offset;
    const ozm_nn_data_type type = bias.data_type();
    const uint32_t size = ozm_nn_data_type_size(type);
    if (type == OZM_NN_DATA_FLOAT32) {
        // Each stored element is read, padding included, so a stray value in the padding also
        // makes the bias non-zero.
        for (uint32_t i = 0; i < s.size / 4; ++i) {
            if (std::fabs(ozm_nn_load<float>(data + i * 4)) > FLT_EPSILON) {
                return false;
            }
        }
        return true;
    }
    // load_code cannot read other widths. Answering false makes transform leave the convolution as
    // it is.
    if (size != 1 && size != 2 && size != 4) {
        return false;
    }
    const int64_t offset = bias.quantization().offset;
    const bool is_signed = ozm_nn_data_type_table[type].is_signed;
    // With offset -128 a stored 128 counts as zero and a stored 0 does not.
    for (uint32_t i = 0; i < s.size / size; ++i) {
        if (load_code(data + i * size, size, is_signed) + offset != 0) {
            return false;
        }
    }
    return true;
}

uint32_t ozm_nn_graph_transform_depth2space_deconv::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                              bool& changed) {
    return visit_matches(matcher, conv_then_d2s, [&](ozm_nn_sub_graph& sg) -> uint32_t {
        ozm_nn_node_base* conv = subgraph_op_node(sg, 0, OZM_NN_OP_CONV2D);
        if (conv == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        const ozm_nn_tensor* bias = port_tensor(*conv, OZM_NN_PORT_INPUT, kBiasPort);
        // The deconvolution has one bias value per output channel, while the convolution has a
        // separate one for each of the r x r positions of a block. Values that differ within a
        // block could not be kept, so a non-zero bias ends the visit with OK and no edit.
        if (bias != nullptr && !is_zero_bias(*bias)) {
            return OZM_NN_STATUS_OK;
        }
        const uint32_t st = transform_subgraph(sg, graph);
        changed = changed || st == OZM_NN_STATUS_OK;
        return st;
    });
}

uint32_t ozm_nn_graph_transform_depth2space_deconv::get_original_padding(const ozm_nn_padding& padding, int w, int h,
                                                                         int kernel_w, int kernel_h, int other_w,
                                                                         int other_h, int stride_w, int stride_h,
                                                                         int& pad_w, int& pad_h) {
    // The total padding along an axis, computed in 64 bits so the product cannot overflow. With
    // kernel 3, stride 1 and both sizes 16 it is 3 + 15 - 16 = 2, one position on each side.
    const int64_t tw = static_cast<int64_t>(kernel_w) + (static_cast<int64_t>(w) - 1) * stride_w - other_w;
    const int64_t th = static_cast<int64_t>(kernel_h) + (static_cast<int64_t>(h) - 1) * stride_h - other_h;
    switch (padding.type) {
        case OZM_NN_PADDING_NONE:
        case OZM_NN_PADDING_VALID:
            pad_w = 0;
            pad_h = 0;
            return OZM_NN_STATUS_OK;
        case OZM_NN_PADDING_SAME:
            // An odd total is rounded down here and up in the Caffe variant: kernel 4 at equal
            // sizes gives a total of 3, hence 1 here and 2 there. A negative total means no
            // padding.
            pad_w = tw < 0 ? 0 : static_cast<int>(tw >> 1);
            pad_h = th < 0 ? 0 : static_cast<int>(th >> 1);
            return OZM_NN_STATUS_OK;
        case OZM_NN_PADDING_CAFFE_SAME:
            pad_w = tw < 0 ? 0 : static_cast<int>((tw + 1) >> 1);
            pad_h = th < 0 ? 0 : static_cast<int>((th + 1) >> 1);
            return OZM_NN_STATUS_OK;
        case OZM_NN_PADDING_CUSTOM: {
            // Entry 1 is the height and entry 2 the width, each as a pair of before and after, so
            // at least three entries must be present.
            const std::vector<std::pair<int32_t, int32_t>>& pads = padding.custom.pads;
            if (pads.size() < 3) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            pad_h = pads[1].first;
            pad_w = pads[2].first;
            // One number per axis is returned, so unequal sides cannot be expressed. The outputs
            // are written even then; the caller has to go by the status.
            return pads[1].first == pads[1].second && pads[2].first == pads[2].second ? OZM_NN_STATUS_OK
                                                                                      : OZM_NN_STATUS_UNSUPPORTED;
        }
        default: return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
}

uint32_t ozm_nn_graph_transform_depth2space_deconv::create_deconv_wb_node(ozm_nn_graph_base& graph,
                                                                          ozm_nn_node_base& deconv,
                                                                          ozm_nn_tensor& source,
                                                                          ozm_nn_tensor_shape& shape, int port) {
    // The new constant takes over the element type and quantisation of the convolution's own, so
    // weight codes can be copied unchanged.
    return create_deconv_wb_node(graph, deconv, source.data_type(), source.quantization(), shape, port);
}

uint32_t ozm_nn_graph_transform_depth2space_deconv::create_deconv_wb_node(ozm_nn_graph_base& graph,
                                                                          ozm_nn_node_base& deconv,
                                                                          ozm_nn_data_type type,
                                                                          const ozm_nn_quant& quant,
                                                                          ozm_nn_tensor_shape& shape, int port) {
    auto* constant = static_cast<ozm_nn_node_base*>(factory_.create_node(OZM_NN_NODE_CONSTANT_DATA, OZM_NN_OP_NOP));
    if (constant == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    graph.add_node(constant);
    // This constant is newly made, so it carries no id.
    constant->set_id(ozm_nn_node_base::kNoId);
    const std::string name = port == kWeightsPort ? "Weights" : "Bias";
    constant->set_name(name);
    ozm_nn_tensor* tensor = factory_.create_tensor(name, type, shape, quant);
    if (tensor == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    ozm_nn_port_base* out = constant->port(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_port_base* in = deconv.port(OZM_NN_PORT_INPUT, port);
    // The fill code writes the weights in channel-major order and refuses any other layout, so the
    // allocation has to use that order. Up to this point the tensor belongs to this function and
    // is deleted on failure.
    if (out == nullptr || in == nullptr || shape.empty() ||
        ozm_nn_helper::alloc_tensor(*tensor, channel_major) != OZM_NN_STATUS_OK) {
        delete tensor;
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The tensor goes on the port before the edge is made; from here on it is not deleted by this
    // function.
    out->set_tensor(tensor);
    return graph.add_edge(*out, *in);
}

uint32_t ozm_nn_graph_transform_depth2space_deconv::generate_deconv_weights_data(ozm_nn_node_base& deconv,
                                                                                 ozm_nn_tensor& weights, int r) {
    ozm_nn_tensor* dst = fed_tensor(deconv, kWeightsPort);
    if (dst == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    zero(*dst);
    const ozm_nn_tensor_shape& src_shape = weights.shape();
    // Either pointer may be null. They are followed only after is_channel_major below has shown
    // that both dimensions are in the layout.
    const ozm_nn_layout_per_dim* src_o = entry_of(weights, OZM_NN_DIM_BATCH);
    const ozm_nn_layout_per_dim* src_i = entry_of(weights, OZM_NN_DIM_DEPTH);
    const ozm_nn_data_layout& dl = dst->storage().layout;
    if (!is_channel_major(weights) || src_shape.size() != 4 || !holds_layout(weights) || !is_channel_major(*dst) ||
        !holds_layout(*dst) || r < 1 || weights.element_size() != dst->element_size() || weights.storage().data == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_data_layout& sl = weights.storage().layout;
    const uint32_t cd = dl[0].size;
    const uint32_t cin = src_i->size;
    const uint32_t kh = static_cast<uint32_t>(src_shape[OZM_NN_DIM_HEIGHT]);
    const uint32_t kw = static_cast<uint32_t>(src_shape[OZM_NN_DIM_WIDTH]);
    const uint32_t ur = static_cast<uint32_t>(r);
    // Every source position read must lie inside the source's sizes.
    if (static_cast<uint64_t>(ur) * ur * cd > src_o->size || cin > dl[1].size || kh > sl[3].size || kw > sl[2].size ||
        dl[1].size != cin || dl[2].size != kw * ur || dl[3].size != kh * ur) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint32_t es = weights.element_size();
    const uint8_t* src = weights.storage().data + weights.storage().offset;
    uint8_t* out = dst->storage().data + dst->storage().offset;
    // Positions through the extents, so a padded source is read right too.
    const auto src_at = [&](uint32_t o, uint32_t y, uint32_t x, uint32_t i) {
        // Adds the position in elements from the innermost entry outwards. With all starts 0 and a
        // first extent of 32, o = 3 and i = 1 at row and column 0 give element 3 + 32 x 1 = 35.
        return src + es * ((sl[0].start + o) +
                           sl[0].extent * ((sl[1].start + i) +
                                           sl[1].extent * ((sl[2].start + x) + sl[2].extent * (sl[3].start + y))));
    };
    // out moves on by one element per step, so the loops have to run in the target's order, with
    // the output channel innermost. Reordering them would put the weights in the wrong places.
    for (uint32_t y = 0; y < kh * ur; ++y) {
        for (uint32_t x = 0; x < kw * ur; ++x) {
            for (uint32_t i = 0; i < cin; ++i) {
                for (uint32_t o = 0; o < cd; ++o) {
                    // The place within a block picks the source channel, the block itself picks
                    // the kernel position. With r = 2, a 3 x 3 source kernel and cd = 8, x = 3 and
                    // y = 1 read channel (1 + 1 x 2) x 8 + o = 24 + o at row 2, column 1. The
                    // kernel is mirrored in both directions because a deconvolution spreads each
                    // input over the output, where a convolution gathers inputs for each output.
                    const uint32_t channel = ((x % ur) + (y % ur) * ur) * cd + o;
                    std::memcpy(out, src_at(channel, kh - 1 - y / ur, kw - 1 - x / ur, i), es);
                    out += es;
                }
            }
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_transform_depth2space_deconv::generate_deconv_bias_data(ozm_nn_node_base& deconv) {
    ozm_nn_tensor* bias = fed_tensor(deconv, kBiasPort);
    if (bias == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // All-zero bytes are already 0.0 for a float bias, so that case is finished after this.
    zero(*bias);
    if (bias->data_type() == OZM_NN_DATA_FLOAT32) {
        return OZM_NN_STATUS_OK;
    }
    // The bias keeps the convolution bias's quantisation, whose offset
    // need not be 0: every code is the one that stands for zero.
    int64_t code = 0;
    // transform_subgraph swaps a bias type without such a code for a float one beforehand, so this
    // refusal guards other callers.
    if (!zero_code(bias->data_type(), bias->quantization().offset, code)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_data_storage& s = bias->storage();
    const uint32_t size = bias->element_size();
    // For code 0 the clearing above has done the work.
    if (code == 0 || s.data == nullptr) {
        return OZM_NN_STATUS_OK;
    }
    uint8_t* data = s.data + s.offset;
    for (uint32_t i = 0; i < s.size / size; ++i) {
        uint8_t* at = data + i * size;
        if (size == 4) {
            // The cast to the unsigned type of the same width keeps the bits of a negative code:
            // -5 in one byte is stored as 0xFB, which reads back as -5.
            ozm_nn_store<uint32_t>(at, static_cast<uint32_t>(code));
        } else if (size == 2) {
            ozm_nn_store<uint16_t>(at, static_cast<uint16_t>(code));
        } else {
            *at = static_cast<uint8_t>(code);
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_transform_depth2space_deconv::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph) {
    ozm_nn_node_base* conv = subgraph_op_node(sg, 0, OZM_NN_OP_CONV2D);
    ozm_nn_node_base* d2s = subgraph_op_node(sg, 1, OZM_NN_OP_DEPTH2SPACE);
    if (conv == nullptr || d2s == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_tensor* data = port_tensor(*conv, OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* weights = port_tensor(*conv, OZM_NN_PORT_INPUT, kWeightsPort);
    // A convolution without a bias is rewritten as well: its deconvolution
    // gets a zero float bias, the form a present zero bias has. So does one
    // whose bias holds no element and whose type has no code for zero.
    ozm_nn_tensor* bias = port_tensor(*conv, OZM_NN_PORT_INPUT, kBiasPort);
    if (bias != nullptr && !holds_zero(*bias)) {
        bias = nullptr;
    }
    ozm_nn_tensor* d2s_out = port_tensor(*d2s, OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_tensor* conv_out = port_tensor(*conv, OZM_NN_PORT_OUTPUT, 0);
    if (data == nullptr || weights == nullptr || d2s_out == nullptr || conv_out == nullptr ||
        data->shape().size() != 4 || weights->shape().size() != 4 || d2s_out->shape().size() != 4 ||
        conv_out->shape().size() != 4) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_tensor_shape& ws = weights->shape();
    const int kh = ws[OZM_NN_DIM_HEIGHT];
    const int kw = ws[OZM_NN_DIM_WIDTH];
    const int cin = ws[OZM_NN_DIM_DEPTH];
    const int width = data->shape()[OZM_NN_DIM_WIDTH];
    // r is the width of the final output over the width of the convolution's input, cut to a whole
    // number: 32 over 16 gives 2. A width of 0 yields 0, which the next test refuses.
    const float rf = width > 0 ? std::trunc(static_cast<float>(d2s_out->shape()[OZM_NN_DIM_WIDTH]) /
                                            static_cast<float>(width))
                               : 0.0f;
    // A block below 1 (or beyond any kernel) has no deconvolution.
    if (!(rf >= 1.0f && rf <= 65536.0f)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const int r = static_cast<int>(rf);
    // Fewer convolution channels than the r x r positions of a block leave
    // the deconvolution no output channel; a kernel r times larger must
    // still be a shape size. Both are refused before the graph is touched.
    const float cdf = std::trunc(static_cast<float>(ws[OZM_NN_DIM_BATCH]) / (rf * rf));
    const int64_t kernel_h = int64_t{kh} * r;
    const int64_t kernel_w = int64_t{kw} * r;
    // The bound is 2^31 written as a float, since the largest int has no exact float. Anything
    // below it converts to int without overflow.
    if (!(cdf >= 1.0f && cdf < 2147483648.0f) || kernel_h > std::numeric_limits<int32_t>::max() ||
        kernel_w > std::numeric_limits<int32_t>::max()) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const int cd = static_cast<int>(cdf);

    // The size checks are done; from here on the graph is being edited.
    auto* deconv = static_cast<ozm_nn_node_base*>(factory_.create_node(OZM_NN_NODE_OP, OZM_NN_OP_DECONV));
    if (deconv == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    uint32_t st = graph.add_node(deconv) | deconv->set_id(d2s->id()) | deconv->set_name("Deconv_" + d2s->name());
    // Both ids are recorded, so the deconvolution can be traced to each of the two nodes it stands
    // for.
    deconv->append_combined_id(conv->id());
    deconv->append_combined_id(d2s->id());
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    ozm_nn_port_base* deconv_out = deconv->port(OZM_NN_PORT_OUTPUT, 0);
    if (deconv_out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Depth-to-space only moves values, so what the deconvolution writes are the convolution's
    // results and they need the convolution's quantisation. The tensor itself stays the one the
    // readers of the pair already use.
    d2s_out->quantization() = conv_out->quantization();
    st = deconv_out->set_tensor(d2s_out);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    st = deconv->prop_container().set_stride({1, r, r, 1});

    int pad_w = 0;
    int pad_h = 0;
    const ozm_nn_tensor_shape& ds = data->shape();
    const ozm_nn_tensor_shape& os = conv_out->shape();
    // The convolution's own padding is needed as plain numbers per axis, since the deconvolution's
    // is derived from it below.
    st |= get_original_padding(conv->prop_container().padding(), ds[OZM_NN_DIM_WIDTH], ds[OZM_NN_DIM_HEIGHT], kw, kh,
                               os[OZM_NN_DIM_WIDTH], os[OZM_NN_DIM_HEIGHT], 1, 1, pad_w, pad_h);
    // Kernel height 3, r = 2 and padding 1 give 6 - 2 x 2 = 2. An input height of 16 then yields
    // 15 x 2 + 6 - 2 x 2 = 32 rows. The result is always a multiple of r, which keeps each output
    // row on the kernel rows taken from its own place in the block.
    const int64_t ph = kernel_h - (int64_t{pad_h} + 1) * r;
    const int64_t pw = kernel_w - (int64_t{pad_w} + 1) * r;
    if (ph < std::numeric_limits<int32_t>::min() || ph > std::numeric_limits<int32_t>::max() ||
        pw < std::numeric_limits<int32_t>::min() || pw > std::numeric_limits<int32_t>::max()) {
        return st | OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_padding padding;
    padding.type = OZM_NN_PADDING_CUSTOM;
    // The order is batch, height, width, depth, with the same amount before and after.
    padding.custom.pads = {{0, 0},
                           {static_cast<int32_t>(ph), static_cast<int32_t>(ph)},
                           {static_cast<int32_t>(pw), static_cast<int32_t>(pw)},
                           {0, 0}};
    st |= deconv->prop_container().set_padding(padding);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }

    // A 3 x 3 convolution with 16 input and 32 output channels becomes {8, 6, 6, 16} for r = 2.
    // Both hold 4608 weights: the values are rearranged, none is added.
    ozm_nn_tensor_shape weights_shape = {cd, static_cast<int>(kernel_h), static_cast<int>(kernel_w), cin};
    st = create_deconv_wb_node(graph, *deconv, *weights, weights_shape, kWeightsPort);
    // Filling needs the constant to be connected, so it is left out when creation failed.
    st |= st == OZM_NN_STATUS_OK ? generate_deconv_weights_data(*deconv, *weights, r) : OZM_NN_STATUS_OK;
    ozm_nn_tensor_shape bias_shape = {cd, 1, 1, 1};
    const uint32_t made = bias != nullptr ? create_deconv_wb_node(graph, *deconv, *bias, bias_shape, kBiasPort)
                                          : create_deconv_wb_node(graph, *deconv, OZM_NN_DATA_FLOAT32, ozm_nn_quant(),
                                                                  bias_shape, kBiasPort);
    // made is kept apart from st, so that filling the bias depends on the bias constant alone and
    // not on how the weights went.
    st |= made | (made == OZM_NN_STATUS_OK ? generate_deconv_bias_data(*deconv) : OZM_NN_STATUS_OK);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }

    st = inject_node(graph, *deconv, *d2s);
    // The convolution's constants go with it; one that another node still
    // reads only loses its edge to the convolution.
    std::vector<ozm_nn_node_base*> constants;
    // Collected first, because the loop below removes edges and nodes and so changes the list of
    // parents. The weights may go only now that their data has been copied.
    for (ozm_nn_node_base* p : conv->parents()) {
        if (p->type() == OZM_NN_NODE_CONSTANT_DATA) {
            constants.push_back(p);
        }
    }
    for (ozm_nn_node_base* c : constants) {
        // A single child means the convolution is the only reader, so the constant can be deleted
        // with it.
        if (c->children().size() == 1) {
            st |= disconnect_outputs(graph, *c);
            // The node is deleted only if its edges came off without an error.
            st |= st == OZM_NN_STATUS_OK ? remove_node(graph, c) : OZM_NN_STATUS_OK;
        } else {
            st |= disconnect_node(graph, *c, *conv);
        }
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
    }
    // Each old node is bypassed before it is removed, so that its neighbours are joined to each
    // other first. The convolution goes before the depth-to-space step.
    st |= bypass_node(graph, *conv);
    st |= remove_node(graph, conv);
    st |= bypass_node(graph, *d2s);
    return st | remove_node(graph, d2s);
}
