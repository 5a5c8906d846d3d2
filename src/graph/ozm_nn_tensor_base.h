#ifndef OZM_NN_TENSOR_BASE_H
#define OZM_NN_TENSOR_BASE_H

#include <cstdint>
#include <iosfwd>
#include <string>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_serializable.h"
#include "graph/ozm_nn_tensor.h"

// Conversion modes of convert(): moves between 8-bit (uint8, TF8) and
// 16-bit (uint16, TF16) quantisation. Weights carry the data flag and are
// converted with their values; activations only in their description.
enum ozm_nn_convert_quantization : uint32_t {
    OZM_NN_CONVERT_W8A8_TO_W16A16 = 1,
    OZM_NN_CONVERT_W8A8_TO_W8A16 = 2,
    OZM_NN_CONVERT_W16A16_TO_W8A16 = 3,
    OZM_NN_CONVERT_W16A16_TO_W8A8 = 4,
};

class OZM_NN_EXPORT ozm_nn_tensor_base : public ozm_nn_tensor, public ozm_nn_serializable {
public:
    static constexpr uint32_t kNoId = 0xFFFFFFFFu;
    static constexpr int32_t kMaxRank = 4;

    ozm_nn_tensor_base(const std::string& name, ozm_nn_data_type type,
                       const ozm_nn_tensor_shape& shape, const ozm_nn_quant& quant);
    ~ozm_nn_tensor_base() override;

    ozm_nn_tensor_base(const ozm_nn_tensor_base&) = delete;
    ozm_nn_tensor_base& operator=(const ozm_nn_tensor_base&) = delete;

    const std::string& name() const override;
    ozm_nn_tensor_shape& shape() override;
    const ozm_nn_tensor_shape& shape() const override;
    ozm_nn_quant& quantization() override;
    const ozm_nn_quant& quantization() const override;
    ozm_nn_data_type data_type() const override;
    ozm_nn_data_storage& storage() override;
    const ozm_nn_data_storage& storage() const override;
    bool same_tensor(const ozm_nn_tensor& other) const override;
    void set_data_ownership(bool owns) override;
    bool data_ownership() const override;
    uint32_t element_size() const override;
    uint32_t set_data_type(ozm_nn_data_type type) override;
    uint32_t id() const override;
    uint32_t flag() const override;
    ozm_nn_tensor_layout layout() const override;
    void set_kwyf_status(ozm_nn_tesnor_kwyf_status status) override;
    ozm_nn_tesnor_kwyf_status kwyf_status() const override;
    int32_t rank() const override;
    uint32_t set_rank(int rank) override;
    ozm_nn_tensor* clone(bool share) override;

    // The tensor record of the graph file.
    uint32_t serialize(std::ostream& os) override;
    uint32_t deserialize(std::istream& is) override;
    uint32_t serialize(std::ostream& os, bool with_data);

    uint32_t set_id(uint32_t id);

    // Counts the ports holding this tensor; whoever sees 0 deletes it.
    void add_ref();
    uint32_t remove_ref();
    uint32_t ref_count() const;

    void set_ref_tensor(ozm_nn_tensor* tensor);
    ozm_nn_tensor* ref_tensor() const;
    void set_flag(uint32_t flag);
    uint32_t set_graph_version(uint32_t version);
    uint32_t graph_version() const;

    // " ID:<id> DT:<type> Shape:[..] Storage:[extents] Quantization:<kind>:[min,max]:[offset,scale]"
    uint32_t dump_meta_info(std::ostream& os) const;
    // The data bytes to a file; 5 without data.
    uint32_t dump_data(const std::string& path) const;

    // Mode 1 to 4 of ozm_nn_convert_quantization; 2 for any other mode.
    uint32_t convert(bool with_data, uint32_t mode);
    uint32_t convert_w8a8_to_w16a16(bool with_data);
    uint32_t convert_w8a8_to_w8a16(bool with_data);
    uint32_t convert_w16a16_to_w8a16(bool with_data);
    uint32_t convert_w16a16_to_w8a8(bool with_data);

    // Data-only conversions: data type and quantisation kind stay.
    uint32_t requantize_to_8(ozm_nn_quant& target);
    uint32_t requantize_to_16(ozm_nn_quant& target);
    uint32_t convert_to_16();
    uint32_t convert_to_8();

private:
    bool has_data() const;
    void install_data(uint8_t* data, uint32_t size);
    uint32_t convert_width(bool with_data, ozm_nn_data_type from_type, ozm_nn_quant_type from_kind,
                           ozm_nn_data_type to_type, ozm_nn_quant_type to_kind);

    uint32_t ref_count_ = 0;
    std::string name_;
    uint32_t id_ = kNoId;
    ozm_nn_data_type data_type_;
    ozm_nn_tensor_shape shape_;
    ozm_nn_quant quant_;
    ozm_nn_data_storage storage_;
    bool owns_data_ = false;
    ozm_nn_tensor* ref_tensor_ = nullptr;
    uint32_t flag_ = OZM_NN_TENSOR_PLAIN;
    ozm_nn_tesnor_kwyf_status kwyf_status_ = OZM_NN_KWYF_DEFAULT;
    uint32_t graph_version_ = 0;
    int32_t rank_ = kMaxRank;
};

#endif
