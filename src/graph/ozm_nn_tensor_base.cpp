/*
 * Keeps a tensor's description (type, shape, quantisation) beside its bytes, and changes both when
 * elements go between 8 and 16 bits. convert picks a routine by mode; the full-width changes meet
 * in convert_width, which works out the new quantisation before the data is rewritten. Bytes are
 * read from storage_.data plus storage_.offset, but release gets storage_.data alone, and only
 * when owns_data_ is set. convert_to_16 and convert_to_8 fill a new buffer and pass it to
 * install_data, which may free the old one, so reading has to be finished by then.
 */
#include "graph/ozm_nn_tensor_base.h"

#include <cfloat>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>

#include "graph/ozm_nn_dump.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_requant.h"
#include "graph/ozm_nn_storage_memory.h"
#include "graph/ozm_nn_string_table.h"

namespace {

constexpr uint32_t kOk = 0;
constexpr uint32_t kUnsupported = 2;
constexpr uint32_t kInvalid = 5;

// NaN in min, max or scale marks a quantisation as unset, and so does an integer range of 0 to 0.
// convert_width asks this before it derives a new scale, so the old scale must be a number even
// though it is about to be replaced.
bool is_set(const ozm_nn_quant& q) {
    return !std::isnan(q.min) && !std::isnan(q.max) && !std::isnan(q.scale) &&
           !(q.qmin == 0 && q.qmax == 0);
}

// unique_ptr calls its deleter only for a non-null pointer, so fclose is not reached when fopen
// failed.
struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

ozm_nn_tensor_base::ozm_nn_tensor_base(const std::string& name, ozm_nn_data_type type,
                                       const ozm_nn_tensor_shape& shape, const ozm_nn_quant& quant)
    : name_(name), data_type_(type), shape_(shape), quant_(quant) {}

// A borrowed block is left alone, since another holder has to free it.
ozm_nn_tensor_base::~ozm_nn_tensor_base() {
    if (owns_data_) {
        ozm_nn_storage_memory::release(storage_.data);
    }
}

const std::string& ozm_nn_tensor_base::name() const { return name_; }
ozm_nn_tensor_shape& ozm_nn_tensor_base::shape() { return shape_; }
const ozm_nn_tensor_shape& ozm_nn_tensor_base::shape() const { return shape_; }
ozm_nn_quant& ozm_nn_tensor_base::quantization() { return quant_; }
const ozm_nn_quant& ozm_nn_tensor_base::quantization() const { return quant_; }
ozm_nn_data_type ozm_nn_tensor_base::data_type() const { return data_type_; }
ozm_nn_data_storage& ozm_nn_tensor_base::storage() { return storage_; }
const ozm_nn_data_storage& ozm_nn_tensor_base::storage() const { return storage_; }
// Only the flag changes. After true, the destructor or install_data will release the current
// block, so it must come from allocate or array new and have no other owner.
void ozm_nn_tensor_base::set_data_ownership(bool owns) { owns_data_ = owns; }
bool ozm_nn_tensor_base::data_ownership() const { return owns_data_; }
uint32_t ozm_nn_tensor_base::element_size() const { return ozm_nn_data_type_size(data_type_); }

// Relabels the elements without touching bytes, storage size or quantisation; element_size follows
// the new type at once.
uint32_t ozm_nn_tensor_base::set_data_type(ozm_nn_data_type type) {
    data_type_ = type;
    return kOk;
}

uint32_t ozm_nn_tensor_base::id() const { return id_; }
uint32_t ozm_nn_tensor_base::flag() const { return flag_; }
void ozm_nn_tensor_base::set_kwyf_status(ozm_nn_tesnor_kwyf_status status) { kwyf_status_ = status; }
ozm_nn_tesnor_kwyf_status ozm_nn_tensor_base::kwyf_status() const { return kwyf_status_; }
int32_t ozm_nn_tensor_base::rank() const { return rank_; }

uint32_t ozm_nn_tensor_base::set_rank(int rank) {
    if (rank > kMaxRank) {
        return kUnsupported;
    }
    rank_ = rank;
    return kOk;
}

// Compares descriptions, not contents: names, ids and stored bytes play no part, and the
// per-channel lists are compared by length only.
bool ozm_nn_tensor_base::same_tensor(const ozm_nn_tensor& other) const {
    const ozm_nn_quant& a = quant_;
    const ozm_nn_quant& b = other.quantization();
    // NaN bounds fail the comparisons, so unset quantisations never match.
    return data_type_ == other.data_type() && shape_ == other.shape() && a.type == b.type &&
           a.is_signed == b.is_signed && std::fabs(a.min - b.min) < FLT_EPSILON &&
           std::fabs(a.max - b.max) < FLT_EPSILON && a.per_channel.size() == b.per_channel.size() &&
           a.per_channel_range.size() == b.per_channel_range.size();
}

ozm_nn_tensor_layout ozm_nn_tensor_base::layout() const {
    ozm_nn_tensor_layout order;
    order.reserve(storage_.layout.size());
    for (const ozm_nn_layout_per_dim& entry : storage_.layout) {
        order.push_back(entry.dim <= OZM_NN_DIM_DEPTH ? static_cast<ozm_nn_tensor_shape_dim>(entry.dim)
                                                      : OZM_NN_DIM_OTHER);
    }
    return order;
}

// A borrowing copy has no hold on the source's block, so that block must outlive it. The copy's
// bytes are set up directly in its storage, without install_data.
ozm_nn_tensor* ozm_nn_tensor_base::clone(bool share) {
    ozm_nn_tensor* made = ozm_nn_factory::get().create_tensor(name_, data_type_, shape_, quant_);
    ozm_nn_tensor_base* copy = dynamic_cast<ozm_nn_tensor_base*>(made);
    // The cast gives null both when the factory made nothing and when it made another class;
    // deleting a null pointer is harmless, so one branch serves both.
    if (copy == nullptr) {
        delete made;
        return nullptr;
    }
    copy->set_id(id_);
    ozm_nn_data_storage& dst = copy->storage_;
    dst.kind = storage_.kind;
    dst.layout = storage_.layout;
    if (share) {
        dst.data = storage_.data;
        dst.offset = storage_.offset;
        dst.size = storage_.size;
        copy->set_data_ownership(false);
        return copy;
    }
    // A deep copy of bytes that are not there cannot be made.
    if (storage_.size != 0 && storage_.data == nullptr) {
        delete copy;
        return nullptr;
    }
    // A size of 0 still yields a one-byte block, so null here means that memory ran out, not that
    // the tensor is empty.
    uint8_t* bytes = ozm_nn_storage_memory::allocate(storage_.size, false);
    if (bytes == nullptr) {
        delete copy;
        return nullptr;
    }
    if (storage_.size != 0) {
        // Only the used part is copied: with offset 16 and size 100, bytes 16 to 115 become bytes
        // 0 to 99, which is why the copy's offset is 0.
        std::memcpy(bytes, storage_.data + storage_.offset, storage_.size);
    }
    dst.data = bytes;
    dst.offset = 0;
    dst.size = storage_.size;
    copy->set_data_ownership(true);
    return copy;
}

uint32_t ozm_nn_tensor_base::set_id(uint32_t id) {
    id_ = id;
    return kOk;
}

void ozm_nn_tensor_base::add_ref() { ++ref_count_; }

// Returns the count that is left. Nothing is deleted here, so acting on 0 is up to the caller.
uint32_t ozm_nn_tensor_base::remove_ref() {
    // A release without a matching add would wrap the count and keep a dead
    // tensor alive for ever; it stays at 0 instead.
    if (ref_count_ > 0) {
        --ref_count_;
    }
    return ref_count_;
}

uint32_t ozm_nn_tensor_base::ref_count() const { return ref_count_; }
void ozm_nn_tensor_base::set_ref_tensor(ozm_nn_tensor* tensor) { ref_tensor_ = tensor; }
ozm_nn_tensor* ozm_nn_tensor_base::ref_tensor() const { return ref_tensor_; }
void ozm_nn_tensor_base::set_flag(uint32_t flag) { flag_ = flag; }

uint32_t ozm_nn_tensor_base::set_graph_version(uint32_t version) {
    graph_version_ = version;
    return kOk;
}

uint32_t ozm_nn_tensor_base::graph_version() const { return graph_version_; }

uint32_t ozm_nn_tensor_base::dump_meta_info(std::ostream& os) const {
    os << " ID:" << id_ << " DT:" << static_cast<int32_t>(data_type_) << " Shape:";
    ozm_nn_dump::dump_vector(shape_, os);
    os << " Storage:";
    ozm_nn_dump::dump_tensor_layout(storage_.layout, os, offsetof(ozm_nn_layout_per_dim, extent));
    os << " Quantization:";
    // The test keeps the index inside the name table, which holds as long as the enumeration's
    // INVALID value is the last row, 10. Larger values are printed as they are.
    if (quant_.type <= OZM_NN_QUANT_INVALID) {
        os << ozm_quantization_type_table[quant_.type];
    } else {
        os << quant_.type;
    }
    os << ":[" << quant_.min << "," << quant_.max << "]:[" << quant_.offset << "," << quant_.scale
       << "]";
    return kOk;
}

uint32_t ozm_nn_tensor_base::dump_data(const std::string& path) const {
    if (!has_data()) {
        return kInvalid;
    }
    // Binary mode keeps the bytes unchanged on platforms that translate line ends in text files.
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.c_str(), "wb"));
    if (file) {
        std::fwrite(storage_.data + storage_.offset, 1, storage_.size, file.get());
    }
    return kOk;
}

bool ozm_nn_tensor_base::has_data() const { return storage_.data != nullptr && storage_.size != 0; }

// Takes over data, which must be releasable by ozm_nn_storage_memory and must not be the block
// already owned, since that one is freed first. size counts bytes, not elements.
void ozm_nn_tensor_base::install_data(uint8_t* data, uint32_t size) {
    if (owns_data_) {
        ozm_nn_storage_memory::release(storage_.data);
    }
    storage_.data = data;
    storage_.offset = 0;
    storage_.size = size;
    owns_data_ = true;
}

// The routines return kOk for a tensor whose type or quantisation kind is not the one they start
// from, so one mode can be run over a mixed set of tensors.
uint32_t ozm_nn_tensor_base::convert(bool with_data, uint32_t mode) {
    switch (mode) {
        case OZM_NN_CONVERT_W8A8_TO_W16A16:
            return convert_w8a8_to_w16a16(with_data);
        case OZM_NN_CONVERT_W8A8_TO_W8A16:
            return convert_w8a8_to_w8a16(with_data);
        case OZM_NN_CONVERT_W16A16_TO_W8A16:
            return convert_w16a16_to_w8a16(with_data);
        case OZM_NN_CONVERT_W16A16_TO_W8A8:
            return convert_w16a16_to_w8a8(with_data);
        default:
            return kUnsupported;
    }
}

uint32_t ozm_nn_tensor_base::convert_width(bool with_data, ozm_nn_data_type from_type,
                                           ozm_nn_quant_type from_kind, ozm_nn_data_type to_type,
                                           ozm_nn_quant_type to_kind) {
    if (data_type_ != from_type || quant_.type != from_kind) {
        return kOk;
    }
    // The work is done on a copy, so the kInvalid return below leaves the tensor as it was.
    ozm_nn_quant next = quant_;
    next.type = to_kind;
    if (!is_set(next)) {
        return kInvalid;
    }
    // The steps are divided in single precision by the width of the target.
    const bool to_16 = to_kind == OZM_NN_QUANT_TF16;
    // A range of -1 to 1 gives a step of 2/255, about 0.00784, for 8 bits and 2/65535, about
    // 0.0000305, for 16. The offset is computed last because it needs this scale and the integer
    // limits from kind_range.
    next.scale = (next.max - next.min) / (to_16 ? 65535.0f : 255.0f);
    ozm_nn_quant::kind_range(to_kind, next.is_signed, next.qmin, next.qmax);
    next.offset = ozm_nn_quant::quant_offset(next.min, next.max, next.qmin, next.qmax, next.scale);
    uint32_t status = kOk;
    if (with_data && has_data()) {
        // quant_ still describes the stored elements during this call and next describes the
        // wanted ones, so the assignments have to come afterwards.
        status = static_cast<uint32_t>(
            to_16 ? ozm_nn_requant::requant_data<unsigned char, unsigned short>(*this, next)
                  : ozm_nn_requant::requant_data<unsigned short, unsigned char>(*this, next));
    }
    // The new description holds even when the data could not be rewritten.
    quant_ = next;
    data_type_ = to_type;
    return status;
}

uint32_t ozm_nn_tensor_base::convert_w8a8_to_w16a16(bool with_data) {
    return convert_width(with_data, OZM_NN_DATA_UINT8, OZM_NN_QUANT_TF8, OZM_NN_DATA_UINT16,
                         OZM_NN_QUANT_TF16);
}

uint32_t ozm_nn_tensor_base::convert_w16a16_to_w8a8(bool with_data) {
    return convert_width(with_data, OZM_NN_DATA_UINT16, OZM_NN_QUANT_TF16, OZM_NN_DATA_UINT8,
                         OZM_NN_QUANT_TF8);
}

// With with_data set the tensor stays at 8 bits; otherwise only its description is widened and no
// bytes are rewritten. An unset quantisation still changes kind, but no new scale is derived for
// it.
uint32_t ozm_nn_tensor_base::convert_w8a8_to_w8a16(bool with_data) {
    if (data_type_ != OZM_NN_DATA_UINT8 || quant_.type != OZM_NN_QUANT_TF8 || with_data) {
        return kOk;
    }
    data_type_ = OZM_NN_DATA_UINT16;
    quant_.type = OZM_NN_QUANT_TF16;
    if (is_set(quant_)) {
        ozm_nn_quant::re_quantization(quant_, quant_.min, quant_.max, false);
    }
    return kOk;
}

// The counterpart of convert_w8a8_to_w8a16: here the call with data is narrowed and the one
// without stays at 16 bits.
uint32_t ozm_nn_tensor_base::convert_w16a16_to_w8a16(bool with_data) {
    return with_data ? convert_w16a16_to_w8a8(true) : kOk;
}

// The template arguments name the present element type, then the new one, so the stored elements
// must be 8 bits wide. Unlike convert_width, this assigns neither quant_ nor data_type_ itself.
uint32_t ozm_nn_tensor_base::requantize_to_16(ozm_nn_quant& target) {
    if (!has_data()) {
        return kInvalid;
    }
    return static_cast<uint32_t>(ozm_nn_requant::requant_data<unsigned char, unsigned short>(*this, target));
}

uint32_t ozm_nn_tensor_base::requantize_to_8(ozm_nn_quant& target) {
    if (!has_data()) {
        return kInvalid;
    }
    return static_cast<uint32_t>(ozm_nn_requant::requant_data<unsigned short, unsigned char>(*this, target));
}

uint32_t ozm_nn_tensor_base::convert_to_16() {
    // The doubled size must fit 32 bits: 0x7FFFFFFF elements give 0xFFFFFFFE bytes.
    if (!has_data() || storage_.size > 0x7FFFFFFFu) {
        return kInvalid;
    }
    const uint32_t count = storage_.size;
    uint8_t* wide = ozm_nn_storage_memory::allocate(uint64_t{count} * 2, false);
    if (wide == nullptr) {
        return kInvalid;
    }
    const uint8_t* in = storage_.data + storage_.offset;
    for (uint32_t i = 0; i < count; ++i) {
        // Zero-extends without rescaling, so 200 stays 200 and the present scale and offset still
        // apply.
        uint16_t v = in[i];
        std::memcpy(wide + 2 * i, &v, sizeof(v));
    }
    install_data(wide, count * 2);
    return kOk;
}

uint32_t ozm_nn_tensor_base::convert_to_8() {
    if (!has_data()) {
        return kInvalid;
    }
    // Integer division drops an odd last byte: 7 bytes give 3 elements.
    const uint32_t count = storage_.size / 2;
    uint8_t* narrow = ozm_nn_storage_memory::allocate(count, false);
    if (narrow == nullptr) {
        return kInvalid;
    }
    const uint8_t* in = storage_.data + storage_.offset;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t v;
        // Copied byte by byte because the storage offset may put the element on an odd address.
        std::memcpy(&v, in + 2 * i, sizeof(v));
        narrow[i] = static_cast<uint8_t>(v >> 8);
    }
    install_data(narrow, count);
    // Keeping the high byte divides values by 256, so the scale grows and the offset shrinks to
    // match. Value 4660 with offset 512 and scale 0.01 means 51.72; afterwards 18, 2 and 2.56 give
    // 51.2.
    quant_.scale *= 256.0f;
    quant_.offset >>= 8;
    return kOk;
}
