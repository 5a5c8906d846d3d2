// Requantisation of tensors and nodes in ozm_nn_helper: new ranges for
// stored integer data that keep its real values, precision conversion of
// nodes with their constant inputs, and the default 32-bit output record.

#include <cstdint>
#include <vector>

#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_requant.h"
#include "graph/ozm_nn_tensor.h"
#include "graph/ozm_nn_tensor_base.h"
#include "numeric/ozm_nn_helper.h"

template <typename S, typename D>
int ozm_nn_helper::requant_data(ozm_nn_tensor& t, ozm_nn_quant& target) {
    return ozm_nn_requant::requant_data<S, D>(t, target);
}

// The template body lives in this source file, so other files can link only against the pairs
// instantiated here. The first two change the width between 8 and 16 bits; the remaining ones keep
// the element type. A new pair needs its own line.
template int ozm_nn_helper::requant_data<unsigned char, unsigned short>(ozm_nn_tensor&,
                                                                        ozm_nn_quant&);
template int ozm_nn_helper::requant_data<unsigned short, unsigned char>(ozm_nn_tensor&,
                                                                        ozm_nn_quant&);
template int ozm_nn_helper::requant_data<unsigned char, unsigned char>(ozm_nn_tensor&, ozm_nn_quant&);
template int ozm_nn_helper::requant_data<unsigned short, unsigned short>(ozm_nn_tensor&,
                                                                         ozm_nn_quant&);
template int ozm_nn_helper::requant_data<unsigned int, unsigned int>(ozm_nn_tensor&, ozm_nn_quant&);
template int ozm_nn_helper::requant_data<signed char, signed char>(ozm_nn_tensor&, ozm_nn_quant&);
template int ozm_nn_helper::requant_data<short, short>(ozm_nn_tensor&, ozm_nn_quant&);
template int ozm_nn_helper::requant_data<int, int>(ozm_nn_tensor&, ozm_nn_quant&);

namespace {

// Rewrites integer data in its own element type; float and the types
// without an integer instance keep their data (0).
int requant_same_type(ozm_nn_tensor& t, ozm_nn_quant& q) {
    // The instance has to match the stored element type, since it decides how the tensor's bytes
    // are read and written.
    switch (t.data_type()) {
        case OZM_NN_DATA_UINT8:
            return ozm_nn_helper::requant_data<unsigned char, unsigned char>(t, q);
        case OZM_NN_DATA_UINT16:
            return ozm_nn_helper::requant_data<unsigned short, unsigned short>(t, q);
        case OZM_NN_DATA_UINT32:
            return ozm_nn_helper::requant_data<unsigned int, unsigned int>(t, q);
        case OZM_NN_DATA_INT8:
            return ozm_nn_helper::requant_data<signed char, signed char>(t, q);
        case OZM_NN_DATA_INT16:
            return ozm_nn_helper::requant_data<short, short>(t, q);
        case OZM_NN_DATA_INT32:
            return ozm_nn_helper::requant_data<int, int>(t, q);
        default:
            return 0;
    }
}

// The operations if_support_requant accepts. Of the activations, RELU and PRELU alone are listed,
// so SIGMOID or CLAMP answers false.
constexpr ozm_nn_op_type kRequantOps[] = {
    OZM_NN_OP_CONV2D,          OZM_NN_OP_DEPTHWISE_CONV2D, OZM_NN_OP_DECONV,
    OZM_NN_OP_DEPTHWISE_DECONV, OZM_NN_OP_AVGPOOL,        OZM_NN_OP_MAXPOOL,
    OZM_NN_OP_ELEMENTWISE_ADD, OZM_NN_OP_ELEMENTWISE_SUB,  OZM_NN_OP_ELEMENTWISE_MUL,
    OZM_NN_OP_FULLY_CONNECTED, OZM_NN_OP_RESIZE_BILINEAR,  OZM_NN_OP_RELU,
    OZM_NN_OP_PRELU,
};

}  // namespace

// Gives the tensor a new real range and rewrites its stored integers to fit. The new record is
// prepared in a copy; min and max are used only if the current record is complete, otherwise it
// stays as it was.
uint32_t ozm_nn_helper::re_quant_tensor_min_max(ozm_nn_tensor& t, float min, float max) {
    ozm_nn_quant next = t.quantization();
    uint32_t status = 0;
    if (is_quant_complete(next)) {
        status = re_quantization(next, min, max, false);
    }
    const ozm_nn_data_storage& storage = t.storage();
    // A tensor without data just takes the new record. Where data exists, the status of the
    // rewrite replaces the one from the range calculation.
    if (status != 2 && storage.data != nullptr && storage.size != 0) {
        // The rewrite runs while t still carries the old record, so the old and the new meaning of
        // the integers are both at hand. Storing next first would lose the scale the data was
        // written with.
        status = static_cast<uint32_t>(requant_same_type(t, next));
    }
    t.quantization() = next;
    return status;
}

// Translates scale and offset into a real range on a scratch copy and hands that range on, so both
// entry points share one way of rewriting data. For codes 0 ... 255, scale 0.5 and offset -128
// pass on -64 ... 63.5. The final scale is therefore derived again from the range, not copied from
// the argument.
uint32_t ozm_nn_helper::re_quant_tensor_delta_offset(ozm_nn_tensor& t, float scale,
                                                     int32_t offset) {
    ozm_nn_quant next = t.quantization();
    if (is_quant_complete(next)) {
        re_quantization_delta_offset(next, scale, offset, false);
    }
    return re_quant_tensor_min_max(t, next.min, next.max);
}

// Converts the nodes in list order and, for the two modes that change the weight width, their
// constant and variable inputs as well. It stops at the first failure with that status; nodes
// converted before it stay converted, so a failed call can leave the list partly changed. A null
// entry fails the cast and gives 5.
uint32_t ozm_nn_helper::requant_node(const std::vector<ozm_nn_node*>& nodes, uint32_t mode) {
    if (nodes.empty()) {
        return 5;
    }
    const bool weights_change_width = mode == OZM_NN_CONVERT_W8A8_TO_W16A16 ||
                                      mode == OZM_NN_CONVERT_W16A16_TO_W8A8;
    for (ozm_nn_node* n : nodes) {
        ozm_nn_node_base* node = dynamic_cast<ozm_nn_node_base*>(n);
        if (node == nullptr) {
            return 5;
        }
        uint32_t status = node->convert(mode);
        const uint32_t inputs = node->port_count(OZM_NN_PORT_INPUT);
        // The mode and the status are part of the loop condition: other modes never look at the
        // inputs, and a failed conversion ends the walk at once.
        for (uint32_t i = 0; weights_change_width && status == 0 && i < inputs; ++i) {
            ozm_nn_node_base* producer = dynamic_cast<ozm_nn_node_base*>(
                get_connected_node(*node, OZM_NN_PORT_INPUT, static_cast<int>(i)));
            // An input without a single connected node is passed over, and so is one produced by
            // an operation, which is converted only if it is in the list itself.
            if (producer == nullptr || (producer->type() != OZM_NN_NODE_CONSTANT_DATA &&
                                        producer->type() != OZM_NN_NODE_VARIABLE_DATA)) {
                continue;
            }
            if (mode == OZM_NN_CONVERT_W8A8_TO_W16A16) {
                ozm_nn_logging::warn("Warn: node %s: potential saturation loss on 16-bit weight\n",
                                     node->name().c_str());
            }
            status = producer->convert(mode);
        }
        if (status != 0) {
            return status;
        }
    }
    return 0;
}

bool ozm_nn_helper::if_support_requant(ozm_nn_node& node) {
    for (ozm_nn_op_type op : kRequantOps) {
        if (node.op_type() == op) {
            return true;
        }
    }
    return false;
}

uint32_t ozm_nn_helper::set_default_qoz_output_quantization(ozm_nn_tensor* t) {
    if (t == nullptr) {
        return 5;
    }
    // A tensor that is already INT32 keeps its own record, so the defaults below never overwrite
    // one set earlier.
    if (t->data_type() == OZM_NN_DATA_INT32) {
        return 0;
    }
    t->set_data_type(OZM_NN_DATA_INT32);
    ozm_nn_quant& q = t->quantization();
    q.type = OZM_NN_QUANT_TF32;
    q.is_signed = true;
    q.offset = 0;
    // Scale and range belong together: 2^31 steps of 2^-20 are 2048, hence the limits of -2048 and
    // 2048. The exact upper end, 2147483647 * 2^-20, rounds to 2048 as a float. Changing the scale
    // means changing both limits.
    q.scale = 9.5367431640625e-07f;  // 2^-20
    q.qmin = -2147483648LL;
    q.qmax = 2147483647LL;
    q.min = -2048.0f;
    q.max = 2048.0f;
    return 0;
}
