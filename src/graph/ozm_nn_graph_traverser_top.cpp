#include "graph/ozm_nn_graph_traverser_top.h"

#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_rotation_queue.h"

ozm_nn_graph_traverser_top::ozm_nn_graph_traverser_top(const ozm_nn_graph& graph, uint32_t scheme)
    : scheme_(scheme), graph_(container_of(graph)) {}

uint32_t ozm_nn_graph_traverser_top::init() { return traverse(); }

uint32_t ozm_nn_graph_traverser_top::count() { return static_cast<uint32_t>(result_.size()); }

ozm_nn_node_base*& ozm_nn_graph_traverser_top::operator[](int index) { return result_[index]; }

uint32_t ozm_nn_graph_traverser_top::traverse() {
    result_.clear();
    placed_.clear();
    parent_scan scan;
    std::deque<ozm_nn_node_base*> seeds;
    seed(graph_, seeds);

    // The queue of the breadth-first walk: a node taken from the front is
    // placed when ready, else it goes to the back. Readiness changes only
    // when a node is placed, so it is kept as a flag on every queued copy,
    // and the run of copies that would each go to the back in turn before
    // the first ready one goes there in one step.
    ozm_nn_rotation_queue queue;
    struct pending {
        std::vector<ozm_nn_rotation_queue::entry*> copies;  // queued, not yet placed
        bool ready = false;
    };
    std::unordered_map<const ozm_nn_node_base*, pending> queued;
    // Nodes held back by each unplaced parent: the readiness test of a node
    // stops at its first unplaced operation parent, and only placing that
    // parent can change its answer.
    std::unordered_map<const ozm_nn_node_base*, std::vector<ozm_nn_node_base*>> held_by;
    auto test = [&](ozm_nn_node_base* node) {
        if (is_ready(*node, placed_, scan)) {
            return true;
        }
        held_by[*scan.find(node)->second].push_back(node);
        return false;
    };
    auto push = [&](ozm_nn_node_base* node) {
        const auto found = queued.try_emplace(node);
        pending& p = found.first->second;
        if (found.second) {
            p.ready = test(node);
        }
        p.copies.push_back(queue.push_back(node, p.ready));
    };
    for (ozm_nn_node_base* node : seeds) {
        push(node);
    }

    while (!queue.empty()) {
        ozm_nn_rotation_queue::entry* front = queue.front();
        if (!front->ready) {
            ozm_nn_rotation_queue::entry* ready = queue.first_ready();
            if (ready == nullptr) {
                return not_orderable;
            }
            queue.rotate_to_front(ready);
            continue;
        }
        ozm_nn_node_base* node = front->node;
        placed_.insert(node);
        // Later copies of a placed node would be dropped when they came to
        // the front; dropping them now changes nothing else.
        const auto self = queued.find(node);
        for (ozm_nn_rotation_queue::entry* copy : self->second.copies) {
            queue.erase(copy);
        }
        queued.erase(self);
        if (in_scheme(scheme_, node->type())) {
            result_.push_back(node);
        }
        const auto held = held_by.find(node);
        if (held != held_by.end()) {
            const std::vector<ozm_nn_node_base*> waiting = std::move(held->second);
            held_by.erase(held);
            for (ozm_nn_node_base* other : waiting) {
                const auto q = queued.find(other);
                if (q != queued.end() && !q->second.ready && test(other)) {
                    q->second.ready = true;
                    for (ozm_nn_rotation_queue::entry* copy : q->second.copies) {
                        queue.set_ready(copy);
                    }
                }
            }
        }
        for (ozm_nn_node_base* child : node->children()) {
            if (child != nullptr && placed_.count(child) == 0) {
                push(child);
            }
        }
    }
    return ok;
}
