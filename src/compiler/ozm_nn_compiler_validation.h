#ifndef OZM_NN_COMPILER_VALIDATION_H
#define OZM_NN_COMPILER_VALIDATION_H

#include <cstdint>
#include <memory>

#include "passes/ozm_nn_compiler_stage.h"

class ozm_nn_graph_traverser_dftop;
class ozm_nn_node_base;
class ozm_nn_port_base;
class ozm_nn_tensor_base;

// Checks the transformed graph before any target is made: unique node and
// tensor ids, links recorded on both ends, and a tensor on every port. On
// the way it normalises node names, sets the tensor roles later stages
// read (graph input and output, weights, bias, constant), gives graph input
// and output tensors their node's buffer id, and brings every activation
// to one batch size with its storage reset for memory planning.
class OZM_NN_EXPORT ozm_nn_compiler_validation : public ozm_nn_compiler_stage {
public:
    explicit ozm_nn_compiler_validation(ozm_nn_compiler_internal& context);
    ~ozm_nn_compiler_validation() override;

    // The first failure ends the compile; what was changed before it stays.
    uint32_t compile(ozm_nn_graph_base& graph) override;

    uint32_t validate_node(ozm_nn_node_base& node);
    uint32_t validate_connection(ozm_nn_port_base& port, ozm_nn_port_base& peer, ozm_nn_tensor_base& tensor);
    uint32_t fix_or_validate_tensor_id_and_flag(ozm_nn_graph_base& graph);
    // Walks the order of the last compile; the graph is not read.
    uint32_t modify_graph_batch_size(ozm_nn_graph_base& graph);
    uint32_t enforce_single_batch(bool enable);

private:
    // Lists OP, INPUT, OUTPUT and constant nodes, so constants get checked.
    std::unique_ptr<ozm_nn_graph_traverser_dftop> order_;
    // Names handed to nodes with neither a name nor an id; kept across
    // compiles so two such nodes never share one.
    uint32_t generated_names_ = 0;
    bool single_batch_ = true;
};

#endif
