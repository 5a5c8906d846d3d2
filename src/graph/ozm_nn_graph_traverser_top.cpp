#include "graph/ozm_nn_graph_traverser_top.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "graph/ozm_nn_node_base.h"

ozm_nn_graph_traverser_top::ozm_nn_graph_traverser_top(const ozm_nn_graph& graph, uint32_t scheme)
    : scheme_(scheme), graph_(container_of(graph)) {}

uint32_t ozm_nn_graph_traverser_top::init() { return traverse(); }

uint32_t ozm_nn_graph_traverser_top::count() { return static_cast<uint32_t>(result_.size()); }

ozm_nn_node_base*& ozm_nn_graph_traverser_top::operator[](int index) { return result_[index]; }

uint32_t ozm_nn_graph_traverser_top::traverse() {
    result_.clear();
    placed_.clear();
    parent_scan scan;
    std::deque<ozm_nn_node_base*> queue;
    seed(graph_, queue);
    // Copies of each node in the queue, and a node known to be ready with a
    // copy still queued. Readiness never goes back (placed nodes stay
    // placed), so "is any queued node ready" keeps its answer while that
    // witness is queued, and the queue is searched again only after the
    // witness has left it: each node waiting for a late parent costs one
    // look per round, not one pass over the whole queue.
    std::unordered_map<const ozm_nn_node_base*, uint32_t> queued;
    for (const ozm_nn_node_base* node : queue) {
        ++queued[node];
    }
    const ozm_nn_node_base* witness = nullptr;
    auto push = [&](ozm_nn_node_base* node) {
        queue.push_back(node);
        ++queued[node];
    };
    while (!queue.empty()) {
        ozm_nn_node_base* node = queue.front();
        queue.pop_front();
        --queued[node];
        if (placed_.count(node) != 0) {
            continue;
        }
        if (!is_ready(*node, placed_, scan)) {
            if (witness == nullptr || queued[witness] == 0) {
                auto found = std::find_if(queue.begin(), queue.end(), [this, &scan](ozm_nn_node_base* other) {
                    return is_ready(*other, placed_, scan);
                });
                if (found == queue.end()) {
                    return not_orderable;
                }
                witness = *found;
            }
            push(node);
            continue;
        }
        placed_.insert(node);
        if (in_scheme(scheme_, node->type())) {
            result_.push_back(node);
        }
        for (ozm_nn_node_base* child : node->children()) {
            if (child != nullptr) {
                push(child);
            }
        }
    }
    return ok;
}
