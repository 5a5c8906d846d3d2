#ifndef OZM_NN_TARGET_DEPTHWISE_CONV_H
#define OZM_NN_TARGET_DEPTHWISE_CONV_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "targets/ozm_nn_target_conv2d.h"

// Lowers a DEPTHWISE_CONV2D node onto the per-channel depthwise kernel.
// Weights are [channels, kernel rows, kernel columns, multiplier]; the
// constant data is placed as the convolution target places it, with
// 32-bit biases only, scaled for the kernel once converted.
class OZM_NN_EXPORT ozm_nn_target_depthwise_conv : public ozm_nn_target_conv2d {
public:
    using ozm_nn_target_conv2d::ozm_nn_target_conv2d;

    uint32_t generate_data() override;

    uint32_t config_kernel(npu_kernel* kernel);

    static bool is_supported_depthwise_conv(ozm_nn_node& node);

protected:
    // The one candidate, told the range of the layer's bias codes so that
    // its tilings that would scale a code past 32 bits are refused; when
    // the search then finds none, the layer, its bias and the scaled code
    // are logged at error level, to the compiler's and the front end's log.
    uint32_t do_process() override;
    uint32_t check_accumulator(int bits) const override;
    void configure_window(npu_kernel& kernel, uint32_t stride_x, uint32_t stride_y, uint32_t pad_x, uint32_t pad_y,
                          npu_padding_type mode) override;

private:
    // The lowest and highest code of the hardware biases and their channels.
    struct bias_extremes {
        int32_t lowest = 0;
        int32_t highest = 0;
        uint32_t lowest_channel = 0;
        uint32_t highest_channel = 0;
    };
    // The bias converted as the data conversion will convert it.
    uint32_t find_bias_codes(bias_extremes& codes) const;
};

#endif
