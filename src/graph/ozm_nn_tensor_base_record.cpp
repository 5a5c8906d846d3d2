#include <istream>
#include <ostream>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_serializer.h"
#include "graph/ozm_nn_storage_memory.h"
#include "graph/ozm_nn_stream_limit.h"
#include "graph/ozm_nn_tensor_base.h"

// The tensor record of the graph file: name, id, data type, shape, the
// quantisation, flag, storage kind, byte offset, layout and, when asked or
// for constant tensors, the data.

namespace {

using S = ozm_nn_serializer;

constexpr uint32_t kUnsupported = 2;
constexpr uint32_t kStreamFailed = 3;
constexpr uint32_t kMissing = 5;
// Files of this version and older carry quantisation version 1.
constexpr uint32_t kLastQuantV1Version = 102;

}  // namespace

uint32_t ozm_nn_tensor_base::serialize(std::ostream& os) { return serialize(os, true); }

uint32_t ozm_nn_tensor_base::serialize(std::ostream& os, bool with_data) {
    const bool data_block = with_data || flag_ == OZM_NN_TENSOR_CONSTANT;
    int st = S::serialize(os, name_);
    st |= S::serialize(os, id_);
    st |= S::serialize(os, static_cast<unsigned int>(data_type_));
    st |= S::serialize_pod_vec(os, shape_);
    st |= S::serialize_v2(os, quant_);
    st |= S::serialize(os, flag_);
    st |= S::serialize(os, storage_.kind);
    // The data block holds the elements themselves (from data + offset), so
    // a tensor written with its data is read back at offset 0.
    st |= S::serialize(os, data_block ? 0u : storage_.offset);
    st |= S::serialize(os, storage_.layout);
    st |= S::serialize(os, static_cast<unsigned char>(data_block ? 1 : 0));
    if (data_block) {
        if (storage_.data == nullptr && storage_.size != 0) {
            return kMissing;
        }
        st |= S::serialize(os, storage_.size);
        if (storage_.size != 0) {
            os.write(reinterpret_cast<const char*>(storage_.data + storage_.offset), storage_.size);
            st |= S::status(os);
        }
    }
    return st != 0 ? kStreamFailed : 0;
}

uint32_t ozm_nn_tensor_base::deserialize(std::istream& is) {
    uint32_t st = 0;
    auto read = [&st](int s) { st |= s != 0 ? kStreamFailed : 0; };
    read(S::deserialize(is, name_));
    read(S::deserialize(is, id_));
    st |= ozm_nn_factory::get().add_reserve_id(id_);
    unsigned int type = 0;
    read(S::deserialize(is, type));
    if (type > OZM_NN_DATA_INVALID) {
        st |= kMissing;  // no element size; the tensor keeps its own type
    } else {
        data_type_ = static_cast<ozm_nn_data_type>(type);
    }
    read(S::deserialize_pod_vec(is, shape_));
    if (graph_version_ > kLastQuantV1Version) {
        read(S::deserialize_v2(is, quant_));
    } else {
        read(S::deserialize_v1(is, quant_));
        if (quant_.type != OZM_NN_QUANT_NONE &&
            !ozm_nn_quant::kind_range(quant_.type, quant_.is_signed, quant_.qmin, quant_.qmax)) {
            st |= kUnsupported;
        }
    }
    read(S::deserialize(is, flag_));
    read(S::deserialize(is, storage_.kind));
    read(S::deserialize(is, storage_.offset));
    read(S::deserialize(is, storage_.layout));
    unsigned char has_data = 0;
    read(S::deserialize(is, has_data));
    if (has_data == 0) {
        storage_.size = 0;
        return st;
    }
    uint32_t size = 0;
    read(S::deserialize(is, size));
    std::vector<char> bytes;
    if (st & kStreamFailed || !ozm_nn_stream_limit::read_bytes(is, size, bytes)) {
        storage_.size = 0;
        return st | kStreamFailed;
    }
    uint8_t* data = new uint8_t[size == 0 ? 1 : size];
    std::copy(bytes.begin(), bytes.end(), data);
    if (owns_data_) {
        ozm_nn_storage_memory::release(storage_.data);
    }
    storage_.data = data;
    storage_.offset = 0;
    storage_.size = size;
    set_data_ownership(true);
    return st;
}
