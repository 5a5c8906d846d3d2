/*
 * Repairs tensor quantisations in place, one node at a time. The transform fixes a visiting order,
 * then sends graph inputs to one routine and operations to another, which looks the operation up
 * in a table, drops it if its class bit is not in the enabled mask, and switches to a handler.
 * Handlers write straight into the tensors on the node's ports, so a change made to an output is
 * what the next node reads on its input. Some handlers reach upstream instead and alter the range
 * of their own inputs. Classes must be enabled before the transform runs, and the cubic handler
 * needs the graph pointer that the transform stores.
 */
#include "passes/ozm_nn_graph_quant.h"

#include <cfloat>
#include <cmath>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_graph_traverser_top.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_cubic_hswish.h"
#include "numeric/ozm_nn_cubic_sigmoid.h"
#include "numeric/ozm_nn_cubic_swish.h"
#include "numeric/ozm_nn_cubic_tanh.h"
#include "numeric/ozm_nn_helper.h"
#include "numeric/ozm_nn_tensor_util.h"
#include "passes/ozm_nn_graph_transform.h"
#include "passes/ozm_nn_graph_transform_helper.h"

namespace {

// Node id that the convolution case tests before it copies the input's quantisation to the output.
constexpr uint32_t kCreatedId = 0xFFFFFFFFu;

// An operation listed with none still has to own an input and an output tensor, or the walk stops
// with an invalid-argument status; an operation without a row skips that check.
enum class quant_action { pass_through, conv, concat, multiply, relu, softmax, cubic, none };

// config holds one class bit, tested against the enabled mask; action picks the case in
// propagate_op_node_quant. A new operation needs a row here, and a new kind of work also needs a
// case there.
struct quant_row {
    ozm_nn_op_type op;
    ozm_nn_propagate_quant_config config;
    quant_action action;
};

// Every operation the pass touches, by class; an operation absent here is
// never touched.
constexpr quant_row quant_table[] = {
    {OZM_NN_OP_NOP, OZM_NN_PROPAGATE_QUANT_PASS_THROUGH, quant_action::pass_through},
    {OZM_NN_OP_PAD, OZM_NN_PROPAGATE_QUANT_PASS_THROUGH, quant_action::pass_through},
    {OZM_NN_OP_RESHAPE, OZM_NN_PROPAGATE_QUANT_PASS_THROUGH, quant_action::pass_through},
    {OZM_NN_OP_CONCAT, OZM_NN_PROPAGATE_QUANT_PASS_THROUGH, quant_action::concat},
    {OZM_NN_OP_PRELU, OZM_NN_PROPAGATE_QUANT_PASS_THROUGH, quant_action::none},
    {OZM_NN_OP_CONV2D, OZM_NN_PROPAGATE_QUANT_PASS_THROUGH, quant_action::conv},
    {OZM_NN_OP_RESIZE_BILINEAR, OZM_NN_PROPAGATE_QUANT_PASS_THROUGH, quant_action::pass_through},
    {OZM_NN_OP_ELEMENTWISE_MUL, OZM_NN_PROPAGATE_QUANT_PASS_THROUGH, quant_action::multiply},
    {OZM_NN_OP_AVGPOOL, OZM_NN_PROPAGATE_QUANT_RANGE, quant_action::pass_through},
    {OZM_NN_OP_MAXPOOL, OZM_NN_PROPAGATE_QUANT_RANGE, quant_action::pass_through},
    {OZM_NN_OP_RELU, OZM_NN_PROPAGATE_QUANT_RANGE, quant_action::relu},
    {OZM_NN_OP_SOFTMAX, OZM_NN_PROPAGATE_QUANT_ACTIVATION, quant_action::softmax},
    {OZM_NN_OP_SIGMOID, OZM_NN_PROPAGATE_QUANT_ACTIVATION, quant_action::cubic},
    {OZM_NN_OP_TANH, OZM_NN_PROPAGATE_QUANT_ACTIVATION, quant_action::cubic},
    {OZM_NN_OP_SWISH, OZM_NN_PROPAGATE_QUANT_ACTIVATION, quant_action::cubic},
    {OZM_NN_OP_HSWISH, OZM_NN_PROPAGATE_QUANT_ACTIVATION, quant_action::cubic},
};

// Null means the operation has no row, which the caller treats as success rather than as an error.
const quant_row* row_of(ozm_nn_op_type op) {
    for (const quant_row& row : quant_table) {
        if (row.op == op) {
            return &row;
        }
    }
    return nullptr;
}

// The producers whose output range an adjusted convolution input may move.
constexpr ozm_nn_op_type rerangeable_producers[] = {
    OZM_NN_OP_CONV2D,         OZM_NN_OP_DEPTHWISE_CONV2D, OZM_NN_OP_DECONV,          OZM_NN_OP_DEPTHWISE_DECONV,
    OZM_NN_OP_AVGPOOL,        OZM_NN_OP_MAXPOOL,          OZM_NN_OP_ELEMENTWISE_ADD, OZM_NN_OP_ELEMENTWISE_SUB,
    OZM_NN_OP_ELEMENTWISE_MUL, OZM_NN_OP_FULLY_CONNECTED, OZM_NN_OP_RESIZE_BILINEAR, OZM_NN_OP_RELU,
    OZM_NN_OP_PRELU,
};

// Tests the operation type only; a missing node counts as one whose range must stay put, so
// adjust_input_quant then leaves the input alone.
bool rerangeable(const ozm_nn_node_base* node) {
    if (node == nullptr) {
        return false;
    }
    for (ozm_nn_op_type op : rerangeable_producers) {
        if (node->op_type() == op) {
            return true;
        }
    }
    return false;
}

// Folds a missing port and a port without a tensor into one null result, so callers need a single
// test before they dereference.
ozm_nn_tensor* port_tensor(ozm_nn_node_base& node, ozm_nn_port_type type, int index) {
    const ozm_nn_port_base* port = node.get_port(type, index);
    return port != nullptr ? port->tensor() : nullptr;
}

// A bound a range narrowing left alone: equal, or NaN before and after.
bool same_bound(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// min and max go in as the current input range and come back as the one to use. The default case
// is reached only if an operation without a cubic approximation is given the cubic action.
uint32_t tweak_cubic_range(ozm_nn_op_type op, float out_scale, float* min, float* max) {
    switch (op) {
        case OZM_NN_OP_SIGMOID: return ozm_nn_cubic_sigmoid::tweak_input_range(out_scale, min, max);
        case OZM_NN_OP_TANH: return ozm_nn_cubic_tanh::tweak_input_range(out_scale, min, max);
        case OZM_NN_OP_SWISH: return ozm_nn_cubic_swish::tweak_input_range(out_scale, min, max);
        case OZM_NN_OP_HSWISH: return ozm_nn_cubic_hswish::tweak_input_range(out_scale, min, max);
        default: ozm_nn_logging::error("unknown cubic approximation type %d", static_cast<int>(op)); return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
}

// The scale a bias check reads from a per-tensor quantisation: NONE gives
// no finite scale, so no adjustment follows.
uint32_t check_scale(const ozm_nn_quant& q, float& scale) {
    if (q.is_tf_quant()) {
        scale = q.scale;
        return OZM_NN_STATUS_OK;
    }
    if (q.type == OZM_NN_QUANT_NONE) {
        // Under IEEE arithmetic this is +infinity when max is above min and NaN when they are
        // equal. As a data scale, either one makes the threshold comparison in adjust_input_quant
        // false.
        scale = (q.max - q.min) / 0.0f;
        return OZM_NN_STATUS_OK;
    }
    // Other kinds have no single scale to report; scale keeps the value the caller gave it.
    return OZM_NN_STATUS_UNSUPPORTED;
}

// A new scale over the kind's full integer range, the offset kept.
uint32_t rescale(ozm_nn_quant& q, float scale) {
    q.scale = scale;
    uint32_t st = OZM_NN_STATUS_OK;
    if (q.type != OZM_NN_QUANT_NONE && !ozm_nn_quant::kind_range(q.type, q.is_signed, q.qmin, q.qmax)) {
        st = OZM_NN_STATUS_UNSUPPORTED;
    }
    // The offset is added to the code before scaling. With qmin 0, qmax 255, offset -128 and scale
    // 0.5, the range becomes [-64, 63.5]. The bounds must follow the scale here, or the two would
    // describe different ranges.
    q.min = static_cast<float>(q.qmin + q.offset) * q.scale;
    q.max = static_cast<float>(q.qmax + q.offset) * q.scale;
    return st;
}

// The accumulator bounds and default code range of a multiply's input type.
struct multiply_bounds {
    ozm_nn_data_type a;
    ozm_nn_data_type b;
    int64_t lo;
    int64_t hi;
    int codes;
};

// Both operands must have the same type; a mixed pair finds no row and the multiply is reported as
// unsupported.
constexpr multiply_bounds multiply_table[] = {
    {OZM_NN_DATA_UINT8, OZM_NN_DATA_UINT8, -32768, 32767, 255},
    {OZM_NN_DATA_INT8, OZM_NN_DATA_INT8, -32768, 32767, 255},
    {OZM_NN_DATA_UINT16, OZM_NN_DATA_UINT16, -2147483648LL, 2147483647LL, 65535},
    {OZM_NN_DATA_INT16, OZM_NN_DATA_INT16, -2147483648LL, 2147483647LL, 65535},
};

}  // namespace

ozm_nn_graph_quant::ozm_nn_graph_quant(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_QUANT)) {}

// Bits accumulate over calls and are not cleared here. With no bit set, the transform still walks
// the graph but each node returns before its tensors are touched.
void ozm_nn_graph_quant::enable_quant(uint32_t bits) { mask_ |= bits; }

uint32_t ozm_nn_graph_quant::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher&, bool& changed) {
    graph_ = &graph;
    // The order is computed once, before any handler runs, because the cubic handler may insert
    // pools into the graph during the loop below.
    ozm_nn_graph_traverser_top order(graph, TRAVERSE_OP | TRAVERSE_INPUT | TRAVERSE_OUTPUT);
    uint32_t st = order.traverse();
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    // Nodes that are neither inputs nor operations, such as graph outputs, pass through with st
    // still OK from the step before.
    for (uint32_t i = 0; i < order.count(); ++i) {
        ozm_nn_node_base* node = order[static_cast<int>(i)];
        if (node->type() == OZM_NN_NODE_INPUT) {
            st = propagate_input_node_quant(*node, changed);
        } else if (node->type() == OZM_NN_NODE_OP) {
            st = propagate_op_node_quant(*node, changed);
        }
        // The first failure ends the walk. Changes already made to earlier nodes stay, and changed
        // may already be true.
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_quant::propagate_input_node_quant(ozm_nn_node_base& node, bool& changed) {
    // Graph inputs have no row in the table, so their class is tested by hand.
    if ((mask_ & OZM_NN_PROPAGATE_QUANT_ACTIVATION) == 0) {
        return OZM_NN_STATUS_OK;
    }
    ozm_nn_tensor* t = port_tensor(node, OZM_NN_PORT_OUTPUT, 0);
    if (t == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // An input that already has a complete quantisation keeps it; the range [-1, 1] is only a
    // default for one that does not.
    if (!ozm_nn_helper::is_quant_complete(t->quantization())) {
        ozm_nn_helper::re_quantization(t->quantization(), -1.0f, 1.0f, false);
        changed = true;
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_quant::propagate_op_node_quant(ozm_nn_node_base& node, bool& changed) {
    const quant_row* row = row_of(node.op_type());
    // Leaves before the ports are looked at, so a node of a disabled class may lack tensors
    // without causing an error.
    if (row == nullptr || (row->config & mask_) == 0) {
        return OZM_NN_STATUS_OK;
    }
    ozm_nn_tensor* out = port_tensor(node, OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_tensor* in = port_tensor(node, OZM_NN_PORT_INPUT, 0);
    if (out == nullptr || in == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Both are references into the tensors: writing out_q changes the graph directly.
    ozm_nn_quant& out_q = out->quantization();
    const ozm_nn_quant& in_q = in->quantization();
    // Copies only from complete to incomplete. A complete output is never overwritten, and when
    // both sides are incomplete nothing happens and changed is left as it was.
    auto pass_through = [&] {
        if (!ozm_nn_helper::is_quant_complete(out_q) && ozm_nn_helper::is_quant_complete(in_q)) {
            out_q = in_q;
            changed = true;
        }
    };
    switch (row->action) {
        case quant_action::pass_through: pass_through(); return OZM_NN_STATUS_OK;
        case quant_action::conv:
            // Only a convolution a pass made has no range of its own yet.
            if (node.id() == kCreatedId) {
                pass_through();
            }
            // Runs for every convolution, whether or not its output range was just filled in.
            return adjust_input_quant(node);
        case quant_action::concat: return handle_concat(node, out_q, changed);
        case quant_action::multiply: return handle_elementwise_mul(node, out_q, changed);
        case quant_action::relu: handle_relu(in_q, out_q, changed); return OZM_NN_STATUS_OK;
        // Softmax results lie between 0 and 1 whatever the input, so this range replaces even a
        // complete one.
        case quant_action::softmax:
            ozm_nn_helper::re_quantization(out_q, 0.0f, 1.0f, false);
            changed = true;
            return OZM_NN_STATUS_OK;
        case quant_action::cubic: return handle_cubic(node, out_q, changed);
        case quant_action::none: return OZM_NN_STATUS_OK;
    }
    return OZM_NN_STATUS_OK;
}

// RELU yields nothing below 0, so only the input's upper bound carries over: an input range of
// [-3, 6] gives [0, 6]. An output that is already complete wins, and an incomplete input offers no
// bound to use.
uint32_t ozm_nn_graph_quant::handle_relu(const ozm_nn_quant& in, ozm_nn_quant& out, bool& changed) {
    if (ozm_nn_helper::is_quant_complete(out) || !ozm_nn_helper::is_quant_complete(in)) {
        return OZM_NN_STATUS_OK;
    }
    changed = true;
    return ozm_nn_helper::re_quantization(out, 0.0f, in.max, false);
}

uint32_t ozm_nn_graph_quant::handle_concat(ozm_nn_node_base& node, ozm_nn_quant& out, bool& changed) {
    const uint32_t inputs = node.port_count(OZM_NN_PORT_INPUT);
    // A complete output dictates the range; these two values are replaced below only when it is
    // incomplete.
    float min = out.min;
    float max = out.max;
    if (!ozm_nn_helper::is_quant_complete(out)) {
        min = FLT_MAX;
        // Starts at the smallest positive float, so the range always
        // reaches above 0.
        max = FLT_MIN;
        for (uint32_t i = 0; i < inputs; ++i) {
            const ozm_nn_tensor* t = port_tensor(node, OZM_NN_PORT_INPUT, static_cast<int>(i));
            if (t == nullptr) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            // Inputs with ranges [-1, 2] and [0.5, 6] give [-1, 6]. A NaN bound compares false and
            // is passed over.
            min = t->quantization().min < min ? t->quantization().min : min;
            max = t->quantization().max > max ? t->quantization().max : max;
        }
    }
    // One shared range lets a code stand for the same real value in every input and in the output,
    // so joined data needs no conversion.
    ozm_nn_helper::re_quantization(out, min, max, false);
    for (uint32_t i = 0; i < inputs; ++i) {
        // Checked again because the first loop is skipped when the output was complete.
        ozm_nn_tensor* t = port_tensor(node, OZM_NN_PORT_INPUT, static_cast<int>(i));
        if (t == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        // Inputs that were already complete are overwritten as well; leaving one with its own
        // range would break the shared scale.
        ozm_nn_helper::re_quantization(t->quantization(), min, max, false);
        changed = true;
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_quant::handle_cubic(ozm_nn_node_base& node, ozm_nn_quant&, bool& changed) {
    ozm_nn_port_base* in_port = node.get_port(OZM_NN_PORT_INPUT, 0);
    // The single input must have exactly one peer, since the producer is found through it and
    // decides below whether the range may be changed in place.
    if (node.port_count(OZM_NN_PORT_OUTPUT) < 1 || node.port_count(OZM_NN_PORT_INPUT) != 1 || in_port == nullptr ||
        in_port->pair_count() != 1 || in_port->pair_port(0) == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_node_base* producer = in_port->pair_port(0)->owner();
    ozm_nn_tensor* out = port_tensor(node, OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_tensor* in = in_port->tensor();
    if (producer == nullptr || out == nullptr || in == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Taken before anything is modified, because the range written further down would alter the
    // answer.
    const bool complete =
        ozm_nn_helper::is_quant_complete(out->quantization()) && ozm_nn_helper::is_quant_complete(in->quantization());
    float min = in->quantization().min;
    float max = in->quantization().max;
    // Works on local copies of the bounds, so the tensor stays as it was if this fails or if
    // nothing needs narrowing.
    const uint32_t st = tweak_cubic_range(node.op_type(), out->quantization().scale, &min, &max);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    if (same_bound(min, in->quantization().min) && same_bound(max, in->quantization().max)) {
        return OZM_NN_STATUS_OK;
    }
    uint32_t extra = complete ? OZM_NN_STATUS_OK : OZM_NN_STATUS_INVALID_ARGUMENT;
    ozm_nn_tensor* target = in;
    // Graph inputs and constants keep their range, and so do the other
    // readers of a shared producer: the narrowed range goes to a pool of
    // the activation's own.
    if (producer->op_type() == OZM_NN_OP_NOP || producer->children().size() >= 2) {
        // Set by transform; a direct call to this handler before the first run cannot insert a
        // pool.
        if (graph_ == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        ozm_nn_graph_transform_helper helper(factory_);
        extra = helper.insert_1x1_maxpool(*graph_, *in_port);
        // Read again after the insertion: the port now carries the pool's output tensor, while the
        // earlier pointer still refers to the producer's, which has to keep its range.
        target = in_port->tensor();
        if (target == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
    }
    const uint32_t requant = ozm_nn_helper::re_quantization(target->quantization(), min, max, false);
    changed = true;
    // Statuses are combined bit by bit, so the result is OK only if both are. Two different
    // failures may merge into a value that matches neither, so test it against OK only.
    return requant | extra;
}

uint32_t ozm_nn_graph_quant::handle_elementwise_mul(ozm_nn_node_base& node, ozm_nn_quant&, bool& changed) {
    if (node.port_count(OZM_NN_PORT_INPUT) != 2) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Tensors supply the types, scales and offsets; the connected nodes tell whether an operand is
    // constant and whether its scale may move.
    ozm_nn_tensor* t[2] = {port_tensor(node, OZM_NN_PORT_INPUT, 0), port_tensor(node, OZM_NN_PORT_INPUT, 1)};
    ozm_nn_node* p[2] = {ozm_nn_helper::get_connected_node(node, OZM_NN_PORT_INPUT, 0),
                         ozm_nn_helper::get_connected_node(node, OZM_NN_PORT_INPUT, 1)};
    if (t[0] == nullptr || t[1] == nullptr || p[0] == nullptr || p[1] == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const multiply_bounds* bounds = nullptr;
    for (const multiply_bounds& row : multiply_table) {
        if (row.a == t[0]->data_type() && row.b == t[1]->data_type()) {
            bounds = &row;
        }
    }
    if (bounds == nullptr) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    uint32_t st = OZM_NN_STATUS_OK;
    int lo_code[2] = {0, 0};
    // Default code range of an operand whose values are not known in advance; a constant replaces
    // it with the codes it really holds, which can rule out an overflow that the full range would
    // suggest.
    int hi_code[2] = {bounds->codes, bounds->codes};
    for (int k = 0; k < 2; ++k) {
        if (p[k]->type() == OZM_NN_NODE_CONSTANT_DATA) {
            int lo = 0;
            int hi = 0;
            const uint32_t s = ozm_nn_tensor_util::get_min_max(*t[k], lo, hi);
            st |= s;
            if (s == OZM_NN_STATUS_OK) {
                lo_code[k] = lo;
                hi_code[k] = hi;
            }
        }
    }
    // Kept in 64 bits so that the product below cannot wrap: two codes of 65535 already give
    // 4294836225, too large for a 32-bit int.
    const int64_t o0 = t[0]->quantization().offset;
    const int64_t o1 = t[1]->quantization().offset;
    double r = 0.0;
    // A product of two ranges takes its extremes at the corners, so four combinations are enough.
    for (int a : {lo_code[0], hi_code[0]}) {
        for (int b : {lo_code[1], hi_code[1]}) {
            const int64_t product = (a + o0) * (b + o1);
            // Stays 0 for a product that fits. For 8-bit codes with offset 0, 255 * 255 = 65025
            // exceeds 32767 and gives about 1.984. With both offsets at -128 the largest product
            // is 16384, so nothing overflows. Below the lower bound both numbers are negative, so
            // the ratio is positive again.
            double ratio = 0.0;
            if (product > bounds->hi) {
                ratio = static_cast<double>(product) / static_cast<double>(bounds->hi);
            } else if (product < bounds->lo) {
                ratio = static_cast<double>(product) / static_cast<double>(bounds->lo);
            }
            r = ratio > r ? ratio : r;
        }
    }
    if (r < 1.0) {
        return OZM_NN_STATUS_OK;
    }
    // Only an operand computed by an operation may get a new scale; constants and graph inputs
    // keep theirs.
    const bool op0 = p[0]->type() == OZM_NN_NODE_OP;
    const bool op1 = p[1]->type() == OZM_NN_NODE_OP;
    double scale0 = t[0]->quantization().scale;
    double scale1 = t[1]->quantization().scale;
    // Larger scales mean smaller codes for the same real values. Sharing the factor as a square
    // root costs both operands equal precision: for 1.984 each scale grows by about 1.409, and
    // together they grow by 1.984.
    if (op0 && op1) {
        scale0 *= std::sqrt(r);
        scale1 *= std::sqrt(r);
    } else if (op0) {
        scale0 *= r;
    } else if (op1) {
        scale1 *= r;
    } else {
        ozm_nn_logging::warn("Elementwise multiply might saturate!");
        return OZM_NN_STATUS_OK;
    }
    // Both operands pass through here, even one whose scale did not move; its bounds are then
    // recomputed over the full code range.
    st |= rescale(t[0]->quantization(), static_cast<float>(scale0));
    st |= rescale(t[1]->quantization(), static_cast<float>(scale1));
    if (st == OZM_NN_STATUS_OK) {
        changed = true;
    }
    return st;
}

uint32_t ozm_nn_graph_quant::adjust_input_quant(ozm_nn_node_base& node) {
    // Input ports are data, weights and bias in that order, and all three are required.
    ozm_nn_tensor* data = port_tensor(node, OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* weights = port_tensor(node, OZM_NN_PORT_INPUT, 1);
    ozm_nn_tensor* bias = port_tensor(node, OZM_NN_PORT_INPUT, 2);
    if (data == nullptr || weights == nullptr || bias == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (weights->quantization().is_per_channel_quant()) {
        ozm_nn_logging::warn("Skipping quantization check for per-channel quant.");
        return OZM_NN_STATUS_OK;
    }
    float data_scale = 0.0f;
    float weight_scale = 0.0f;
    // The combined status is looked at only after the bias test, so a convolution with an
    // unquantised bias returns OK whatever the kinds of the other two.
    const uint32_t st = check_scale(data->quantization(), data_scale) | check_scale(weights->quantization(), weight_scale);
    const ozm_nn_quant& bq = bias->quantization();
    if (bq.type == OZM_NN_QUANT_NONE) {
        return OZM_NN_STATUS_OK;
    }
    // Spreads the bias range over the 2^32 - 1 steps of a 32-bit code. The subtraction is done in
    // double to keep precision for wide ranges.
    const float bias_scale = static_cast<float>((static_cast<double>(bq.max) - bq.min) / 4294967295.0);
    if (std::fabs(bias_scale) < 1.1920929e-7f) {
        ozm_nn_logging::warn("Bad quantization: zero scale!");
    }
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    // The data scale at which data scale * weight scale equals the bias scale. With bias scale
    // 0.02 and weight scale 0.1 it is 0.2.
    const double ratio = static_cast<double>(bias_scale) / weight_scale;
    // Written as a negated comparison so that a NaN on either side also leaves the input
    // unchanged.
    if (!(ratio - data_scale > 1.1920928955078125e-7)) {
        return OZM_NN_STATUS_OK;
    }
    // Needs no null test, since the data tensor was already obtained through this port.
    const ozm_nn_port_base* in = node.get_port(OZM_NN_PORT_INPUT, 0);
    // One producer that cannot take a new range is enough to leave the input as it is.
    for (uint32_t i = 0; i < in->pair_count(); ++i) {
        const ozm_nn_port_base* peer = in->pair_port(static_cast<int>(i));
        if (peer == nullptr || !rerangeable(peer->owner())) {
            return OZM_NN_STATUS_OK;
        }
    }
    const double f = ratio / data_scale;
    // A zero weight or data scale gives no usable factor.
    if (!std::isfinite(f)) {
        return OZM_NN_STATUS_OK;
    }
    ozm_nn_logging::info("Adjusting input quant from %f to %f", static_cast<double>(data_scale), ratio);
    ozm_nn_quant& dq = data->quantization();
    // Scaling both ends by the same factor keeps the position of zero within the range. Going from
    // data scale 0.05 to 0.2 gives a factor of 4, so [-1, 1] becomes [-4, 4].
    ozm_nn_helper::re_quantization(dq, static_cast<float>(f * dq.min), static_cast<float>(f * dq.max), false);
    return OZM_NN_STATUS_OK;
}
