#ifndef OZM_NN_TARGET_BASE_H
#define OZM_NN_TARGET_BASE_H

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_tensor_shape.h"
#include "kernels/npu_data_layout_descriptor.h"
#include "kernels/npu_kernel_enums.h"
#include "targets/ozm_nn_target.h"

class npu_kernel;
class npu_perf_model;
class ozm_nn_cubic_base;
class ozm_nn_prop_container;
class ozm_nn_tensor;
struct npu_bin_obj;

// Byte alignment of hardware buffers when targets size and place tensors:
// 256, raised for good to 4096 once a custom-operation target exists.
extern "C" OZM_NN_EXPORT uint32_t OZM_NN_HW_MEM_ALIGNMENT;

// Greatest common divisor by repeated remainders (a when b is 0).
OZM_NN_EXPORT int find_gcd(int a, int b);

// The part every concrete target shares: the chosen kernel and the sizes
// and offsets of its data, the later stages' view of it, and the helpers
// that describe a node to candidate kernels and let the performance model
// choose one.
//
// Buffer ids in kernel addresses: network_data_buffer holds all constant
// data, intermediate_buffer the activations; any other id is a graph input
// or output tensor's own buffer.
class OZM_NN_EXPORT ozm_nn_target_base : public ozm_nn_target {
public:
    static constexpr uint32_t network_data_buffer = 0xFFFFFFFFu;
    static constexpr uint32_t intermediate_buffer = 0xFFFFFFFEu;
    static constexpr uint32_t unset_offset = 0xFFFFFFFFu;

    ozm_nn_target_base(npu_perf_model& perf_model, ozm_nn_node_base& node,
                       ozm_nn_compiler_internal& context);
    ~ozm_nn_target_base() override;

    bool can_generate_code() const override;
    // The kernel's assembly text, initialising it for code generation first.
    uint32_t generate_code(std::ostream& os) override;
    // 7 until processed.
    virtual uint32_t get_data_size(uint32_t& static_size, uint32_t& dynamic_size);
    virtual uint32_t set_static_base_addr(uint8_t* base);
    // which: 0 input, 1 output, 2 both.
    virtual uint32_t set_dynamic_base_addr(uint8_t* base, uint32_t offset, int which);
    // Lays a graph input out as this target's kernel reads it.
    virtual uint32_t setup_input_tensor_storage(uint32_t& size, int index);
    // The kernel's performance-table row.
    virtual uint32_t generate_config(std::ostream& os);
    virtual uint32_t get_npu_object(npu_bin_obj& bin);
    virtual uint32_t generate_data();
    virtual uint32_t get_candidate_count() const;
    // The output requantisation (acc >> k) * m >> p and the accumulator.
    virtual uint32_t get_m_p_k(int& m, int& p, int& k, int& bits, float& scale);
    virtual uint32_t get_cubic_info(ozm_nn_cubic_base** out);
    virtual uint32_t update_dynamic_size();

    uint32_t set_data_offset(uint32_t static_offset, uint32_t dynamic_offset);
    uint32_t get_data_offset(uint32_t& static_offset, uint32_t& dynamic_offset) const;
    npu_kernel* get_kernel() const { return kernel_.get(); }
    uint32_t enable_xtiling(bool enable);
    bool xtiling_enabled() const { return xtiling_; }

    // Takes every candidate; the one the performance model chooses becomes
    // the target's kernel and the others are deleted. Every entry is null
    // on return. 8 when no candidate had a viable tiling.
    uint32_t find_best_kernel(std::vector<std::unique_ptr<npu_kernel>>& candidates);
    uint32_t config_mem(npu_kernel& kernel, int type, ozm_nn_tensor* tensor, uint32_t offset,
                        uint32_t buffer_id);
    uint32_t get_buffer_id(ozm_nn_tensor* tensor, uint32_t& id) const;
    uint32_t config_data(npu_kernel& kernel, int type, ozm_nn_tensor* tensor);
    uint32_t setup_tensor_storage(ozm_nn_tensor* tensor, const npu_data_layout_descriptor& layout);
    uint32_t setup_input_layout(npu_kernel& kernel, int index);
    uint32_t setup_output_tensor(npu_kernel& kernel, int index);
    uint32_t setup_in_out(npu_kernel& kernel);
    uint32_t setup_input(npu_kernel& kernel);
    uint32_t setup_cubic();
    uint32_t setup_activation(npu_kernel& kernel);

    // Front padding (x width, y height) and padding mode of a window over
    // shapes (batch, height, width, depth).
    static uint32_t get_npu_padding(const ozm_nn_tensor_shape& input, const ozm_nn_tensor_shape& kernel,
                                    const ozm_nn_tensor_shape& output, const ozm_nn_prop_container& props,
                                    uint32_t stride_x, uint32_t stride_y, uint32_t& pad_x, uint32_t& pad_y,
                                    npu_padding_type& mode);
    static bool is_supported_data_size(ozm_nn_tensor& tensor, int index);

    // Tensor dimension id <-> kernel layout kind; the map is its own inverse.
    // 0xFFFFFFFF outside 0..4.
    static uint32_t map_dimension(uint32_t id_or_kind);

    void set_accumulator(int bits, float scale) {
        acc_bits_ = bits;
        acc_scale_ = scale;
    }

protected:
    npu_perf_model& perf_model() const { return perf_model_; }
    // Makes a kernel chosen without a search the target's own.
    void adopt_kernel(std::unique_ptr<npu_kernel> kernel);
    // The tensor of one port of the node; null when it is missing.
    ozm_nn_tensor* port_tensor(ozm_nn_port_type type, int index) const;
    // Compile property 4 as read at construction: added to every address.
    uint32_t base_address() const { return base_address_; }
    int acc_bits() const { return acc_bits_; }
    float acc_scale() const { return acc_scale_; }
    ozm_nn_cubic_base* cubic() const { return cubic_.get(); }

    uint32_t static_size_ = 0;
    uint32_t dynamic_size_ = 0;

private:
    // Initialises the kernel for code generation once; its status, 0 when
    // done before.
    uint32_t initialize_for_codegen();
    // The layout of one input from the tensor's own storage.
    uint32_t layout_from_storage(int index, npu_data_layout_descriptor& layout);

    npu_perf_model& perf_model_;
    std::unique_ptr<npu_kernel> kernel_;
    uint32_t static_offset_ = unset_offset;
    uint32_t dynamic_offset_ = unset_offset;
    uint32_t base_address_;
    bool codegen_initialized_ = false;
    uint32_t candidate_count_ = 0;
    int acc_bits_ = -1;
    float acc_scale_ = 1.0f;
    bool xtiling_ = false;
    std::unique_ptr<ozm_nn_cubic_base> cubic_;
};

#endif
