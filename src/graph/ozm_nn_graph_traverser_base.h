#ifndef OZM_NN_GRAPH_TRAVERSER_BASE_H
#define OZM_NN_GRAPH_TRAVERSER_BASE_H

#include <cstdint>
#include <deque>
#include <list>
#include <unordered_map>
#include <unordered_set>

#include "graph/ozm_nn_export.h"

class ozm_nn_graph;
class ozm_nn_graph_base;
class ozm_nn_node_base;

// Bit mask of the node types a traverser lists. The mask only filters the
// result; the walk visits every reachable node whatever it says.
enum traverse_scheme : uint32_t {
    TRAVERSE_OP = 1,
    TRAVERSE_INPUT = 2,
    TRAVERSE_OUTPUT = 4,
    TRAVERSE_CONSTANT_DATA = 8,
};

// A node order over a graph, computed once and then served by index. The
// order reflects the graph at its last traversal; init() runs it again.
class OZM_NN_EXPORT ozm_nn_graph_traverser_base {
public:
    static constexpr uint32_t ok = 0;
    static constexpr uint32_t unsupported_scheme = 2;
    static constexpr uint32_t not_orderable = 5;

    class iterator {
    public:
        iterator(ozm_nn_graph_traverser_base& traverser, int index) : index_(index), traverser_(traverser) {}
        ozm_nn_node_base* operator*() const { return traverser_[index_]; }
        // Both forms advance and return the iterator already advanced.
        iterator& operator++() {
            ++index_;
            return *this;
        }
        iterator& operator++(int) {
            ++index_;
            return *this;
        }
        bool operator==(const iterator& other) const { return index_ == other.index_; }
        bool operator!=(const iterator& other) const { return index_ != other.index_; }

    private:
        int32_t index_;
        ozm_nn_graph_traverser_base& traverser_;
    };

    virtual ~ozm_nn_graph_traverser_base() {}
    // Runs the traversal again from scratch.
    virtual uint32_t init() = 0;
    virtual uint32_t count() = 0;
    // No bounds check: callers stay below count().
    virtual ozm_nn_node_base*& operator[](int index) = 0;
    virtual iterator begin() { return iterator(*this, 0); }
    virtual iterator end() { return iterator(*this, static_cast<int>(count())); }

    // Whether a node of that type enters a list of that scheme.
    static bool in_scheme(uint32_t scheme, uint32_t node_type);

protected:
    using placed_set = std::unordered_set<const ozm_nn_node_base*>;

    // The graph container behind the interface; null for another kind of graph.
    static const ozm_nn_graph_base* container_of(const ozm_nn_graph& graph);
    // Queues the INPUT nodes, then the CONSTANT_DATA nodes, in list order.
    static void seed(const ozm_nn_graph_base* graph, std::deque<ozm_nn_node_base*>& queue);
    // Where the readiness test of each node stopped in its parent list: the
    // parents before that point are placed, and placed nodes stay placed, so
    // the next test of the node goes on from there. Valid for one traversal
    // (the parent lists do not change during it).
    using parent_scan = std::unordered_map<const ozm_nn_node_base*, std::list<ozm_nn_node_base*>::const_iterator>;

    // Ready once every OP parent is placed; other parents never hold a node
    // back. All tests of one node in a traversal together walk its parent
    // list once.
    static bool is_ready(ozm_nn_node_base& node, const placed_set& placed, parent_scan& scan);
};

#endif
