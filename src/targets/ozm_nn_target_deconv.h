#ifndef OZM_NN_TARGET_DECONV_H
#define OZM_NN_TARGET_DECONV_H

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "targets/ozm_nn_target_conv2d.h"

class ozm_nn_node;

// A deconvolution as a stride-1 convolution over sub-kernels: the kernel
// zero-padded to a multiple of the stride, turned by 180 degrees and split
// into one sub-kernel per stride phase. The kernel produces a full output
// that is a whole multiple of the stride, and a cropping window cuts the
// node's output out of it. Constant data as a convolution's: the hardware
// bias, then the hardware weights (made from the sub-kernels).
class OZM_NN_EXPORT ozm_nn_target_deconv : public ozm_nn_target_conv2d {
public:
    // Where the node's output lies in the full output the kernels produce,
    // and the padding of their stride-1 convolution.
    struct geometry {
        int32_t cpx = 0, cpy = 0;  // convolution padding
        int32_t cx = 0, cy = 0;    // crop offsets
        int32_t full_w = 0, full_h = 0;
        npu_padding_type mode = NPU_PADDING_ZERO;
    };

    ozm_nn_target_deconv(npu_perf_model& perf_model, ozm_nn_node_base& node, ozm_nn_compiler_internal& context);
    ~ozm_nn_target_deconv() override;

    uint32_t generate_data() override;

    uint32_t config_kernel(std::vector<std::unique_ptr<npu_kernel>>& candidates);
    uint32_t create_subkernel_tensor();
    static bool is_zubrnt_weights(const ozm_nn_tensor* tensor);
    ozm_nn_tensor* get_subkernel_tensor() const { return subkernels_.get(); }
    ozm_nn_tensor* full_output() const { return full_output_.get(); }
    uint32_t get_subkernel_geomertry(const ozm_nn_tensor_shape& weights, const ozm_nn_tensor_shape& output, int sx,
                                     int sy, int pad_x, int pad_y, int& cpx, int& cpy, int& full_w,
                                     int& full_h) const;

    // The geometry of a node: 5 for a zero stride, a shape that is not
    // four-dimensional or missing tensors; the padding's status otherwise.
    static uint32_t compute_geometry(ozm_nn_node_base& node, geometry& g);
    // Whether the kernels' full output is larger than the node's; 5 when it
    // is smaller.
    static uint32_t is_cropping_required(ozm_nn_node_base& node, bool& required);
    static bool is_supported_deconv(ozm_nn_node& node);

protected:
    uint32_t do_process() override;

private:
    std::unique_ptr<ozm_nn_tensor> subkernels_;
    std::unique_ptr<ozm_nn_tensor> full_output_;
    bool single_pixel_ = false;
};

#endif
