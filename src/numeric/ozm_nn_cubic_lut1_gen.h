#ifndef OZM_NN_CUBIC_LUT1_GEN_H
#define OZM_NN_CUBIC_LUT1_GEN_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "numeric/ozm_nn_matrix.h"

class ozm_nn_cubic_base;

// Fits the four coefficients of every LUT1 segment of one approximation by
// least squares with the coefficients held inside their fixed bounds
// (bounded-variable least squares with an active set of coefficients at
// their bounds). Double precision throughout; every comparison is exact.
// The approximation's generate runs the fitter and the fitter reads the
// approximation it serves, so the two use each other.
class OZM_NN_EXPORT ozm_nn_cubic_lut1_gen {
public:
    static const size_t SAMPLE_NUMBER = 32;
    static const size_t DEGREE_NUMBER = 3;

    // The approximation is not owned and must outlive the fit.
    explicit ozm_nn_cubic_lut1_gen(const ozm_nn_cubic_base* cubic);
    virtual ~ozm_nn_cubic_lut1_gen();

    // Fits all segments in order and appends their coefficients; stops at
    // the first segment that fails, keeping the ones fitted before it.
    uint32_t generate();
    // A*x ~ b with the coefficient bounds; x written only on success.
    uint32_t bvls_fit(const ozm_nn_matrix<double>& A, const ozm_nn_matrix<double>& b,
                      ozm_nn_matrix<double>* x);
    // Unconstrained x = (A'A)^-1 A'b.
    uint32_t ls_fit(const ozm_nn_matrix<double>& A, const ozm_nn_matrix<double>& b,
                    ozm_nn_matrix<double>* x);
    // w = A'(b - A*x), the negative gradient of |A*x - b|^2 / 2.
    uint32_t neg_gradient(const ozm_nn_matrix<double>& A, const ozm_nn_matrix<double>& b,
                          const ozm_nn_matrix<double>& x, ozm_nn_matrix<double>* w);
    uint32_t get_coeffs(std::vector<float>* c0, std::vector<float>* c1, std::vector<float>* c2,
                        std::vector<float>* c3) const;

private:
    const ozm_nn_cubic_base* cubic_;
    std::vector<float> coeff0_;
    std::vector<float> coeff1_;
    std::vector<float> coeff2_;
    std::vector<float> coeff3_;
};

#endif
