/*
 * Splits a global pool in place: the matched node is kept as the first, tiling stage and a new
 * node of the same op becomes the second. The size and shape checks and the search for factors
 * come first, so a pool that is too small, not global or not factorable is left as it was. After
 * that the second node gets a tensor with the final shape, the old output tensor shrinks to the
 * intermediate shape, and window, stride, padding and activation are shared out. Linking the two
 * nodes is the last step.
 */
#include "passes/ozm_nn_graph_transform_large_pool.h"

#include <cmath>
#include <string>
#include <vector>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"
#include "graph/ozm_nn_tensor_layout.h"
#include "passes/ozm_nn_graph_transform.h"

namespace {

const ozm_nn_graph_pattern pools = ozm_nn_graph_pattern::ops({OZM_NN_OP_AVGPOOL, OZM_NN_OP_MAXPOOL});

// The window size from which the accelerator's pool needs two passes.
constexpr int64_t kLargeWindow = 2048;

// The divisors d of n with 2 <= d <= trunc(sqrt(n)), ascending.
std::vector<int> small_divisors(int n) {
    std::vector<int> out;
    // The guard keeps a zero or negative size away from the square root and gives an empty list.
    // For 64 the root is 8 and the result is 2, 4, 8; a prime gives nothing.
    const int root = n > 0 ? static_cast<int>(std::sqrt(static_cast<double>(n))) : 0;
    for (int d = 2; d <= root; ++d) {
        if (n % d == 0) {
            out.push_back(d);
        }
    }
    return out;
}

ozm_nn_tensor* port_tensor(const ozm_nn_node_base& node, ozm_nn_port_type type) {
    const ozm_nn_port_base* p = node.get_port(type, 0);
    return p != nullptr ? p->tensor() : nullptr;
}

}  // namespace

ozm_nn_graph_transform_large_pool::ozm_nn_graph_transform_large_pool(ozm_nn_factory& factory)
    : ozm_nn_graph_transform_base(factory, ozm_nn_graph_transform_name(OZM_NN_TRANSFORM_LARGE_POOL)) {}

uint32_t ozm_nn_graph_transform_large_pool::transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher,
                                                      bool& changed) {
    return visit_matches(matcher, pools, [&](ozm_nn_sub_graph& sg) { return transform_subgraph(sg, graph, changed); });
}

// For 128 by 128 both lists are 2, 4, 8. The pair (2, 2) leaves 64 x 64 = 4096 and (2, 4) leaves
// 64 x 32 = 2048, which is still not below the limit; (2, 8) leaves 64 x 16 = 1024 and is taken. A
// side of 1 or a prime side has no divisors here, so the search fails and the four outputs keep
// their old values.
uint32_t ozm_nn_graph_transform_large_pool::find_factors(int w, int h, int& a, int& b, int& a2, int& b2) {
    const std::vector<int> as = small_divisors(w);
    const std::vector<int> bs = h == w ? as : small_divisors(h);
    for (int x : as) {
        for (int y : bs) {
            if (static_cast<int64_t>(x) * y < kLargeWindow && static_cast<int64_t>(w / x) * (h / y) < kLargeWindow) {
                a = x;
                b = y;
                a2 = w / x;
                b2 = h / y;
                return OZM_NN_STATUS_OK;
            }
        }
    }
    return OZM_NN_STATUS_UNSUPPORTED;
}

uint32_t ozm_nn_graph_transform_large_pool::transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph,
                                                               bool& changed) {
    ozm_nn_node_base* pool = subgraph_op_node(sg, 0, -1);
    if (pool == nullptr || (pool->op_type() != OZM_NN_OP_AVGPOOL && pool->op_type() != OZM_NN_OP_MAXPOOL)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const ozm_nn_tensor* in = port_tensor(*pool, OZM_NN_PORT_INPUT);
    ozm_nn_tensor* out = port_tensor(*pool, OZM_NN_PORT_OUTPUT);
    const ozm_nn_dims_info& window = pool->prop_container().pooling();
    if (in == nullptr || out == nullptr || in->shape().size() != 4 || out->shape().size() != 4) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // A pool without a window is not large; validation judges it.
    if (window.size() < 3) {
        return OZM_NN_STATUS_OK;
    }
    const int kh = window[OZM_NN_DIM_HEIGHT];
    const int kw = window[OZM_NN_DIM_WIDTH];
    // The product is formed in 64 bits so that two big sides can't overflow an int.
    if (static_cast<int64_t>(kh) * kw < kLargeWindow) {
        return OZM_NN_STATUS_OK;
    }
    const ozm_nn_tensor_shape& is = in->shape();
    ozm_nn_tensor_shape& os = out->shape();
    // Only a window covering the full input and leaving a 1 x 1 output can be split this way.
    if (is[OZM_NN_DIM_HEIGHT] != kh || is[OZM_NN_DIM_WIDTH] != kw || os[OZM_NN_DIM_HEIGHT] != 1 ||
        os[OZM_NN_DIM_WIDTH] != 1) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    int a = 0;
    int b = 0;
    int a2 = 0;
    int b2 = 0;
    uint32_t st = find_factors(kw, kh, a, b, a2, b2);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    auto* second = static_cast<ozm_nn_node_base*>(factory_.create_node(OZM_NN_NODE_OP, pool->op_type()));
    if (second == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    st = graph.add_node(second);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    ozm_nn_port_base* second_out = second->port(OZM_NN_PORT_OUTPUT, 0);
    if (second_out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    second->set_id(ozm_nn_node_base::kNoId);
    // `os` refers to the shape inside `out`, so this tensor must be made while it still reads 1 x
    // 1. It also takes over the output's type and quantisation, which both stages then share.
    ozm_nn_tensor* injected = factory_.create_tensor("injected_" + out->name(), out->data_type(), os,
                                                     out->quantization());
    if (injected == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    st = second_out->set_tensor(injected);
    if (st != OZM_NN_STATUS_OK) {
        // The port did not take the tensor, so it is still owned here.
        delete injected;
        return st;
    }
    // The old output tensor now carries the intermediate result: a 64 by 64 window split as 2 x 2
    // and 32 x 32 leaves 32 by 32 here.
    os[OZM_NN_DIM_HEIGHT] = b2;
    os[OZM_NN_DIM_WIDTH] = a2;

    ozm_nn_padding valid;
    valid.type = OZM_NN_PADDING_VALID;
    ozm_nn_prop_container& first_props = pool->prop_container();
    ozm_nn_prop_container& second_props = second->prop_container();
    // Stride equal to window makes the tiles disjoint and equal in size, so the mean of their
    // means, or the maximum of their maxima, is that of the whole input. Entries run height first,
    // hence b before a.
    st = first_props.set_padding(valid) | first_props.set_pooling({1, b, a, 1}) | first_props.set_stride({1, b, a, 1});
    st |= second_props.set_padding(valid) | second_props.set_pooling({1, b2, a2, 1}) |
          second_props.set_stride({1, 1, 1, 1});
    if (pool->op_type() == OZM_NN_OP_AVGPOOL) {
        st |= first_props.set_include_padding(false) | second_props.set_include_padding(false);
    }
    // Copy before clearing: the activation has to act on the final value only, since clamping the
    // tile results first could change an average.
    st |= second_props.set_fused_activation(first_props.fused_activation());
    st |= first_props.set_fused_activation(OZM_NN_ACTIVATION_NONE);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    // Set ahead of the linking step because shapes and properties have already been altered,
    // whatever that step returns.
    changed = true;
    return inject_node(graph, *second, *pool);
}
