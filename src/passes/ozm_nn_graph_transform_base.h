#ifndef OZM_NN_GRAPH_TRANSFORM_BASE_H
#define OZM_NN_GRAPH_TRANSFORM_BASE_H

#include <cstdint>
#include <string>
#include <vector>

#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_matcher.h"
#include "passes/ozm_nn_sub_graph.h"

class ozm_nn_factory;
class ozm_nn_graph_base;
class ozm_nn_node_base;
class ozm_nn_port_base;
class ozm_nn_tensor;

// Base of every graph transformation pass: the factory it creates nodes and
// tensors with, its display name, the entry point, and the edit primitives
// passes rewrite the graph with. The primitives keep no state; they change
// the graph only through its edge operations and the nodes' ports.
//
// Statuses: 0 success; 2 the node lacks the port shape a primitive needs;
// 4 an edge of the wrong direction; 5 a missing port, peer, owner or tensor,
// or nodes that are not connected. Checks that return 2 or 5 before any
// edge is touched leave the graph as it was; a failure after edges were
// removed leaves the graph as far as the primitive got.
class OZM_NN_EXPORT ozm_nn_graph_transform_base {
public:
    ozm_nn_graph_transform_base(ozm_nn_factory& factory, const std::string& name);
    virtual ~ozm_nn_graph_transform_base();

    ozm_nn_graph_transform_base(const ozm_nn_graph_transform_base&) = delete;
    ozm_nn_graph_transform_base& operator=(const ozm_nn_graph_transform_base&) = delete;

    virtual const std::string& name() const;
    // Runs the pass once over the graph. changed arrives false and is set
    // when the graph was rewritten; any nonzero status stops the stage.
    virtual uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) = 0;
    // Whether the constants the pass makes must hold their values (true
    // until said otherwise). A graph that is only judged for what the
    // accelerator supports needs their types, shapes and quantisations;
    // a pass that would compute values for it alone may leave them out.
    virtual void set_values_needed(bool) {}

    // Removes every edge of the node, then deletes it. A failing edge
    // removal is returned and the node stays.
    uint32_t remove_node(ozm_nn_graph_base& graph, ozm_nn_node_base* node);
    // Entry `index` of a match when its op type is op_type (-1: any); null
    // otherwise.
    ozm_nn_node_base* subgraph_op_node(ozm_nn_sub_graph& sg, int index, int op_type);
    // Cuts out the single-input chain first..last: the producer of first
    // takes last's output tensor and feeds last's consumers; first and last
    // are deleted (constant parents of first stay, unconnected from it).
    uint32_t disconnect_nodes(ozm_nn_graph_base& graph, ozm_nn_node_base& first, ozm_nn_node_base& last);
    // An edge from src to dst; with several, the one on the highest output
    // port. 0 when found (out and in set), else 5.
    uint32_t connected(ozm_nn_node_base& src, ozm_nn_node_base& dst, ozm_nn_port_base*& out,
                       ozm_nn_port_base*& in);
    // Removes every edge from src to dst; the first removal's status.
    uint32_t disconnect_node(ozm_nn_graph_base& graph, ozm_nn_node_base& src, ozm_nn_node_base& dst);
    uint32_t disconnect_inputs(ozm_nn_graph_base& graph, ozm_nn_node_base& node, bool include_constants);
    uint32_t disconnect_outputs(ozm_nn_graph_base& graph, ozm_nn_node_base& node);
    // Inputs, then outputs.
    uint32_t disconnect_node(ozm_nn_graph_base& graph, ozm_nn_node_base& node, bool include_constants);
    uint32_t connect_node(ozm_nn_graph_base& graph, ozm_nn_node_base& src, ozm_nn_node_base& dst, int out_index,
                          int in_index);
    // Joins the single producer of the node's one connected input to every
    // consumer of its one connected output. The node stays in the graph,
    // still fed by its constant parents. When a consumer is a graph output,
    // the producer's tensor takes over the output tensor's id and role.
    uint32_t bypass_node(ozm_nn_graph_base& graph, ozm_nn_node_base& node);
    // Puts new_node between after and all of after's consumers, through the
    // new node's one unconnected input and one unconnected output port.
    uint32_t inject_node(ozm_nn_graph_base& graph, ozm_nn_node_base& new_node, ozm_nn_node_base& after);
    uint32_t inject_node(ozm_nn_graph_base& graph, ozm_nn_node_base& new_node, ozm_nn_node_base& after,
                         ozm_nn_port_base* in, ozm_nn_port_base* out);
    // Moves every connection and the output tensor of old_node to new_node,
    // which must already be in the graph; old_node stays, unconnected.
    uint32_t replace_node(ozm_nn_graph_base& graph, ozm_nn_node_base& old_node, ozm_nn_node_base& new_node);
    uint32_t replace_tensor(ozm_nn_node_base* node, ozm_nn_port_type type, uint32_t index, ozm_nn_tensor* tensor);
    // Gives the tensor to every port of the port's net (its peers and their
    // peers). An unconnected port is left alone.
    uint32_t replace_tensor(ozm_nn_port_base* port, ozm_nn_tensor* tensor);
    uint32_t get_input_pair_ports(ozm_nn_node_base& node, std::vector<ozm_nn_port_base*>& ports);
    uint32_t get_output_pair_ports(ozm_nn_node_base& node, std::vector<ozm_nn_port_base*>& ports);
    uint32_t connect_input_pair_ports(ozm_nn_graph_base& graph, ozm_nn_node_base& node,
                                      std::vector<ozm_nn_port_base*>& ports);
    uint32_t connect_output_pair_ports(ozm_nn_graph_base& graph, ozm_nn_node_base& node,
                                       std::vector<ozm_nn_port_base*>& ports);

protected:
    // Matches the pattern (5 for a bad root) and runs per_match on each
    // match in order; the first failure is returned at once.
    template <class PerMatch>
    uint32_t visit_matches(ozm_nn_graph_matcher& matcher, const ozm_nn_graph_pattern& pattern, PerMatch per_match) {
        std::vector<ozm_nn_sub_graph> matches;
        const uint32_t st = matcher.match(pattern, matches);
        for (size_t i = 0; st == 0 && i < matches.size(); ++i) {
            const uint32_t s = per_match(matches[i]);
            if (s != 0) {
                return s;
            }
        }
        return st;
    }
    // The usual pass body: every match that per_match rewrites (status 0)
    // sets changed.
    template <class PerMatch>
    uint32_t transform_matches(ozm_nn_graph_matcher& matcher, const ozm_nn_graph_pattern& pattern, bool& changed,
                               PerMatch per_match) {
        return visit_matches(matcher, pattern, [&](ozm_nn_sub_graph& sg) {
            const uint32_t s = per_match(sg);
            changed = changed || s == 0;
            return s;
        });
    }

    ozm_nn_factory& factory_;

private:
    std::string name_;
};

#endif
