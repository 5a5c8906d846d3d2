#ifndef OZM_NN_CUBIC_BASE_H
#define OZM_NN_CUBIC_BASE_H

#include <cstdint>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "numeric/cref_cubic_descriptor.h"
#include "numeric/npu_cubic_descriptor.h"
#include "numeric/ozm_nn_cubic_type.h"

// One layer's piecewise-cubic approximation of an activation for the
// non-linear unit: the input is conditioned to a B-bit word covering
// [domain minimum, domain maximum], the output range is mapped onto [-1, 1],
// and LUT1 holds four fixed-point coefficients for each of N equal segments
// (the positive half of the domain first, then the negative half).
//
// Usage: construct, set_output_info, find the input range (given, or
// speculate_input_range), set_input_info, generate; then read the
// descriptor and m, p, k. Statuses: 0, 5 invalid argument or failed fit,
// 6 an input the unit cannot condition.
class OZM_NN_EXPORT ozm_nn_cubic_base {
public:
    // Process-wide, exported for the section writers: they describe the
    // hardware version of the most recently constructed approximation. They
    // are rewritten only when that version changes, under a lock, so
    // approximations built at the same time for one version never race.
    static uint32_t APPROXIMATION_INPUT_BITLEN;
    static uint32_t LUT0_ITEM_NUM;
    static uint32_t LUT1_ITEM_NUM;
    static uint32_t LUT0_BYTESIZE;
    static uint32_t LUT1_BYTESIZE;

    // Published for other users; the operations have these values built in.
    // Each has a definition in the library, so it is an exported symbol too.
    static const uint32_t APPROXIMATION_INPUT_BITLEN_PIRL = 21;
    static const uint32_t APPROXIMATION_INPUT_BITLEN_VESK = 22;
    static const uint32_t LUT0_ITEM_NUM_PIRL = 16;
    static const uint32_t LUT0_ITEM_NUM_VESK = 16;
    static const uint32_t LUT1_ITEM_NUM_PIRL = 32;
    static const uint32_t LUT1_ITEM_NUM_VESK = 64;
    static const uint32_t LUT0_ITEM_BITLEN = 16;
    static const uint32_t LUT1_ITEM_BITLEN = 64;
    static const uint32_t LUT0_BYTESIZE_PIRL = 32;
    static const uint32_t LUT1_BYTESIZE_PIRL = 256;
    static const uint32_t LUT0_BYTESIZE_VESK = 32;
    static const uint32_t LUT1_BYTESIZE_VESK = 512;
    static const int32_t ALPHA_QMN_M = 1;
    static const int32_t ALPHA_QMN_N = 14;
    static const int32_t K_QMN_M = 1;
    static const int32_t K_QMN_N = 14;
    static const int32_t COEFF0_QMN_M = 0;
    static const int32_t COEFF0_QMN_N = 17;
    static const int32_t COEFF1_QMN_M = 0;
    static const int32_t COEFF1_QMN_N = 15;
    static const int32_t COEFF2_QMN_M = -1;
    static const int32_t COEFF2_QMN_N = 15;
    static const int32_t COEFF3_QMN_M = -1;
    static const int32_t COEFF3_QMN_N = 15;

    // Bounds of the fitted coefficients (defined out of line so that the
    // library exports them).
    static const float COEFF0_LOWER;
    static const float COEFF0_UPPER;
    static const float COEFF1_LOWER;
    static const float COEFF1_UPPER;
    static const float COEFF2_LOWER;
    static const float COEFF2_UPPER;
    static const float COEFF3_LOWER;
    static const float COEFF3_UPPER;

    // Reads the hardware version (npu_hw::VERSION): 1 is hardware 1.1, anything
    // else later hardware.
    explicit ozm_nn_cubic_base(ozm_nn_cubic_type type);
    virtual ~ozm_nn_cubic_base();

    // Base form: the inverse of the output range's ends.
    virtual uint32_t speculate_input_range(float* min, float* max);
    virtual ozm_nn_cubic_type get_func_type() const;
    virtual float original_func(float x) const = 0;
    virtual float inverse_func(float y) = 0;

    // bits is the width of the pre-activation word: 16 or 32.
    void set_input_info(float min, float max, float scale, int bits);
    // bits is the output width: 8 or 16.
    void set_output_info(float min, float max, float scale, int offset, int bits, bool is_signed);

    // The activation mapped onto the fit's [-1, 1] output scale.
    float get_target_val(float x) const;
    void init_func();
    uint32_t preprocess_input_info();
    uint32_t preprocess_output_info();
    uint32_t reset_luts();
    uint32_t generate();

    uint32_t get_m_p_k(int* m, int* p, int* k) const;
    uint32_t get_npu_cubic_descriptor(npu_cubic_descriptor* out) const;
    uint32_t get_cref_cubic_descriptor(cref_cubic_descriptor* out) const;

protected:
    // Segments of this object's own hardware version; the fit uses it so an
    // approximation never depends on another thread's constructor.
    uint32_t lut1_item_num() const;
    // Packs the coefficient vectors into the LUT1 image; 5 (image left
    // empty) for a coefficient that is not a finite number.
    uint32_t pack_lut1();

    float input_min_ = 0.0f;
    float input_max_ = 0.0f;
    float input_scale_ = 0.0f;
    int32_t input_bits_ = 0;
    float domain_min_ = 0.0f;
    float domain_max_ = 0.0f;
    float input_step_ = 0.0f;
    float output_min_ = 0.0f;
    float output_max_ = 0.0f;
    float output_scale_ = 0.0f;
    int32_t output_offset_ = 0;
    int32_t output_bits_ = 0;
    bool output_signed_ = false;
    float output_centre_ = 0.0f;
    float output_gain_ = 0.0f;
    ozm_nn_cubic_type func_type_;
    bool later_hw_;
    bool hw11_;
    std::vector<float> coeff0_;
    std::vector<float> coeff1_;
    std::vector<float> coeff2_;
    std::vector<float> coeff3_;
    uint32_t k_ = 0;
    uint32_t in_mult_ = 0;
    uint32_t in_offset_ = 0;
    uint32_t m_ = 0;
    uint32_t p_ = 0;
    int32_t out_offset_ = 0;
    std::vector<uint8_t> lut0_;
    std::vector<uint8_t> lut1_;

private:
    // The words both descriptor forms share, with their own p and out_offset.
    template <typename Descriptor>
    void fill_descriptor(Descriptor& out, uint32_t p, int32_t out_offset) const;
    friend class ozm_nn_cubic_lut1_gen;
};

#endif
