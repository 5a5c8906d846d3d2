#ifndef TRANSLATE_TENSOR_TO_BUFFER_H
#define TRANSLATE_TENSOR_TO_BUFFER_H

class ozm_nn_tensor;
struct _wyx_buffer_v2_t;

// Describes a compiled network's input or output tensor in the runtime's
// terms: four dimension records (three stored dimensions, then the batch
// whose stride is the record's memory size), quantisation kind and values.
// The record's memory size must be set first. 0, or -1 for a storage form
// or quantisation the runtime cannot describe (the record is then partly
// written).
int translate_tensor_to_buffer(const ozm_nn_tensor* tensor, _wyx_buffer_v2_t* record);

#endif
