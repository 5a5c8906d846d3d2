#include "graph/ozm_nn_graph_traverser_dftop.h"

#include <utility>

#include "graph/ozm_nn_node_base.h"

ozm_nn_graph_traverser_dftop::ozm_nn_graph_traverser_dftop(const ozm_nn_graph& graph, uint32_t scheme)
    : scheme_(scheme), graph_(container_of(graph)) {
    traverse();
}

uint32_t ozm_nn_graph_traverser_dftop::init() { return traverse(); }

uint32_t ozm_nn_graph_traverser_dftop::count() { return static_cast<uint32_t>(result_.size()); }

ozm_nn_node_base*& ozm_nn_graph_traverser_dftop::operator[](int index) { return result_[index]; }

uint32_t ozm_nn_graph_traverser_dftop::traverse() {
    result_.clear();
    queue_.clear();
    placed_.clear();
    scan_.clear();
    seed(graph_, queue_);
    size_t stalled = 0;
    while (!queue_.empty()) {
        ozm_nn_node_base* node = queue_.front();
        queue_.pop_front();
        const uint32_t st = traverse_subtree_dfs(node);
        if (st == placed_now) {
            stalled = 0;
        } else if (st == not_ready && ++stalled >= queue_.size()) {
            // Every node queued since the last placement came round again
            // without being placed: nothing left can become ready.
            return not_orderable;
        }
    }
    return ok;
}

uint32_t ozm_nn_graph_traverser_dftop::visit(ozm_nn_node_base* node) {
    if (placed_.count(node) != 0) {
        return already_placed;
    }
    if (!is_ready(*node, placed_, scan_)) {
        queue_.push_back(node);
        return not_ready;
    }
    placed_.insert(node);
    if (in_scheme(scheme_, node->type())) {
        result_.push_back(node);
    }
    return placed_now;
}

// The recursion "place the node, then each child in turn" with an explicit
// stack of (node, next child): the order is that of the recursive walk.
uint32_t ozm_nn_graph_traverser_dftop::traverse_subtree_dfs(ozm_nn_node_base* root) {
    const uint32_t st = visit(root);
    if (st != placed_now) {
        return st;
    }
    using child_iterator = decltype(root->children().begin());
    std::vector<std::pair<child_iterator, child_iterator>> stack;
    stack.emplace_back(root->children().begin(), root->children().end());
    while (!stack.empty()) {
        auto& top = stack.back();
        if (top.first == top.second) {
            stack.pop_back();
            continue;
        }
        ozm_nn_node_base* child = *top.first;
        ++top.first;
        if (child != nullptr && visit(child) == placed_now) {
            stack.emplace_back(child->children().begin(), child->children().end());
        }
    }
    return placed_now;
}
