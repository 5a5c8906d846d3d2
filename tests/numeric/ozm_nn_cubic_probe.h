#ifndef TESTS_NUMERIC_OZM_NN_CUBIC_PROBE_H
#define TESTS_NUMERIC_OZM_NN_CUBIC_PROBE_H

#include <cstdint>
#include <vector>

#include "numeric/ozm_nn_cubic_base.h"
#include "sections/npu_hw.h"

// Reads the conditioning state an approximation keeps to itself, and lets a
// test install coefficients to pack.
template <typename Cubic>
struct ozm_nn_cubic_probe : Cubic {
    using Cubic::Cubic;
    float domain_min() const { return this->domain_min_; }
    float domain_max() const { return this->domain_max_; }
    float input_step() const { return this->input_step_; }
    float output_centre() const { return this->output_centre_; }
    float output_gain() const { return this->output_gain_; }
    const std::vector<float>& coeff(int i) const {
        const std::vector<float>* c[] = {&this->coeff0_, &this->coeff1_, &this->coeff2_, &this->coeff3_};
        return *c[i];
    }
    uint32_t pack(const std::vector<float>& c0, const std::vector<float>& c1, const std::vector<float>& c2,
                  const std::vector<float>& c3) {
        this->coeff0_ = c0;
        this->coeff1_ = c1;
        this->coeff2_ = c2;
        this->coeff3_ = c3;
        return this->pack_lut1();
    }
    const std::vector<uint8_t>& lut1() const { return this->lut1_; }
};

// Selects a hardware version for the lifetime of a test and restores the
// load-time value afterwards.
struct hw_version_scope {
    explicit hw_version_scope(uint32_t v) : saved(npu_hw::VERSION) { npu_hw::VERSION = v; }
    ~hw_version_scope() { npu_hw::VERSION = saved; }
    uint32_t saved;
};

#endif
