/*
 * Puts a 1x1 max pool behind deconvolutions that need cropping and have at least one reader taking
 * the output buffer as it is. Each matched deconvolution goes through two tests, first the
 * target's cropping rule and then a scan of its readers, and the graph is edited only when both
 * hold. A layer that needs no pool is left alone with status OK.
 */
#include "passes/ozm_nn_graph_insert_crop.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "passes/ozm_nn_graph_transform.h"
#include "passes/ozm_nn_graph_transform_helper.h"
#include "targets/ozm_nn_target_deconv.h"

namespace {

const ozm_nn_graph_pattern deconvs = ozm_nn_graph_pattern::ops({OZM_NN_OP_DECONV});

// Readers that take the deconvolution's whole output buffer as it is.
bool reads_whole_buffer(const ozm_nn_node_base& n) {
    // Graph outputs carry the op type NOP, so they have to be recognised by node type before the
    // switch.
    if (n.type() == OZM_NN_NODE_OUTPUT) {
        return true;
    }
    if (n.type() != OZM_NN_NODE_OP) {
        return false;
    }
    switch (n.op_type()) {
        case OZM_NN_OP_CONCAT:
        case OZM_NN_OP_ELEMENTWISE_MUL:
        case OZM_NN_OP_ELEMENTWISE_ADD:
        case OZM_NN_OP_ELEMENTWISE_SUB: return true;
        default: return false;
    }
}

}  // namespace

ozm_nn_graph_insert_crop::ozm_nn_graph_insert_crop(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_INSERT_CROP)) {}

uint32_t ozm_nn_graph_insert_crop::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) {
    return visit_matches(matcher, deconvs, [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph, changed); });
}

uint32_t ozm_nn_graph_insert_crop::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed) {
    ozm_nn_node_base* deconv = subgraph_op_node(sg, 0, OZM_NN_OP_DECONV);
    if (deconv == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    bool required = false;
    uint32_t st = ozm_nn_target_deconv::is_cropping_required(*deconv, required);
    if (st != OZM_NN_STATUS_OK || !required) {
        return st;
    }
    ozm_nn_port_base* out = deconv->get_port(OZM_NN_PORT_OUTPUT, 0);
    if (out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    bool needed = false;
    // One such reader is enough: with a CONV2D and a CONCAT on the port, needed becomes true at
    // the CONCAT. The loop still runs on, so a broken link further along is refused before the
    // graph is touched. A port without readers gets no pool.
    for (uint32_t i = 0; i < out->pair_count(); ++i) {
        const ozm_nn_port_base* peer = out->pair_port(static_cast<int>(i));
        if (peer == nullptr || peer->owner() == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        needed = needed || reads_whole_buffer(*peer->owner());
    }
    if (!needed) {
        return OZM_NN_STATUS_OK;
    }
    st = ozm_nn_graph_transform_helper(factory_).insert_1x1_maxpool_after(graph, *out);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    changed = true;
    return OZM_NN_STATUS_OK;
}
