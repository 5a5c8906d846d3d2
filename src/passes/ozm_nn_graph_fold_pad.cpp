#include "passes/ozm_nn_graph_fold_pad.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

const ozm_nn_graph_pattern pad_pattern = ozm_nn_graph_pattern::ops({OZM_NN_OP_PAD});

// What becomes of one consumer of the pad.
struct consumer_plan {
    ozm_nn_port_base* port;
    bool fold;              // false: the consumer stays behind the pad
    ozm_nn_padding padding;  // the consumer's padding once folded
};

// A SAME-padded consumer already yields its output size from the unpadded
// input exactly when that input is its output size times the stride.
bool same_padding_fits(const ozm_nn_tensor* in, ozm_nn_node_base& consumer) {
    const ozm_nn_port_base* out_port = consumer.get_port(OZM_NN_PORT_OUTPUT, 0);
    const ozm_nn_tensor* out = out_port != nullptr ? out_port->tensor() : nullptr;
    const ozm_nn_dims_info& stride = consumer.prop_container().stride();
    if (in == nullptr || out == nullptr || in->shape().size() < 3 || out->shape().size() < 3 || stride.size() < 3) {
        return false;
    }
    const ozm_nn_tensor_shape& a = in->shape();
    const ozm_nn_tensor_shape& b = out->shape();
    return a[0] == b[0] && static_cast<int64_t>(a[1]) == static_cast<int64_t>(b[1]) * stride[1] &&
           static_cast<int64_t>(a[2]) == static_cast<int64_t>(b[2]) * stride[2];
}

// The plan for a consumer port of a CUSTOM pad `p`; 5 for a consumer whose
// padding cannot be combined with it.
uint32_t plan_consumer(ozm_nn_port_base* port, const ozm_nn_padding& p, const ozm_nn_tensor* in, consumer_plan& plan) {
    plan = {port, false, {}};
    ozm_nn_node_base* consumer = port != nullptr ? port->owner() : nullptr;
    if (consumer == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (!consumer->prop_container().is_supported(OZM_NN_PROP_PADDING) || p.type != OZM_NN_PADDING_CUSTOM) {
        return OZM_NN_STATUS_OK;
    }
    ozm_nn_padding k = consumer->prop_container().padding();
    switch (k.type) {
        case OZM_NN_PADDING_NONE:
        case OZM_NN_PADDING_VALID:
            k.type = OZM_NN_PADDING_CUSTOM;
            k.custom = p.custom;
            break;
        case OZM_NN_PADDING_CUSTOM:
            // A NaN fill value compares as different.
            if (!(std::fabs(p.custom.fill_value - k.custom.fill_value) < FLT_EPSILON) ||
                p.custom.pads.size() != k.custom.pads.size()) {
                return OZM_NN_STATUS_OK;
            }
            for (size_t i = 0; i < k.custom.pads.size(); ++i) {
                k.custom.pads[i].first += p.custom.pads[i].first;
                k.custom.pads[i].second += p.custom.pads[i].second;
            }
            break;
        case OZM_NN_PADDING_SAME:
        case OZM_NN_PADDING_CAFFE_SAME:
            if (!same_padding_fits(in, *consumer)) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            break;
        default:
            return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    plan.fold = true;
    plan.padding = k;
    return OZM_NN_STATUS_OK;
}

}  // namespace

ozm_nn_graph_fold_pad::ozm_nn_graph_fold_pad(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_FOLD_PAD)) {}

uint32_t ozm_nn_graph_fold_pad::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) {
    return visit_matches(matcher, pad_pattern, [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph, changed); });
}

uint32_t ozm_nn_graph_fold_pad::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed) {
    ozm_nn_node_base* pad = subgraph_op_node(sg, 0, OZM_NN_OP_PAD);
    if (pad == nullptr || pad->port_count(OZM_NN_PORT_OUTPUT) != 1 || pad->parents().size() != 1) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_padding p = pad->prop_container().padding();
    ozm_nn_port_base* pad_in = pad->get_port(OZM_NN_PORT_INPUT, 0);
    // The producer port itself, so that a producer with several outputs is
    // rejoined on the output that fed the pad.
    ozm_nn_port_base* q = pad_in != nullptr && pad_in->pair_count() == 1 ? pad_in->pair_port(0) : nullptr;
    ozm_nn_port_base* o = pad->get_port(OZM_NN_PORT_OUTPUT, 0);
    if (q == nullptr || q->owner() == nullptr || o == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    std::vector<consumer_plan> plans(o->pair_count());
    for (uint32_t i = 0; i < o->pair_count(); ++i) {
        const uint32_t st = plan_consumer(o->pair_port(static_cast<int>(i)), p, q->tensor(), plans[i]);
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
    }

    uint32_t st = disconnect_inputs(graph, *pad, false);
    if (st == OZM_NN_STATUS_OK) {
        st = disconnect_outputs(graph, *pad);
    }
    size_t kept = 0;
    for (const consumer_plan& plan : plans) {
        if (!plan.fold) {
            st |= graph.add_edge(*o, *plan.port);
            ++kept;
            continue;
        }
        ozm_nn_node_base* consumer = plan.port->owner();
        st |= graph.add_edge(*q, *plan.port);
        st |= consumer->prop_container().set_padding(plan.padding);
        consumer->append_combined_id(pad->id());
    }
    if (kept == 0) {
        // Its constant inputs stay in the graph, unconnected.
        st |= remove_node(graph, pad);
    } else {
        st |= graph.add_edge(*q, *pad_in);
    }
    if (kept != plans.size()) {
        changed = true;
    }
    return st;
}
