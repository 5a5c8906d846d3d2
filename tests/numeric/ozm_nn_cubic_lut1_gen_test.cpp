/*
 * Tests the bounded least-squares fit that turns an activation into cubic segments, from its
 * matrix steps up to the finished table. The small tests feed the solver targets built from known
 * coefficients, so the right answer is known in advance. The later ones run the generator on a
 * real domain, record where it samples, then decode the packed image and measure its distance from
 * the activation. The generator reads its domain and output map from the cubic object, so both
 * must be set up before it runs.
 */
#include "numeric/ozm_nn_cubic_lut1_gen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "numeric/ozm_nn_cubic_hswish.h"
#include "numeric/ozm_nn_cubic_leakyrelu.h"
#include "numeric/ozm_nn_cubic_probe.h"
#include "numeric/ozm_nn_cubic_sigmoid.h"
#include "numeric/ozm_nn_cubic_swish.h"
#include "numeric/ozm_nn_cubic_tanh.h"

namespace {

using matrix = ozm_nn_matrix<double>;

// The fit's design matrix: rows (1, t, t^2, t^3) at t = k/32.
matrix design() {
    std::vector<std::vector<double>> rows;
    double t = 0.0;
    for (int k = 0; k < 32; ++k) {
        rows.push_back({1.0, t, t * t, std::pow(t, 3.0)});
        // 0.03125 is 2^-5, so the running sum is exact. The last row is at 31/32: the end of the
        // segment, t = 1, is not sampled.
        t += 0.03125;
    }
    matrix a;
    a.set_matrix(rows);
    return a;
}

// Samples of c0 + c1 t + c2 t^2 + c3 t^3 at the design points, as a column.
matrix cubic_target(double c0, double c1, double c2, double c3) {
    std::vector<double> v;
    double t = 0.0;
    for (int k = 0; k < 32; ++k) {
        v.push_back(c0 + c1 * t + c2 * t * t + c3 * t * t * t);
        t += 0.03125;
    }
    matrix b;
    // A flat vector is stored as one row, so the transpose is what makes the 32 by 1 column the
    // fit expects.
    b.set_matrix(v);
    b.do_transpose();
    return b;
}

std::vector<double> values(const matrix& m) {
    std::vector<double> out;
    for (size_t i = 0; i < m.get_row(); ++i) {
        double v = 0;
        m.get_value(i, 0, &v);
        out.push_back(v);
    }
    return out;
}

// With no coefficient at a bound the bounded solver must solve the very same problem as the plain
// one, so the two results are compared for exact equality. The known coefficients are checked with
// a tolerance because they pass through rounding.
TEST(ozm_nn_cubic_lut1_gen, interior_fit_is_the_unconstrained_one) {
    ozm_nn_cubic_sigmoid cubic;
    ozm_nn_cubic_lut1_gen gen(&cubic);
    const matrix a = design();
    const matrix b = cubic_target(0.0, 0.5, 0.0, 0.0);
    matrix x, ls;
    ASSERT_EQ(gen.bvls_fit(a, b, &x), 0u);
    ASSERT_EQ(gen.ls_fit(a, b, &ls), 0u);
    EXPECT_EQ(values(x), values(ls));
    const std::vector<double> c = values(x);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_NEAR(c[0], 0.0, 1e-12);
    EXPECT_NEAR(c[1], 0.5, 1e-12);
    EXPECT_NEAR(c[2], 0.0, 1e-12);
    EXPECT_NEAR(c[3], 0.0, 1e-12);
}

TEST(ozm_nn_cubic_lut1_gen, a_coefficient_beyond_its_bound_is_held_there) {
    ozm_nn_cubic_sigmoid cubic;
    ozm_nn_cubic_lut1_gen gen(&cubic);
    const matrix a = design();
    for (double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign);
        // Unconstrained, coefficient 0 would be 1.01 (or -1.01).
        const matrix b = cubic_target(1.01 * sign, 0.1 * sign, 0.0, 0.0);
        matrix x;
        ASSERT_EQ(gen.bvls_fit(a, b, &x), 0u);
        const std::vector<double> c = values(x);
        ASSERT_EQ(c.size(), 4u);
        EXPECT_EQ(c[0], sign);
        // The other three are refitted against b minus the held column.
        matrix ones, held, reduced, a_free, z;
        // An empty row list selects all the rows, so this takes the whole first column.
        a.get_submatrix({}, {0}, &ones);
        std::vector<double> one(1, sign);
        matrix one_m;
        one_m.set_matrix(one);
        ASSERT_EQ(ones.multiply(one_m, &held), 0u);
        ASSERT_EQ(b.element_subtract(held, &reduced), 0u);
        a.get_submatrix({}, {1, 2, 3}, &a_free);
        ASSERT_EQ(gen.ls_fit(a_free, reduced, &z), 0u);
        const std::vector<double> zc = values(z);
        // Exact equality holds because the solver is expected to do the same steps: fix
        // coefficient 0 at its bound, subtract its column from b and solve for the other three.
        EXPECT_EQ(std::vector<double>(c.begin() + 1, c.end()), zc);
    }
}

TEST(ozm_nn_cubic_lut1_gen, a_cycling_fit_fails_after_the_pass_limit) {
    // c0 exactly at its upper bound: rounding leaves a gradient that frees it
    // on every pass and a subproblem that puts it straight back.
    ozm_nn_cubic_sigmoid cubic;
    ozm_nn_cubic_lut1_gen gen(&cubic);
    matrix x;
    // The 42 is a marker: a fit that gives up must leave the caller's result as it was.
    x.set_matrix(std::vector<double>{42.0});
    testing::internal::CaptureStdout();
    EXPECT_EQ(gen.bvls_fit(design(), cubic_target(1.0, -0.625, -0.296875, 0.0), &x), 5u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "cubic lut1 generation error: BVLS doesn't converge.\n");
    EXPECT_EQ(values(x), std::vector<double>{42.0});
}

TEST(ozm_nn_cubic_lut1_gen, refusals) {
    ozm_nn_cubic_sigmoid cubic;
    ozm_nn_cubic_lut1_gen gen(&cubic);
    ozm_nn_cubic_lut1_gen orphan(nullptr);
    const matrix a = design();
    const matrix b = cubic_target(0, 0.5, 0, 0);
    matrix x, two_cols, short_b, narrow;
    // Each bad input has one thing wrong: two_cols has the right number of rows, short_b is a
    // single column one row short, and narrow lacks the fourth coefficient's column.
    two_cols.resize(32, 2);
    short_b.resize(31, 1);
    a.get_submatrix({}, {0, 1, 2}, &narrow);
    EXPECT_EQ(orphan.generate(), 5u);
    EXPECT_EQ(orphan.bvls_fit(a, b, &x), 5u);
    EXPECT_EQ(gen.bvls_fit(a, b, nullptr), 5u);
    EXPECT_EQ(gen.bvls_fit(matrix(), b, &x), 5u);
    EXPECT_EQ(gen.bvls_fit(a, two_cols, &x), 5u);
    EXPECT_EQ(gen.bvls_fit(a, short_b, &x), 5u);
    EXPECT_EQ(gen.bvls_fit(narrow, b, &x), 5u) << "written for four coefficients";
    EXPECT_EQ(gen.ls_fit(a, b, nullptr), 5u);
    EXPECT_EQ(gen.ls_fit(matrix(), b, &x), 5u);
    EXPECT_EQ(gen.ls_fit(a, short_b, &x), 5u);
    // None of the refused calls wrote to x, so it is still empty.
    EXPECT_EQ(x.get_row(), 0u);

    // c0 starts non-empty to show two things: a null argument is refused before anything is
    // written, and a valid call on a generator that has not run succeeds and clears the old
    // content.
    std::vector<float> c0{1.0f}, c1, c2, c3;
    EXPECT_EQ(gen.get_coeffs(&c0, &c1, &c2, nullptr), 5u);
    EXPECT_EQ(gen.get_coeffs(nullptr, &c1, &c2, &c3), 5u);
    EXPECT_EQ(c0, std::vector<float>{1.0f});
    EXPECT_EQ(gen.get_coeffs(&c0, &c1, &c2, &c3), 0u);
    EXPECT_TRUE(c0.empty());
}

// Checks w = A'(b - Ax). A positive entry means that raising that coefficient reduces the
// residual, which is how the solver can tell whether a coefficient held at a bound should be
// freed.
TEST(ozm_nn_cubic_lut1_gen, negative_gradient) {
    ozm_nn_cubic_sigmoid cubic;
    ozm_nn_cubic_lut1_gen gen(&cubic);
    matrix a, b, x, w;
    a.set_matrix(std::vector<std::vector<double>>{{1, 0}, {0, 1}, {1, 1}});
    b.set_matrix(std::vector<std::vector<double>>{{1}, {2}, {3}});
    x.set_matrix(std::vector<std::vector<double>>{{1}, {0}});
    ASSERT_EQ(gen.neg_gradient(a, b, x, &w), 0u);
    // residual (0, 2, 2); A' residual = (2, 4)
    EXPECT_EQ(values(w), (std::vector<double>{2, 4}));
    EXPECT_EQ(gen.neg_gradient(a, b, x, nullptr), 5u);
    // b has three rows where x needs two, one for each column of a. The refusal leaves the earlier
    // w in place.
    EXPECT_EQ(gen.neg_gradient(a, b, b, &w), 5u);
    EXPECT_EQ(values(w), (std::vector<double>{2, 4}));
}

// Records where the fit samples the activation.
struct recording_sigmoid : ozm_nn_cubic_sigmoid {
    float original_func(float x) const override {
        seen.push_back(x);
        return ozm_nn_cubic_sigmoid::original_func(x);
    }
    // Mutable, because the overridden function is const and still has to record its argument.
    mutable std::vector<float> seen;
};

TEST(ozm_nn_cubic_lut1_gen, segments_cover_the_positive_half_then_the_negative) {
    hw_version_scope hw(2);
    ozm_nn_cubic_probe<recording_sigmoid> cubic;
    cubic.set_output_info(0.0f, 1.0f, 1.0f / 255, 0, 8, false);
    cubic.set_input_info(-8.0f, 8.0f, 0.001f, 32);
    // The generator is driven directly here, so the two steps that set the domain and the output
    // map have to be run by hand first.
    ASSERT_EQ(cubic.preprocess_input_info(), 0u);
    cubic.init_func();
    EXPECT_NEAR(cubic.domain_min(), -16.384, 1e-5);
    ozm_nn_cubic_lut1_gen gen(&cubic);
    ASSERT_EQ(gen.generate(), 0u);
    const std::vector<float>& x = cubic.seen;
    // The domain of about 32.768 splits into 64 segments of 0.512 with samples 0.016 apart.
    // Segment 31 starts at 31 * 0.512 = 15.872, and segment 32 jumps to -16.384 and climbs back
    // towards zero. This is the order of a two's-complement word's top bits read as unsigned. The
    // exact count also shows that no point is evaluated twice.
    ASSERT_EQ(x.size(), 64u * 32u);
    EXPECT_EQ(x[0], 0.0f);
    EXPECT_NEAR(x[1], 0.016, 1e-6);
    EXPECT_NEAR(x[31 * 32], 15.872, 1e-5);
    EXPECT_NEAR(x[32 * 32], -16.384, 1e-5);
    EXPECT_NEAR(x[63 * 32], -0.512, 1e-5);
    EXPECT_NEAR(x[64 * 32 - 1], -0.016, 1e-5);
    std::vector<float> c0, c1, c2, c3;
    ASSERT_EQ(gen.get_coeffs(&c0, &c1, &c2, &c3), 0u);
    EXPECT_EQ(c0.size(), 64u);
    EXPECT_EQ(c3.size(), 64u);
}

// Extracts a signed field: flipping the sign bit and subtracting its weight extends the sign. With
// width 15, raw 0x7000 becomes 0x3000 = 12288, and 12288 - 16384 = -4096.
int64_t field(uint64_t word, int shift, int width) {
    const uint64_t v = (word >> shift) & ((uint64_t{1} << width) - 1);
    const uint64_t sign = uint64_t{1} << (width - 1);
    return static_cast<int64_t>(v ^ sign) - static_cast<int64_t>(sign);
}

// Largest difference, on the fit's [-1, 1] output scale, between the packed
// LUT1 polynomials and the activation over the whole domain, both held to
// the output range the unit can produce.
template <typename Cubic>
double largest_lut1_error(ozm_nn_cubic_probe<Cubic>& cubic) {
    const std::vector<uint8_t>& lut = cubic.lut1();
    const size_t n = lut.size() / 8;
    // The lower end has the larger magnitude by one input step, so taking the maximum gives the
    // full half-width and segments of equal size.
    const double r = std::max(std::fabs(cubic.domain_min()), std::fabs(cubic.domain_max()));
    const double w = 2.0 * r / static_cast<double>(n);
    double worst = 0.0;
    for (size_t s = 0; s < n; ++s) {
        uint64_t word = 0;
        for (int b = 0; b < 8; ++b) {
            // Bytes are joined lowest first, the reverse of the packing, so the result does not
            // depend on the host's byte order.
            word |= static_cast<uint64_t>(lut[s * 8 + b]) << (8 * b);
        }
        const double c0 = std::ldexp(static_cast<double>(field(word, 0, 18)), -17);
        const double c1 = std::ldexp(static_cast<double>(field(word, 18, 16)), -15);
        const double c2 = std::ldexp(static_cast<double>(field(word, 34, 15)), -15);
        const double c3 = std::ldexp(static_cast<double>(field(word, 49, 15)), -15);
        // The first half of the table counts up from 0 and the second half from -r. With n = 64
        // and r = 16.384, segment 33 starts at 0.512 - 16.384 = -15.872.
        const double start = s < n / 2 ? static_cast<double>(s) * w : static_cast<double>(s - n / 2) * w - r;
        for (int i = 0; i < 256; ++i) {
            // 256 points a segment are eight times as dense as the fit's own samples, so errors
            // between those samples and after the last one are seen too.
            const double t = i / 256.0;
            const double y = c0 + c1 * t + c2 * t * t + c3 * t * t * t;
            const double target =
                (static_cast<double>(cubic.original_func(static_cast<float>(start + t * w))) - cubic.output_centre()) *
                cubic.output_gain();
            // The domain can reach far beyond the requested output range. Clamping both sides
            // keeps differences there from counting, since the output saturates in either case.
            worst = std::max(worst, std::fabs(std::clamp(y, -1.0, 1.0) - std::clamp(target, -1.0, 1.0)));
        }
    }
    return worst;
}

struct accuracy_case {
    const char* name;
    uint32_t version;
    float out_min, out_max;
    // The largest error allowed, in output steps: an error below half a
    // step is lost in the output's rounding; more is allowed only where the
    // segments cannot follow the activation.
    double steps;
};

// One step of the 8-bit output on the fit's [-1, 1] scale.
constexpr double kOutputStep = 2.0 / 255.0;
// Half an output step, so the limit on the [-1, 1] scale is 0.5 * 2 / 255, about 0.0039.
constexpr double kUnseen = 0.5;

// Follows the normal order of use: output info first, since the input range is speculated from it,
// then input info, then generate. A failed ASSERT leaves this function alone, so the caller's loop
// goes on to the next case.
template <typename Cubic>
void check_accuracy(ozm_nn_cubic_probe<Cubic>& cubic, const accuracy_case& c) {
    SCOPED_TRACE(testing::Message() << c.name << " on hardware " << c.version);
    cubic.set_output_info(c.out_min, c.out_max, (c.out_max - c.out_min) / 255, 0, 8, false);
    float min = 0, max = 0;
    ASSERT_EQ(cubic.speculate_input_range(&min, &max), 0u);
    cubic.set_input_info(min, max, 0.001f, 32);
    ASSERT_EQ(cubic.generate(), 0u);
    ASSERT_EQ(cubic.lut1().size(), c.version == 1 ? 256u : 512u);
    const double error = largest_lut1_error(cubic);
    EXPECT_LE(error, c.steps * kOutputStep) << error / kOutputStep << " output steps";
}

TEST(ozm_nn_cubic_lut1_gen, fitted_segments_stay_close_to_the_activation) {
    // On hardware 2.0 the 64 segments follow every activation to within
    // half an output step. On hardware 1.1 the 32 segments are 2.048 wide:
    // sigmoid's and hard swish's bends cost up to one and two steps, and
    // tanh's slope near 0 needs a coefficient 1 of about 2, beyond its bound
    // of 1, so its segments there fall behind by up to 23 steps.
    const accuracy_case cases[] = {
        {"sigmoid", 1, 0.0f, 1.0f, 1.0},         {"tanh", 1, -1.0f, 1.0f, 23.0},
        {"swish", 1, -0.3f, 6.0f, kUnseen},      {"hswish", 1, -0.375f, 6.0f, 2.0},
        {"leakyrelu", 1, -0.8f, 8.0f, kUnseen},  {"sigmoid", 2, 0.0f, 1.0f, kUnseen},
        {"tanh", 2, -1.0f, 1.0f, kUnseen},       {"swish", 2, -0.3f, 6.0f, kUnseen},
        {"hswish", 2, -0.375f, 6.0f, kUnseen},   {"leakyrelu", 2, -0.8f, 8.0f, kUnseen},
    };
    for (const accuracy_case& c : cases) {
        // The version scope has to open before the probe is constructed in the branches below.
        hw_version_scope hw(c.version);
        const std::string name = c.name;
        // Each activation is a separate template type, so the name has to select it at run time.
        // The final branch takes any name not matched above as leaky ReLU, so a row for a new
        // activation needs its own branch.
        if (name == "sigmoid") {
            ozm_nn_cubic_probe<ozm_nn_cubic_sigmoid> cubic;
            check_accuracy(cubic, c);
        } else if (name == "tanh") {
            ozm_nn_cubic_probe<ozm_nn_cubic_tanh> cubic;
            check_accuracy(cubic, c);
        } else if (name == "swish") {
            ozm_nn_cubic_probe<ozm_nn_cubic_swish> cubic;
            check_accuracy(cubic, c);
        } else if (name == "hswish") {
            ozm_nn_cubic_probe<ozm_nn_cubic_hswish> cubic;
            check_accuracy(cubic, c);
        } else {
            // With alpha 0.1 the output range of -0.8 to 8 comes from inputs of -0.8 / 0.1 = -8 to
            // 8.
            ozm_nn_cubic_probe<ozm_nn_cubic_leakyrelu> cubic(0.1f);
            check_accuracy(cubic, c);
        }
    }
}

}  // namespace
