#ifndef OZM_NN_TENSOR_H
#define OZM_NN_TENSOR_H

#include <cstdint>
#include <string>

#include "graph/ozm_nn_data_storage.h"
#include "graph/ozm_nn_data_type.h"
#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor_layout.h"
#include "graph/ozm_nn_tensor_shape.h"

// Role of a tensor (its flag).
enum ozm_nn_tensor_flag : uint32_t {
    OZM_NN_TENSOR_PLAIN = 0,  // an intermediate
    OZM_NN_TENSOR_GRAPH_INPUT = 1,
    OZM_NN_TENSOR_GRAPH_OUTPUT = 2,
    OZM_NN_TENSOR_WEIGHTS = 3,
    OZM_NN_TENSOR_BIAS = 4,
    OZM_NN_TENSOR_CONSTANT = 5,
};

// The value on a graph edge: named, numbered elements of one type with a
// shape, a quantisation and a storage. Shared by the ports that hold it.
class OZM_NN_EXPORT ozm_nn_tensor {
public:
    virtual ~ozm_nn_tensor() {}

    virtual const std::string& name() const = 0;
    virtual ozm_nn_tensor_shape& shape() = 0;
    virtual const ozm_nn_tensor_shape& shape() const = 0;
    virtual ozm_nn_quant& quantization() = 0;
    virtual const ozm_nn_quant& quantization() const = 0;
    virtual ozm_nn_data_type data_type() const = 0;
    virtual ozm_nn_data_storage& storage() = 0;
    virtual const ozm_nn_data_storage& storage() const = 0;
    virtual bool same_tensor(const ozm_nn_tensor& other) const = 0;
    virtual void set_data_ownership(bool owns) = 0;
    virtual bool data_ownership() const = 0;
    virtual uint32_t element_size() const = 0;
    virtual uint32_t set_data_type(ozm_nn_data_type type) = 0;
    virtual uint32_t id() const = 0;
    virtual uint32_t flag() const = 0;
    virtual ozm_nn_tensor_layout layout() const = 0;
    virtual void set_kwyf_status(ozm_nn_tesnor_kwyf_status status) = 0;
    virtual ozm_nn_tesnor_kwyf_status kwyf_status() const = 0;
    virtual int32_t rank() const = 0;
    virtual uint32_t set_rank(int rank) = 0;
    // A copy with the same id; share=true borrows this tensor's bytes,
    // share=false owns a copy of them. Null on failure.
    virtual ozm_nn_tensor* clone(bool share) = 0;
};

#endif
