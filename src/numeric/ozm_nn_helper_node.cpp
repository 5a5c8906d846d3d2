// Tensor, node and shape helpers of ozm_nn_helper: reaching tensors and
// neighbours through ports, dimensions, operation predicates, copies into
// another element type and the constant-input test.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "graph/ozm_nn_checked_size.h"
#include "graph/ozm_nn_node.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "graph/ozm_nn_tensor_base.h"
#include "numeric/ozm_nn_helper.h"
#include "numeric/ozm_nn_tensor_util.h"

namespace {

// An operation needs a single row, because the search stops at the first match, and one without a
// row answers false to all three predicates. The rows marked cubic are marked as activations too,
// but not the reverse: RELU, PRELU, CLAMP and RELUX have no cubic mark.
struct op_predicate_row {
    ozm_nn_op_type op;
    bool activation;
    bool cubic;
    bool convolution;
};

// The operation predicates, one row per operation any of them accepts.
constexpr op_predicate_row kOpPredicates[] = {
    {OZM_NN_OP_CONV2D, false, false, true},
    {OZM_NN_OP_DEPTHWISE_CONV2D, false, false, true},
    {OZM_NN_OP_DECONV, false, false, true},
    {OZM_NN_OP_DEPTHWISE_DECONV, false, false, true},
    {OZM_NN_OP_FULLY_CONNECTED, false, false, true},
    {OZM_NN_OP_RELU, true, false, false},
    {OZM_NN_OP_PRELU, true, false, false},
    {OZM_NN_OP_CLAMP, true, false, false},
    {OZM_NN_OP_RELUX, true, false, false},
    {OZM_NN_OP_SIGMOID, true, true, false},
    {OZM_NN_OP_TANH, true, true, false},
    {OZM_NN_OP_SWISH, true, true, false},
    {OZM_NN_OP_HSWISH, true, true, false},
    {OZM_NN_OP_LEAKYRELU, true, true, false},
};

const op_predicate_row* predicate_row(ozm_nn_op_type op) {
    for (const auto& row : kOpPredicates) {
        if (row.op == op) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

ozm_nn_tensor* ozm_nn_helper::get_tensor(ozm_nn_node& node, ozm_nn_port_type type, int index) {
    const uint32_t count = node.port_count(type);
    // The count 0xFFFFFFFF is refused by itself, since nearly any non-negative index would pass
    // the range comparison against it. The sign test comes first because the cast would turn -1
    // into a large unsigned value.
    if (index < 0 || count == 0xFFFFFFFFu || static_cast<uint32_t>(index) >= count) {
        return nullptr;
    }
    ozm_nn_port_base* port = node.port(type, index);
    return port == nullptr ? nullptr : port->tensor();
}

// Follows the port to the node at the other end of its pairing. The answer is nullptr unless there
// is exactly one pairing, so an output that feeds two consumers has no connected node here.
ozm_nn_node* ozm_nn_helper::get_connected_node(ozm_nn_node& node, ozm_nn_port_type type,
                                               int index) {
    ozm_nn_port_base* port = node.port(type, index);
    if (port == nullptr || port->pair_count() != 1) {
        return nullptr;
    }
    ozm_nn_port_base* peer = port->pair_port(0);
    return peer == nullptr ? nullptr : peer->owner();
}

// The shape is read in the order batch, height, width, depth: {1, 224, 320, 3} gives width 320,
// height 224, depth 3 and batch 1. A shape of another rank returns 5 and leaves the four outputs
// as they were.
uint32_t ozm_nn_helper::get_tensor_dims(const ozm_nn_tensor& t, int& width, int& height,
                                        int& depth, int& batch) {
    const ozm_nn_tensor_shape& shape = t.shape();
    if (shape.size() != 4) {
        return 5;
    }
    width = shape[2];
    height = shape[1];
    depth = shape[3];
    batch = shape[0];
    return 0;
}

// Multiplies the four sizes, so {1, 224, 320, 3} counts 215040 elements. On status 5 the caller's
// count is not written.
uint32_t ozm_nn_helper::get_tensor_elems(const ozm_nn_tensor& t, int& count) {
    const ozm_nn_tensor_shape& shape = t.shape();
    uint64_t product = 0;
    // A negative size or a count past the int range cannot be an element
    // count.
    if (shape.size() != 4 ||
        !ozm_nn_checked_size::product(shape, std::numeric_limits<int>::max(), product)) {
        return 5;
    }
    count = static_cast<int>(product);
    return 0;
}

// Rounds a non-negative n up to a multiple of a positive k. With k = 8, 13 gives s = 21 and q =
// 16, the result; 16 gives s = 24, itself a multiple, so n comes back unchanged. The sum is 64-bit
// so that n + k cannot overflow, and n is also returned when the multiple would not fit an int.
int ozm_nn_helper::ge_num_divisible_by_k(int n, int k) {
    if (k == 0) {
        return n;  // no multiple of 0 but 0 itself; nothing asks for one
    }
    const int64_t s = static_cast<int64_t>(n) + k;
    const int64_t q = (s / k) * k;
    if (q == s) {
        return n;
    }
    return q > std::numeric_limits<int>::max() ? n : static_cast<int>(q);
}

bool ozm_nn_helper::is_activation_op(ozm_nn_op_type op) {
    const op_predicate_row* row = predicate_row(op);
    return row != nullptr && row->activation;
}

bool ozm_nn_helper::is_cubic_activation_op(ozm_nn_op_type op) {
    const op_predicate_row* row = predicate_row(op);
    return row != nullptr && row->cubic;
}

bool ozm_nn_helper::is_convolution_family(ozm_nn_op_type op) {
    const op_predicate_row* row = predicate_row(op);
    return row != nullptr && row->convolution;
}

// Names the same five functions that carry the cubic mark in kOpPredicates. The two lists are
// independent, so a change to one has to be made in the other as well.
bool ozm_nn_helper::is_cubic_activation_fused(ozm_nn_fused_activation activation) {
    return activation == OZM_NN_ACTIVATION_TANH || activation == OZM_NN_ACTIVATION_SIGMOID ||
           activation == OZM_NN_ACTIVATION_SWISH || activation == OZM_NN_ACTIVATION_HSWISH ||
           activation == OZM_NN_ACTIVATION_LEAKYRELU;
}

// A pooling is global when its window covers the input's whole height and width: a window with 7
// and 7 at positions 1 and 2 over an input of {1, 7, 7, 512}. Entry 0 of the window is not
// compared, and a missing input tensor counts as not global.
bool ozm_nn_helper::is_global_pooling(ozm_nn_node& node) {
    if (node.op_type() != OZM_NN_OP_AVGPOOL && node.op_type() != OZM_NN_OP_MAXPOOL) {
        return false;
    }
    const ozm_nn_tensor* input = get_tensor(node, OZM_NN_PORT_INPUT, 0);
    if (input == nullptr || input->shape().size() < 3) {
        return false;
    }
    const ozm_nn_dims_info& window = node.prop_container().pooling();
    return window.size() >= 3 && window[1] == input->shape()[1] && window[2] == input->shape()[2];
}

bool ozm_nn_helper::is_same_shape(const ozm_nn_tensor& a, const ozm_nn_tensor& b) {
    return a.shape() == b.shape();
}

ozm_nn_tensor* ozm_nn_helper::copy_tensor(const ozm_nn_tensor& src, const ozm_nn_data_type& type) {
    // The record matches the new element type: unsigned 8- and 16-bit data
    // get an unsigned range, so type and signedness agree.
    ozm_nn_quant q;
    q.type = get_quant_type(type);
    q.scale = 0.0f;
    q.offset = 0;
    q.is_signed = type != OZM_NN_DATA_FLOAT32 && ozm_nn_data_type_signed(type);
    if (q.type == OZM_NN_QUANT_TF8 || q.type == OZM_NN_QUANT_TF16) {
        ozm_nn_quant::kind_range(q.type, q.is_signed, q.qmin, q.qmax);
    }
    return copy_tensor(src, type, q);
}

// Returns a new tensor that the caller must delete, or nullptr when allocation, the storage check
// or the conversion fails; each failure after construction deletes the half-made copy first.
ozm_nn_tensor* ozm_nn_helper::copy_tensor(const ozm_nn_tensor& src, const ozm_nn_data_type& type,
                                          const ozm_nn_quant& record) {
    ozm_nn_tensor_base* copy =
        new (std::nothrow) ozm_nn_tensor_base(src.name(), type, src.shape(), record);
    if (copy == nullptr) {
        return nullptr;
    }
    if (alloc_tensor(*copy, src.layout()) != 0) {
        delete copy;
        return nullptr;
    }
    // With equal element types the stored values are taken over unchanged, so they keep their
    // meaning only under the source's own quantization. That is why the record passed in is
    // replaced here and matters just for a real conversion.
    if (src.data_type() == type) {
        const ozm_nn_data_storage& from = src.storage();
        ozm_nn_data_storage& to = copy->storage();
        // The size check keeps the copy below from running past the new storage. A source without
        // data yields nullptr, not an empty tensor.
        if (from.data == nullptr || from.size != to.size) {
            delete copy;
            return nullptr;
        }
        std::copy(from.data + from.offset, from.data + from.offset + from.size, to.data);
        copy->quantization() = src.quantization();
        return copy;
    }
    if (ozm_nn_tensor_util::convert(src, *copy) != 0) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// The answer is in result and the return value tells whether the question made sense. An
// operation's port is constant when its one peer belongs to a CONSTANT_DATA node; VARIABLE_DATA
// does not count. A port with no pairing or several gives 0 with false, while a port without a
// tensor gives 5.
uint32_t ozm_nn_helper::is_constant_tensor(ozm_nn_node& node, ozm_nn_port_type type, int index,
                                           bool& result) {
    result = false;
    if (node.type() == OZM_NN_NODE_CONSTANT_DATA) {
        // A constant node is asked about its own data, which sits on output 0; any other port of
        // it is an invalid request.
        if (type == OZM_NN_PORT_OUTPUT && index == 0) {
            result = true;
            return 0;
        }
        return 5;
    }
    if (node.type() != OZM_NN_NODE_OP) {
        return 0;
    }
    ozm_nn_port_base* port = node.port(type, index);
    if (port == nullptr || port->tensor() == nullptr) {
        return 5;
    }
    if (port->pair_count() != 1) {
        return 0;
    }
    ozm_nn_port_base* peer = port->pair_port(0);
    if (peer == nullptr || peer->owner() == nullptr) {
        return 5;
    }
    result = peer->owner()->type() == OZM_NN_NODE_CONSTANT_DATA;
    return 0;
}

// Total padding along one dimension, both sides together. Kernel 3, input 224, output 112, stride
// 2 and dilation 1 need 111 * 2 + 2 * 1 + 1 - 224 = 1. An input that already covers the windows
// gives 0. The products are formed in 64 bits, and the result is capped at the largest int.
int ozm_nn_helper::calculate_same_padding(int kernel, int input, int output, int stride,
                                          int dilation) {
    const int64_t total = (static_cast<int64_t>(output) - 1) * stride +
                          (static_cast<int64_t>(kernel) - 1) * dilation + 1 - input;
    if (total <= 0) {
        return 0;
    }
    return total > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                   : static_cast<int>(total);
}
