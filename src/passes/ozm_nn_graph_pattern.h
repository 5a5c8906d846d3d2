#ifndef OZM_NN_GRAPH_PATTERN_H
#define OZM_NN_GRAPH_PATTERN_H

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_export.h"

// Matches any node type or any op type inside a pattern. A pattern's root
// must name both: the root chooses the graph list that is searched.
constexpr uint32_t OZM_NN_PATTERN_ANY = 0xFFFFFFFFu;

// One alternative for a pattern position.
struct ozm_nn_graph_pattern_node {
    uint32_t node_type;
    uint32_t op_type;
};

// A tree-shaped pattern: the node at this position matches any of the
// alternatives, and the i-th input sub-pattern is matched against the
// producer of input port i. Input ports beyond the sub-patterns are not
// examined. Copies are deep.
struct OZM_NN_EXPORT ozm_nn_graph_pattern {
    std::vector<ozm_nn_graph_pattern_node> alternatives;
    std::vector<ozm_nn_graph_pattern> inputs;

    // An OP position with these op types as alternatives, in order.
    static ozm_nn_graph_pattern ops(std::initializer_list<ozm_nn_op_type> op_types,
                                    std::vector<ozm_nn_graph_pattern> inputs = {});
    // A position of one node type; graph inputs, outputs and constants carry
    // the op type NOP.
    static ozm_nn_graph_pattern node(uint32_t node_type, uint32_t op_type = OZM_NN_OP_NOP,
                                     std::vector<ozm_nn_graph_pattern> inputs = {});
    // A constant-data producer.
    static ozm_nn_graph_pattern constant();
};

#endif
