#include "passes/ozm_nn_compiler_graph.h"

#include <algorithm>
#include <new>
#include <string>

#include "graph/npu_log.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_io.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor.h"
#include "passes/ozm_nn_graph_add_pass_through.h"
#include "passes/ozm_nn_graph_add_zero_bias.h"
#include "passes/ozm_nn_graph_broadcast_tensors.h"
#include "passes/ozm_nn_graph_fold_activation.h"
#include "passes/ozm_nn_graph_fold_assembled_hswish.h"
#include "passes/ozm_nn_graph_fold_batchnorm.h"
#include "passes/ozm_nn_graph_fold_conv.h"
#include "passes/ozm_nn_graph_fold_cubic.h"
#include "passes/ozm_nn_graph_fold_dequant_to_output.h"
#include "passes/ozm_nn_graph_fold_pad.h"
#include "passes/ozm_nn_graph_fold_quant.h"
#include "passes/ozm_nn_graph_fold_quant_to_input.h"
#include "passes/ozm_nn_graph_insert_crop.h"
#include "passes/ozm_nn_graph_move_activation.h"
#include "passes/ozm_nn_graph_per_channel_weights.h"
#include "passes/ozm_nn_graph_quant.h"
#include "passes/ozm_nn_graph_reduce_generic.h"
#include "passes/ozm_nn_graph_reduce_reshape.h"
#include "passes/ozm_nn_graph_transform_batchnorm.h"
#include "passes/ozm_nn_graph_transform_channel_multiplier.h"
#include "passes/ozm_nn_graph_transform_concat.h"
#include "passes/ozm_nn_graph_transform_cubic.h"
#include "passes/ozm_nn_graph_transform_depth2space_deconv.h"
#include "passes/ozm_nn_graph_transform_elementwise.h"
#include "passes/ozm_nn_graph_transform_image_to_channel.h"
#include "passes/ozm_nn_graph_transform_large_pool.h"
#include "passes/ozm_nn_graph_transform_leakyrelu.h"
#include "passes/ozm_nn_graph_transform_nonop.h"
#include "passes/ozm_nn_graph_transform_prelu.h"
#include "passes/ozm_nn_graph_transform_reduce.h"
#include "passes/ozm_nn_graph_transform_relu.h"
#include "passes/ozm_nn_graph_vesk_txtn_conv_fix.h"
#include "targets/ozm_nn_compiler_internal.h"

namespace {

using pass_maker = ozm_nn_graph_transform_base* (*)(ozm_nn_factory& factory, const ozm_nn_compiler_internal& context);

template <typename Pass>
ozm_nn_graph_transform_base* make(ozm_nn_factory& factory, const ozm_nn_compiler_internal&) {
    return new (std::nothrow) Pass(factory);
}

ozm_nn_graph_transform_base* make_quant(ozm_nn_factory& factory, const ozm_nn_compiler_internal&) {
    auto* pass = new (std::nothrow) ozm_nn_graph_quant(factory);
    if (pass != nullptr) {
        pass->enable_quant(OZM_NN_PROPAGATE_QUANT_PASS_THROUGH | OZM_NN_PROPAGATE_QUANT_RANGE |
                           OZM_NN_PROPAGATE_QUANT_ACTIVATION);
    }
    return pass;
}

ozm_nn_graph_transform_base* make_broadcast(ozm_nn_factory& factory, const ozm_nn_compiler_internal& context) {
    auto* pass = new (std::nothrow) ozm_nn_graph_broadcast_tensors(factory);
    if (pass != nullptr) {
        pass->force_dynamic_boardcast(context.get_compiling_option(OZM_NN_COMPILE_PROP_FORCE_DYNAMIC_BROADCAST) != 0);
    }
    return pass;
}

// The maker of each pass by id, with what its construction adds; null for
// a pass this build does not have yet.
constexpr pass_maker pass_makers[OZM_NN_TRANSFORM_COUNT] = {
    &make<ozm_nn_graph_fold_quant_to_input>,  // 0
    &make<ozm_nn_graph_fold_batchnorm>,  // 1
    &make<ozm_nn_graph_move_activation>,  // 2
    &make<ozm_nn_graph_add_pass_through>,  // 3
    &make<ozm_nn_graph_reduce_reshape>,  // 4
    &make<ozm_nn_graph_fold_quant>,      // 5
    &make<ozm_nn_graph_fold_activation>,  // 6
    &make<ozm_nn_graph_fold_conv>,       // 7
    &make<ozm_nn_graph_transform_concat>,  // 8
    &make<ozm_nn_graph_fold_pad>,        // 9
    &make<ozm_nn_graph_transform_relu>,  // 10
    &make<ozm_nn_graph_transform_prelu>,  // 11
    &make<ozm_nn_graph_reduce_generic>,  // 12
    &make<ozm_nn_graph_add_zero_bias>,   // 13
    &make<ozm_nn_graph_transform_depth2space_deconv>,  // 14
    &make_quant,                         // 15, every propagation class
    &make<ozm_nn_graph_transform_batchnorm>,  // 16
    &make<ozm_nn_graph_transform_channel_multiplier>,  // 17
    &make<ozm_nn_graph_transform_elementwise>,  // 18
    &make<ozm_nn_graph_transform_image_to_channel>,  // 19
    &make<ozm_nn_graph_insert_crop>,  // 20
    &make<ozm_nn_graph_fold_dequant_to_output>,  // 21
    &make<ozm_nn_graph_fold_cubic>,  // 22
    &make<ozm_nn_graph_transform_cubic>,  // 23
    &make_broadcast,                     // 24, constants as computed inputs under property 20
    &make<ozm_nn_graph_transform_large_pool>,  // 25
    &make<ozm_nn_graph_fold_assembled_hswish>,  // 26
    &make<ozm_nn_graph_transform_leakyrelu>,  // 27
    &make<ozm_nn_graph_transform_reduce>,  // 28
    &make<ozm_nn_graph_transform_nonop>,  // 29
    &make<ozm_nn_graph_per_channel_weights>,  // 30
    &make<ozm_nn_graph_vesk_txtn_conv_fix>,  // 31
};

// Tarjan's search for the strongly connected components of what is left
// of the dependency graph (an edge v -> w for each bit w of v's mask),
// successors in ascending id order.
class cycle_report {
public:
    cycle_report(const uint32_t* masks, uint32_t count) : masks_(masks), count_(count) {}

    void run() {
        for (uint32_t v = 0; v < count_; ++v) {
            if (index_[v] < 0) {
                visit(v);
            }
        }
    }

private:
    void visit(uint32_t v) {
        index_[v] = low_[v] = next_++;
        stack_.push_back(v);
        on_stack_[v] = true;
        for (uint32_t w = 0; w < count_; ++w) {
            if ((masks_[v] & (1u << w)) == 0) {
                continue;
            }
            if (index_[w] < 0) {
                visit(w);
                low_[v] = std::min(low_[v], low_[w]);
            } else if (on_stack_[w]) {
                low_[v] = std::min(low_[v], index_[w]);
            }
        }
        if (low_[v] != index_[v]) {
            return;
        }
        std::vector<uint32_t> component;
        uint32_t w = 0;
        do {
            w = stack_.back();
            stack_.pop_back();
            on_stack_[w] = false;
            component.push_back(w);
        } while (w != v);
        if (component.size() < 2) {
            return;
        }
        ozm_nn_logging::error("--- graph trasnformation dependancy deadlock between ---");
        for (uint32_t member : component) {
            ozm_nn_logging::error("%d", static_cast<int>(member));
        }
        ozm_nn_logging::error("--- graph trasnformation dependancy deadlock between ---");
    }

    const uint32_t* masks_;
    uint32_t count_;
    int index_[OZM_NN_TRANSFORM_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int low_[OZM_NN_TRANSFORM_COUNT] = {};
    bool on_stack_[OZM_NN_TRANSFORM_COUNT] = {};
    int next_ = 0;
    std::vector<uint32_t> stack_;
};

}  // namespace

ozm_nn_compiler_graph::ozm_nn_compiler_graph(ozm_nn_compiler_internal& context)
    : ozm_nn_compiler_stage(context, "graph transformation") {}

ozm_nn_compiler_graph::~ozm_nn_compiler_graph() { tear_down(); }

uint32_t ozm_nn_compiler_graph::init() {
    std::vector<ozm_nn_graph_transform> list;
    const uint32_t st = get_transform_passes(list);
    return st != OZM_NN_STATUS_OK ? st : init(list);
}

uint32_t ozm_nn_compiler_graph::cleanup() {
    matcher_.reset();
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_graph::tear_down() {
    passes_.clear();
    return cleanup();
}

uint32_t ozm_nn_compiler_graph::get_transform_passes(std::vector<ozm_nn_graph_transform>& list) {
    const uint32_t count =
        context().get_compiling_option(OZM_NN_COMPILE_PROP_HW_V2) == 1 ? OZM_NN_TRANSFORM_COUNT : OZM_NN_TRANSFORM_COUNT - 1;
    return order_passes(ozm_nn_transform_dependencies, count, list);
}

uint32_t ozm_nn_compiler_graph::order_passes(const ozm_nn_transform_dependency* table, uint32_t count,
                                             std::vector<ozm_nn_graph_transform>& list) {
    count = std::min(count, OZM_NN_TRANSFORM_COUNT);
    uint32_t masks[OZM_NN_TRANSFORM_COUNT] = {};
    for (uint32_t t = 0; t < count; ++t) {
        // Dependencies on passes beyond the count do not run, so they do
        // not hold anything back.
        for (uint32_t k = 0; k < table[t].count; ++k) {
            if (table[t].ids[k] < count) {
                masks[t] |= 1u << table[t].ids[k];
            }
        }
    }
    list.clear();
    uint32_t remaining = count < 32 ? (1u << count) - 1 : 0xFFFFFFFFu;
    while (remaining != 0) {
        uint32_t ready = 0;
        while (ready < count && ((remaining & (1u << ready)) == 0 || masks[ready] != 0)) {
            ++ready;
        }
        if (ready == count) {
            cycle_report(masks, count).run();
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        list.push_back(static_cast<ozm_nn_graph_transform>(ready));
        remaining &= ~(1u << ready);
        for (uint32_t t = 0; t < count; ++t) {
            masks[t] &= ~(1u << ready);
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_graph::init(std::vector<ozm_nn_graph_transform>& list) {
    bool listed[OZM_NN_TRANSFORM_COUNT] = {};
    bool seen[OZM_NN_TRANSFORM_COUNT] = {};
    for (ozm_nn_graph_transform id : list) {
        if (id < OZM_NN_TRANSFORM_COUNT) {
            listed[id] = true;
        }
    }
    for (ozm_nn_graph_transform t : list) {
        // An id without a row has nothing to check.
        if (t >= OZM_NN_TRANSFORM_COUNT) {
            continue;
        }
        seen[t] = true;
        const ozm_nn_transform_dependency& row = ozm_nn_transform_dependencies[t];
        for (uint32_t k = 0; k < row.count; ++k) {
            const uint32_t d = row.ids[k];
            // Only a dependency that is listed is required.
            if (listed[d] && !seen[d]) {
                npu_log::get_singleton()->print(
                    1, "Transformation dependency requirement not met: [transform, dep] " + std::to_string(t) + " " +
                           std::to_string(d));
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
        }
    }
    for (ozm_nn_graph_transform id : list) {
        const uint32_t st = add_transformation(id);
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_graph::add_transformation(uint32_t id) {
    if (id >= OZM_NN_TRANSFORM_COUNT) {
        return OZM_NN_STATUS_FAILURE;
    }
    if (pass_makers[id] == nullptr) {
        return OZM_NN_STATUS_OK;
    }
    ozm_nn_graph_transform_base* pass = pass_makers[id](ozm_nn_factory::get(), context());
    if (pass == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    pass->set_values_needed(values_needed_);
    passes_.emplace_back(pass);
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_graph::store_io_buffer_ids(ozm_nn_graph_base& graph) {
    std::vector<ozm_nn_node*> inputs;
    std::vector<ozm_nn_node*> outputs;
    const uint32_t st = graph.get_input_nodes(inputs) | graph.get_output_nodes(outputs);
    for (ozm_nn_node* n : inputs) {
        auto* io = dynamic_cast<ozm_nn_node_io*>(n);
        const ozm_nn_port_base* port =
            io != nullptr && io->port_count(OZM_NN_PORT_OUTPUT) >= 1 ? io->get_port(OZM_NN_PORT_OUTPUT, 0) : nullptr;
        if (port == nullptr || port->tensor() == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        io->set_buffer_id(port->tensor()->id());
    }
    for (ozm_nn_node* n : outputs) {
        auto* io = dynamic_cast<ozm_nn_node_io*>(n);
        const ozm_nn_port_base* port =
            io != nullptr && io->port_count(OZM_NN_PORT_INPUT) == 1 ? io->get_port(OZM_NN_PORT_INPUT, 0) : nullptr;
        if (port == nullptr || port->tensor() == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        io->set_buffer_id(port->tensor()->id());
    }
    return st;
}

uint32_t ozm_nn_compiler_graph::compile(ozm_nn_graph_base& graph) {
    const uint32_t rerun = context().get_compiling_option(OZM_NN_COMPILE_PROP_RERUN_TRANSFORMS);
    uint32_t st = store_io_buffer_ids(graph);
    if (rerun == 0 && graph.get_transfomed_flag()) {
        npu_log::get_singleton()->print(3, "Skipping stage: " + name());
        return OZM_NN_STATUS_OK;
    }
    matcher_.reset(new ozm_nn_graph_matcher(graph));
    for (size_t i = 0; st == OZM_NN_STATUS_OK && i < passes_.size(); ++i) {
        ozm_nn_graph_transform_base& pass = *passes_[i];
        bool changed = false;
        st = pass.transform(graph, *matcher_, changed);
        if (changed) {
            ozm_nn_logging::info("%s activated!\n", pass.name());
        }
        if (st != OZM_NN_STATUS_OK) {
            ozm_nn_logging::error("graph transformation %s ret = %d\n", pass.name().c_str(), static_cast<int>(st));
        }
    }
    if (st == OZM_NN_STATUS_OK) {
        graph.set_transformed_flag(true);
    }
    return st;
}
