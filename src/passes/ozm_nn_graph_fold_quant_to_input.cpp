/*
 * Folds a quantisation into the graph input that feeds it. The matcher delivers the pair producer
 * first, transform_subgraph checks both nodes and both tensors, absorb rewrites the input's tensor
 * and io property from the quantise output, and only then is the node bypassed and removed. That
 * order matters, because absorb still reads the folded node's id and output tensor.
 */
#include "passes/ozm_nn_graph_fold_quant_to_input.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_helper.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

using pattern = ozm_nn_graph_pattern;

// 0 graph input, 1 quantize.
const pattern quantized_input = pattern::ops({OZM_NN_OP_QUANTIZE}, {pattern::node(OZM_NN_NODE_INPUT)});

constexpr uint32_t kQuantizeFolded = 1;

}  // namespace

ozm_nn_graph_fold_quant_to_input::ozm_nn_graph_fold_quant_to_input(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_FOLD_QUANT_TO_INPUT)) {}

uint32_t ozm_nn_graph_fold_quant_to_input::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                     bool& changed) {
    // The matcher rejects a producer with several children, so on this path the QUANTIZE is the
    // input's sole child.
    return transform_matches(matcher, quantized_input, changed,
                             [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph); });
}

uint32_t ozm_nn_graph_fold_quant_to_input::absorb(ozm_nn_node_base& io_node, const ozm_nn_node_base& folded,
                                                  uint32_t kind, ozm_nn_tensor& t, const ozm_nn_tensor& from) {
    io_node.append_combined_id(folded.id());
    // The io property is read, changed and written back, so its other fields keep their values.
    ozm_nn_io_prop io = io_node.prop_container().io_info();
    io.kind = kind;
    const uint32_t st = io_node.prop_container().set_io_info(io);
    t.set_data_type(from.data_type());
    t.shape() = from.shape();
    ozm_nn_quant& q = t.quantization();
    if (ozm_nn_helper::is_quant_complete(from.quantization())) {
        q = from.quantization();
    } else {
        // q.min and q.max are still t's own here, so the new parameters come from the range the
        // tensor had before the fold.
        q.type = from.quantization().type;
        q.is_signed = from.quantization().is_signed;
        ozm_nn_helper::re_quantization(q, q.min, q.max, false);
    }
    return st;
}

uint32_t ozm_nn_graph_fold_quant_to_input::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph) {
    ozm_nn_node_base* input = sg.size() == 2 ? subgraph_op_node(sg, 0, OZM_NN_OP_NOP) : nullptr;
    ozm_nn_node_base* quantize = sg.size() == 2 ? subgraph_op_node(sg, 1, OZM_NN_OP_QUANTIZE) : nullptr;
    if (input == nullptr || quantize == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_tensor* t_in = ozm_nn_helper::get_tensor(*quantize, OZM_NN_PORT_INPUT, 0);
    const ozm_nn_tensor* t_out = ozm_nn_helper::get_tensor(*quantize, OZM_NN_PORT_OUTPUT, 0);
    if (t_in == nullptr || t_out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The input's other consumers see the quantised tensor as well.
    absorb(*input, *quantize, kQuantizeFolded, *t_in, *t_out);
    // The readers have to be moved off the node before it is deleted; a failure of either step
    // makes the result nonzero.
    uint32_t st = bypass_node(graph, *quantize);
    st |= remove_node(graph, quantize);
    return st;
}
