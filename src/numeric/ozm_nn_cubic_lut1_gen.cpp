/*
 * Samples the approximation's target function over each table segment and fits four cubic
 * coefficients to the samples, held within fixed bounds. generate builds one matrix of powers for
 * all segments and hands each segment's samples to bvls_fit, which starts from the plain
 * least-squares answer of ls_fit. If that answer breaks a bound, bvls_fit alternates between
 * solving for the free coefficients and using neg_gradient to choose a bound one to release.
 * Results collect in the member vectors, so get_coeffs has something to return only after generate
 * has run.
 */
#include "numeric/ozm_nn_cubic_lut1_gen.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "graph/ozm_nn_logging.h"
#include "numeric/ozm_nn_cubic_base.h"

namespace {

using matrix = ozm_nn_matrix<double>;

constexpr uint32_t kOk = 0;
constexpr uint32_t kInvalid = 5;
constexpr size_t kCoeffs = ozm_nn_cubic_lut1_gen::DEGREE_NUMBER + 1;
// The pass counter fails the fit when it reaches this value, so at most
// kPassLimit - 1 passes run.
constexpr int kPassLimit = 100;

const char kNoConvergence[] = "cubic lut1 generation error: BVLS doesn't converge.";

struct coeff_bounds {
    double lower;
    double upper;
};

// The bounds are the approximation's exported constants. They are constant-
// initialised in their own file, so the first call may read them whenever
// it happens.
const coeff_bounds& bounds_of(size_t i) {
    // Built once, on the first call, and widened from float to double so that the fit can compare
    // in double without further conversion.
    static const coeff_bounds bounds[kCoeffs] = {
        {ozm_nn_cubic_base::COEFF0_LOWER, ozm_nn_cubic_base::COEFF0_UPPER},
        {ozm_nn_cubic_base::COEFF1_LOWER, ozm_nn_cubic_base::COEFF1_UPPER},
        {ozm_nn_cubic_base::COEFF2_LOWER, ozm_nn_cubic_base::COEFF2_UPPER},
        {ozm_nn_cubic_base::COEFF3_LOWER, ozm_nn_cubic_base::COEFF3_UPPER},
    };
    return bounds[i];
}

// Index sets of the active-set method, each kept ascending.
struct coeff_sets {
    std::vector<size_t> lower;
    std::vector<size_t> upper;
    std::vector<size_t> free;
};

// Keeps the ascending order that std::merge relies on in bvls_fit. The index must not be in the
// set yet, because a duplicate would be inserted as well.
void insert_sorted(std::vector<size_t>& set, size_t i) {
    set.insert(std::lower_bound(set.begin(), set.end(), i), i);
}

bool erase_from(std::vector<size_t>& set, size_t i) {
    auto it = std::find(set.begin(), set.end(), i);
    if (it == set.end()) {
        return false;
    }
    set.erase(it);
    return true;
}

// Puts every coefficient at or beyond a bound onto that bound.
void classify(std::vector<double>& x, coeff_sets& sets) {
    sets.lower.clear();
    sets.upper.clear();
    sets.free.clear();
    for (size_t i = 0; i < kCoeffs; ++i) {
        // Equality counts as bound, so a finite coefficient that stays free lies strictly inside
        // its limits.
        if (x[i] <= bounds_of(i).lower) {
            sets.lower.push_back(i);
            x[i] = bounds_of(i).lower;
        } else if (x[i] >= bounds_of(i).upper) {
            sets.upper.push_back(i);
            x[i] = bounds_of(i).upper;
        } else {
            sets.free.push_back(i);
        }
    }
}

// Loads the values as a single row and transposes it, giving the one-column shape that ls_fit and
// bvls_fit demand of b.
matrix column(const std::vector<double>& values) {
    matrix m;
    m.set_matrix(values);
    m.do_transpose();
    return m;
}

}  // namespace

const size_t ozm_nn_cubic_lut1_gen::SAMPLE_NUMBER;
const size_t ozm_nn_cubic_lut1_gen::DEGREE_NUMBER;

ozm_nn_cubic_lut1_gen::ozm_nn_cubic_lut1_gen(const ozm_nn_cubic_base* cubic) : cubic_(cubic) {}

ozm_nn_cubic_lut1_gen::~ozm_nn_cubic_lut1_gen() = default;

uint32_t ozm_nn_cubic_lut1_gen::generate() {
    if (cubic_ == nullptr) {
        return kInvalid;
    }
    // The table spans [-r, r] even when the domain is lopsided. A domain of [-1, 4] gives r = 4;
    // with 32 segments each is 0.25 wide and dx is 0.25 / 32 = 0.0078125.
    const float r = std::max(std::fabs(cubic_->domain_min_), std::fabs(cubic_->domain_max_));
    const uint32_t n = cubic_->lut1_item_num();
    const float dx = ((r + r) / static_cast<float>(n)) * 0.03125f;

    std::vector<std::vector<double>> rows;
    double t = 0.0;
    // t is the position inside a segment, from 0 to 31/32. It is the same for every segment, so
    // one matrix serves all the fits. The step 1/32 is exact in binary, so the running sum has no
    // rounding error.
    for (size_t k = 0; k < SAMPLE_NUMBER; ++k) {
        rows.push_back({1.0, t, t * t, std::pow(t, 3.0)});
        t = t + 0.03125;
    }
    matrix A;
    A.set_matrix(rows);

    for (uint32_t s = 0; s < n; ++s) {
        const bool positive_half = s < n / 2;
        // The first half of the segments starts at 0, the second at -r. With r = 4 and n = 32,
        // segment 1 starts at 0.25, segment 16 at -4 and segment 31 at -0.25.
        const double h = positive_half ? 0.0 : static_cast<double>(n / 2);
        const double o = positive_half ? 0.0 : -static_cast<double>(r);
        double q = 2.0 * static_cast<double>(r) * (static_cast<double>(s) - h) / static_cast<double>(n) + o;
        std::vector<double> samples;
        samples.reserve(SAMPLE_NUMBER);
        for (size_t k = 0; k < SAMPLE_NUMBER; ++k) {
            const float y = cubic_->get_target_val(static_cast<float>(q));
            // A sample that is not a finite number would reach the fixed-point
            // packing as a NaN coefficient; refuse the fit instead.
            if (!std::isfinite(y)) {
                ozm_nn_logging::error(kNoConvergence);
                return kInvalid;
            }
            samples.push_back(static_cast<double>(y));
            q = q + static_cast<double>(dx);
        }
        matrix x;
        const uint32_t status = bvls_fit(A, column(samples), &x);
        if (status != kOk) {
            return status;
        }
        double c[kCoeffs] = {};
        for (size_t i = 0; i < kCoeffs; ++i) {
            x.get_value(i, 0, &c[i]);
        }
        // The four vectors grow together, so entry s of each belongs to segment s. They are not
        // cleared beforehand, so a second run would append after the first.
        coeff0_.push_back(static_cast<float>(c[0]));
        coeff1_.push_back(static_cast<float>(c[1]));
        coeff2_.push_back(static_cast<float>(c[2]));
        coeff3_.push_back(static_cast<float>(c[3]));
    }
    return kOk;
}

uint32_t ozm_nn_cubic_lut1_gen::ls_fit(const matrix& A, const matrix& b, matrix* x) {
    if (x == nullptr || A.get_row() == 0 || A.get_col() == 0 || b.get_col() != 1 ||
        b.get_row() != A.get_row()) {
        return kInvalid;
    }
    matrix At;
    uint32_t status = A.get_transpose(&At);
    matrix M;
    // Statuses are combined with OR: a failure in either step leaves a nonzero value, though it
    // need not equal one of the single codes.
    status |= At.multiply(A, &M);
    if (status != kOk) {
        return status;
    }
    // The inverse exists only if the columns of A are independent. Powers of t taken at 32
    // distinct points meet this, and so does each subset of those columns used for the free
    // coefficients.
    status = M.do_inversion();
    if (status != kOk) {
        return status;
    }
    matrix v;
    status = At.multiply(b, &v);
    matrix result;
    status |= M.multiply(v, &result);
    if (status != kOk) {
        return status;
    }
    *x = result;
    return kOk;
}

// A positive entry means that raising the coefficient lowers the squared error, a negative one
// that reducing it does. The optimality test and the choice of coefficient in bvls_fit depend on
// this sign.
uint32_t ozm_nn_cubic_lut1_gen::neg_gradient(const matrix& A, const matrix& b, const matrix& x,
                                             matrix* w) {
    if (w == nullptr) {
        return kInvalid;
    }
    matrix At, Ax, residual, result;
    uint32_t status = A.get_transpose(&At);
    status |= A.multiply(x, &Ax);
    status |= b.element_subtract(Ax, &residual);
    status |= At.multiply(residual, &result);
    if (status == kOk) {
        *w = result;
    }
    return status;
}

uint32_t ozm_nn_cubic_lut1_gen::bvls_fit(const matrix& A, const matrix& b, matrix* x) {
    if (cubic_ == nullptr || x == nullptr || A.get_row() == 0 || A.get_col() != kCoeffs ||
        b.get_col() != 1 || b.get_row() != A.get_row()) {
        return kInvalid;
    }
    matrix start;
    uint32_t status = ls_fit(A, b, &start);
    if (status != kOk) {
        return status;
    }
    std::vector<double> xv(kCoeffs);
    for (size_t i = 0; i < kCoeffs; ++i) {
        start.get_value(i, 0, &xv[i]);
    }
    coeff_sets sets;
    classify(xv, sets);
    // An unconstrained minimum that lies inside the bounds is also the bounded minimum, so no
    // active-set work is needed.
    if (sets.free.size() == kCoeffs) {
        *x = column(xv);
        return kOk;
    }

    for (int pass = 1;; ++pass) {
        // The first pass skips this test because the clipped start has not been solved again for
        // its free coefficients. From the second pass on, xv is the best point for the current
        // free set, so only the bound coefficients need checking.
        if (pass > 1) {
            matrix w;
            status = neg_gradient(A, b, column(xv), &w);
            if (status != kOk) {
                return status;
            }
            std::vector<double> wv(kCoeffs);
            for (size_t i = 0; i < kCoeffs; ++i) {
                w.get_value(i, 0, &wv[i]);
            }
            bool optimal = sets.free.size() == kCoeffs;
            if (!optimal) {
                // At the minimum no bound coefficient gains by moving inward: one at its lower
                // bound must not want to rise, and one at its upper bound must not want to fall.
                optimal = std::all_of(sets.lower.begin(), sets.lower.end(), [&](size_t i) { return wv[i] <= 0.0; }) &&
                          std::all_of(sets.upper.begin(), sets.upper.end(), [&](size_t i) { return wv[i] >= 0.0; });
            }
            if (optimal) {
                *x = column(xv);
                return kOk;
            }
            // Free the bound coefficient whose gradient pulls hardest into
            // the feasible region; the first of equals wins, lower before upper.
            double best = -DBL_MAX;
            size_t chosen = kCoeffs;
            for (size_t i : sets.lower) {
                if (wv[i] > best) {
                    best = wv[i];
                    chosen = i;
                }
            }
            for (size_t i : sets.upper) {
                if (-wv[i] > best) {
                    best = -wv[i];
                    chosen = i;
                }
            }
            if (chosen == kCoeffs) {
                // Only NaN gradients: nothing can be freed.
                ozm_nn_logging::error(kNoConvergence);
                return kInvalid;
            }
            // The chosen index sits in exactly one of the two sets, so a miss in the lower one
            // means it is in the upper one.
            if (!erase_from(sets.lower, chosen)) {
                erase_from(sets.upper, chosen);
            }
            insert_sorted(sets.free, chosen);
        }

        // Every iteration either solves the free subproblem inside the
        // bounds or moves at least one coefficient out of the free set, so
        // the loop ends after at most four iterations.
        while (!sets.free.empty()) {
            std::vector<size_t> bound_set;
            std::merge(sets.lower.begin(), sets.lower.end(), sets.upper.begin(), sets.upper.end(),
                       std::back_inserter(bound_set));
            matrix reduced = b;
            // Moves the share of the bound coefficients to the right-hand side, so that ls_fit
            // solves for the free ones alone. The columns of A_B and the entries of x_B must both
            // follow the order of bound_set.
            if (!bound_set.empty()) {
                matrix A_B;
                A.get_submatrix({}, bound_set, &A_B);
                std::vector<double> x_B;
                for (size_t i : bound_set) {
                    x_B.push_back(xv[i]);
                }
                matrix fixed;
                status = A_B.multiply(column(x_B), &fixed);
                status |= b.element_subtract(fixed, &reduced);
                if (status != kOk) {
                    return status;
                }
            }
            matrix A_F;
            A.get_submatrix({}, sets.free, &A_F);
            matrix z;
            status = ls_fit(A_F, reduced, &z);
            if (status != kOk) {
                return status;
            }
            std::vector<double> zv(sets.free.size());
            for (size_t k = 0; k < zv.size(); ++k) {
                z.get_value(k, 0, &zv[k]);
            }

            // alpha becomes the largest fraction of the step from xv to zv that breaks no bound.
            // Going from 0.2 to 0.8 with an upper bound of 0.5 gives 0.3 / 0.6 = 0.5, and another
            // coefficient going from 0.1 to 0.3 then stops at 0.2.
            double alpha = DBL_MAX;
            size_t stopped = kCoeffs;
            bool stopped_low = false;
            bool violated = false;
            for (size_t k = 0; k < zv.size(); ++k) {
                const size_t j = sets.free[k];
                const bool above = zv[k] > bounds_of(j).upper;
                if (!above && !(zv[k] < bounds_of(j).lower)) {
                    continue;
                }
                violated = true;
                const double bound = above ? bounds_of(j).upper : bounds_of(j).lower;
                const double a = (bound - xv[j]) / (zv[k] - xv[j]);
                if (a < alpha) {
                    alpha = a;
                    stopped = j;
                    stopped_low = !above;
                }
            }
            if (!violated) {
                for (size_t k = 0; k < zv.size(); ++k) {
                    xv[sets.free[k]] = zv[k];
                }
                break;
            }
            if (stopped == kCoeffs) {
                ozm_nn_logging::error(kNoConvergence);
                return kInvalid;
            }
            // zv[k] pairs with sets.free[k], so this has to run before classify rebuilds the sets.
            for (size_t k = 0; k < zv.size(); ++k) {
                const size_t j = sets.free[k];
                xv[j] = xv[j] + alpha * (zv[k] - xv[j]);
            }
            classify(xv, sets);
            // Rounding can leave the stopping coefficient a hair inside its bound, where classify
            // keeps it free. Moving it by hand ensures that the free set shrinks, which is what
            // ends the loop.
            if (erase_from(sets.free, stopped)) {
                insert_sorted(stopped_low ? sets.lower : sets.upper, stopped);
            }
        }

        // A pass's result is tested at the start of the next pass, so this limit also ends a fit
        // that keeps releasing and binding the same coefficients.
        if (pass + 1 >= kPassLimit) {
            ozm_nn_logging::error(kNoConvergence);
            return kInvalid;
        }
    }
}

// Hands out copies, one entry per fitted segment; after a failed generate they cover only the
// segments before the failure.
uint32_t ozm_nn_cubic_lut1_gen::get_coeffs(std::vector<float>* c0, std::vector<float>* c1,
                                           std::vector<float>* c2, std::vector<float>* c3) const {
    if (c0 == nullptr || c1 == nullptr || c2 == nullptr || c3 == nullptr) {
        return kInvalid;
    }
    *c0 = coeff0_;
    *c1 = coeff1_;
    *c2 = coeff2_;
    *c3 = coeff3_;
    return kOk;
}
