#include "support/dma_compile_view.h"

#include <algorithm>

#include "graph/ozm_nn_graph_traverser_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor_base.h"
#include "kernels/npu_bin_obj.h"
#include "kernels/npu_kernel.h"
#include "runtime/ozm_nn_buffer.h"
#include "sections/npu_dma_section.h"
#include "support/dma_element_order.h"
#include "support/depthwise_bias_check.h"
#include "support/dma_kernel_view.h"
#include "support/dma_transfer_checker.h"
#include "targets/ozm_nn_target_base.h"

namespace wyx_test {

namespace {

std::string symbol(uint32_t id) { return "$_" + std::to_string(id); }

// Tensor flags: 0 an activation, 1 a graph input, 2 a graph output, from 3
// on weights, biases and other constants.
constexpr uint32_t kFirstConstantFlag = 3;

ozm_nn_tensor* port_tensor(ozm_nn_node_base& node, ozm_nn_port_type type, uint32_t index) {
    if (index >= node.port_count(type)) {
        return nullptr;
    }
    ozm_nn_port_base* port = node.get_port(type, static_cast<int>(index));
    return port == nullptr ? nullptr : port->tensor();
}

// Where memory planning put a tensor: a graph input or output in its own
// buffer, a tensor placed inside one (a concatenation's input) in that
// tensor's buffer, anything else in the intermediate buffer.
dma_tensor_place place_of(const ozm_nn_tensor& t) {
    dma_tensor_place p;
    const auto* base = dynamic_cast<const ozm_nn_tensor_base*>(&t);
    const ozm_nn_tensor* ref = base == nullptr ? nullptr : base->ref_tensor();
    p.element_size = t.element_size();
    p.size = t.storage().size;
    p.layout = t.storage().layout;
    p.shares_rows = ref != nullptr;
    const ozm_nn_tensor_shape& shape = t.shape();
    if (shape.size() == 4 && shape[1] >= 0 && shape[2] >= 0) {
        p.height = static_cast<uint64_t>(shape[1]);
        p.width = static_cast<uint64_t>(shape[2]);
    }
    if (t.flag() != 0) {
        p.buffer = symbol(t.id());
    } else if (ref != nullptr && ref->flag() != 0) {
        p.buffer = symbol(ref->id());
        p.offset = t.storage().offset - std::min(t.storage().offset, ref->storage().offset);
    } else {
        p.buffer = symbol(ozm_nn_target_base::intermediate_buffer);
        p.offset = t.storage().offset;
    }
    return p;
}

// A constant input of a layer is read from its target's copy, which the
// kernel's layout and memory record of the item place: "$_<buffer>+<offset>".
bool copy_place(npu_kernel& kernel, npu_data_type item, uint32_t element_size, dma_tensor_place& p) {
    npu_data_layout_descriptor layout;
    npu_mem_info mem;
    if (kernel.get_data_layout(item, layout) != 0 || kernel.get_data_mem_info(item, mem) != 0) {
        return false;
    }
    const size_t plus = mem.addr_symbol.find('+');
    const std::string buffer = mem.addr_symbol.substr(0, plus);
    const uint64_t offset = plus == std::string::npos ? 0 : std::stoull(mem.addr_symbol.substr(plus + 1));
    p = dma_kernel_view::place_of(layout, element_size, buffer, offset);
    return true;
}

}  // namespace

bool dma_compile_view::build(ozm_nn_compiler_base& compiler, dma_network& network, std::string& failure) {
    network = dma_network{};
    network.version = compiler.get_compiling_option(OZM_NN_COMPILE_PROP_HW_V2) != 0 ? 2 : 1;
    for (const ozm_nn_bin_item_info& item : compiler.get_bin_info()) {
        network.buffers[symbol(item.patch_id)] = item.size;
        if (item.kind == OZM_NN_BIN_ITEM_BLOB && item.buffer != nullptr) {
            const auto* bytes = static_cast<const uint8_t*>(item.buffer->native());
            if (bytes != nullptr) {
                network.blob.assign(bytes, bytes + item.size);
            }
            item.buffer->complete();
        }
    }
    if (network.blob.empty()) {
        failure = "the compile made no blob";
        return false;
    }
    for (const ozm_nn_io_item_info& io : compiler.get_io_info()) {
        if (io.tensor != nullptr) {
            network.buffers[symbol(io.tensor_id)] = io.tensor->storage().size;
        }
    }
    ozm_nn_graph_traverser_base* order = compiler.get_graph_traverser();
    if (order == nullptr) {
        failure = "the compile left no traversal";
        return false;
    }
    // A single-layer blob holds only the chosen one of the layers counted.
    const uint32_t single = compiler.get_compiling_option(OZM_NN_COMPILE_PROP_SINGLE_LAYER);
    uint32_t counted = 0;
    for (uint32_t i = 0; i < order->count(); ++i) {
        ozm_nn_node_base* node = (*order)[static_cast<int>(i)];
        if (node == nullptr || node->type() != OZM_NN_NODE_OP) {
            continue;
        }
        ozm_nn_target_base* target = compiler.get_target(node);
        if (target == nullptr || !target->can_generate_code()) {
            continue;
        }
        if (single != 0xFFFFFFFFu && single != counted++) {
            continue;
        }
        npu_kernel* kernel = target->get_kernel();
        npu_bin_obj bin;
        if (kernel == nullptr || kernel->get_npu_obj(bin) != 0) {
            failure = "layer " + node->name() + " has no sections";
            return false;
        }
        dma_layer_plan plan;
        plan.name = node->name();
        for (uint32_t item = 0; item < kDmaItems; ++item) {
            plan.has_image[item] = bin.dma[item] != nullptr;
            plan.section[item] = bin.dma[item] != nullptr ? bin.dma[item]->getName() : "";
        }
        ozm_nn_tensor* first = port_tensor(*node, OZM_NN_PORT_INPUT, 0);
        ozm_nn_tensor* second = port_tensor(*node, OZM_NN_PORT_INPUT, 1);
        plan.elementwise_one_tensor = bin.dma[5] != nullptr && first != nullptr && first == second;
        if (ozm_nn_tensor* out = port_tensor(*node, OZM_NN_PORT_OUTPUT, 0); out != nullptr && bin.dma[4] != nullptr) {
            plan.has_output = true;
            plan.output = place_of(*out);
        }
        // Constants a layer takes as an input are read from the copy its
        // target places among the network data, not from the graph's tensor.
        const auto feature_map = [](const ozm_nn_tensor* t) { return t != nullptr && t->flag() < kFirstConstantFlag; };
        if (feature_map(first) && bin.dma[0] != nullptr) {
            plan.inputs.push_back(place_of(*first));
        }
        // An element-wise layer may read both inputs with the first read.
        if (feature_map(second) && second != first && (bin.dma[5] != nullptr || bin.dma[0] != nullptr)) {
            plan.inputs.push_back(place_of(*second));
        }
        plan.elementwise = dma_element_order::applies_to(kernel->get_op_type());
        for (uint32_t port = 0; plan.elementwise && port < 2; ++port) {
            const ozm_nn_tensor* t = port == 0 ? first : second;
            dma_tensor_place p;
            if (t == nullptr) {
                continue;
            }
            if (feature_map(t)) {
                plan.operands.push_back(place_of(*t));
            } else if (copy_place(*kernel, port == 0 ? NPU_DATA_INPUT : NPU_DATA_INPUT2, t->element_size(), p)) {
                plan.operands.push_back(p);
            }
        }
        dma_kernel_view::needs(*kernel, plan);
        network.layers.push_back(std::move(plan));
    }
    return true;
}

dma_check_report dma_compile_view::check(ozm_nn_compiler_base& compiler) {
    dma_network network;
    std::string failure;
    if (!build(compiler, network, failure)) {
        dma_check_report report;
        report.failure = failure;
        return report;
    }
    dma_check_report report = dma_transfer_checker::check(network);
    // What the depthwise layers' bias reads move: words that stand for the
    // layers' biases at the lane count their mode scales by.
    for (dma_finding& f : check_depthwise_biases(compiler, report.depthwise_biases)) {
        report.findings.push_back(std::move(f));
    }
    return report;
}

}  // namespace wyx_test
