#ifndef OZM_NN_TARGET_TENSORS_H
#define OZM_NN_TARGET_TENSORS_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"
#include "graph/ozm_nn_tensor_shape.h"

class npu_kernel;
class ozm_nn_compiler_internal;
class ozm_nn_node_base;
class ozm_nn_target_base;

// What the concrete targets share about the tensors they make for their
// constant data, the sizes they reserve and the single-candidate search.
struct ozm_nn_target_tensors {
    using owned = std::unique_ptr<ozm_nn_tensor>;

    // A tensor of the global factory, owned by the caller; null on failure.
    static owned make(const std::string& name, ozm_nn_data_type type, const ozm_nn_tensor_shape& shape,
                      const ozm_nn_quant& quant);
    // A quantisation with everything given: offset 0, empty per-channel lists.
    static ozm_nn_quant fixed_quant(ozm_nn_quant_type kind, bool is_signed, float min, float max,
                                    float scale, int64_t qmin, int64_t qmax);

    // bytes raised to the next multiple of the hardware buffer alignment
    // (unchanged while the alignment is 0), added to total. False, total
    // unchanged, when the sum leaves 32 bits.
    static bool add_aligned(uint32_t& total, uint64_t bytes);
    static uint64_t aligned(uint64_t bytes);

    // Appends one entry {dim, 0, size, size} per pair to the tensor's
    // storage layout and gives it owned, uninitialised bytes: their product
    // times the element size.
    // 1 when the size leaves 32 bits or no memory was obtained.
    static uint32_t setup_subkernel_storage(ozm_nn_tensor& tensor,
                                            const std::vector<std::pair<uint32_t, uint32_t>>& pairs);

    // Whether a target's constant data can be placed: 5 without a chosen
    // kernel, 7 before it is processed, else 0.
    static uint32_t ready_to_place(const ozm_nn_target_base& target);

    // The accumulator of the kernel into the target, the fused activation
    // record and the algorithm words (1, 0) every candidate takes.
    static uint32_t finish_config(ozm_nn_target_base& target, npu_kernel& kernel);

    // Places one constant tensor at the target's static data offset and
    // tells the chosen kernel; 0 without the tensor.
    static uint32_t place_static(ozm_nn_target_base& target, ozm_nn_tensor* tensor, int item, uint8_t* base);

    // Lets the performance model choose among one candidate; the target
    // keeps it when chosen, else it is deleted.
    static uint32_t search_one(ozm_nn_target_base& target, std::unique_ptr<npu_kernel> kernel);

    // An input tensor of a kernel and the bytes the kernel reads from its
    // start.
    struct input_read {
        ozm_nn_tensor* tensor;
        uint64_t bytes;
    };
    // Grows the storage of every listed input that holds fewer bytes than
    // its kernel reads to that many, so that memory planning gives the
    // producer a range the reads stay in; then, when any grew, asks every
    // producer of the node (CONSTANT_DATA producers skipped when
    // skip_constants) to resize its activation. 5 at once for a size beyond
    // 32 bits or a producer without a target.
    static uint32_t cover_input_reads(ozm_nn_compiler_internal& context, ozm_nn_node_base& node,
                                      const std::vector<input_read>& reads, bool skip_constants);

    // The tensor's data to `path` when compile property 7 asks for target
    // data dumps; 0 otherwise.
    static uint32_t dump_if_asked(const ozm_nn_compiler_internal& context, const ozm_nn_tensor& tensor,
                                  const std::string& path);
};

#endif
