#ifndef OZM_NN_SUB_GRAPH_H
#define OZM_NN_SUB_GRAPH_H

#include <vector>

class ozm_nn_node_base;

// One match of a pattern: one node per pattern position, in depth-first
// post-order of the pattern (the nodes of input 0's sub-pattern, then input
// 1's, ..., the root last). The nodes belong to the graph.
typedef std::vector<ozm_nn_node_base*> ozm_nn_sub_graph;

#endif
