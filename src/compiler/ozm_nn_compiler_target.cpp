#include "compiler/ozm_nn_compiler_target.h"

#include <string>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_graph_traverser_base.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_lut.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"
#include "kernels/npu_mem_model.h"
#include "numeric/ozm_nn_builder_helper.h"
#include "sections/npu_hw.h"
#include "targets/npu_perf_model_lut.h"
#include "targets/ozm_nn_compiler_internal.h"
#include "targets/ozm_nn_lut_base.h"
#include "targets/ozm_nn_target_base.h"

namespace {

// How a node's operation type chooses its target. NOP nodes get the io
// target only as graph inputs and outputs; AVGPOOL nodes are sorted by
// their padding; any other type is a custom operation when the firmware
// runs it as one.
enum class choice { fixed, io_only, avgpool };

struct op_target_row {
    ozm_nn_op_type op;
    choice how;
    ozm_nn_target_kind kind;
};

constexpr op_target_row kOpTargets[] = {
    {OZM_NN_OP_NOP, choice::io_only, OZM_NN_TARGET_IO},
    {OZM_NN_OP_CONV2D, choice::fixed, OZM_NN_TARGET_CONV2D},
    {OZM_NN_OP_FULLY_CONNECTED, choice::fixed, OZM_NN_TARGET_CONV2D},
    {OZM_NN_OP_DEPTHWISE_CONV2D, choice::fixed, OZM_NN_TARGET_DEPTHWISE_CONV},
    {OZM_NN_OP_DECONV, choice::fixed, OZM_NN_TARGET_DECONV},
    {OZM_NN_OP_DEPTHWISE_DECONV, choice::fixed, OZM_NN_TARGET_DECONV},
    {OZM_NN_OP_AVGPOOL, choice::avgpool, OZM_NN_TARGET_POOL},
    {OZM_NN_OP_MAXPOOL, choice::fixed, OZM_NN_TARGET_POOL},
    {OZM_NN_OP_CONCAT, choice::fixed, OZM_NN_TARGET_CONCAT},
    {OZM_NN_OP_ELEMENTWISE_ADD, choice::fixed, OZM_NN_TARGET_ELEMENTWISE_OP},
    {OZM_NN_OP_ELEMENTWISE_SUB, choice::fixed, OZM_NN_TARGET_ELEMENTWISE_OP},
    {OZM_NN_OP_ELEMENTWISE_MUL, choice::fixed, OZM_NN_TARGET_ELEMENTWISE_MUL},
    {OZM_NN_OP_RESIZE_BILINEAR, choice::fixed, OZM_NN_TARGET_RESIZE_BILINEAR},
    {OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR, choice::fixed, OZM_NN_TARGET_RESIZE_BILINEAR},
    {OZM_NN_OP_PRELU, choice::fixed, OZM_NN_TARGET_PRELU},
};

const op_target_row* row_of(ozm_nn_op_type op) {
    for (const op_target_row& row : kOpTargets) {
        if (row.op == op) {
            return &row;
        }
    }
    return nullptr;
}

// Consumers that take a producer's output whole, not in x tiles.
constexpr ozm_nn_op_type kWholeOutputConsumers[] = {
    OZM_NN_OP_CONCAT,
    OZM_NN_OP_ELEMENTWISE_ADD,
    OZM_NN_OP_ELEMENTWISE_SUB,
    OZM_NN_OP_ELEMENTWISE_MUL,
};

constexpr uint32_t kDefaultAlignment = 256;
constexpr uint32_t kCustomOpAlignment = 4096;

}  // namespace

ozm_nn_compiler_target::ozm_nn_compiler_target(ozm_nn_compiler_internal& context,
                                               const ozm_nn_target_maker_row* makers)
    : ozm_nn_compiler_stage(context, "target optimization"), makers_(makers) {}

ozm_nn_compiler_target::~ozm_nn_compiler_target() {
    // Targets go before the model they point at.
    targets_.clear();
}

void ozm_nn_compiler_target::set_hardware_parameters() {
    const bool hw20 = context().get_compiling_option(OZM_NN_COMPILE_PROP_HW_V2) == 1;
    const bool kwyf = context().get_compiling_option(OZM_NN_COMPILE_PROP_KWYF) != 0;
    npu_hw::init(hw20 ? NPU_VERSION_2_0 : NPU_VERSION_1_1, kwyf);
}

uint32_t ozm_nn_compiler_target::init() {
    const uint32_t lut_mode = context().get_compiling_option(OZM_NN_COMPILE_PROP_PERF_LUT_MODE);
    set_hardware_parameters();
    targets_.clear();
    perf_model_.reset();
    mem_model_ = std::make_unique<npu_mem_model>();
    perf_model_ = std::make_unique<npu_perf_model_lut>(*mem_model_);
    if (perf_model_->init() != 0 || perf_model_->enable_lut(lut_mode) != 0) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_target::cleanup() {
    targets_.clear();
    return OZM_NN_STATUS_OK;
}

std::unique_ptr<npu_lut_param[]> ozm_nn_compiler_target::convert_to_npu_lut(const ozm_lut_param* rows,
                                                                           uint32_t count) {
    if (rows == nullptr || count == 0) {
        return nullptr;
    }
    std::unique_ptr<npu_lut_param[]> out(new npu_lut_param[count]);
    for (uint32_t i = 0; i < count; ++i) {
        const ozm_lut_param& r = rows[i];
        npu_lut_param& p = out[i];
        p = npu_lut_param{};
        p.op_info.op = r.op_type;
        for (int k = 0; k < 3; ++k) {
            p.op_info.input[k] = r.input[k];
            p.op_info.output[k] = r.output[k];
        }
        for (int k = 0; k < 4; ++k) {
            p.op_info.kernel[k] = r.kernel[k];
        }
        for (int k = 0; k < 2; ++k) {
            p.op_info.stride[k] = r.stride[k];
            p.op_info.padding[k] = r.padding[k];
        }
        p.op_info.quant = r.quantization;
        p.implementation_id = r.implementation_id;
        for (uint32_t k = 0; k < npu_param_key_count; ++k) {
            p.values[k] = r.values[k];
        }
    }
    return out;
}

uint32_t ozm_nn_compiler_target::load_tuning_table(ozm_nn_graph_base& graph) {
    const uint32_t mode = context().get_compiling_option(OZM_NN_COMPILE_PROP_PERF_LUT_MODE);
    if (mode != npu_perf_model_lut::lut_both && mode != npu_perf_model_lut::lut_local_only) {
        return OZM_NN_STATUS_OK;
    }
    const auto platform =
        static_cast<ozm_nn_platform>(context().get_compiling_option(OZM_NN_COMPILE_PROP_HW_V2));
    const ozm_nn_lut_base* lut = graph.ozm_lut(platform);
    if (lut == nullptr || lut->lut() == nullptr || perf_model_ == nullptr) {
        return OZM_NN_STATUS_OK;
    }
    if (lut->lut_size() == 0) {
        return OZM_NN_STATUS_FAILURE;
    }
    std::unique_ptr<npu_lut_param[]> rows = convert_to_npu_lut(lut->lut(), lut->lut_size());
    return perf_model_->update_local_lut(rows.get(), lut->lut_size()) != 0
               ? OZM_NN_STATUS_INVALID_ARGUMENT
               : OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_target::avgpool_kind(ozm_nn_node_base& node, ozm_nn_target_kind& kind) const {
    ozm_nn_prop_container& props = node.prop_container();
    kind = OZM_NN_TARGET_POOL;
    if (props.include_padding()) {
        return OZM_NN_STATUS_OK;
    }
    ozm_nn_port_base* port = node.get_port(OZM_NN_PORT_INPUT, 0);
    ozm_nn_tensor* in = port == nullptr ? nullptr : port->tensor();
    if (in == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_dims_info window = props.pooling();
    const ozm_nn_dims_info stride = props.stride();
    ozm_nn_padding padding = props.padding();
    const uint32_t status = ozm_nn_builder_helper::compute_conv_padding(
        in->shape(), ozm_nn_tensor_shape(window.begin(), window.end()), stride, {1, 1, 1, 1}, padding);
    if (status != 0) {
        return status;
    }
    const auto& pads = padding.custom.pads;
    for (size_t dim = 1; dim <= 2 && dim < pads.size(); ++dim) {
        if (pads[dim].first != 0 || pads[dim].second != 0) {
            kind = OZM_NN_TARGET_AVGPOOL;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_target::handle_node(ozm_nn_node_base* node) {
    if (node == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_target_kind kind = OZM_NN_TARGET_CUSTOM;
    const op_target_row* row = row_of(node->op_type());
    if (row == nullptr) {
        if (!context().get_custom_op_status(node->op_type())) {
            return OZM_NN_STATUS_UNSUPPORTED;
        }
    } else if (row->how == choice::io_only) {
        if (node->type() != OZM_NN_NODE_INPUT && node->type() != OZM_NN_NODE_OUTPUT) {
            return OZM_NN_STATUS_UNSUPPORTED;
        }
        kind = row->kind;
    } else if (row->how == choice::avgpool) {
        const uint32_t status = avgpool_kind(*node, kind);
        if (status != 0) {
            return status;
        }
    } else {
        kind = row->kind;
    }
    const ozm_nn_target_maker make = makers_[kind].make;
    if (make == nullptr || perf_model_ == nullptr) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    std::unique_ptr<ozm_nn_target_base> target(make(*perf_model_, *node, context()));
    if (target == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    if (kind == OZM_NN_TARGET_CUSTOM) {
        OZM_NN_HW_MEM_ALIGNMENT = kCustomOpAlignment;
    }
    targets_[node] = std::move(target);
    return OZM_NN_STATUS_OK;
}

bool ozm_nn_compiler_target::is_xtiling_possible(ozm_nn_node_base* node) {
    for (ozm_nn_node_base* consumer : node->children()) {
        if (consumer->type() == OZM_NN_NODE_OUTPUT) {
            return false;
        }
        if (consumer->type() != OZM_NN_NODE_OP) {
            continue;
        }
        for (ozm_nn_op_type op : kWholeOutputConsumers) {
            if (consumer->op_type() == op) {
                return false;
            }
        }
    }
    return true;
}

uint32_t ozm_nn_compiler_target::run_xtiling_config(ozm_nn_graph_traverser_base* traverser) {
    if (traverser == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint32_t count = traverser->count();
    for (uint32_t i = 0; i < count; ++i) {
        ozm_nn_node_base* node = (*traverser)[static_cast<int>(i)];
        ozm_nn_target_base* target = get_target(node);
        if (target == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        target->enable_xtiling(is_xtiling_possible(node));
    }
    return OZM_NN_STATUS_OK;
}

ozm_nn_target_base* ozm_nn_compiler_target::get_target(ozm_nn_node_base* node) const {
    auto it = targets_.find(node);
    return it == targets_.end() ? nullptr : it->second.get();
}

uint32_t ozm_nn_compiler_target::process_targets(ozm_nn_graph_traverser_base& traverser,
                                                 uint32_t& max_candidates) {
    const uint32_t count = traverser.count();
    for (uint32_t i = 0; i < count; ++i) {
        ozm_nn_node_base* node = traverser[static_cast<int>(i)];
        ozm_nn_target_base* target = get_target(node);
        const uint32_t status = target == nullptr ? OZM_NN_STATUS_INVALID_ARGUMENT : target->process();
        if (target != nullptr && target->get_candidate_count() > max_candidates) {
            max_candidates = target->get_candidate_count();
        }
        if (status != 0) {
            if (node->name().empty()) {
                ozm_nn_logging::error("Process Target Error: %x", node->id());
            } else {
                ozm_nn_logging::error("Process Target Error: %s", node->name());
            }
            return status;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_target::compile(ozm_nn_graph_base& graph) {
    // Again here, where compiles are one at a time: a compiler initialised
    // meanwhile for other properties must not change what this compile's
    // kernels and sections read.
    set_hardware_parameters();
    const uint32_t table = load_tuning_table(graph);
    if (table != 0) {
        return table;
    }
    ozm_nn_graph_traverser_base* traverser = context().get_graph_traverser();
    if (traverser == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The larger alignment is for a compile that has a custom operation;
    // a later compile without one goes back to the load-time value.
    OZM_NN_HW_MEM_ALIGNMENT = kDefaultAlignment;
    uint32_t status = OZM_NN_STATUS_OK;
    const uint32_t count = traverser->count();
    for (uint32_t i = 0; i < count && status == 0; ++i) {
        ozm_nn_node_base* node = (*traverser)[static_cast<int>(i)];
        status = handle_node(node);
        if (status != 0) {
            ozm_nn_logging::error("handling Target Error: %s", node->name());
        }
    }
    if (status == 0) {
        status = run_xtiling_config(traverser);
    }
    uint32_t max_candidates = 0;
    if (status == 0) {
        status = process_targets(*traverser, max_candidates);
    }
    return context().set_internal_value(OZM_NN_COMPILE_PROP_MAX_CANDIDATES, max_candidates) | status;
}
