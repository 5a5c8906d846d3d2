#include "passes/ozm_nn_graph_per_channel_weights.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_helper.h"
#include "numeric/ozm_nn_tensor_util.h"
#include "numeric/ozm_nn_thread_pool.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

const ozm_nn_graph_pattern layers = ozm_nn_graph_pattern::ops(
    {OZM_NN_OP_CONV2D, OZM_NN_OP_DEPTHWISE_CONV2D, OZM_NN_OP_DECONV, OZM_NN_OP_FULLY_CONNECTED});

// The requantisations run on as many workers as the data stage's.
constexpr uint32_t kWorkers = 3;

// A tensor named after `from` with "_transformed", of this type and
// quantisation and from's shape, without storage; null when the factory
// makes none.
ozm_nn_tensor* replacement(ozm_nn_factory& factory, const ozm_nn_tensor& from, ozm_nn_data_type type,
                           const ozm_nn_quant& quant) {
    return factory.create_tensor(from.name() + "_transformed", type, from.shape(), quant);
}

// Storage in from's layout holding from's values in the replacement's type
// and quantisation. Replacements of different layers are filled at once:
// each reads only its own source and writes only itself.
int fill(void* argument) {
    auto& v = *static_cast<ozm_nn_graph_per_channel_weights::values*>(argument);
    v.status = ozm_nn_helper::alloc_tensor(*v.to, v.from->layout());
    if (v.status == OZM_NN_STATUS_OK) {
        v.status = ozm_nn_tensor_util::convert(*v.from, *v.to);
    }
    return static_cast<int>(v.status);
}

}  // namespace

ozm_nn_graph_per_channel_weights::ozm_nn_graph_per_channel_weights(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_PER_CHANNEL_WEIGHTS)) {}

ozm_nn_graph_per_channel_weights::layer::~layer() {
    delete weights.to;
    delete bias.to;
}

uint32_t ozm_nn_graph_per_channel_weights::transform(ozm_nn_graph_base&, ozm_nn_graph_matcher& matcher,
                                                     bool& changed) {
    std::vector<std::unique_ptr<layer>> planned;
    uint32_t st = visit_matches(matcher, layers, [&](ozm_nn_sub_graph& sg) { return plan(sg, planned); });
    // What was planned before a refusal still goes in, as it would have
    // one match at a time.
    const uint32_t filled = fill_all(planned);
    const uint32_t applied = apply(planned, changed);
    return st != OZM_NN_STATUS_OK ? st : filled != OZM_NN_STATUS_OK ? filled : applied;
}

uint32_t ozm_nn_graph_per_channel_weights::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base&,
                                                              bool& changed) {
    std::vector<std::unique_ptr<layer>> planned;
    const uint32_t st = plan(sg, planned);
    const uint32_t filled = fill_all(planned);
    const uint32_t applied = apply(planned, changed);
    return st != OZM_NN_STATUS_OK ? st : filled != OZM_NN_STATUS_OK ? filled : applied;
}

uint32_t ozm_nn_graph_per_channel_weights::plan(ozm_nn_sub_graph& sg, std::vector<std::unique_ptr<layer>>& planned) {
    ozm_nn_node_base* node = subgraph_op_node(sg, 0, -1);
    const ozm_nn_tensor* d = node != nullptr ? ozm_nn_helper::get_tensor(*node, OZM_NN_PORT_INPUT, 0) : nullptr;
    const ozm_nn_tensor* w = node != nullptr ? ozm_nn_helper::get_tensor(*node, OZM_NN_PORT_INPUT, 1) : nullptr;
    ozm_nn_tensor* b = node != nullptr ? ozm_nn_helper::get_tensor(*node, OZM_NN_PORT_INPUT, 2) : nullptr;
    if (d == nullptr || w == nullptr || b == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // A net shared with a layer planned before is that layer's: one match
    // at a time, this one would find its weights (and bias) replaced.
    bool bias_planned = false;
    for (const std::unique_ptr<layer>& l : planned) {
        if (l->weights.from == w) {
            return OZM_NN_STATUS_OK;
        }
        bias_planned = bias_planned || l->bias.from == b;
    }
    ozm_nn_quant per_channel = w->quantization();
    if (!per_channel.is_per_channel_quant()) {
        return OZM_NN_STATUS_OK;
    }
    // The replacements go onto the constants' nets; a port without a
    // producer would leave a replacement held by nothing.
    if (node->get_port(OZM_NN_PORT_INPUT, 1)->pair_count() == 0 ||
        (b->data_type() != OZM_NN_DATA_FLOAT32 && node->get_port(OZM_NN_PORT_INPUT, 2)->pair_count() == 0)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_quant q;
    uint32_t st = ozm_nn_helper::channel_to_tensor_quant(per_channel, q, false);
    if (q.type != OZM_NN_QUANT_TF8 && q.type != OZM_NN_QUANT_TF16) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    auto l = std::make_unique<layer>();
    l->node = node;
    l->weights.from = w;
    l->weights.to = replacement(factory_, *w, q.type == OZM_NN_QUANT_TF8 ? OZM_NN_DATA_INT8 : OZM_NN_DATA_INT16, q);
    if (l->weights.to == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    if (b->data_type() != OZM_NN_DATA_FLOAT32 && !bias_planned) {
        // A per-channel bias is in units of weight scale x data scale.
        ozm_nn_quant& bias_quant = b->quantization();
        if (bias_quant.is_per_channel_quant()) {
            const float data_scale = d->quantization().scale;
            for (ozm_nn_quant_tf& entry : bias_quant.per_channel) {
                entry.scale *= data_scale;
            }
            for (auto& range : bias_quant.per_channel_range) {
                range.first *= data_scale;
                range.second *= data_scale;
            }
        }
        l->bias.from = b;
        l->bias.to = replacement(factory_, *b, OZM_NN_DATA_FLOAT32, ozm_nn_quant());
        if (l->bias.to == nullptr) {
            // The weights go in alone, and the failure stops the stage.
            l->bias.status = OZM_NN_STATUS_FAILURE;
        }
    }
    planned.push_back(std::move(l));
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_per_channel_weights::fill_all(std::vector<std::unique_ptr<layer>>& planned) {
    if (!values_needed_) {
        return OZM_NN_STATUS_OK;
    }
    std::vector<values*> work;
    for (const std::unique_ptr<layer>& l : planned) {
        for (values* v : {&l->weights, &l->bias}) {
            if (v->to != nullptr) {
                work.push_back(v);
            }
        }
    }
    if (work.size() <= 1) {
        for (values* v : work) fill(v);
        return OZM_NN_STATUS_OK;
    }
    ozm_nn_thread_pool pool(kWorkers);
    for (values* v : work) {
        ozm_nn_task task{&fill, v};
        pool.add_new_task(task);
    }
    const uint32_t started = pool.start();
    pool.join();
    return started;
}

uint32_t ozm_nn_graph_per_channel_weights::apply(std::vector<std::unique_ptr<layer>>& planned, bool& changed) {
    for (const std::unique_ptr<layer>& l : planned) {
        // Once on the net a replacement belongs to the graph.
        uint32_t st = l->weights.status | replace_tensor(l->node, OZM_NN_PORT_INPUT, 1, l->weights.to);
        l->weights.to = nullptr;
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
        if (l->bias.status != OZM_NN_STATUS_OK) {
            return l->bias.status;
        }
        if (l->bias.to != nullptr) {
            st = replace_tensor(l->node, OZM_NN_PORT_INPUT, 2, l->bias.to);
            l->bias.to = nullptr;
            if (st != OZM_NN_STATUS_OK) {
                return st;
            }
        }
        changed = true;
    }
    return OZM_NN_STATUS_OK;
}
