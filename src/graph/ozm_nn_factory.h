#ifndef OZM_NN_FACTORY_H
#define OZM_NN_FACTORY_H

#include <cstdint>
#include <string>

#include "graph/ozm_nn_data_type.h"
#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_tensor_shape.h"

class ozm_nn_blob;
class ozm_nn_compiler;
class ozm_nn_graph;
class ozm_nn_graph_resize;
class ozm_nn_lut;
class ozm_nn_node;
class ozm_nn_partition;
class ozm_nn_quant;
class ozm_nn_tensor;

// The one process-wide creator of graph-model and compiler objects. Every
// object a creator returns belongs to the caller.
class OZM_NN_EXPORT ozm_nn_factory {
public:
    static ozm_nn_factory& get();

    virtual ozm_nn_compiler* create_compiler() = 0;
    virtual ozm_nn_node* create_node(ozm_nn_node_type type, ozm_nn_op_type op) = 0;
    virtual ozm_nn_graph* create_graph(const std::string& name) = 0;
    // A new tensor with a fresh, process-unique id.
    virtual ozm_nn_tensor* create_tensor(const std::string& name, ozm_nn_data_type type,
                                         const ozm_nn_tensor_shape& shape,
                                         const ozm_nn_quant& quant) = 0;
    virtual ozm_nn_partition* create_partition() = 0;
    virtual ozm_nn_blob* create_blob() = 0;
    virtual ozm_nn_lut* create_lut() = 0;
    virtual ozm_nn_graph_resize* create_graph_resize() = 0;
    // Ids a graph read from a file holds; tensors created later skip them.
    virtual uint32_t add_reserve_id(uint32_t id) = 0;
    virtual uint32_t reset_reserved_id() = 0;
    virtual ~ozm_nn_factory() {}
};

#endif
