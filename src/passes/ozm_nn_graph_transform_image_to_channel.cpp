/*
 * Walks every graph input and sorts the ports reading it into those that take it image-major and
 * those that don't. The walk only collects ports; the graph is edited once, at the end, when both
 * kinds were found. The channel-major ports then go as one list to the transform helper, which
 * puts a single convolution between them and the input. Image-major readers stay wired to the
 * input itself.
 */
#include "passes/ozm_nn_graph_transform_image_to_channel.h"

#include <vector>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"
#include "graph/ozm_nn_tensor_layout.h"
#include "passes/ozm_nn_graph_transform.h"
#include "passes/ozm_nn_graph_transform_helper.h"
#include "targets/ozm_nn_target_conv2d.h"

namespace {

const ozm_nn_graph_pattern inputs = ozm_nn_graph_pattern::node(OZM_NN_NODE_INPUT);

// The image-major kernel's limits on what it reads.
constexpr int kMaxImageDepth = 15;
constexpr int kMaxImageStride = 3;

// `depth` is the channel count of the graph input, not of the consumer's own output. The size test
// on the stride has to come before `stride[2]` is read, and a stride with fewer entries counts as
// not image-major.
bool reads_image_major(ozm_nn_node_base& consumer, int depth) {
    if (consumer.type() != OZM_NN_NODE_OP ||
        (consumer.op_type() != OZM_NN_OP_CONV2D && consumer.op_type() != OZM_NN_OP_FULLY_CONNECTED)) {
        return false;
    }
    const ozm_nn_dims_info& stride = consumer.prop_container().stride();
    return depth <= kMaxImageDepth && stride.size() > 2 && stride[2] <= kMaxImageStride &&
           ozm_nn_target_conv2d::will_use_txtn_kernel(consumer);
}

}  // namespace

ozm_nn_graph_transform_image_to_channel::ozm_nn_graph_transform_image_to_channel(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_IMAGE_TO_CHANNEL)) {}

uint32_t ozm_nn_graph_transform_image_to_channel::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                            bool& changed) {
    return visit_matches(matcher, inputs, [&](ozm_nn_sub_graph& sg) -> uint32_t {
        ozm_nn_node_base* input = subgraph_op_node(sg, 0, OZM_NN_OP_NOP);
        if (input == nullptr || input->get_port(OZM_NN_PORT_OUTPUT, 0) == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        const ozm_nn_tensor* t = input->get_port(OZM_NN_PORT_OUTPUT, 0)->tensor();
        // With fewer than two children there can be no mix of readers, so such an input is passed
        // over before its tensor is checked.
        if (input->type() != OZM_NN_NODE_INPUT || input->children().size() < 2) {
            return OZM_NN_STATUS_OK;
        }
        if (t == nullptr || t->shape().size() != 4) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        const ozm_nn_tensor_shape& shape = t->shape();
        const int depth = shape[OZM_NN_DIM_DEPTH];
        bool image_major = false;
        // Ports rather than nodes are kept, because the helper rewires exactly the ports it is
        // given.
        std::vector<ozm_nn_port_base*> channel_major;
        for (uint32_t i = 0; i < input->port_count(OZM_NN_PORT_OUTPUT); ++i) {
            const ozm_nn_port_base* out = input->get_port(OZM_NN_PORT_OUTPUT, static_cast<int>(i));
            for (uint32_t k = 0; out != nullptr && k < out->pair_count(); ++k) {
                ozm_nn_port_base* peer = out->pair_port(static_cast<int>(k));
                if (peer == nullptr || peer->owner() == nullptr) {
                    return OZM_NN_STATUS_INVALID_ARGUMENT;
                }
                if (reads_image_major(*peer->owner(), depth)) {
                    image_major = true;
                } else {
                    channel_major.push_back(peer);
                }
            }
        }
        // If all readers agree on the layout, in either direction, nothing is inserted.
        if (!image_major || channel_major.empty()) {
            return OZM_NN_STATUS_OK;
        }
        // One group carrying the whole shape makes the weights a plain identity: for {1, 8, 8, 3}
        // the helper takes g[3] = 3 and writes three ones on the diagonal of a 3 by 3 kernel.
        std::vector<std::vector<int>> groups = {std::vector<int>(shape.begin(), shape.end())};
        const uint32_t st = ozm_nn_graph_transform_helper(factory_).insert_1x1_conv2d(graph, *input, channel_major,
                                                                                     groups, depth, depth);
        changed = changed || st == OZM_NN_STATUS_OK;
        return st;
    });
}
