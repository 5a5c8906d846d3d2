#ifndef NPU_MEM_DATA_NODE_CONVERTER_H
#define NPU_MEM_DATA_NODE_CONVERTER_H

#include "targets/npu_mem_data_node_sep.h"

// The converters that give the passing data one part of the form it has
// where it leaves (the transaction's exit spec): one class, the part as a
// copy function.
using npu_mem_spec_copy = void (*)(const npu_mem_tensor_spec& from, npu_mem_tensor_spec& to);

template <npu_mem_data_node_type Type, npu_mem_spec_copy Copy>
class npu_mem_data_node_converter : public npu_mem_data_node_sep {
public:
    npu_mem_data_node_converter(const std::string& name, npu_mem_node_attributes&)
        : npu_mem_data_node_sep(name, Type) {}

protected:
    void convert(const npu_mem_transaction& transaction, npu_mem_tensor_spec* spec) override {
        if (spec != nullptr) {
            Copy(transaction.exit_spec, *spec);
        }
    }
};

inline void npu_mem_copy_bpv(const npu_mem_tensor_spec& from, npu_mem_tensor_spec& to) {
    to.bytes_per_value = from.bytes_per_value;
}
inline void npu_mem_copy_shape(const npu_mem_tensor_spec& from, npu_mem_tensor_spec& to) {
    to.shape_word = from.shape_word;
    to.shape = from.shape;
}
inline void npu_mem_copy_compression(const npu_mem_tensor_spec& from, npu_mem_tensor_spec& to) {
    to.compressed = from.compressed;
    to.compression = from.compression;
}

using npu_mem_data_node_bpv_conv = npu_mem_data_node_converter<NPU_MEM_NODE_BPV_CONV, npu_mem_copy_bpv>;
using npu_mem_data_node_shape_conv =
    npu_mem_data_node_converter<NPU_MEM_NODE_SHAPE_CONV, npu_mem_copy_shape>;
using npu_mem_data_node_data_comp =
    npu_mem_data_node_converter<NPU_MEM_NODE_DATA_COMP, npu_mem_copy_compression>;

#endif
