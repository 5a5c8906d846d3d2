/*
 * Checks the results and status codes of ozm_nn_matrix, mostly on double matrices, with one float
 * case for rounding. The tests load inputs through make, call operations that answer 0 for success
 * or 5 for refusal, and read the outcome back through rows_of as nested rows. After many refusals
 * the matrix is read again to show that its earlier contents are still there. The LU tests also
 * capture stdout, where the decomposition reports singular and unstable input, so a capture has to
 * open before the call and close after it.
 */
#include "numeric/ozm_nn_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using matd = ozm_nn_matrix<double>;
using matf = ozm_nn_matrix<float>;
using rows_d = std::vector<std::vector<double>>;

// A failed load is reported by EXPECT and the matrix is still returned; an ASSERT could not stand
// here, because googletest allows it only in functions returning void.
template <typename T>
ozm_nn_matrix<T> make(const std::vector<std::vector<T>>& rows) {
    ozm_nn_matrix<T> m;
    EXPECT_EQ(m.set_matrix(rows), 0u);
    return m;
}

template <typename T>
std::vector<std::vector<T>> rows_of(const ozm_nn_matrix<T>& m) {
    std::vector<std::vector<T>> out(m.get_row(), std::vector<T>(m.get_col()));
    for (size_t i = 0; i < m.get_row(); ++i) {
        for (size_t j = 0; j < m.get_col(); ++j) {
            m.get_value(i, j, &out[i][j]);
        }
    }
    return out;
}

TEST(ozm_nn_matrix, shape_changes_and_refusals) {
    matd m = make<double>({{1, 2, 3}, {4, 5, 6}});
    EXPECT_EQ(m.resize(0, 3), 5u);
    EXPECT_EQ(rows_of(m), (rows_d{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(m.set_matrix(rows_d{{1, 2, 3}, {4, 5}}), 5u);
    EXPECT_EQ(m.set_matrix(rows_d{}), 5u);
    EXPECT_EQ(m.set_matrix(rows_d{{}}), 5u);
    EXPECT_EQ(m.set_matrix(std::vector<double>{}), 5u);
    EXPECT_EQ(rows_of(m), (rows_d{{1, 2, 3}, {4, 5, 6}}));

    EXPECT_EQ(m.resize(2, 3), 0u);
    EXPECT_EQ(rows_of(m), (rows_d{{0, 0, 0}, {0, 0, 0}}));

    // A flat vector becomes a single row, so two values give 1x2. Loading the matrix from itself
    // must then keep 7 and 8, which clearing the target before reading the source would lose.
    EXPECT_EQ(m.set_matrix(std::vector<double>{7, 8}), 0u);
    EXPECT_EQ(m.get_row(), 1u);
    EXPECT_EQ(rows_of(m), (rows_d{{7, 8}}));
    EXPECT_EQ(m.set_matrix(m), 0u);
    EXPECT_EQ(rows_of(m), (rows_d{{7, 8}}));

    m.clear();
    EXPECT_EQ(m.get_row(), 0u);
    EXPECT_EQ(m.get_col(), 0u);
    EXPECT_EQ(m.do_transpose(), 5u);
}

TEST(ozm_nn_matrix, element_access_is_bounds_checked) {
    matd m = make<double>({{1, 2}, {3, 4}});
    double v = -1;
    EXPECT_EQ(m.get_value(1, 0, &v), 0u);
    EXPECT_EQ(v, 3.0);
    // Row and column are checked separately. With (0, 2) the flat position in row order is 0 * 2 +
    // 2 = 2, which a test against the total of four elements would let through.
    EXPECT_EQ(m.get_value(2, 0, &v), 5u);
    EXPECT_EQ(m.get_value(0, 2, &v), 5u);
    EXPECT_EQ(m.get_value(0, 0, nullptr), 5u);
    EXPECT_EQ(m.set_value(0, 2, 9), 5u);
    EXPECT_EQ(m.set_value(1, 1, 9), 0u);
    EXPECT_EQ(rows_of(m), (rows_d{{1, 2}, {3, 9}}));
}

TEST(ozm_nn_matrix, products_transposes_and_elementwise) {
    const matd a = make<double>({{1, 2, 3}, {4, 5, 6}});
    const matd b = make<double>({{1, 0}, {0, 1}, {2, 2}});
    matd out = make<double>({{42}});
    EXPECT_EQ(a.multiply(b, &out), 0u);
    EXPECT_EQ(rows_of(out), (rows_d{{7, 8}, {16, 17}}));
    EXPECT_EQ(a.multiply(a, &out), 5u) << "2x3 by 2x3";
    EXPECT_EQ(rows_of(out), (rows_d{{7, 8}, {16, 17}}));
    EXPECT_EQ(a.multiply(matd(), &out), 5u);
    EXPECT_EQ(a.multiply(b, nullptr), 5u);

    EXPECT_EQ(a.get_transpose(&out), 0u);
    EXPECT_EQ(rows_of(out), (rows_d{{1, 4}, {2, 5}, {3, 6}}));
    matd t = a;
    EXPECT_EQ(t.do_transpose(), 0u);
    EXPECT_EQ(rows_of(t), rows_of(out));

    const matd c = make<double>({{1, 1, 1}, {2, 2, 2}});
    EXPECT_EQ(a.element_add(c, &out), 0u);
    EXPECT_EQ(rows_of(out), (rows_d{{2, 3, 4}, {6, 7, 8}}));
    EXPECT_EQ(a.element_subtract(c, &out), 0u);
    EXPECT_EQ(rows_of(out), (rows_d{{0, 1, 2}, {2, 3, 4}}));
    EXPECT_EQ(a.element_multiply(c, &out), 0u);
    EXPECT_EQ(rows_of(out), (rows_d{{1, 2, 3}, {8, 10, 12}}));
    EXPECT_EQ(a.element_add(b, &out), 5u) << "shapes differ";
    EXPECT_EQ(a.elementwise(c, &out, [](double x, double y) { return x > y ? x : y; }), 0u);
    EXPECT_EQ(rows_of(out), (rows_d{{1, 2, 3}, {4, 5, 6}}));

    // An output that is also an operand.
    matd self = a;
    // The output shrinks from 2x3 to 2x2 while it is also the left operand, so the product must be
    // complete before it replaces the elements it is computed from.
    EXPECT_EQ(self.multiply(b, &self), 0u);
    EXPECT_EQ(rows_of(self), (rows_d{{7, 8}, {16, 17}}));
}

TEST(ozm_nn_matrix, submatrix_drops_bad_indices_and_defaults_to_all) {
    const matd m = make<double>({{1, 2}, {3, 4}, {5, 6}});
    // A list that is empty, or has no valid index left after the bad ones are dropped, selects the
    // whole dimension. Rows {5, 0} of a three-row matrix keep just row 0.
    struct sub_case {
        const char* name;
        std::vector<size_t> rows, cols;
        rows_d expected;
    };
    const sub_case cases[] = {
        {"out-of-range row dropped, all columns", {5, 0}, {}, {{1, 2}}},
        {"nothing valid means everything", {7}, {9}, {{1, 2}, {3, 4}, {5, 6}}},
        {"order and duplicates kept", {2, 0, 2}, {1, 1, 0}, {{6, 6, 5}, {2, 2, 1}, {6, 6, 5}}},
    };
    for (const sub_case& c : cases) {
        SCOPED_TRACE(c.name);
        matd out;
        EXPECT_EQ(m.get_submatrix(c.rows, c.cols, &out), 0u);
        EXPECT_EQ(rows_of(out), c.expected);
    }
    // An empty source answers 0 yet leaves the output alone, so a status of 0 does not prove that
    // the output was written.
    matd kept = make<double>({{9}});
    EXPECT_EQ(matd().get_submatrix({0}, {0}, &kept), 0u);
    EXPECT_EQ(rows_of(kept), (rows_d{{9}}));
    EXPECT_EQ(m.get_submatrix({}, {}, nullptr), 5u);
}

TEST(ozm_nn_matrix, permutations_must_hold_valid_indices) {
    matd m = make<double>({{1, 2, 3}, {4, 5, 6}});
    // Entry i names the source row or column that moves to position i: {2, 0, 1} turns the row 4 5
    // 6 into 6 4 5.
    EXPECT_EQ(m.permute_row(make<double>({{1, 0}})), 0u);
    EXPECT_EQ(rows_of(m), (rows_d{{4, 5, 6}, {1, 2, 3}}));
    EXPECT_EQ(m.permute_col(make<double>({{2, 0, 1}})), 0u);
    EXPECT_EQ(rows_of(m), (rows_d{{6, 4, 5}, {3, 1, 2}}));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // In order: too many entries for two rows, a column instead of a row, an index past the end, a
    // fraction, NaN, a negative and infinity. The entries must be vetted as doubles, since
    // converting the last three to an unsigned index is undefined behaviour.
    const rows_d bad_row_perms[] = {{{0, 1, 2}}, {{0}, {1}}, {{0, 2}}, {{0.5, 1}}, {{nan, 0}}, {{-1, 0}}, {{inf, 0}}};
    for (const rows_d& p : bad_row_perms) {
        EXPECT_EQ(m.permute_row(make<double>(p)), 5u);
    }
    EXPECT_EQ(m.permute_col(make<double>({{0, 1}})), 5u);
    EXPECT_EQ(rows_of(m), (rows_d{{6, 4, 5}, {3, 1, 2}}));
}

// lu packs both factors into one matrix: the multipliers below the diagonal, with their unit
// diagonal implied, and the upper factor on and above it. p gives the original row at each
// position, and log is the exact text expected on stdout.
struct lu_case {
    const char* name;
    rows_d a;
    rows_d lu;
    std::vector<double> p;
    std::string log;
};

TEST(ozm_nn_matrix, lu_decomposition_with_scaled_pivoting) {
    const double eps = std::numeric_limits<double>::epsilon();
    // In the third case each candidate is weighed against the largest entry of its row, 1/100
    // against 0.5/0.5, so row 1 leads; the multiplier is 1/0.5 = 2 and the corner is 100 - 2 * 0.1
    // = 99.8. In the fourth both ratios are 1/2, the first row stays, and 4 - 2 * 2 = 0 is
    // replaced by epsilon.
    const lu_case cases[] = {
        {"1x1", {{3}}, {{3}}, {0}, ""},
        {"swap", {{0, 1}, {1, 0}}, {{1, 0}, {0, 1}}, {1, 0}, ""},
        {"scaled pivot picks the smaller entry", {{1, 100}, {0.5, 0.1}}, {{0.5, 0.1}, {2, 99.8}}, {1, 0}, ""},
        {"rank one gets the epsilon pivot", {{1, 2}, {2, 4}}, {{1, 2}, {2, eps}}, {0, 1},
         "ozm_nn_matrix : unstable matrix.\n"},
    };
    for (const lu_case& c : cases) {
        SCOPED_TRACE(c.name);
        const matd a = make<double>(c.a);
        matd lu, p;
        testing::internal::CaptureStdout();
        EXPECT_EQ(a.get_LU_decomp(&lu, &p), 0u);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.log);
        EXPECT_EQ(rows_of(lu), c.lu);
        EXPECT_EQ(rows_of(p), (rows_d{c.p}));
    }
}

TEST(ozm_nn_matrix, lu_refuses_zero_rows_and_bad_shapes) {
    matd lu, p = make<double>({{7}});
    testing::internal::CaptureStdout();
    EXPECT_EQ(make<double>({{0}}).get_LU_decomp(&lu, &p), 5u);
    EXPECT_EQ(make<double>({{1, 2}, {0, 0}}).get_LU_decomp(&lu, &p), 5u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ozm_nn_matrix : singular matrix.\nozm_nn_matrix : singular matrix.\n");
    EXPECT_EQ(rows_of(lu), (rows_d{{1, 2}, {0, 0}})) << "lu is the copy taken before the check";
    EXPECT_EQ(rows_of(p), (rows_d{{7}})) << "permutation not written";
    EXPECT_EQ(make<double>({{1, 2}}).get_LU_decomp(&lu, &p), 5u);
    EXPECT_EQ(matd().get_LU_decomp(&lu, &p), 5u);
    EXPECT_EQ(make<double>({{1}}).get_LU_decomp(nullptr, &p), 5u);
    EXPECT_EQ(make<double>({{1}}).get_LU_decomp(&lu, nullptr), 5u);
}

TEST(ozm_nn_matrix, float_elimination_rounds_once) {
    // The update 1+2^-12 - m*(1+2^-11) cancels to 0 when the product is
    // rounded to float first; widened it keeps 0x1.ffcp-25.
    const float e = std::ldexp(1.0f, -12);
    // With e = 2^-12 the multiplier 1 / (1 + e) rounds to 1 - e + e^2. Its exact product with 1 +
    // 2e is 1 + e - e^2 + 2e^3, so the corner keeps e^2 - 2e^3 = 2^-24 - 2^-35, the same number as
    // 0x1ffc * 2^-37.
    const matf a = make<float>({{1 + e, 1 + 2 * e}, {1, 1 + e}});
    matf lu, p;
    ASSERT_EQ(a.get_LU_decomp(&lu, &p), 0u);
    float v = 0;
    lu.get_value(1, 1, &v);
    EXPECT_EQ(v, std::ldexp(static_cast<float>(0x1ffc), -37));
}

TEST(ozm_nn_matrix, solve_and_inverse) {
    const matd a = make<double>({{2, 1, 1}, {1, 3, 2}, {1, 0, 0}});
    const matd b = make<double>({{7, 4}, {13, 5}, {1, 1}});
    matd x;
    ASSERT_EQ(a.solve(b, &x), 0u);
    const rows_d expected_x = {{1, 1}, {2, 0}, {3, 2}};
    const rows_d got = rows_of(x);
    for (size_t i = 0; i < 3; ++i) {
        for (size_t j = 0; j < 2; ++j) {
            EXPECT_NEAR(got[i][j], expected_x[i][j], 1e-12) << i << "," << j;
        }
    }

    matd inv;
    ASSERT_EQ(a.get_inversion(&inv), 0u);
    matd id;
    ASSERT_EQ(a.multiply(inv, &id), 0u);
    const rows_d prod = rows_of(id);
    for (size_t i = 0; i < 3; ++i) {
        for (size_t j = 0; j < 3; ++j) {
            EXPECT_NEAR(prod[i][j], i == j ? 1.0 : 0.0, 1e-12);
        }
    }
    matd in_place = a;
    ASSERT_EQ(in_place.do_inversion(), 0u);
    EXPECT_EQ(rows_of(in_place), rows_of(inv));

    // Rank one: the epsilon pivot makes the solve divide by it.
    matd y;
    testing::internal::CaptureStdout();
    // Elimination leaves 3 - 2 * 1 = 1, and dividing that by epsilon gives about 4.5e15. The
    // status is still 0, so the text on stdout is what tells an unstable solve apart.
    ASSERT_EQ(make<double>({{1, 2}, {2, 4}}).solve(make<double>({{1}, {3}}), &y), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ozm_nn_matrix : unstable matrix.\n");
    const rows_d ry = rows_of(y);
    EXPECT_GT(std::fabs(ry[1][0]), 1e15);
}

TEST(ozm_nn_matrix, solve_and_inverse_pass_on_failures) {
    testing::internal::CaptureStdout();
    const matd singular = make<double>({{1, 2}, {0, 0}});
    matd x = make<double>({{5}});
    EXPECT_EQ(singular.solve(make<double>({{1}, {2}}), &x), 5u);
    EXPECT_EQ(rows_of(x), (rows_d{{5}}));
    EXPECT_EQ(singular.get_inversion(&x), 5u);
    // The in-place form may replace the matrix only once the inverse is complete; otherwise a
    // failure would leave half-eliminated rows behind.
    matd kept = singular;
    EXPECT_EQ(kept.do_inversion(), 5u);
    EXPECT_EQ(rows_of(kept), (rows_d{{1, 2}, {0, 0}}));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(make<double>({{1}}).solve(make<double>({{1}}), nullptr), 5u);
    EXPECT_EQ(make<double>({{1}}).get_inversion(nullptr), 5u);
}

TEST(ozm_nn_matrix, lu_solve_checks_every_shape) {
    const matd a = make<double>({{2, 0}, {0, 4}});
    matd lu, p;
    ASSERT_EQ(a.get_LU_decomp(&lu, &p), 0u);
    const matd b = make<double>({{2}, {8}});
    matd x;
    EXPECT_EQ(matd::lu_solve(lu, p, b, &x), 0u);
    EXPECT_EQ(rows_of(x), (rows_d{{1}, {2}}));

    struct shape_case {
        const char* name;
        matd lu, p, b;
    };
    // Each case takes the lu, p and b that have just been solved with success and replaces one of
    // the three.
    const shape_case cases[] = {
        {"b rows differ from permutation", lu, p, make<double>({{1}, {2}, {3}})},
        {"permutation not a single row", lu, make<double>({{0}, {1}}), b},
        {"decomposition rows differ from b", make<double>({{1}}), p, b},
        {"decomposition not square", make<double>({{1, 2, 3}, {4, 5, 6}}), p, b},
        {"decomposition empty", matd(), p, b},
        {"b empty", lu, p, matd()},
        {"permutation entry out of range", lu, make<double>({{0, 2}}), b},
    };
    for (const shape_case& c : cases) {
        SCOPED_TRACE(c.name);
        matd out = make<double>({{3}});
        EXPECT_EQ(matd::lu_solve(c.lu, c.p, c.b, &out), 5u);
        EXPECT_EQ(rows_of(out), (rows_d{{3}}));
    }
    EXPECT_EQ(matd::lu_solve(lu, p, b, nullptr), 5u);
}

TEST(ozm_nn_matrix, print_format) {
    testing::internal::CaptureStdout();
    // Values take a width of six with two decimals and a trailing space, and a blank line closes
    // the matrix. 100.125 is an exact tie and prints as 100.12; a cleared matrix prints just the
    // blank line.
    make<double>({{1.5, -2}}).print();
    make<float>({{3}, {100.125f}}).print();
    matd cleared = make<double>({{1}});
    cleared.clear();
    cleared.print();
    // The plain 0.5 shows that print leaves no fixed notation or precision set on std::cout.
    std::cout << 0.5 << '\n';
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  1.50  -2.00 \n\n  3.00 \n100.12 \n\n\n0.5\n");
}

}  // namespace
