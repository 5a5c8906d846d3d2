#ifndef OZM_NN_MACC_H
#define OZM_NN_MACC_H

#include <cstdint>

#include "compiler/ozm_nn_compiler_info.h"
#include "graph/ozm_nn_export.h"

class ozm_nn_graph_traverser_base;
class ozm_nn_node;

// Counts the multiply-accumulates of every node of a compiled graph: over
// the logical shapes ("macc") and over the extents the tensors occupy in
// the accelerator's layouts, padding included ("hw macc"). The counts go
// into the record list it was made on, one record per node.
class OZM_NN_EXPORT ozm_nn_macc {
public:
    explicit ozm_nn_macc(ozm_nn_macc_info& info);
    virtual ~ozm_nn_macc();

    ozm_nn_macc(const ozm_nn_macc&) = delete;
    ozm_nn_macc& operator=(const ozm_nn_macc&) = delete;

    // Resets the totals, not the records: one count per compiler. Stops at
    // the first node that fails, whose record is kept with zero counts.
    uint32_t analyze(ozm_nn_graph_traverser_base* traverser);

    // Each writes both counts, or nothing and 5 when a tensor it reads is
    // missing.
    uint32_t handle_conv2d(ozm_nn_node& node, uint64_t& macc, uint64_t& hw_macc);
    uint32_t handle_depthwise_conv2d(ozm_nn_node& node, uint64_t& macc, uint64_t& hw_macc);
    uint32_t handle_deconv(ozm_nn_node& node, uint64_t& macc, uint64_t& hw_macc);
    uint32_t handle_depthwise_deconv(ozm_nn_node& node, uint64_t& macc, uint64_t& hw_macc);
    uint32_t handle_pool(ozm_nn_node& node, uint64_t& macc, uint64_t& hw_macc);
    uint32_t handle_elementwise_op(ozm_nn_node& node, uint64_t& macc, uint64_t& hw_macc);
    uint32_t handle_fully_connected(ozm_nn_node& node, uint64_t& macc, uint64_t& hw_macc);
    // Bilinear (four taps) and nearest-neighbour resize; 2 for other ops.
    uint32_t handle_scaling(ozm_nn_node& node, uint64_t& macc, uint64_t& hw_macc);
    uint32_t handle_batchnorm(ozm_nn_node& node, uint64_t& macc, uint64_t& hw_macc);

private:
    ozm_nn_macc_info& info_;
};

#endif
