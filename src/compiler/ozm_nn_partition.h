#ifndef OZM_NN_PARTITION_H
#define OZM_NN_PARTITION_H

#include <cstdint>
#include <vector>

#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_export.h"

class ozm_nn_graph;

// One cut of a partitioned graph; the caller owns the sub-graph.
struct ozm_nn_partition_item {
    bool supported;
    ozm_nn_graph* graph;
};

enum ozm_nn_partition_prop : uint32_t {
    OZM_NN_PARTITION_PROP_DISABLE_OP = 0,
    OZM_NN_PARTITION_PROP_TRAVERSER = 1,
    OZM_NN_PARTITION_PROP_HW_V2 = 2,
    OZM_NN_PARTITION_PROP_FORCE_DYNAMIC_BROADCAST = 3,
};

// Decides which operations of a graph the accelerator runs and cuts the
// graph into supported and unsupported sub-graphs.
class OZM_NN_EXPORT ozm_nn_partition {
public:
    virtual ~ozm_nn_partition() {}

    virtual uint32_t init(ozm_nn_graph& graph) = 0;
    // True when the whole graph given to init can run on the accelerator.
    virtual bool supported() = 0;
    // Appends the sub-graphs to items; on success they are the caller's.
    virtual uint32_t partition(std::vector<ozm_nn_partition_item>& items) = 0;
    virtual uint32_t set_property(ozm_nn_partition_prop id, uint32_t value) = 0;
    virtual uint32_t set_custom_op(ozm_nn_op_type op, bool enable) = 0;
};

#endif
