#ifndef OZM_NN_TARGET_RESIZE_BILINEAR_H
#define OZM_NN_TARGET_RESIZE_BILINEAR_H

#include <cstdint>
#include <memory>

#include "graph/ozm_nn_export.h"
#include "targets/ozm_nn_target_subkernel_base.h"

class npu_ti_kernel_resize;
class ozm_nn_node;

// Bilinear or nearest-neighbour upscaling by whole rates as a convolution
// whose weights depend on the output pixel's phase: one small window of
// 8-bit interpolation weights (a sub-kernel) per phase, or with align
// corners one 3x3 window per phase of every input pixel.
class OZM_NN_EXPORT ozm_nn_target_resize_bilinear : public ozm_nn_target_subkernel_base {
public:
    ozm_nn_target_resize_bilinear(npu_perf_model& perf_model, ozm_nn_node_base& node,
                                  ozm_nn_compiler_internal& context);
    ~ozm_nn_target_resize_bilinear() override;

    // Rates, window and sub-kernel counts; 2 for a size the kernel cannot
    // scale by a whole positive rate, 5 for an empty input.
    uint32_t initialize();
    uint32_t create_subkernel_tensor();
    uint32_t config_kernel(npu_ti_kernel_resize& kernel);
    uint32_t get_scaling_padding(int& x, int& y, int& mode) const;

    uint32_t get_subkernel_size(int& across, int& down, int& width, int& height) const;

    // Whole-rate upscales, and with align corners sizes near them.
    static bool is_supported_bilinear_resize(ozm_nn_node& node);

protected:
    uint32_t do_process() override;

private:
    bool align_corners() const;
    bool single_pixel_input() const;

    int window_w_ = 0, window_h_ = 0;
    int across_ = 0, down_ = 0;
    int rate_x_ = 0, rate_y_ = 0;
};

#endif
