#include "graph/ozm_nn_graph_traverser_drux.h"

#include <algorithm>
#include <utility>

#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"

ozm_nn_graph_traverser_drux::ozm_nn_graph_traverser_drux(const ozm_nn_graph& graph, uint32_t scheme)
    : scheme_(scheme), graph_(container_of(graph)) {}

uint32_t ozm_nn_graph_traverser_drux::init() { return traverse(); }

uint32_t ozm_nn_graph_traverser_drux::count() { return static_cast<uint32_t>(result_.size()); }

ozm_nn_node_base*& ozm_nn_graph_traverser_drux::operator[](int index) { return result_[index]; }

uint32_t ozm_nn_graph_traverser_drux::traverse() {
    if (scheme_ != TRAVERSE_OP && scheme_ != (TRAVERSE_OP | TRAVERSE_INPUT)) {
        return unsupported_scheme;
    }
    result_.clear();
    if (graph_ == nullptr) {
        return ok;
    }
    // Every node keeps its own place: nodes that share an id (0xFFFFFFFF
    // for all that never got one) follow each other in list order.
    std::vector<std::pair<uint32_t, ozm_nn_node_base*>> by_id;
    auto collect = [&by_id](const std::vector<ozm_nn_node*>& list) {
        for (ozm_nn_node* node : list) {
            if (node != nullptr) {
                by_id.emplace_back(node->id(), static_cast<ozm_nn_node_base*>(node));
            }
        }
    };
    for (uint32_t op = 0; op < ozm_nn_graph_base::op_list_count; ++op) {
        collect(graph_->op_list(static_cast<ozm_nn_op_type>(op)));
    }
    if ((scheme_ & TRAVERSE_INPUT) != 0) {
        collect(graph_->type_list(OZM_NN_NODE_INPUT));
    }
    std::stable_sort(by_id.begin(), by_id.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : by_id) {
        result_.push_back(entry.second);
    }
    return ok;
}
