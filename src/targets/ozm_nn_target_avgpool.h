#ifndef OZM_NN_TARGET_AVGPOOL_H
#define OZM_NN_TARGET_AVGPOOL_H

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "targets/ozm_nn_target_subkernel_base.h"

class npu_kernel_pool;

// An average pool whose divisor leaves the padding out: near the border a
// window covers fewer input pixels, so every output position gets a window
// of weights of its own, 1/n as 8-bit integers with one shared scale.
class OZM_NN_EXPORT ozm_nn_target_avgpool : public ozm_nn_target_subkernel_base {
public:
    // The largest integer coefficient that keeps the exact form, by
    // coefficient width.
    static constexpr int64_t exact_limit_8 = 254;
    static constexpr int64_t exact_limit_16 = 65534;

    ozm_nn_target_avgpool(npu_perf_model& perf_model, ozm_nn_node_base& node, ozm_nn_compiler_internal& context);
    ~ozm_nn_target_avgpool() override;

    // Sizes, window, strides and padding from the node; 5 for a zero
    // stride or an empty window or image.
    uint32_t initialize();
    uint32_t create_subkernel_tensor();
    // One valid-pixel reciprocal per output position into t ([1, oh, ow, 1]).
    uint32_t create_coefficients(ozm_nn_tensor& t);
    uint32_t config_kernel(npu_kernel_pool& kernel);

    uint32_t get_subkernel_size(int& out_w, int& out_h, int& window_w, int& window_h) const;
    uint32_t get_scaling_padding(int& x, int& y, int& mode) const;
    uint32_t get_scaling_padding(int& left, int& right, int& top, int& bottom, int& mode) const;

protected:
    uint32_t do_process() override;

private:
    int padding_mode() const;

    int window_w_ = 0, window_h_ = 0;
    int out_w_ = 0, out_h_ = 0;
    int in_w_ = 0, in_h_ = 0;
    int pad_left_ = 0, pad_right_ = 0, pad_top_ = 0, pad_bottom_ = 0;
    int stride_x_ = 0, stride_y_ = 0;
};

#endif
