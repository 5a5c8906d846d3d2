/*
 * Prepares a cubic lookup table for a function given by a subclass's original_func and
 * inverse_func, and hands it out in descriptors. The input and output setters must run first,
 * because generate reads their values. It scales the output range, derives the input shift and
 * domain, fits four coefficients per segment through ozm_nn_cubic_lut1_gen, and packs each segment
 * into one 64-bit word. The descriptor getters then copy the conditioning values and point at the
 * packed tables. Table geometry depends on the hardware version and is held both per object and in
 * process-wide variables that the constructor publishes.
 */
#include "numeric/ozm_nn_cubic_base.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "graph/ozm_nn_logging.h"
#include "numeric/npu_hw_version.h"
#include "numeric/ozm_nn_cubic_lut1_gen.h"
#include "numeric/ozm_nn_quant_math.h"

// Zero until the first constructor has run; publish_hw_params fills in all five together.
uint32_t ozm_nn_cubic_base::APPROXIMATION_INPUT_BITLEN = 0;
uint32_t ozm_nn_cubic_base::LUT0_ITEM_NUM = 0;
uint32_t ozm_nn_cubic_base::LUT1_ITEM_NUM = 0;
uint32_t ozm_nn_cubic_base::LUT0_BYTESIZE = 0;
uint32_t ozm_nn_cubic_base::LUT1_BYTESIZE = 0;

// Definitions for the class's static constants, which give them storage when code binds a
// reference to one or takes its address.
const uint32_t ozm_nn_cubic_base::APPROXIMATION_INPUT_BITLEN_PIRL;
const uint32_t ozm_nn_cubic_base::APPROXIMATION_INPUT_BITLEN_VESK;
const uint32_t ozm_nn_cubic_base::LUT0_ITEM_NUM_PIRL;
const uint32_t ozm_nn_cubic_base::LUT0_ITEM_NUM_VESK;
const uint32_t ozm_nn_cubic_base::LUT1_ITEM_NUM_PIRL;
const uint32_t ozm_nn_cubic_base::LUT1_ITEM_NUM_VESK;
const uint32_t ozm_nn_cubic_base::LUT0_ITEM_BITLEN;
const uint32_t ozm_nn_cubic_base::LUT1_ITEM_BITLEN;
const uint32_t ozm_nn_cubic_base::LUT0_BYTESIZE_PIRL;
const uint32_t ozm_nn_cubic_base::LUT1_BYTESIZE_PIRL;
const uint32_t ozm_nn_cubic_base::LUT0_BYTESIZE_VESK;
const uint32_t ozm_nn_cubic_base::LUT1_BYTESIZE_VESK;
const int32_t ozm_nn_cubic_base::ALPHA_QMN_M;
const int32_t ozm_nn_cubic_base::ALPHA_QMN_N;
const int32_t ozm_nn_cubic_base::K_QMN_M;
const int32_t ozm_nn_cubic_base::K_QMN_N;
const int32_t ozm_nn_cubic_base::COEFF0_QMN_M;
const int32_t ozm_nn_cubic_base::COEFF0_QMN_N;
const int32_t ozm_nn_cubic_base::COEFF1_QMN_M;
const int32_t ozm_nn_cubic_base::COEFF1_QMN_N;
const int32_t ozm_nn_cubic_base::COEFF2_QMN_M;
const int32_t ozm_nn_cubic_base::COEFF2_QMN_N;
const int32_t ozm_nn_cubic_base::COEFF3_QMN_M;
const int32_t ozm_nn_cubic_base::COEFF3_QMN_N;
const float ozm_nn_cubic_base::COEFF0_LOWER = -1.0f;
const float ozm_nn_cubic_base::COEFF0_UPPER = 1.0f;
const float ozm_nn_cubic_base::COEFF1_LOWER = -1.0f;
const float ozm_nn_cubic_base::COEFF1_UPPER = 1.0f;
const float ozm_nn_cubic_base::COEFF2_LOWER = -0.5f;
const float ozm_nn_cubic_base::COEFF2_UPPER = 0.5f;
const float ozm_nn_cubic_base::COEFF3_LOWER = -0.5f;
const float ozm_nn_cubic_base::COEFF3_UPPER = 0.5f;

namespace {

constexpr uint32_t kOk = 0;
constexpr uint32_t kInvalid = 5;
constexpr uint32_t kUnsupportedInput = 6;

const char kInputNotConditioned[] = "cubic input quantization cannot be done.";
const char kNoConvergence[] = "cubic lut1 generation error: BVLS doesn't converge.";

// Table geometry of each hardware version.
struct cubic_hw_params {
    // Must not be 0, which publish_hw_params uses for "nothing described yet".
    uint32_t version;  // the value the process-wide variables describe
    uint32_t input_bitlen;
    uint32_t lut0_items;
    uint32_t lut1_items;
    uint32_t lut0_bytes;
    uint32_t lut1_bytes;
};

// A LUT1 item is one 8-byte word, so 32 items take 256 bytes here and 64 items take 512 below.
constexpr cubic_hw_params kHw11 = {1, 21, 16, 32, 32, 256};
constexpr cubic_hw_params kHwLater = {2, 22, 16, 64, 32, 512};

const cubic_hw_params& hw_params(bool hw11) { return hw11 ? kHw11 : kHwLater; }

// Writes the process-wide table variables only when they describe another
// version than the one asked for. Concurrent constructors for the same
// version then write nothing, and the lock orders the one write that happens
// before any of them returns.
void publish_hw_params(const cubic_hw_params& params) {
    static std::mutex lock;
    static uint32_t described = 0;
    std::lock_guard<std::mutex> guard(lock);
    if (described == params.version) {
        return;
    }
    ozm_nn_cubic_base::APPROXIMATION_INPUT_BITLEN = params.input_bitlen;
    ozm_nn_cubic_base::LUT0_ITEM_NUM = params.lut0_items;
    ozm_nn_cubic_base::LUT1_ITEM_NUM = params.lut1_items;
    ozm_nn_cubic_base::LUT0_BYTESIZE = params.lut0_bytes;
    ozm_nn_cubic_base::LUT1_BYTESIZE = params.lut1_bytes;
    described = params.version;
}

// Output conditioning offsets; rows in the order they are matched.
enum class input_width { any, is_32, not_32 };

struct out_offset_row {
    bool hw11;
    int32_t output_bits;  // 8, or 16 for every other width
    input_width input;
    int32_t signed_offset;
    int32_t unsigned_offset;
};

// The rows cover every combination of hardware, output width and input width exactly once, so the
// search in preprocess_output_info finds a row whatever the settings.
constexpr out_offset_row kOutOffsets[] = {
    {true, 8, input_width::any, 0, -128},
    {true, 16, input_width::any, 0, -32768},
    {false, 8, input_width::is_32, 0, -128},
    {false, 8, input_width::not_32, -128, -32896},
    {false, 16, input_width::any, 0, -32768},
};

// LUT1 entry fields: value * 2^frac_bits, clamped, masked and placed.
struct coeff_field {
    int frac_bits;
    int32_t lowest;
    int32_t highest;
    uint32_t width;
    uint32_t shift;
};

// One row per coefficient, in the order coeff0 to coeff3. The widths 18 + 16 + 15 + 15 fill the
// 64-bit word without gaps or overlap, so changing one width moves every later shift. The limits
// are those of a signed field of that width: 1.0 in the first field scales to 131072 and is stored
// as 131071.
constexpr coeff_field kCoeffFields[] = {
    {17, -131072, 131071, 18, 0},
    {15, -32768, 32767, 16, 18},
    {15, -16384, 16383, 15, 34},
    {15, -16384, 16383, 15, 49},
};

}  // namespace

// hw11_ is computed from later_hw_, and members are initialised in declaration order, so later_hw_
// has to stay declared before hw11_ in the class.
ozm_nn_cubic_base::ozm_nn_cubic_base(ozm_nn_cubic_type type)
    : func_type_(type), later_hw_(npu_hw_version::VERSION != 1), hw11_(!later_hw_) {
    publish_hw_params(hw_params(hw11_));
}

ozm_nn_cubic_base::~ozm_nn_cubic_base() = default;

// Maps the two ends of the output range back through the inverse function, so set_output_info has
// to come first. The ends are used as they were set, without the 8-bit widening of init_func.
uint32_t ozm_nn_cubic_base::speculate_input_range(float* min, float* max) {
    if (min == nullptr || max == nullptr) {
        return kInvalid;
    }
    *min = inverse_func(output_min_);
    *max = inverse_func(output_max_);
    return kOk;
}

ozm_nn_cubic_type ozm_nn_cubic_base::get_func_type() const { return func_type_; }

// Only stores the values; they are checked in preprocess_input_info, which accepts widths of 16
// and 32 bits. The range matters only for 32-bit input, where it decides the shift.
void ozm_nn_cubic_base::set_input_info(float min, float max, float scale, int bits) {
    input_min_ = min;
    input_max_ = max;
    input_scale_ = scale;
    input_bits_ = bits;
}

void ozm_nn_cubic_base::set_output_info(float min, float max, float scale, int offset, int bits,
                                        bool is_signed) {
    output_min_ = min;
    output_max_ = max;
    output_scale_ = scale;
    output_offset_ = offset;
    output_bits_ = bits;
    output_signed_ = is_signed;
}

// Maps the output range linearly onto -1 to 1, using the centre and gain that init_func leaves
// behind. For an 8-bit output from 0 to 1 the widened top is 1.00390625, so 0 maps to -1 and 1 to
// about 0.992.
float ozm_nn_cubic_base::get_target_val(float x) const {
    return (original_func(x) - output_centre_) * output_gain_;
}

// The range must not be empty, since the gain divides by its width.
void ozm_nn_cubic_base::init_func() {
    float top = output_max_;
    if (output_bits_ == 8) {
        // An 8-bit output widens the range by 1/256 of itself.
        top = output_max_ + ((output_max_ - output_min_) * 255.0f) / 65280.0f;
    }
    output_centre_ = (output_min_ + top) * 0.5f;
    output_gain_ = 2.0f / (top - output_min_);
}

// Derives the shift, multiplier and real-valued domain of the table input. Members are written
// only after every check has passed, so a rejected input leaves the earlier input conditioning in
// place.
uint32_t ozm_nn_cubic_base::preprocess_input_info() {
    const float s = input_scale_;
    // Every step below ends in an integer shift or a finite domain; a scale
    // or range that is zero, infinite or NaN cannot get there.
    const bool scale_ok = std::isfinite(s) && s > 0.0f;
    uint32_t k = 0;
    uint32_t in_mult = 32767;
    float unit = 0.0f;
    bool ok = scale_ok;
    if (ok && input_bits_ == 32) {
        ok = std::isfinite(input_min_) && std::isfinite(input_max_);
        const float magnitude = std::max(std::fabs(input_min_), std::fabs(input_max_));
        // The largest magnitude counted in input steps. Requiring at least 1 keeps the logarithm
        // below from being negative or infinite before it is converted to an integer.
        const float units = ozm_nn_round(magnitude / s);
        ok = ok && std::isfinite(units) && units >= 1.0f;
        if (ok) {
            // Bits for the magnitude plus one for the sign. 100000 steps give ceil(16.6) + 1 = 18
            // bits, so k becomes 3 on later hardware and 2 on the first version.
            int bits = static_cast<int>(std::ceil(std::log2(static_cast<double>(units))) + 1.0);
            bits = std::min(bits, 32);
            if (later_hw_) {
                k = bits < 16 ? 0 : static_cast<uint32_t>(bits - 15);
                in_mult = 0;
                // After a right shift by k, one unit stands for 2^k input steps.
                const float scaled = static_cast<float>(std::ldexp(1.0, static_cast<int>(k)) * s);
                unit = static_cast<float>(static_cast<double>(scaled) / 65536.0);
            } else {
                k = bits < 17 ? 0 : static_cast<uint32_t>(bits - 16);
                const float scaled = static_cast<float>(std::ldexp(1.0, static_cast<int>(k)) * s);
                unit = scaled / 32767.0f;
            }
        }
    } else if (ok && input_bits_ == 16) {
        unit = s / 32767.0f;
    } else {
        ok = false;
    }
    // The table input is a signed integer of b bits, and step is the real value of one of its
    // units. With either b the lowest value is -2^30 units. In the 18-bit example on later
    // hardware that is 16384 x 8 = 131072 input steps, which covers the 100000 needed.
    const int b = static_cast<int>(hw_params(hw11_).input_bitlen);
    const float step = static_cast<float>(std::ldexp(1.0, 31 - b) * static_cast<double>(unit));
    const float lowest = static_cast<float>(static_cast<double>(step) * -std::ldexp(1.0, b - 1));
    const float highest = static_cast<float>((std::ldexp(1.0, b - 1) - 1.0) * static_cast<double>(step));
    // A very small scale can round step down to zero; the test on highest rejects that along with
    // overflow.
    ok = ok && std::isfinite(lowest) && std::isfinite(highest) && highest > 0.0f;
    if (!ok) {
        ozm_nn_logging::error(kInputNotConditioned);
        return kUnsupportedInput;
    }
    k_ = k;
    in_mult_ = in_mult;
    in_offset_ = 0;
    input_step_ = step;
    domain_min_ = lowest;
    domain_max_ = highest;
    return kOk;
}

// Picks m, p and the output offset from the widths, signedness and hardware version; it cannot
// fail.
uint32_t ozm_nn_cubic_base::preprocess_output_info() {
    const bool out8 = output_bits_ == 8;
    m_ = 1;
    p_ = out8 ? 8 : 0;
    if (hw11_ && out8 && input_bits_ == 16) {
        p_ = 16;
    }
    for (const out_offset_row& row : kOutOffsets) {
        const bool width_matches = row.output_bits == (out8 ? 8 : 16);
        const bool input_matches = row.input == input_width::any ||
                                   (row.input == input_width::is_32) == (input_bits_ == 32);
        if (row.hw11 == hw11_ && width_matches && input_matches) {
            out_offset_ = output_signed_ ? row.signed_offset : row.unsigned_offset;
            break;
        }
    }
    return kOk;
}

uint32_t ozm_nn_cubic_base::reset_luts() {
    coeff0_.clear();
    coeff1_.clear();
    coeff2_.clear();
    coeff3_.clear();
    lut0_.clear();
    lut1_.clear();
    return kOk;
}

// The order matters: the fit receives this object, so scaling and domain have to be ready before
// it starts. An input that cannot be conditioned returns before reset_luts, so the earlier tables
// survive, although the output scaling and offsets have already been replaced. A failed fit leaves
// lut1_ empty.
uint32_t ozm_nn_cubic_base::generate() {
    init_func();
    const uint32_t input_status = preprocess_input_info();
    preprocess_output_info();
    if (input_status != kOk) {
        return input_status;
    }
    reset_luts();
    ozm_nn_cubic_lut1_gen fit(this);
    const uint32_t status = fit.generate();
    // Kept even after a failed fit: the segments fitted before the failure.
    fit.get_coeffs(&coeff0_, &coeff1_, &coeff2_, &coeff3_);
    if (status != kOk) {
        return status;
    }
    return pack_lut1();
}

// Read from the row for this object's hardware, not from the process-wide LUT1_ITEM_NUM.
uint32_t ozm_nn_cubic_base::lut1_item_num() const { return hw_params(hw11_).lut1_items; }

// Packs into a local image and moves it into lut1_ at the end, so a non-finite coefficient leaves
// lut1_ empty, not partly filled.
uint32_t ozm_nn_cubic_base::pack_lut1() {
    lut1_.clear();
    const std::vector<float>* coeffs[] = {&coeff0_, &coeff1_, &coeff2_, &coeff3_};
    // The shortest list sets the segment count, which keeps every index below valid.
    const size_t n = std::min({coeff0_.size(), coeff1_.size(), coeff2_.size(), coeff3_.size()});
    std::vector<uint8_t> image;
    image.reserve(n * 8);
    for (size_t s = 0; s < n; ++s) {
        uint64_t word = 0;
        for (size_t c = 0; c < 4; ++c) {
            const float v = (*coeffs[c])[s];
            if (!std::isfinite(v)) {
                ozm_nn_logging::error(kNoConvergence);
                return kInvalid;
            }
            const coeff_field& f = kCoeffFields[c];
            const int32_t q =
                ozm_nn_clamp(ozm_nn_to_int32(std::ldexp(static_cast<double>(v), f.frac_bits)), f.lowest, f.highest);
            // The mask drops the sign extension of negative values, which would otherwise spill
            // into the higher fields. For example, -0.5 in coeff2 becomes -16384, is masked to
            // 0x4000 and then placed at bit 34.
            const uint64_t mask = (uint64_t{1} << f.width) - 1;
            word |= (static_cast<uint64_t>(static_cast<uint32_t>(q)) & mask) << f.shift;
        }
        // Lowest byte first, whatever the byte order of the host.
        for (int byte = 0; byte < 8; ++byte) {
            image.push_back(static_cast<uint8_t>(word >> (8 * byte)));
        }
    }
    lut1_ = std::move(image);
    return kOk;
}

// Reports the values of the last generate call; if any pointer is null, none of the outputs is
// written.
uint32_t ozm_nn_cubic_base::get_m_p_k(int* m, int* p, int* k) const {
    if (m == nullptr || p == nullptr || k == nullptr) {
        return kInvalid;
    }
    *m = static_cast<int>(m_);
    *p = static_cast<int>(p_);
    *k = static_cast<int>(k_);
    return kOk;
}

// Both descriptor forms carry the same words; only p and out_offset differ
// between the kernel's form and the reference form.
template <typename Descriptor>
void ozm_nn_cubic_base::fill_descriptor(Descriptor& out, uint32_t p, int32_t out_offset) const {
    out.k = k_;
    out.in_mult = in_mult_;
    out.in_offset = in_offset_;
    out.m = m_;
    out.p = p;
    out.out_offset = out_offset;
    // The descriptor borrows this object's tables, so it must not outlive the object, and a later
    // generate changes what it points at. An empty table is passed as null.
    out.lut0 = lut0_.empty() ? nullptr : &lut0_;
    out.lut1 = lut1_.empty() ? nullptr : &lut1_;
}

uint32_t ozm_nn_cubic_base::get_npu_cubic_descriptor(npu_cubic_descriptor* out) const {
    if (out == nullptr) {
        return kInvalid;
    }
    fill_descriptor(*out, p_, out_offset_);
    return kOk;
}

uint32_t ozm_nn_cubic_base::get_cref_cubic_descriptor(cref_cubic_descriptor* out) const {
    if (out == nullptr) {
        return kInvalid;
    }
    // The division truncates toward zero, turning the unsigned offset -32896 into -128 and the
    // signed offset -128 into 0.
    fill_descriptor(*out, (hw11_ && input_bits_ == 16) ? p_ - 8 : p_,
                    (later_hw_ && input_bits_ == 16 && output_bits_ == 8) ? out_offset_ / 256 : out_offset_);
    return kOk;
}
