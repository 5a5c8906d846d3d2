/*
 * Recomputes the bias words of depthwise layers from the graph's own tensors and compares them
 * with the words placed for the hardware. Layers are walked in the compiler's traversal order: the
 * node's input 2 supplies the caller's bias, the target the placed words and weights, and the
 * kernel the lane count. A layer that lacks one of these is passed over uncounted, so `layers`
 * tells the caller how much was really compared.
 */
#include "support/depthwise_bias_check.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "graph/ozm_nn_graph_traverser_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor.h"
#include "kernels/npu_ti_kernel_depthwise_conv.h"
#include "targets/ozm_nn_target_depthwise_conv.h"

namespace wyx_test {

namespace {

ozm_nn_tensor* input_tensor(ozm_nn_node_base& node, uint32_t index) {
    if (index >= node.port_count(OZM_NN_PORT_INPUT)) {
        return nullptr;
    }
    ozm_nn_port_base* port = node.get_port(OZM_NN_PORT_INPUT, static_cast<int>(index));
    return port == nullptr ? nullptr : port->tensor();
}

// The caller's bias of channel c as a real value; false when its data or
// kind is none the graph API hands over (int32 codes of a TF32 scale, or
// floats).
bool real_bias(const ozm_nn_tensor& bias, uint32_t c, double& value) {
    const ozm_nn_data_storage& s = bias.storage();
    // The sum runs in 64 bits so that a large channel cannot wrap past the test. With a size of 8,
    // channels 0 and 1 pass and channel 2, which needs 12 bytes, fails.
    if (s.data == nullptr || uint64_t{c} * 4 + 4 > s.size) {
        return false;
    }
    if (bias.data_type() == OZM_NN_DATA_FLOAT32) {
        float f;
        std::memcpy(&f, s.data + s.offset + 4 * c, 4);
        value = f;
        return true;
    }
    if (bias.data_type() != OZM_NN_DATA_INT32) {
        return false;
    }
    int32_t code;
    std::memcpy(&code, s.data + s.offset + 4 * c, 4);
    const ozm_nn_quant& q = bias.quantization();
    // The offset is taken off in double, which holds any int32 exactly. Code 100 with offset 0 and
    // scale 0.5 gives 50.0.
    value = (static_cast<double>(code) - q.offset) * q.scale;
    return true;
}

}  // namespace

std::vector<dma_finding> check_depthwise_biases(ozm_nn_compiler_base& compiler, uint32_t& layers) {
    std::vector<dma_finding> findings;
    layers = 0;
    ozm_nn_graph_traverser_base* order = compiler.get_graph_traverser();
    if (order == nullptr) {
        return findings;
    }
    for (uint32_t i = 0; i < order->count(); ++i) {
        ozm_nn_node_base* node = (*order)[static_cast<int>(i)];
        if (node == nullptr || node->type() != OZM_NN_NODE_OP) {
            continue;
        }
        // A failed cast gives null, and the lookups below pass that null on, so one test further
        // down drops other kinds of layer.
        auto* target = dynamic_cast<ozm_nn_target_depthwise_conv*>(compiler.get_target(node));
        auto* kernel = target == nullptr ? nullptr : dynamic_cast<npu_ti_kernel_depthwise_conv*>(target->get_kernel());
        const ozm_nn_tensor* input = input_tensor(*node, 0);
        const ozm_nn_tensor* bias = input_tensor(*node, 2);
        const ozm_nn_tensor* words = target == nullptr ? nullptr : target->hw_bias();
        const ozm_nn_tensor* weights = target == nullptr ? nullptr : target->hw_weights();
        if (kernel == nullptr || input == nullptr || bias == nullptr || words == nullptr || weights == nullptr ||
            words->storage().data == nullptr) {
            continue;
        }
        const double step = static_cast<double>(input->quantization().scale) * weights->quantization().scale;
        double first = 0.0;
        // Written as a negation so that a NaN step is refused along with zero, since `step`
        // divides below. Reading channel 0 only probes whether the bias is readable.
        if (!(step > 0.0) || !real_bias(*bias, 0, first)) {
            continue;  // a bias kind the graph API does not hand over: not read
        }
        ++layers;
        const double lanes = kernel->mac16() ? 1.0 : kernel->layer_params().num_macs;
        const ozm_nn_data_storage& s = words->storage();
        uint64_t channels = 1;
        for (int size : bias->shape()) {
            // A dimension of zero or less leaves no channels and the loop does not run.
            channels *= size > 0 ? static_cast<uint64_t>(size) : 0;
        }
        for (uint32_t c = 0; c < channels && uint64_t{c} * 4 + 4 <= s.size; ++c) {
            double real = 0.0;
            if (!real_bias(*bias, c, real)) {
                break;
            }
            int32_t word;
            std::memcpy(&word, s.data + s.offset + 4 * c, 4);
            // The conversion rounds once in single precision: a code's
            // worth, and a few millionths of a large code.
            const double expected = std::nearbyint(real / step) * lanes;
            // With bias 2.0, step 0.01 and 4 lanes, 800 is expected and the slack is 4.0008, so
            // 796 to 804 pass.
            const double slack = lanes * (1.0 + std::fabs(real / step) * 1e-6);
            if (std::fabs(word - expected) > slack) {
                char what[192];
                std::snprintf(what, sizeof what, "channel %u holds %d; its bias %g in steps of %g times %g lanes is %.0f",
                              c, word, real, step, lanes, expected);
                findings.push_back({node->name(), "bias", "network data", what});
                // Stopping here keeps it to one finding per layer.
                break;
            }
        }
    }
    return findings;
}

}  // namespace wyx_test
