#ifndef OZM_NN_TARGET_CONV2D_H
#define OZM_NN_TARGET_CONV2D_H

#include <cstdint>
#include <memory>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "targets/ozm_nn_target_base.h"

class ozm_nn_node;

// Lowers a CONV2D or FULLY_CONNECTED node: the channel-major loop kernels,
// or the image-major txtn kernels for a shallow first layer, configured
// from the node; the kernel the search keeps decides the layouts of the
// hardware weights, the hardware biases and the output.
//
// Ports: input 0 the activation, 1 the weights [out channels, kernel rows,
// kernel columns, in channels], 2 the bias; output 0. The constant data is
// the hardware biases at +0 and the hardware weights at +align(bias bytes)
// of the static offset.
class OZM_NN_EXPORT ozm_nn_target_conv2d : public ozm_nn_target_base {
public:
    ozm_nn_target_conv2d(npu_perf_model& perf_model, ozm_nn_node_base& node, ozm_nn_compiler_internal& context);
    ~ozm_nn_target_conv2d() override;

    uint32_t set_static_base_addr(uint8_t* base) override;
    uint32_t generate_data() override;

    uint32_t config_kernel(std::vector<std::unique_ptr<npu_kernel>>& candidates);
    // Layouts of the chosen kernel's weight, bias and output items onto
    // their tensors, and the two data sizes.
    uint32_t setup_hw_tensors();

    // Whether the convolution runs on the image-major txtn kernels.
    static bool will_use_txtn_kernel(ozm_nn_node_base& node);
    static bool parent_has_multiple_consumer(ozm_nn_node_base& node);
    static bool is_supported_conv(ozm_nn_node& node);
    static bool is_supported_fully_connected(ozm_nn_node& node);

    ozm_nn_tensor* hw_weights() const { return hw_weights_.get(); }
    ozm_nn_tensor* hw_bias() const { return hw_bias_.get(); }

protected:
    uint32_t do_process() override;

    // Everything of config_kernel after the check of the candidate list.
    uint32_t configure(const std::vector<npu_kernel*>& candidates);
    // The search and setup_hw_tensors after the candidates were
    // configured; the first failure.
    uint32_t choose(std::vector<std::unique_ptr<npu_kernel>>& candidates);
    // 0 when the kernels can take biases of this accumulator width.
    virtual uint32_t check_accumulator(int bits) const;
    // Stride, dilation and padding of one candidate.
    virtual void configure_window(npu_kernel& kernel, uint32_t stride_x, uint32_t stride_y, uint32_t pad_x,
                                  uint32_t pad_y, npu_padding_type mode);
    // Weights and bias converted into the hardware tensors, and the dumps
    // compile property 7 asks for.
    uint32_t convert_constants();
    // Bytes of a tensor's storage rounded up to the hardware alignment.
    static uint32_t aligned_size(const ozm_nn_tensor* tensor);

    // The hardware tensors, once: weights of `weights`' shape and per-tensor
    // quantisation, the bias at the accumulator's width and scale.
    uint32_t make_hw_weights(ozm_nn_tensor& weights, uint32_t& quant_status);
    uint32_t make_hw_bias(ozm_nn_tensor& bias);

private:

    std::unique_ptr<ozm_nn_tensor> hw_weights_;
    std::unique_ptr<ozm_nn_tensor> hw_bias_;
};

#endif
