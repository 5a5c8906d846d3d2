#include "graph/ozm_nn_graph_traverser_top.h"

#include <algorithm>
#include <deque>

#include "graph/ozm_nn_node_base.h"

ozm_nn_graph_traverser_top::ozm_nn_graph_traverser_top(const ozm_nn_graph& graph, uint32_t scheme)
    : scheme_(scheme), graph_(container_of(graph)) {}

uint32_t ozm_nn_graph_traverser_top::init() { return traverse(); }

uint32_t ozm_nn_graph_traverser_top::count() { return static_cast<uint32_t>(result_.size()); }

ozm_nn_node_base*& ozm_nn_graph_traverser_top::operator[](int index) { return result_[index]; }

uint32_t ozm_nn_graph_traverser_top::traverse() {
    result_.clear();
    placed_.clear();
    std::deque<ozm_nn_node_base*> queue;
    seed(graph_, queue);
    while (!queue.empty()) {
        ozm_nn_node_base* node = queue.front();
        queue.pop_front();
        if (placed_.count(node) != 0) {
            continue;
        }
        if (!is_ready(*node, placed_)) {
            const bool any_ready = std::any_of(queue.begin(), queue.end(), [this](ozm_nn_node_base* other) {
                return is_ready(*other, placed_);
            });
            if (!any_ready) {
                return not_orderable;
            }
            queue.push_back(node);
            continue;
        }
        placed_.insert(node);
        if (in_scheme(scheme_, node->type())) {
            result_.push_back(node);
        }
        for (ozm_nn_node_base* child : node->children()) {
            if (child != nullptr) {
                queue.push_back(child);
            }
        }
    }
    return ok;
}
