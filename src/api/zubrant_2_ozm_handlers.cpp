/*
 * Converts appended operation records into graph nodes: a handler checks the input and output
 * counts, makes the node, connects its operands, sets properties and gives output port 0 a tensor.
 * Inputs are told apart by position alone. Range inputs get no edges; where they are used, their
 * values become the quantisation of the tensor they describe, so operands are connected and
 * outputs made before ranges are applied. Handlers share the context object's node map, graph
 * input list and pending resize. Statuses are gathered with bitwise OR, so a result reads as OK or
 * not OK, and two failures may blend into another number.
 */
#include "api/zubrant_2_ozm_handlers.h"

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "api/ozm_2_zubrant_op_data.h"
#include "api/zubrant_2_ozm.h"
#include "api/zubrant_2_ozm_operands.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph.h"
#include "graph/ozm_nn_lut.h"
#include "graph/ozm_nn_node.h"
#include "graph/ozm_nn_port.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "runtime/wyx_log.h"

namespace {

// Dimension orders that relabel a weight constant given as the DSP
// library stores it into the graph model's (batch, height, width, depth).
constexpr int kConvWeightOrder[4] = {1, 2, 3, 0};       // (fh, fw, in, out) -> (out, fh, fw, in)
// Entry i names the place that source axis i moves to, not the axis that target i is read from. A
// depthwise constant of (3, 3, 32, 2) therefore becomes (32, 3, 3, 2): 32 sits on axis 2, and
// entry 2 is 0. Read the other way round, the same numbers would give (3, 32, 3, 2).
constexpr int kDepthwiseWeightOrder[4] = {1, 2, 0, 3};  // (fh, fw, in, mult) -> (in, fh, fw, mult)
// Leaves the four dimensions where they are. Passing it still differs from passing no order at
// all, which makes own_operand treat the operand as a (1, 1, 1, d) vector.
constexpr int kIdentityOrder[4] = {0, 1, 2, 3};

// IO kinds of graph inputs and outputs: plain, or made from a record whose
// inputs or outputs come in threes (data, minimum, maximum).
constexpr uint32_t kIoPlain = 0;
constexpr uint32_t kIoTriples = 3;

// The index is not checked, so num_inputs must have been compared first; the count tests at the
// top of the handlers are what keep these positions inside the array.
const input* in(const _append_std_node_ext_obj* rec, uint32_t i) { return &rec->inputs[i]; }

const ozm_2_zubrant_data_def* dd(const ozm_2_zubrant_op_data* op_data, ozm_2_zubrant_role role) {
    return &op_data->defs[role];
}

ozm_nn_port* in_port(ozm_nn_node* node, int index) { return node->port(OZM_NN_PORT_INPUT, index); }
ozm_nn_port* out_port(ozm_nn_node* node) { return node->port(OZM_NN_PORT_OUTPUT, 0); }

// For records with an optional tail, such as an output range pair or the softmax beta: either
// count is accepted here, and the handler tests for the larger one again before it reads the tail.
bool inputs_are(const _append_std_node_ext_obj* rec, uint32_t a, uint32_t b) {
    return rec->num_inputs == a || rec->num_inputs == b;
}

// Connects input port `port` to input i.
uint32_t connect(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, int port, const _append_std_node_ext_obj* rec,
                 uint32_t i, const ozm_2_zubrant_data_def* def) {
    // This only records the edge; create_edge joins it later. A constant source gets its node here
    // if it has none yet, so a range can be applied to that input right after this call.
    return handle_input_port(ctx, in_port(node, port), in(rec, i), def);
}

// The operation node of the record with its data input (input 0) on port 0;
// null with status 1 when no node can be made, else the connection's status.
ozm_nn_node* begin_op_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec, ozm_nn_op_type op,
                           const ozm_2_zubrant_op_data* op_data, uint32_t* status) {
    // The node is made under the record's id, which is also how handle_fixed_range_node finds it
    // again in the node map.
    ozm_nn_node* node = create_node(ctx, OZM_NN_NODE_OP, op, rec->node_id);
    if (node == nullptr) {
        *status = OZM_2_ZUBRANT_NO_OBJECT;
        return nullptr;
    }
    *status = connect(ctx, node, 0, rec, 0, dd(op_data, OZM_2_ZUBRANT_ROLE_DATA));
    // The node is returned even when the connection failed, so a null test alone is not enough:
    // callers have to carry on with *status, either merging later steps into it or stopping.
    return node;
}

// Output 0 of the record on output port 0.
uint32_t make_output(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, const _append_std_node_ext_obj* rec,
                     const ozm_2_zubrant_data_def* def) {
    // Where a record has three outputs, they are data, minimum and maximum, and only output 0 gets
    // a port. The range goes into this tensor's quantisation instead, which needs the tensor to
    // exist, so make_output comes before set_output_q and update_output_tensor_q.
    return handle_output_port(ctx, out_port(node), &rec->outputs[0], def->type, def->quant);
}

// No range input for an operand.
constexpr uint32_t kNoRange = 0;

// Meant for ports that own_operand has already joined; an input port fed through connect has no
// more than a recorded edge at this stage.
ozm_nn_tensor* port_tensor(ozm_nn_node* node, int index) {
    ozm_nn_port* port = in_port(node, index);
    return port != nullptr ? port->tensor() : nullptr;
}

// A weight, bias, alpha or scale operand that the node relabels in place:
// its own constant node over the caller's data, joined to input port `port`
// at once, relabelled (by `order`, or from (1, 1, 1, d) to (d, 1, 1, 1)
// without one) and quantised from inputs range_min and range_min + 1. The
// edge is not left for later: joined by id it would reach whichever node
// the id names last, another consumer's relabelled copy. Afterwards the
// node map names again what it named before, so that plain consumers of
// the constant share a node of their own. A source that is not a constant
// fails with 5; so does a range that cannot be read, when it counts.
uint32_t own_operand(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, int port, const _append_std_node_ext_obj* rec,
                     uint32_t i, const ozm_2_zubrant_data_def* def, const int* order, uint32_t range_min,
                     bool range_counts = true) {
    const input* operand = in(rec, i);
    // Looked up before create_const_node runs, because the new node takes over the map entry for
    // this source id.
    auto previous = ctx->nodes.find(operand->src_id);
    ozm_nn_node* shared = previous != ctx->nodes.end() ? previous->second : nullptr;
    // Kept apart from the pointer so that an entry that was absent can be erased again at the end,
    // not left behind as a null one.
    const bool had_shared = previous != ctx->nodes.end();
    uint32_t status = create_const_node(ctx, operand, def->type, def->quant, false);
    if (status == OZM_2_ZUBRANT_OK) {
        ozm_nn_port* src = nullptr;
        // The lookup goes through the node map, which at this point names the copy just made; that
        // is what makes the edge start at this copy and not at the shared node.
        status = find_source_port(ctx, operand->src_id, operand->output_idx, &src);
        ozm_nn_port* dst = in_port(node, port);
        if (status == OZM_2_ZUBRANT_OK) {
            // Both ends must exist: src is dereferenced only after a successful lookup, and a node
            // without this input port gives INVALID.
            status = dst != nullptr ? ctx->graph->add_edge(*src, *dst) : OZM_2_ZUBRANT_INVALID;
        }
        // Runs even if the edge failed, as the results are merged. The relabelling and range
        // helpers are given the input reference and no node, so they have to run while the map
        // still names the private copy.
        if (order != nullptr) {
            status |= rearrange_weight_tensor_shape(ctx, operand, 4, order);
        } else {
            // A vector such as (1, 1, 1, 64) becomes (64, 1, 1, 1).
            status |= rearrange_bias_tensor_shape(ctx, operand);
        }
        // Zero can stand for "no range" because input 0 is the data in every record that comes
        // here, never a minimum.
        if (range_min != kNoRange) {
            uint32_t range = update_input_tensor_q(ctx, operand, in(rec, range_min), in(rec, range_min + 1));
            // PReLU passes false, so an alpha range that cannot be read leaves the node valid; for
            // the other callers it fails the record.
            if (range_counts) {
                status |= range;
            }
        }
    }
    // Done on failure too. Otherwise the map would go on naming the relabelled copy, and a later
    // plain consumer of the constant would get its changed shape.
    if (had_shared) {
        ctx->nodes[operand->src_id] = shared;
    } else {
        ctx->nodes.erase(operand->src_id);
    }
    return status;
}

ozm_nn_io_prop io_prop(uint32_t kind, uint32_t index) {
    ozm_nn_io_prop io;
    io.kind = kind;
    io.position = index;
    return io;
}

// Graph inputs for every `stride`-th output: one INPUT node each, listed
// as graph inputs in order, all under the record's id. Without a data
// definition the tensor's type follows the output's element size.
uint32_t make_graph_inputs(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec, uint32_t kind,
                           uint32_t stride, const ozm_2_zubrant_data_def* def) {
    if (rec->num_inputs != 0) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    // The product is widened because k * stride could wrap in 32 bits and keep the loop going.
    // With six outputs and stride 3 the loop takes outputs 0 and 3 and stops at k = 2, where 6 < 6
    // fails. A record without outputs makes no node and returns OK.
    for (uint32_t k = 0; static_cast<uint64_t>(k) * stride < rec->num_outputs; ++k) {
        ozm_nn_node* node = create_node(ctx, OZM_NN_NODE_INPUT, OZM_NN_OP_NOP, rec->node_id);
        if (node == nullptr) {
            return OZM_2_ZUBRANT_NO_OBJECT;
        }
        // Listed before the remaining steps run, so a node whose property or tensor then fails is
        // in the list as well; the returned status is what marks the list as incomplete.
        ctx->graph_inputs.push_back(node);
        const output* out = &rec->outputs[k * stride];
        const ozm_2_zubrant_data_def tensor_def = def != nullptr ? *def : data_def_from_element_size(out->elementsize);
        // The position counts nodes, not record slots: with stride 3, the output in slot 3 has
        // position 1.
        status = node->prop_container().set_io_info(io_prop(kind, k));
        status |= handle_output_port(ctx, out_port(node), out, tensor_def.type, tensor_def.quant);
        if (status != OZM_2_ZUBRANT_OK) {
            break;
        }
    }
    return status;
}

// Graph outputs for every `stride`-th input.
uint32_t make_graph_outputs(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec, uint32_t kind,
                            uint32_t stride, const ozm_2_zubrant_op_data* op_data) {
    if (rec->num_outputs != 0) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    // Mirrors make_graph_inputs on the record's inputs. With nine inputs and stride 3, inputs 0, 3
    // and 6 each feed port 0 of their own OUTPUT node, and the minimum and maximum that follow
    // each of them are skipped.
    for (uint32_t k = 0; static_cast<uint64_t>(k) * stride < rec->num_inputs; ++k) {
        ozm_nn_node* node = create_node(ctx, OZM_NN_NODE_OUTPUT, OZM_NN_OP_NOP, rec->node_id);
        if (node == nullptr) {
            return OZM_2_ZUBRANT_NO_OBJECT;
        }
        status = node->prop_container().set_io_info(io_prop(kind, k));
        status |= connect(ctx, node, 0, rec, k * stride, dd(op_data, OZM_2_ZUBRANT_ROLE_DATA));
        if (status != OZM_2_ZUBRANT_OK) {
            break;
        }
    }
    return status;
}

// The per-channel scales of input `scales` applied to a convolution's
// weights and bias, one channel per bias value.
uint32_t per_channel(ozm_2_zubrant_obj* ctx, ozm_nn_tensor* weights, ozm_nn_tensor* bias, const input* scales) {
    // Counts on the bias having been relabelled by own_operand: (64, 1, 1, 1) gives 64 channels,
    // whereas the stored (1, 1, 1, 64) would give 1. An empty shape gives 0.
    const int channels = bias->shape().empty() ? 0 : bias->shape()[0];
    uint32_t status = handle_per_channel_scales_weights(ctx, weights, scales, channels);
    status |= handle_per_channel_scales_bias(ctx, bias, scales, channels, 1.0f);
    return status;
}

// Correct only after the depthwise relabelling, which leaves the multiplier on axis 3: (32, 3, 3,
// 2) gives 2. A missing tensor, or one without four dimensions, counts as 1.
int depth_multiplier(const ozm_nn_tensor* weights) {
    return weights != nullptr && weights->shape().size() == 4 ? weights->shape()[3] : 1;
}

// Has to cover every operation number that the table leads to handle_elementwise_op_node; a number
// without a case ends as UNSUPPORTED and gets no node there.
ozm_nn_op_type elementwise_type(uint32_t operation) {
    switch (operation) {
        case 113: case 140: case 165: case 337: case 338: case 341:
            return OZM_NN_OP_ELEMENTWISE_ADD;
        case 125: case 172: case 298: case 339: case 342:
            return OZM_NN_OP_ELEMENTWISE_SUB;
        case 111: case 162: case 302: case 340: case 343:
            return OZM_NN_OP_ELEMENTWISE_MUL;
        default:
            return OZM_NN_OP_INVALID;
    }
}

// The operation number alone picks the interpolation, since both kinds share one handler and one
// record layout. A new resize number needs a case here as well as its table row.
ozm_nn_op_type resize_type(uint32_t operation) {
    switch (operation) {
        case 329: case 406:
            return OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR;
        case 141: case 204: case 407:
            return OZM_NN_OP_RESIZE_BILINEAR;
        default:
            return OZM_NN_OP_INVALID;
    }
}

// Requantize and clamp: the node carries a QUANTIZATION property built from
// a range input pair, and its output takes the same range.
uint32_t handle_range_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec, ozm_nn_op_type op,
                           const ozm_2_zubrant_op_data* op_data, ozm_2_zubrant_role kind_role,
                           bool update_data_range) {
    if (rec->num_inputs != 5 || rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, op, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    if (update_data_range) {
        // Only clamp asks for this. The result is not counted, so an input range that cannot be
        // applied does not fail the node.
        update_input_tensor_q(ctx, in(rec, 0), in(rec, 1), in(rec, 2));
    }
    float min = 0.0f;
    float max = 0.0f;
    // Kept apart from status because the two limits mean something only if this very call
    // succeeded, whatever happened to the data connection before it.
    uint32_t range = get_min_max(ctx, in(rec, 3), in(rec, 4), &min, &max);
    status |= range;
    ozm_nn_quant quant;
    if (range == OZM_2_ZUBRANT_OK) {
        // The role decides whose quantisation kind describes the limits: the data definition's for
        // clamp, the output definition's for requantize.
        status |= get_range_quant(dd(op_data, kind_role)->quant, min, max, &quant);
    }
    if (status == OZM_2_ZUBRANT_OK) {
        // Assigning instead of merging loses nothing, because status is OK at this point.
        status = node->prop_container().set_quantization(quant);
        if (status == OZM_2_ZUBRANT_OK) {
            status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
            set_output_q(ctx, node, min, max);
        }
    }
    WYX_LOGV(nullptr, "handle requantize node ret=%d\n", status);
    return status;
}

// PReLU: the alpha at input 3 on port 1, relabelled with the identity
// order. v2 records carry the alpha's range at 4-5 and the output range at
// 6-7; the first form has the output range at 4-5.
uint32_t handle_prelu(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                      const ozm_2_zubrant_op_data* op_data, bool v2) {
    // The input count is checked by the two callers, and the fixed positions below depend on it:
    // at least 4 inputs for the first form and at least 6 for v2.
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, OZM_NN_OP_PRELU, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 1), in(rec, 2));
    status |= own_operand(ctx, node, 1, rec, 3, dd(op_data, OZM_2_ZUBRANT_ROLE_OPERAND), kIdentityOrder,
                          v2 ? 4 : kNoRange, false);
    // A v2 record with 8 inputs has range 6, and 6 + 2 == 8, so inputs 6-7 apply; with 6 inputs
    // the test fails and no output range is set. In the first form 4 + 2 == 6 selects inputs 4-5,
    // and a record of 4 inputs has none.
    const uint32_t range = v2 ? 6 : 4;
    if (status == OZM_2_ZUBRANT_OK) {
        status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
        if (rec->num_inputs == range + 2) {
            update_output_tensor_q(ctx, node, in(rec, range), in(rec, range + 1));
        }
    }
    WYX_LOGV(nullptr, "handle handle_prelu node ret= %d\n", status);
    return status;
}

}  // namespace

// --- graph boundary ---------------------------------------------------------

uint32_t handle_input_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                           const ozm_2_zubrant_op_data*) {
    // No data definition is passed, so each tensor's type comes from its output's element size.
    // The quantised form below uses the table row's output definition instead.
    uint32_t status = make_graph_inputs(ctx, rec, kIoPlain, 1, nullptr);
    WYX_LOGV(nullptr, "handle input node ret=%d\n", status);
    return status;
}

uint32_t handle_quantize_input_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                                    const ozm_2_zubrant_op_data* op_data) {
    // Outputs 0, 3, 6 and so on become graph inputs, and the minimum and maximum behind each get
    // no node. The kind and the stride are separate arguments that have to agree.
    uint32_t status = make_graph_inputs(ctx, rec, kIoTriples, 3, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
    WYX_LOGV(nullptr, "handle quantize input node ret=%d\n", status);
    return status;
}

uint32_t handle_output_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                            const ozm_2_zubrant_op_data* op_data) {
    uint32_t status = make_graph_outputs(ctx, rec, kIoPlain, 1, op_data);
    WYX_LOGV(nullptr, "handle output node ret=%d\n", status);
    return status;
}

uint32_t handle_dequantize_output_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                                       const ozm_2_zubrant_op_data* op_data) {
    // Every third input is connected; the range pair behind it is neither joined nor read here.
    uint32_t status = make_graph_outputs(ctx, rec, kIoTriples, 3, op_data);
    WYX_LOGV(nullptr, "handle dequantize output node ret=%d\n", status);
    return status;
}

// --- convolutions -----------------------------------------------------------

uint32_t handle_generic_supernode_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                                       ozm_nn_op_type op, const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1 weights, 2-3 data range, 4-5 weights range, 6 stride,
    // 7 bias, 8-9 bias range, 10-11 output range, 12 dilation, 13 scales.
    if (rec->num_inputs < 12 || rec->num_outputs != 3) {
        // Twelve inputs reach just up to the output range at 10-11. Dilation and scales are
        // optional extras, which is why the test is a lower bound and not an exact count.
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, op, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    const bool depthwise = op == OZM_NN_OP_DEPTHWISE_CONV2D;
    // The result is not counted, so a data range that cannot be applied does not fail the
    // convolution, unlike the weights and bias ranges, which own_operand merges into its status.
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 2), in(rec, 3));
    status |= own_operand(ctx, node, 1, rec, 1, dd(op_data, OZM_2_ZUBRANT_ROLE_OPERAND),
                          depthwise ? kDepthwiseWeightOrder : kConvWeightOrder, 4);
    status |= handle_stride(ctx, node, in(rec, 6));
    status |= own_operand(ctx, node, 2, rec, 7, dd(op_data, OZM_2_ZUBRANT_ROLE_BIAS), nullptr, 8);
    status |= handle_padding(ctx, node, rec->padding);
    status |= make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
    update_output_tensor_q(ctx, node, in(rec, 10), in(rec, 11));
    // Set first so that the node has a dilation even when the record has no input 12; set_dilation
    // further down then overrides it.
    status |= set_default_dilation(node);
    ozm_nn_tensor* weights = port_tensor(node, 1);
    ozm_nn_tensor* bias = port_tensor(node, 2);
    // per_channel dereferences the bias, so both tensors are checked before it. Returning here
    // puts INVALID in place of whatever status had gathered.
    if (weights == nullptr || bias == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    // The multiplier is read off the relabelled weights, so this cannot move above own_operand. An
    // ordinary convolution is a single group.
    if (depthwise) {
        node->prop_container().set_channel_multiplier(depth_multiplier(weights));
    } else {
        node->prop_container().set_group(1);
    }
    if (rec->num_inputs >= 13) {
        status |= set_dilation(ctx, node, in(rec, 12));
    }
    // Has to come last: it works on tensors that own_operand has already relabelled and quantised.
    // A record with 13 inputs has a dilation but no scales; 14 inputs bring both.
    if (rec->num_inputs >= 14) {
        status |= per_channel(ctx, weights, bias, in(rec, 13));
    }
    WYX_LOGV(nullptr, "handle super node ret= %d\n", status);
    return status;
}

// Supplies only the operation type. The depthwise form below differs in the order its weights are
// moved and in setting a channel multiplier where this one sets the group.
uint32_t handle_supernode_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                               const ozm_2_zubrant_op_data* op_data) {
    return handle_generic_supernode_node(ctx, rec, OZM_NN_OP_CONV2D, op_data);
}

uint32_t handle_depthwise_supernode_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                                         const ozm_2_zubrant_op_data* op_data) {
    return handle_generic_supernode_node(ctx, rec, OZM_NN_OP_DEPTHWISE_CONV2D, op_data);
}

// Shared body of the convolutions without a bias: plain, depthwise and deconvolution. The overload
// with one argument fewer has the handler signature and comes here with CONV2D. Neither bias nor
// dilation is read from such a record, so ports 0 and 1 are the only inputs connected and the
// default dilation stands.
uint32_t handle_conv_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec, ozm_nn_op_type op,
                          const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1 weights, 2-3 data range, 4-5 weights range, 6 stride,
    // 7-8 output range.
    if (!inputs_are(rec, 7, 9) || rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, op, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    const bool depthwise = op == OZM_NN_OP_DEPTHWISE_CONV2D;
    status |= own_operand(ctx, node, 1, rec, 1, dd(op_data, OZM_2_ZUBRANT_ROLE_OPERAND),
                          depthwise ? kDepthwiseWeightOrder : kConvWeightOrder, 4);
    if (depthwise) {
        // Needs the weights already joined to port 1 and relabelled. If own_operand failed and
        // left no tensor there, the multiplier becomes 1 and the failure stays in status.
        node->prop_container().set_channel_multiplier(depth_multiplier(port_tensor(node, 1)));
    } else if (op == OZM_NN_OP_CONV2D) {
        // DECONV passes both branches and gets neither a multiplier nor a group.
        node->prop_container().set_group(1);
    }
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 2), in(rec, 3));
    status |= handle_stride(ctx, node, in(rec, 6));
    status |= handle_padding(ctx, node, rec->padding);
    status |= set_default_dilation(node);
    // Unlike in the supernode handler, the output is made only when every counted step before it
    // passed, and an output range that cannot be applied fails the record.
    if (status == OZM_2_ZUBRANT_OK) {
        status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
        if (status == OZM_2_ZUBRANT_OK && rec->num_inputs == 9) {
            status = update_output_tensor_q(ctx, node, in(rec, 7), in(rec, 8));
        }
    }
    WYX_LOGV(nullptr, "handle conv node ret= %d\n", status);
    return status;
}

uint32_t handle_conv_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                          const ozm_2_zubrant_op_data* op_data) {
    return handle_conv_node(ctx, rec, OZM_NN_OP_CONV2D, op_data);
}

// Converts exactly as handle_conv_node does; element types can differ only through the definitions
// in the table row behind op_data.
uint32_t handle_conv_node_16(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                             const ozm_2_zubrant_op_data* op_data) {
    return handle_conv_node(ctx, rec, OZM_NN_OP_CONV2D, op_data);
}

uint32_t handle_depth_conv_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                                const ozm_2_zubrant_op_data* op_data) {
    return handle_conv_node(ctx, rec, OZM_NN_OP_DEPTHWISE_CONV2D, op_data);
}

uint32_t handle_depth_conv_node_16(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                                   const ozm_2_zubrant_op_data* op_data) {
    return handle_conv_node(ctx, rec, OZM_NN_OP_DEPTHWISE_CONV2D, op_data);
}

// DECONV does not count as depthwise, so these weights are moved with kConvWeightOrder, whereas
// handle_transposed_conv_node leaves the axes of its weights in place.
uint32_t handle_deconv_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                            const ozm_2_zubrant_op_data* op_data) {
    return handle_conv_node(ctx, rec, OZM_NN_OP_DECONV, op_data);
}

uint32_t handle_transposed_conv_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                                     const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1 weights, 2-3 data range, 4-5 weights range, 6 explicit
    // padding, 7 stride, 8 bias, 9-10 bias range, 11-12 output range,
    // 13 scales.
    if (rec->num_inputs < 13 || rec->num_outputs != 3) {
        // The minimum is one higher than for the supernode because the explicit padding takes
        // position 6 and shifts stride, bias and the ranges behind it up by one.
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, OZM_NN_OP_DECONV, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 2), in(rec, 3));
    // The weights keep their axis order, but they still get a node of their own and are quantised
    // from inputs 4-5.
    status |= own_operand(ctx, node, 1, rec, 1, dd(op_data, OZM_2_ZUBRANT_ROLE_OPERAND), kIdentityOrder, 4);
    status |= handle_stride(ctx, node, in(rec, 7));
    status |= own_operand(ctx, node, 2, rec, 8, dd(op_data, OZM_2_ZUBRANT_ROLE_BIAS), nullptr, 9);
    // Height and width padding as (before, after) pairs; a padding constant
    // without bytes pads nothing, one that cannot be read fails the node.
    std::vector<int32_t> pads;
    // Kept in its own variable because the padding property may be set only after a successful
    // read, even if an earlier step had already failed.
    uint32_t read = get_explicit_padding(ctx, in(rec, 6), &pads);
    status |= read;
    if (read == OZM_2_ZUBRANT_OK) {
        // pads[0] to pads[3] are indexed below, so an empty list has to be filled first.
        if (pads.empty()) {
            pads.assign(4, 0);
        }
        ozm_nn_padding padding;
        padding.type = OZM_NN_PADDING_CUSTOM;
        padding.custom.fill_value = 0.0f;
        padding.custom.fill_mode = 0;
        // One (before, after) pair each for batch, height, width and depth. The values 1, 2, 0, 1
        // pad the height by 1 before and 2 after, and the width by 0 before and 1 after.
        padding.custom.pads = {{0, 0}, {pads[0], pads[1]}, {pads[2], pads[3]}, {0, 0}};
        status |= node->prop_container().set_padding(padding);
    }
    status |= set_default_dilation(node);
    if (status == OZM_2_ZUBRANT_OK) {
        status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
        update_output_tensor_q(ctx, node, in(rec, 11), in(rec, 12));
    }
    ozm_nn_tensor* weights = port_tensor(node, 1);
    ozm_nn_tensor* bias = port_tensor(node, 2);
    if (weights == nullptr || bias == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    // The scales sit at position 13 as in the supernode, but no dilation precedes them, so a
    // record of 13 inputs is complete without them.
    if (rec->num_inputs >= 14) {
        status |= per_channel(ctx, weights, bias, in(rec, 13));
    }
    WYX_LOGV(nullptr, "handle super node ret= %d\n", status);
    return status;
}

uint32_t handle_matmul_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                            const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1 weights, 2-3 data range, 4-5 weights range, 6-7 output range.
    if (!inputs_are(rec, 6, 8) || rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, OZM_NN_OP_FULLY_CONNECTED, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 2), in(rec, 3));
    // Uses the same move as convolution weights: a constant of (1, 1, 512, 10) becomes (10, 1, 1,
    // 512).
    status |= own_operand(ctx, node, 1, rec, 1, dd(op_data, OZM_2_ZUBRANT_ROLE_OPERAND), kConvWeightOrder, 4);
    status |= set_default_dilation(node);
    if (status == OZM_2_ZUBRANT_OK) {
        ozm_nn_dims_info stride;
        stride = {1, 1, 1, 1};
        ozm_nn_padding padding;
        padding.type = OZM_NN_PADDING_NONE;
        // The record brings neither stride nor padding, so both are fixed here. Both setters run
        // even if one fails, because the bitwise | does not short-circuit the way || does.
        status = node->prop_container().set_stride(stride) | node->prop_container().set_padding(padding);
    }
    if (status == OZM_2_ZUBRANT_OK) {
        status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
        if (rec->num_inputs == 8) {
            update_output_tensor_q(ctx, node, in(rec, 6), in(rec, 7));
        }
    }
    WYX_LOGV(nullptr, "handle matmul node ret=%d\n", status);
    return status;
}

uint32_t handle_fully_connected_node(ozm_2_zubrant_obj*, const _append_std_node_ext_obj*,
                                     const ozm_2_zubrant_op_data*) {
    WYX_LOGV(nullptr, "handle fully connected not supported\n");
    // An all-ones status is not OK, so a record that comes here fails its conversion and adds no
    // node.
    return 0xFFFFFFFFu;
}

uint32_t handle_bias_add_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                              const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1 bias, 2-3 data range, 4-5 bias range.
    if (rec->num_inputs != 6 || rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, OZM_NN_OP_BIAS_ADD, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 2), in(rec, 3));
    // kConvWeightOrder moves axis 3 to axis 0, so a (1, 1, 1, d) bias ends as (d, 1, 1, 1), the
    // same shape that other handlers get by passing no order.
    status |= own_operand(ctx, node, 1, rec, 1, dd(op_data, OZM_2_ZUBRANT_ROLE_BIAS), kConvWeightOrder, 4);
    if (status == OZM_2_ZUBRANT_OK) {
        status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
    }
    WYX_LOGV(nullptr, "handle bias add node ret= %d\n", status);
    return status;
}

uint32_t handle_batchnorm_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                               const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1 scale, 2-3 data range, 4-5 scale range, 6 bias, 7-8 bias
    // range, 9-10 output range.
    if (rec->num_inputs != 11 || rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, OZM_NN_OP_BATCHNORM, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 2), in(rec, 3));
    // Scale and bias are both vectors along the depth, hence no order for either. Their ranges
    // count towards status, while the data range above does not.
    status |= own_operand(ctx, node, 1, rec, 1, dd(op_data, OZM_2_ZUBRANT_ROLE_OPERAND), nullptr, 4);
    status |= own_operand(ctx, node, 2, rec, 6, dd(op_data, OZM_2_ZUBRANT_ROLE_BIAS), nullptr, 7);
    if (status == OZM_2_ZUBRANT_OK) {
        status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
        update_output_tensor_q(ctx, node, in(rec, 9), in(rec, 10));
    }
    WYX_LOGV(nullptr, "handle batchnorm node ret= %d\n", status);
    return status;
}

// --- element-wise, pooling, concatenation -----------------------------------

uint32_t handle_elementwise_op_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                                    const ozm_2_zubrant_op_data* op_data) {
    // 0-1 operands, 2-3 first range, 4-5 second range, 6-7 output range.
    if (!inputs_are(rec, 6, 8) || rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_INVALID;
    }
    // Settled before any node is made, so an unknown operation number leaves the graph untouched.
    const ozm_nn_op_type op = elementwise_type(rec->operation);
    if (op == OZM_NN_OP_INVALID) {
        return OZM_2_ZUBRANT_UNSUPPORTED;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, op, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    // The second operand is connected like the first and not through own_operand: a constant is
    // not relabelled for this node and can share its node with other consumers.
    status |= connect(ctx, node, 1, rec, 1, dd(op_data, OZM_2_ZUBRANT_ROLE_DATA));
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 2), in(rec, 3));
    // Both ranges come after both connect calls, because a constant operand may get its node only
    // there.
    update_input_tensor_q(ctx, in(rec, 1), in(rec, 4), in(rec, 5));
    if (status == OZM_2_ZUBRANT_OK) {
        status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
        if (status == OZM_2_ZUBRANT_OK && rec->num_inputs == 8) {
            status = update_output_tensor_q(ctx, node, in(rec, 6), in(rec, 7));
        }
    }
    // Add and subtract weigh each operand with 1.0; a multiplication gets no coefficients. This
    // also runs after a failure, which merging with OR keeps in status.
    if (op != OZM_NN_OP_ELEMENTWISE_MUL) {
        ozm_nn_multi_scalars coefficients;
        coefficients = {1.0f, 1.0f};
        status |= node->prop_container().set_elementwise_coefficient(coefficients);
    }
    WYX_LOGV(nullptr, "handle add node ret= %d\n", status);
    return status;
}

uint32_t handle_pool_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec, ozm_nn_op_type op,
                          const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1-2 data range, 3 window, 4 stride, 5-6 output range.
    if (!inputs_are(rec, 5, 7) || rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, op, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    // The data range directly follows the data here, at 1-2, because a pooling record has no
    // weights; in convolution records it is at 2-3.
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 1), in(rec, 2));
    status |= handle_pool_size(ctx, node, in(rec, 3));
    status |= handle_stride(ctx, node, in(rec, 4));
    status |= handle_padding(ctx, node, rec->padding);
    if (op == OZM_NN_OP_AVGPOOL) {
        // SAME padding averages over the valid elements only.
        status |= node->prop_container().set_include_padding(rec->padding != 1);
    }
    if (status == OZM_2_ZUBRANT_OK) {
        status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
        if (status == OZM_2_ZUBRANT_OK && rec->num_inputs == 7) {
            status = update_output_tensor_q(ctx, node, in(rec, 5), in(rec, 6));
        }
    }
    WYX_LOGV(nullptr, "handle pool node ret= %d\n", status);
    return status;
}

uint32_t handle_max_pool_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                              const ozm_2_zubrant_op_data* op_data) {
    return handle_pool_node(ctx, rec, OZM_NN_OP_MAXPOOL, op_data);
}

uint32_t handle_avg_pool_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                              const ozm_2_zubrant_op_data* op_data) {
    return handle_pool_node(ctx, rec, OZM_NN_OP_AVGPOOL, op_data);
}

uint32_t handle_concat_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                            const ozm_2_zubrant_op_data* op_data) {
    // 0 axis, then m tensors, m minimums and m maximums.
    const uint32_t n = rec->num_inputs;
    // The lower bound is needed beside the remainder test: n = 1 leaves 0, and n = 0 wraps to
    // 4294967295, which is also divisible by 3, so both would pass without it.
    if (n < 4 || (n - 1) % 3 != 0 || rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_INVALID;
    }
    // begin_op_node does not fit here, since it connects input 0 to port 0 and input 0 is the axis
    // in this record.
    ozm_nn_node* node = create_node(ctx, OZM_NN_NODE_OP, OZM_NN_OP_CONCAT, rec->node_id);
    if (node == nullptr) {
        return OZM_2_ZUBRANT_NO_OBJECT;
    }
    // For n = 7, m is 2: tensors at 1-2, minimums at 3-4, maximums at 5-6. The second pass, i = 1,
    // connects input 2 to port 1 and takes its range from inputs 4 and 6.
    const uint32_t m = (n - 1) / 3;
    uint32_t status = OZM_2_ZUBRANT_OK;
    for (uint32_t i = 0; i < m; ++i) {
        status |= connect(ctx, node, static_cast<int>(i), rec, 1 + i, dd(op_data, OZM_2_ZUBRANT_ROLE_DATA));
        update_input_tensor_q(ctx, in(rec, 1 + i), in(rec, 1 + m + i), in(rec, 1 + 2 * m + i));
    }
    status |= handle_axis(ctx, node, in(rec, 0));
    if (status == OZM_2_ZUBRANT_OK) {
        // The record has ranges for its input tensors only, so none is applied to the output.
        status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
    }
    WYX_LOGV(nullptr, "handle concat node ret= %d\n", status);
    return status;
}

// --- activations and quantisation -------------------------------------------

uint32_t handle_generic_op_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec, ozm_nn_op_type op,
                                const ozm_2_zubrant_op_data* op_data, bool range_from_input) {
    // 0 data, 1-2 data range, 3-4 output range.
    if (!inputs_are(rec, 3, 5) || rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, op, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 1), in(rec, 2));
    status |= make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
    // An explicit output range wins. With three inputs, range_from_input makes the output reuse
    // the data range; without the flag, no range is set on the output here.
    if (rec->num_inputs == 5) {
        update_output_tensor_q(ctx, node, in(rec, 3), in(rec, 4));
    } else if (range_from_input) {
        update_output_tensor_q(ctx, node, in(rec, 1), in(rec, 2));
    }
    WYX_LOGV(nullptr, "handle generic op node ret=%d\n", status);
    return status;
}

uint32_t handle_relu_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                          const ozm_2_zubrant_op_data* op_data) {
    // The flag is false because a relu cuts off negative values: an input range of -1 to 6 would
    // overstate the output, which therefore takes a range only from inputs 3-4.
    uint32_t status = handle_generic_op_node(ctx, rec, OZM_NN_OP_RELU, op_data, false);
    WYX_LOGV(nullptr, "handle relu node ret= %d\n", status);
    return status;
}

uint32_t handle_quantize_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                              const ozm_2_zubrant_op_data* op_data) {
    uint32_t status = handle_generic_op_node(ctx, rec, OZM_NN_OP_QUANTIZE, op_data, true);
    WYX_LOGV(nullptr, "handle quantize node ret=%d\n", status);
    return status;
}

uint32_t handle_quantize_shrink_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                                     const ozm_2_zubrant_op_data* op_data) {
    // Converts exactly like handle_quantize_node; only the log text differs.
    uint32_t status = handle_generic_op_node(ctx, rec, OZM_NN_OP_QUANTIZE, op_data, true);
    WYX_LOGV(nullptr, "handle quantize shrink node ret=%d\n", status);
    return status;
}

uint32_t handle_swish_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                           const ozm_2_zubrant_op_data* op_data) {
    // With three inputs the output takes over the data range, as the record offers no other.
    uint32_t status = handle_generic_op_node(ctx, rec, OZM_NN_OP_SWISH, op_data, true);
    if (status == OZM_2_ZUBRANT_OK) {
        WYX_LOGV(nullptr, "handle swish node ret= %d\n", status);
    }
    return status;
}

uint32_t handle_hswish_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                            const ozm_2_zubrant_op_data* op_data) {
    uint32_t status = handle_generic_op_node(ctx, rec, OZM_NN_OP_HSWISH, op_data, true);
    if (status == OZM_2_ZUBRANT_OK) {
        WYX_LOGV(nullptr, "handle hswish node ret= %d\n", status);
    }
    return status;
}

namespace {

// Sigmoid and tanh have a fixed output range, whatever the record says.
uint32_t handle_fixed_range_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec, ozm_nn_op_type op,
                                 const ozm_2_zubrant_op_data* op_data, float min, float max) {
    // Runs first because it makes the output tensor and, for a record with five inputs, writes the
    // record's own range; the fixed range has to be written afterwards to prevail.
    uint32_t status = handle_generic_op_node(ctx, rec, op, op_data, false);
    if (status != OZM_2_ZUBRANT_OK) {
        return status;
    }
    // The generic handler returns a status and no node, so the node is looked up again by the
    // record's id.
    auto found = ctx->nodes.find(rec->node_id);
    if (found == ctx->nodes.end()) {
        return OZM_2_ZUBRANT_INVALID;
    }
    status = set_output_q(ctx, found->second, min, max);
    if (op == OZM_NN_OP_SIGMOID) {
        WYX_LOGV(nullptr, "handle sigmoid node ret= %d\n", status);
    } else {
        WYX_LOGV(nullptr, "handle tanh node ret= %d\n", status);
    }
    return status;
}

}  // namespace

uint32_t handle_sigmoid_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                             const ozm_2_zubrant_op_data* op_data) {
    return handle_fixed_range_node(ctx, rec, OZM_NN_OP_SIGMOID, op_data, 0.0f, 1.0f);
}

uint32_t handle_tanh_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                          const ozm_2_zubrant_op_data* op_data) {
    return handle_fixed_range_node(ctx, rec, OZM_NN_OP_TANH, op_data, -1.0f, 1.0f);
}

uint32_t handle_relux_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                           const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1-2 data range, 3 the upper bound X.
    if (rec->num_inputs != 4 || rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, OZM_NN_OP_RELUX, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    // status is assigned afresh below, so a failed data connection would be forgotten without this
    // return.
    if (status != OZM_2_ZUBRANT_OK) {
        return status;
    }
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 1), in(rec, 2));
    status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
    float x = 0.0f;
    status |= get_float_value(ctx, in(rec, 3), &x);
    if (!std::isfinite(x)) {
        status |= OZM_2_ZUBRANT_INVALID;  // no range has an infinite or undefined bound
    }
    if (status != OZM_2_ZUBRANT_OK) {
        return status;
    }
    // The bound is kept as the output range alone: X = 6 gives a range of 0 to 6, and no node
    // property is set for it here.
    status = set_output_q(ctx, node, 0.0f, x);
    WYX_LOGV(nullptr, "handle relux node ret= %d\n", status);
    return status;
}

// The limits are expressed in the data definition's quantisation kind, and the input also gets its
// range from inputs 1-2. Requantize uses the output definition's kind and leaves the input range
// alone.
uint32_t handle_clamp_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                           const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1-2 data range, 3-4 clamp range.
    return handle_range_node(ctx, rec, OZM_NN_OP_CLAMP, op_data, OZM_2_ZUBRANT_ROLE_DATA, true);
}

uint32_t handle_requantize_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                                const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1-2 data range (not read), 3-4 target range.
    return handle_range_node(ctx, rec, OZM_NN_OP_REQUANTIZE, op_data, OZM_2_ZUBRANT_ROLE_OUTPUT, false);
}

uint32_t handle_prelu_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                           const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1-2 data range, 3 alpha, 4-5 output range.
    if (!inputs_are(rec, 4, 6) || rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_INVALID;
    }
    return handle_prelu(ctx, rec, op_data, false);
}

uint32_t handle_prelu_v2_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                              const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1-2 data range, 3 alpha, 4-5 alpha range, 6-7 output range.
    if (!inputs_are(rec, 6, 8) || rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_INVALID;
    }
    return handle_prelu(ctx, rec, op_data, true);
}

uint32_t handle_dequantize_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                                const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1-2 data range.
    if (rec->num_inputs != 3 || rec->num_outputs != 1) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, OZM_NN_OP_DEQUANTIZE, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    // Held apart from status: a record whose range cannot be applied still converts, but then its
    // output gets no range either.
    uint32_t range = update_input_tensor_q(ctx, in(rec, 0), in(rec, 1), in(rec, 2));
    if (status == OZM_2_ZUBRANT_OK) {
        status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
        if (range == OZM_2_ZUBRANT_OK) {
            update_output_tensor_q(ctx, node, in(rec, 1), in(rec, 2));
        }
    }
    WYX_LOGV(nullptr, "handle dequantize node ret=%d\n", status);
    return status;
}

// --- reductions and reshaping -----------------------------------------------

uint32_t handle_arg_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec, ozm_nn_op_type op,
                         const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1 axis, 2-3 data range.
    const uint32_t outputs = rec->operation == 316 ? 1 : 3;  // ArgMax_8toInt32 has no output range
    // The input test is a lower bound, so inputs beyond the four used here are accepted and
    // ignored.
    if (rec->num_inputs < 4 || rec->num_outputs != outputs) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, op, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    // The axis at position 1 pushes the data range to 2-3; handle_mean_node has the range at 1-2
    // and its axes at 3, so the positions cannot be carried over from one to the other.
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 2), in(rec, 3));
    status |= handle_axis(ctx, node, in(rec, 1));
    if (status == OZM_2_ZUBRANT_OK) {
        status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
    }
    WYX_LOGV(nullptr, "handle argmin/max node ret= %d\n", status);
    return status;
}

uint32_t handle_argmax_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                            const ozm_2_zubrant_op_data* op_data) {
    return handle_arg_node(ctx, rec, OZM_NN_OP_ARGMAX, op_data);
}

uint32_t handle_argmin_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                            const ozm_2_zubrant_op_data* op_data) {
    return handle_arg_node(ctx, rec, OZM_NN_OP_ARGMIN, op_data);
}

uint32_t handle_mean_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                          const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1-2 data range, 3 axes, 4-5 output range.
    if (!inputs_are(rec, 4, 6) || rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, OZM_NN_OP_REDUCE, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 1), in(rec, 2));
    status |= handle_reduce_axis(ctx, node, in(rec, 3));
    if (status != OZM_2_ZUBRANT_OK) {
        return status;
    }
    // REDUCE alone does not say which reduction is meant, so the type has to be set for the node
    // to compute a mean.
    node->prop_container().set_reduce_type(OZM_NN_REDUCE_MEAN);
    status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
    if (status == OZM_2_ZUBRANT_OK && rec->num_inputs == 6) {
        status = update_output_tensor_q(ctx, node, in(rec, 4), in(rec, 5));
    }
    WYX_LOGV(nullptr, "handle mean node ret= %d\n", status);
    return status;
}

uint32_t handle_pad_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                         const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1-2 data range, 3 pads, 4 fill value (with exactly 5 inputs).
    if (rec->num_inputs < 4 || rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, OZM_NN_OP_PAD, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 1), in(rec, 2));
    // A record with 4 inputs, or with more than 5, passes null for the fill value.
    status |= handle_custom_padding(ctx, node, in(rec, 3), rec->num_inputs == 5 ? in(rec, 4) : nullptr);
    if (status == OZM_2_ZUBRANT_OK) {
        // The output's type and quantisation come from the bias slot of the table row, as in
        // handle_reshape_node, so a row for either operation has to hold its output definition
        // there.
        status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_BIAS));
    }
    WYX_LOGV(nullptr, "handle pad node ret=%d\n", status);
    return status;
}

uint32_t handle_reshape_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                             const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1 new shape (depth values), 2-3 data range.
    if (rec->num_inputs != 4 || rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, OZM_NN_OP_RESHAPE, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 2), in(rec, 3));
    // The shape constant holds as many values as its depth says; a
    // constant whose data does not hold them all is refused.
    const _append_constant_node_ext_obj* shape = get_constant_record(ctx, in(rec, 1));
    std::vector<int32_t> values;
    // The null test has to stand before shape->depth is read. INVALID is merged into the result
    // whichever test failed, so this path cannot return OK.
    if (status != OZM_2_ZUBRANT_OK || shape == nullptr ||
        get_int32_values_n(ctx, in(rec, 1), shape->depth, &values) != OZM_2_ZUBRANT_OK) {
        return status | OZM_2_ZUBRANT_INVALID;
    }
    ozm_nn_dims_info dims;
    // The number of values is the new rank: a constant of depth 4 holding 1, 7, 7, 64 reshapes to
    // those four dimensions.
    dims.assign(values.begin(), values.end());
    status = node->prop_container().set_reshape(dims);
    if (status == OZM_2_ZUBRANT_OK) {
        status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_BIAS));
    }
    WYX_LOGV(nullptr, "handle reshape node ret=%d\n", status);
    return status;
}

uint32_t handle_flatten_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                             const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1 unused; the new shape is output 0's.
    if (rec->num_inputs != 2 || rec->num_outputs < 1) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, OZM_NN_OP_RESHAPE, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    status |= make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
    // Taking the shape from the output record makes the property and the output tensor describe
    // the same dimensions. With two inputs, the record also has no data range to apply.
    ozm_nn_dims_info dims;
    status |= get_ozm_shape(&rec->outputs[0], &dims);
    status |= node->prop_container().set_reshape(dims);
    WYX_LOGV(nullptr, "handle flatten node ret=%d\n", status);
    return status;
}

uint32_t handle_resize_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                            const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1 new size (the output record gives it), 2-3 data range,
    // 4 align-corners word, 5-6 output range.
    if ((rec->num_inputs != 4 && rec->num_inputs != 5 && rec->num_inputs != 7) || rec->num_outputs != 3) {
        // Six inputs are refused, because the output range at 5-6 comes as a pair or not at all.
        return OZM_2_ZUBRANT_INVALID;
    }
    const ozm_nn_op_type op = resize_type(rec->operation);
    if (op == OZM_NN_OP_INVALID) {
        return OZM_2_ZUBRANT_UNSUPPORTED;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, op, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 2), in(rec, 3));
    if (status == OZM_2_ZUBRANT_OK) {
        // The target size is held only by this tensor's shape: input 1 is not read, and the resize
        // property set below carries flags but no size.
        status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
    }
    if (status != OZM_2_ZUBRANT_OK) {
        WYX_LOGV(nullptr, "handle resize node ret= %d\n", status);
        return status;
    }
    // Stays 0, and so align_corners off, for a record of four inputs, which has no such word.
    int32_t align = 0;
    uint32_t read = OZM_2_ZUBRANT_OK;
    if (rec->num_inputs >= 5) {
        read = get_int32_value(ctx, in(rec, 4), &align);
        // The node still gets its resize property with align_corners off, but read is merged into
        // the returned status, so the record fails all the same.
        if (read != OZM_2_ZUBRANT_OK) {
            align = 0;
        }
    }
    if (rec->num_inputs == 7) {
        update_output_tensor_q(ctx, node, in(rec, 5), in(rec, 6));
    }
    ozm_nn_resize resize;
    resize.mode_flag = false;
    resize.align_corners = align != 0;
    status = node->prop_container().set_resize(resize) | read;
    WYX_LOGV(nullptr, "handle resize node ret= %d\n", status);
    return status;
}

uint32_t handle_depth_2_space(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                              const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1 block size (not read), 2-3 data range, which the output keeps.
    if (rec->num_inputs != 4 || rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, OZM_NN_OP_DEPTH2SPACE, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 2), in(rec, 3));
    if (status == OZM_2_ZUBRANT_OK) {
        // The block size is not stored on the node and shows only in how the shapes relate: (1, 4,
        // 4, 8) going to (1, 8, 8, 2) means blocks of 2.
        status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
        // Moving depth into height and width rearranges values without changing them, so the
        // input's range fits the output too.
        update_output_tensor_q(ctx, node, in(rec, 2), in(rec, 3));
    }
    WYX_LOGV(nullptr, "handle depth 2 space node ret= %d\n", status);
    return status;
}

// --- softmax, min/max, no-ops ------------------------------------------------

uint32_t handle_softmax_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                             const ozm_2_zubrant_op_data* op_data) {
    // This form has no range inputs, so no range is applied to either tensor; the two softmax
    // handlers below apply one to the input.
    if (rec->num_inputs != 1 || rec->num_outputs != 1) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, OZM_NN_OP_SOFTMAX, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    if (status == OZM_2_ZUBRANT_OK) {
        status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
    }
    WYX_LOGV(nullptr, "handle softmax node ret=%d\n", status);
    return status;
}

uint32_t handle_softmax_uint8_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                                   const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1-2 data range.
    if (rec->num_inputs != 3 || rec->num_outputs != 1) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, OZM_NN_OP_SOFTMAX, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    if (status != OZM_2_ZUBRANT_OK) {
        return status;
    }
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 1), in(rec, 2));
    status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
    WYX_LOGV(nullptr, "handle softmax_uint8 node ret=%d\n", status);
    return status;
}

uint32_t handle_quantized_softmax_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                                       const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1-2 data range, 3 beta.
    if (!inputs_are(rec, 3, 4) || rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, OZM_NN_OP_SOFTMAX, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    if (status != OZM_2_ZUBRANT_OK) {
        return status;
    }
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 1), in(rec, 2));
    // Beta is optional: with three inputs the property is not set. When present it has to be
    // readable, otherwise the handler returns before an output is made.
    if (rec->num_inputs == 4) {
        float beta = 0.0f;
        status = get_float_value(ctx, in(rec, 3), &beta);
        if (status == OZM_2_ZUBRANT_OK) {
            status = node->prop_container().set_softmax_beta(beta);
        }
        if (status != OZM_2_ZUBRANT_OK) {
            return status;
        }
    }
    status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
    WYX_LOGV(nullptr, "handle quantized softmax node ret=%d\n", status);
    return status;
}

uint32_t handle_min_max_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                             const ozm_2_zubrant_op_data* op_data) {
    if (rec->num_inputs < 1 || rec->num_outputs != 1) {
        return OZM_2_ZUBRANT_INVALID;
    }
    // Every number other than 35 becomes MAX, so a table row for any further operation cannot lead
    // here without a case of its own.
    const ozm_nn_op_type op = rec->operation == 35 ? OZM_NN_OP_MIN : OZM_NN_OP_MAX;  // 35 is Min_f
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, op, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    if (status == OZM_2_ZUBRANT_OK) {
        status = make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
    }
    WYX_LOGV(nullptr, "handle min max node ret=%d\n", status);
    return status;
}

uint32_t handle_nop_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                         const ozm_2_zubrant_op_data* op_data) {
    // 0 data, 1-2 data range.
    if (rec->num_inputs != 3 || rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    ozm_nn_node* node = begin_op_node(ctx, rec, OZM_NN_OP_NOP, op_data, &status);
    if (node == nullptr) {
        return status;
    }
    // The status of make_output is returned alone below, so an earlier failure has to leave here.
    if (status != OZM_2_ZUBRANT_OK) {
        return status;
    }
    update_input_tensor_q(ctx, in(rec, 0), in(rec, 1), in(rec, 2));
    return make_output(ctx, node, rec, dd(op_data, OZM_2_ZUBRANT_ROLE_OUTPUT));
}

uint32_t handle_close_node(ozm_2_zubrant_obj*, const _append_std_node_ext_obj*, const ozm_2_zubrant_op_data*) {
    WYX_LOGV(nullptr, "handle close node ignore\n");
    // No node is made, and OK lets the conversion go on as if the record were absent.
    return OZM_2_ZUBRANT_OK;
}

// --- pseudo-operations ------------------------------------------------------

uint32_t handle_graph_resize_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                                  const ozm_2_zubrant_op_data*) {
    // The new input shape is the dimensions of input 0's constant, not its data.
    if (ctx == nullptr || rec->num_inputs < 1) {
        return OZM_2_ZUBRANT_INVALID;
    }
    const _append_constant_node_ext_obj* shape = get_constant_record(ctx, in(rec, 0));
    if (shape == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    // A constant declared as (1, 224, 224, 3) asks for that input shape, whatever bytes it holds.
    // This only stores the request in the context: no node or tensor is touched here, and a second
    // such record replaces the shape of the first.
    ctx->resize_shape = {shape->batches, shape->height, shape->width, shape->depth};
    ctx->resize = 1;
    return OZM_2_ZUBRANT_OK;
}

namespace {

// Releases the converter's own reference on a table.
struct lut_release {
    // unique_ptr calls this only for a non-null pointer, so no check is needed. The reference is
    // given back with rm_ref and not delete, because the graph may hold one as well.
    void operator()(ozm_nn_lut* lut) const { lut->rm_ref(); }
};

}  // namespace

uint32_t handle_lut_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                         const ozm_2_zubrant_op_data*) {
    // Input 0's constant holds the table in its own serialised form.
    if (ctx == nullptr || ctx->factory == nullptr || ctx->graph == nullptr || rec->num_inputs < 1) {
        return OZM_2_ZUBRANT_INVALID;
    }
    // Owned from here on, so every return below, on failure or success, gives the converter's
    // reference back.
    std::unique_ptr<ozm_nn_lut, lut_release> lut(ctx->factory->create_lut());
    if (!lut) {
        return OZM_2_ZUBRANT_NO_OBJECT;
    }
    const _append_constant_node_ext_obj* blob = get_constant_record(ctx, in(rec, 0));
    if (blob == nullptr || blob->data == nullptr || blob->data_len == 0) {
        return OZM_2_ZUBRANT_INVALID;
    }
    // The explicit length keeps zero bytes inside the table; a string made from the pointer alone
    // would end at the first one. The bytes are copied, so the stream reads from its own buffer
    // and not from the record's data.
    std::istringstream stream(std::string(reinterpret_cast<const char*>(blob->data), blob->data_len));
    if (!stream.good()) {
        return OZM_2_ZUBRANT_STREAM;
    }
    uint32_t status = lut->deserialize(stream);
    if (status != OZM_2_ZUBRANT_OK) {
        WYX_LOGV(nullptr, "cannot deserialize lut: %d\n", status);
        return status;
    }
    // The graph takes its own reference; ours goes with `lut`.
    return ctx->graph->set_ozm_lut(*lut);
}
