/*
 * Moves a tensor's stored integers from one scale and offset to another by way of the real value
 * each stands for. All checks and the allocation come before the first change to the tensor, so a
 * return of 5 leaves it as it was. The new buffer is filled completely, then replaces the old one
 * in the tensor's storage record.
 */
#include "graph/ozm_nn_requant.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "graph/ozm_nn_checked_size.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_storage_memory.h"
#include "graph/ozm_nn_tensor.h"

namespace {

constexpr int kOk = 0;
constexpr int kInvalid = 5;

// Nearest integer, halves away from zero.
float round_half_away(float v) { return std::round(v); }

// Copying the bytes lets p be unaligned for T, which a cast pointer would not allow.
template <typename T>
T load_le(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T>
void store_le(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof(T));
}

}  // namespace

template <typename S, typename D>
int ozm_nn_requant::requant_data(ozm_nn_tensor& t, ozm_nn_quant& target) {
    const ozm_nn_quant& own = t.quantization();
    if (!ozm_nn_quant::is_quant_complete(own) || !ozm_nn_quant::is_quant_complete(target)) {
        return kInvalid;
    }
    const ozm_nn_tensor_shape& shape = t.shape();
    uint64_t count = 0;
    if (shape.size() != 4 ||
        !ozm_nn_checked_size::product(shape, ozm_nn_checked_size::kU32Limit, count) ||
        count == 0) {
        return kInvalid;
    }
    // The shape says how many elements to read; the storage must hold them.
    ozm_nn_data_storage& storage = t.storage();
    // The old storage size bounds the bytes to read; the 32-bit limit on dest_bytes keeps the cast
    // to storage.size below lossless.
    uint64_t source_bytes = 0;
    uint64_t dest_bytes = 0;
    if (storage.data == nullptr ||
        !ozm_nn_checked_size::mul(count, sizeof(S), storage.size, source_bytes) ||
        !ozm_nn_checked_size::mul(count, sizeof(D), ozm_nn_checked_size::kU32Limit, dest_bytes)) {
        return kInvalid;
    }
    uint8_t* out = ozm_nn_storage_memory::allocate(dest_bytes, false);
    if (out == nullptr) {
        return kInvalid;
    }
    const uint8_t* in = storage.data + storage.offset;
    const float own_scale = own.scale;
    const float target_scale = target.scale;
    const float target_offset = static_cast<float>(target.offset);
    // Double holds the limits of 32-bit types exactly; as a float, 4294967295 would become
    // 4294967296 and the cast to D could overflow.
    constexpr double lo = static_cast<double>(std::numeric_limits<D>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<D>::max());
    for (uint64_t i = 0; i < count; ++i) {
        int64_t q = static_cast<int64_t>(load_le<S>(in + i * sizeof(S)));
        float real = own_scale * static_cast<float>(q + own.offset);
        // Rounding comes before the offset is taken off, so halves go away from real 0. With
        // scales 0.5 and 0.25 and both offsets -128, q = 200 gives real 36, then 144 + 128 = 272,
        // which fits u16 but is clamped to 255 for u8.
        float v = round_half_away(real / target_scale) - target_offset;
        double clamped = std::isnan(v) ? lo : std::fmin(std::fmax(std::trunc(v), lo), hi);
        store_le<D>(out + i * sizeof(D), static_cast<D>(clamped));
    }
    // Released only now because the loop reads from the old buffer, and only if the tensor owned
    // it.
    if (t.data_ownership()) {
        ozm_nn_storage_memory::release(storage.data);
    }
    storage.data = out;
    storage.offset = 0;
    storage.size = static_cast<uint32_t>(dest_bytes);
    t.set_data_ownership(true);
    return kOk;
}

// The template body is visible only here, so other sources can link just the pairs instantiated
// below.
template int ozm_nn_requant::requant_data<unsigned char, unsigned short>(ozm_nn_tensor&,
                                                                         ozm_nn_quant&);
template int ozm_nn_requant::requant_data<unsigned short, unsigned char>(ozm_nn_tensor&,
                                                                         ozm_nn_quant&);
// The same-width instances re_quant_tensor_min_max rewrites data with.
template int ozm_nn_requant::requant_data<unsigned char, unsigned char>(ozm_nn_tensor&, ozm_nn_quant&);
template int ozm_nn_requant::requant_data<unsigned short, unsigned short>(ozm_nn_tensor&,
                                                                          ozm_nn_quant&);
template int ozm_nn_requant::requant_data<unsigned int, unsigned int>(ozm_nn_tensor&, ozm_nn_quant&);
template int ozm_nn_requant::requant_data<signed char, signed char>(ozm_nn_tensor&, ozm_nn_quant&);
template int ozm_nn_requant::requant_data<short, short>(ozm_nn_tensor&, ozm_nn_quant&);
template int ozm_nn_requant::requant_data<int, int>(ozm_nn_tensor&, ozm_nn_quant&);
