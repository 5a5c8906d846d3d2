/*
 * Holds a dense matrix as a vector of rows and builds permutation, products, decomposition,
 * solving and inversion on it. Failures are reported by status codes, not exceptions, and the row
 * and column counts have to agree with the storage, because inner loops index it unchecked.
 * Solving runs in a fixed order: the decomposition yields a packed factor matrix and a row
 * permutation, and the solver applies that permutation to the right-hand side before substituting.
 * Operations with an output matrix mostly build the result in a local one and move it out last, so
 * the output may be the operand itself.
 */
#include "numeric/ozm_nn_matrix.h"

#include <cmath>
#include <iomanip>
#include <iostream>
#include <limits>
#include <utility>

#include "graph/ozm_nn_logging.h"

namespace {

// Zero for success lets solve join two statuses with a bitwise or.
constexpr uint32_t kOk = 0;
constexpr uint32_t kInvalid = 5;

}  // namespace

template <typename T>
ozm_nn_matrix<T>::ozm_nn_matrix() : rows_(0), cols_(0) {}

template <typename T>
void ozm_nn_matrix<T>::clear() {
    rows_ = 0;
    cols_ = 0;
    data_.clear();
}

template <typename T>
size_t ozm_nn_matrix<T>::get_row() const {
    return rows_;
}

template <typename T>
size_t ozm_nn_matrix<T>::get_col() const {
    return cols_;
}

// The ways of setting a size refuse zero rows or columns, so either both counts are zero or
// neither is.
template <typename T>
bool ozm_nn_matrix<T>::empty() const {
    return rows_ == 0 || cols_ == 0;
}

// Old contents are discarded, not carried over: every element becomes zero. A zero size is refused
// and leaves the matrix as it was.
template <typename T>
uint32_t ozm_nn_matrix<T>::resize(size_t rows, size_t cols) {
    if (rows == 0 || cols == 0) {
        return kInvalid;
    }
    data_.assign(rows, std::vector<T>(cols, T(0)));
    rows_ = rows;
    cols_ = cols;
    return kOk;
}

template <typename T>
uint32_t ozm_nn_matrix<T>::get_value(size_t i, size_t j, T* out) const {
    if (out == nullptr || i >= rows_ || j >= cols_) {
        return kInvalid;
    }
    *out = data_[i][j];
    return kOk;
}

template <typename T>
uint32_t ozm_nn_matrix<T>::set_value(size_t i, size_t j, T value) {
    if (i >= rows_ || j >= cols_) {
        return kInvalid;
    }
    data_[i][j] = value;
    return kOk;
}

template <typename T>
uint32_t ozm_nn_matrix<T>::set_matrix(const ozm_nn_matrix& other) {
    if (&other != this) {
        rows_ = other.rows_;
        cols_ = other.cols_;
        data_ = other.data_;
    }
    return kOk;
}

// Makes a matrix of one row, the form in which a permutation is passed to permute_row, permute_col
// and lu_solve.
template <typename T>
uint32_t ozm_nn_matrix<T>::set_matrix(const std::vector<T>& values) {
    if (values.empty()) {
        return kInvalid;
    }
    data_.assign(1, values);
    rows_ = 1;
    cols_ = values.size();
    return kOk;
}

template <typename T>
uint32_t ozm_nn_matrix<T>::set_matrix(const std::vector<std::vector<T>>& rows) {
    if (rows.empty() || rows[0].empty()) {
        return kInvalid;
    }
    // Rows of unequal length are refused because later loops run to cols_ in every row. The check
    // comes before any member changes, so a refusal keeps the old contents.
    for (const std::vector<T>& r : rows) {
        if (r.size() != rows[0].size()) {
            return kInvalid;
        }
    }
    // Copy first: rows may be this matrix's own storage.
    std::vector<std::vector<T>> copy(rows);
    cols_ = copy[0].size();
    rows_ = copy.size();
    data_ = std::move(copy);
    return kOk;
}

template <typename T>
bool ozm_nn_matrix<T>::permutation_indices(const ozm_nn_matrix& p, size_t n,
                                           std::vector<size_t>& out) {
    if (p.rows_ != 1 || p.cols_ != n) {
        return false;
    }
    out.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const T v = p.data_[0][i];
        // Rejects NaN, infinities, fractions and indices outside 0 ... n-1
        // before any conversion to an index.
        if (!(v >= T(0)) || !(v < static_cast<T>(n)) || std::floor(v) != v) {
            return false;
        }
        out[i] = static_cast<size_t>(v);
    }
    return true;
}

// New row i is old row p[i]: {2, 0, 1} turns rows A, B, C into C, A, B. The rows are gathered in a
// second vector, because writing in place would overwrite rows that are still to be read.
template <typename T>
uint32_t ozm_nn_matrix<T>::permute_row(const ozm_nn_matrix& p) {
    std::vector<size_t> idx;
    if (!permutation_indices(p, rows_, idx)) {
        return kInvalid;
    }
    std::vector<std::vector<T>> permuted(rows_);
    for (size_t i = 0; i < rows_; ++i) {
        permuted[i] = data_[idx[i]];
    }
    data_ = std::move(permuted);
    return kOk;
}

// The column counterpart of permute_row, applied within each row. The indices are validated before
// the first row changes, so a refusal alters nothing.
template <typename T>
uint32_t ozm_nn_matrix<T>::permute_col(const ozm_nn_matrix& p) {
    std::vector<size_t> idx;
    if (!permutation_indices(p, cols_, idx)) {
        return kInvalid;
    }
    for (std::vector<T>& row : data_) {
        std::vector<T> permuted(cols_);
        for (size_t j = 0; j < cols_; ++j) {
            permuted[j] = row[idx[j]];
        }
        row = std::move(permuted);
    }
    return kOk;
}

template <typename T>
uint32_t ozm_nn_matrix<T>::do_transpose() {
    if (empty()) {
        return kInvalid;
    }
    // The matrix is both source and output here, which works because get_transpose fills a local
    // matrix before it assigns.
    return get_transpose(this);
}

template <typename T>
uint32_t ozm_nn_matrix<T>::get_transpose(ozm_nn_matrix* out) const {
    if (out == nullptr || empty()) {
        return kInvalid;
    }
    ozm_nn_matrix t;
    t.resize(cols_, rows_);
    for (size_t i = 0; i < rows_; ++i) {
        for (size_t j = 0; j < cols_; ++j) {
            t.data_[j][i] = data_[i][j];
        }
    }
    *out = std::move(t);
    return kOk;
}

// A 2 x 3 matrix times a 3 x 4 one gives 2 x 4; the inner sizes have to match. The output may be
// either operand, since both are read completely before it is replaced.
template <typename T>
uint32_t ozm_nn_matrix<T>::multiply(const ozm_nn_matrix& b, ozm_nn_matrix* out) const {
    if (out == nullptr || empty() || b.empty() || cols_ != b.rows_) {
        return kInvalid;
    }
    ozm_nn_matrix r;
    r.resize(rows_, b.cols_);
    for (size_t i = 0; i < rows_; ++i) {
        for (size_t j = 0; j < b.cols_; ++j) {
            T sum = T(0);
            for (size_t k = 0; k < cols_; ++k) {
                sum = sum + data_[i][k] * b.data_[k][j];
            }
            r.data_[i][j] = sum;
        }
    }
    *out = std::move(r);
    return kOk;
}

template <typename T>
uint32_t ozm_nn_matrix<T>::elementwise(const ozm_nn_matrix& b, ozm_nn_matrix* out,
                                       const std::function<T(T, T)>& f) const {
    // An empty function object is refused up front, as calling one would throw
    // std::bad_function_call.
    if (out == nullptr || empty() || b.empty() || rows_ != b.rows_ || cols_ != b.cols_ || !f) {
        return kInvalid;
    }
    ozm_nn_matrix r;
    r.resize(rows_, cols_);
    for (size_t i = 0; i < rows_; ++i) {
        for (size_t j = 0; j < cols_; ++j) {
            r.data_[i][j] = f(data_[i][j], b.data_[i][j]);
        }
    }
    *out = std::move(r);
    return kOk;
}

template <typename T>
uint32_t ozm_nn_matrix<T>::element_add(const ozm_nn_matrix& b, ozm_nn_matrix* out) const {
    return elementwise(b, out, [](T x, T y) { return x + y; });
}

template <typename T>
uint32_t ozm_nn_matrix<T>::element_subtract(const ozm_nn_matrix& b, ozm_nn_matrix* out) const {
    return elementwise(b, out, [](T x, T y) { return x - y; });
}

template <typename T>
uint32_t ozm_nn_matrix<T>::element_multiply(const ozm_nn_matrix& b, ozm_nn_matrix* out) const {
    return elementwise(b, out, [](T x, T y) { return x * y; });
}

// Picks rows and columns in the order given, repeats included. Indices out of range are dropped,
// and a list with none left means all: on three rows, {2, 9, 0} selects rows 2 and 0, while {} or
// {7} selects all three. The lists are taken by value because they are edited here.
template <typename T>
uint32_t ozm_nn_matrix<T>::get_submatrix(std::vector<size_t> rows, std::vector<size_t> cols,
                                         ozm_nn_matrix* out) const {
    if (out == nullptr) {
        return kInvalid;
    }
    auto keep_valid = [](std::vector<size_t>& list, size_t count) {
        std::vector<size_t> kept;
        for (size_t v : list) {
            if (v < count) {
                kept.push_back(v);
            }
        }
        if (kept.empty()) {
            for (size_t v = 0; v < count; ++v) {
                kept.push_back(v);
            }
        }
        list = std::move(kept);
    };
    keep_valid(rows, rows_);
    keep_valid(cols, cols_);
    ozm_nn_matrix r;
    // An empty source leaves both lists empty: the resize is refused and the
    // output keeps its content.
    if (r.resize(rows.size(), cols.size()) != kOk) {
        return kOk;
    }
    for (size_t a = 0; a < rows.size(); ++a) {
        for (size_t b = 0; b < cols.size(); ++b) {
            r.data_[a][b] = data_[rows[a]][cols[b]];
        }
    }
    *out = std::move(r);
    return kOk;
}

// Factors a square matrix by scaled partial pivoting and packs both triangles into lu: the
// multipliers below the diagonal, whose own diagonal of ones is implied, and the upper factor on
// and above it. Row i of lu comes from source row p[i]. For {1, 4}, {2, 2} the result is {2, 2},
// {0.5, 3} with p = {1, 0}.
template <typename T>
uint32_t ozm_nn_matrix<T>::get_LU_decomp(ozm_nn_matrix* lu, ozm_nn_matrix* p) const {
    if (lu == nullptr || p == nullptr || empty() || rows_ != cols_) {
        return kInvalid;
    }
    lu->set_matrix(data_);
    const size_t n = rows_;
    std::vector<std::vector<T>>& a = lu->data_;
    std::vector<size_t> perm(n);
    for (size_t i = 0; i < n; ++i) {
        perm[i] = i;
    }
    // Each row's largest magnitude, so the pivot choice compares entries
    // relative to their own row.
    std::vector<T> scale(n, T(0));
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            const T v = std::fabs(a[i][j]);
            if (v > scale[i]) {
                scale[i] = v;
            }
        }
        // A row of zeros has no scale to divide by and makes the matrix singular. By now lu
        // already holds a copy of the source, while p is untouched.
        if (scale[i] == T(0)) {
            ozm_nn_logging::error("ozm_nn_matrix : singular matrix.");
            return kInvalid;
        }
    }
    for (size_t j = 0; j < n; ++j) {
        size_t best = j;
        T best_ratio = T(0);
        // In the example above column 0 has ratios 1 / 4 and 2 / 2, so row 1 becomes the pivot.
        // The strict comparison keeps the upper row on a tie.
        for (size_t i = j; i < n; ++i) {
            const T ratio = std::fabs(a[i][j]) / scale[i];
            if (ratio > best_ratio) {
                best_ratio = ratio;
                best = i;
            }
        }
        if (best != j) {
            // Whole rows are swapped, including the multipliers already stored on the left, so
            // that they stay with their row.
            std::swap(a[best], a[j]);
            // Row j's scale is not needed again; row best now holds it.
            scale[best] = scale[j];
        }
        std::swap(perm[j], perm[best]);
        // A zero pivot is replaced by epsilon to avoid dividing by zero. The call still returns
        // kOk, so {1, 1}, {1, 1} decomposes with a warning and a last pivot of epsilon.
        if (a[j][j] == T(0)) {
            ozm_nn_logging::warn("ozm_nn_matrix : unstable matrix.");
            a[j][j] = std::numeric_limits<T>::epsilon();
        }
        for (size_t i = j + 1; i < n; ++i) {
            // The multiplier is stored in the slot that elimination would turn to zero. It has to
            // be ready before the inner loop, which uses it for the rest of the row: 1 / 2 = 0.5,
            // then 4 - 0.5 * 2 = 3.
            a[i][j] = a[i][j] / a[j][j];
            for (size_t k = j + 1; k < n; ++k) {
                // Widened to double: the float instance rounds only once.
                a[i][k] = static_cast<T>(static_cast<double>(a[i][k]) -
                                         static_cast<double>(a[i][j]) * static_cast<double>(a[j][k]));
            }
        }
    }
    std::vector<T> pv(n);
    for (size_t i = 0; i < n; ++i) {
        pv[i] = static_cast<T>(perm[i]);
    }
    p->set_matrix(pv);
    return kOk;
}

// Solves for each column of b with the packed factors of get_LU_decomp. With the factors from its
// example and b = (5, 4), the permutation gives (4, 5), the forward pass (4, 3) and the backward
// pass (1, 1). b is copied first, so x may be the same matrix.
template <typename T>
uint32_t ozm_nn_matrix<T>::lu_solve(const ozm_nn_matrix& lu, const ozm_nn_matrix& p,
                                    const ozm_nn_matrix& b, ozm_nn_matrix* x) {
    if (x == nullptr || b.rows_ != p.cols_ || lu.rows_ != b.rows_ || b.cols_ == 0 ||
        lu.empty() || lu.rows_ != lu.cols_ || p.rows_ != 1) {
        return kInvalid;
    }
    ozm_nn_matrix r;
    r.set_matrix(b);
    const uint32_t status = r.permute_row(p);
    if (status != kOk) {
        return status;
    }
    const size_t n = lu.rows_;
    const std::vector<std::vector<T>>& a = lu.data_;
    std::vector<std::vector<T>>& v = r.data_;
    for (size_t c = 0; c < r.cols_; ++c) {
        // Forward pass, top down: each row subtracts the rows already finished above it. Nothing
        // is divided, because the lower factor has ones on its diagonal.
        for (size_t i = 0; i < n; ++i) {
            for (size_t k = 0; k < i; ++k) {
                v[i][c] = v[i][c] - a[i][k] * v[k][c];
            }
        }
        // Backward pass, bottom up, since each row needs the results below it. The decrement
        // inside the test lets the unsigned index run down to 0 and stop without wrapping.
        for (size_t i = n; i-- > 0;) {
            for (size_t k = i + 1; k < n; ++k) {
                v[i][c] = v[i][c] - a[i][k] * v[k][c];
            }
            v[i][c] = v[i][c] / a[i][i];
        }
    }
    *x = std::move(r);
    return kOk;
}

template <typename T>
uint32_t ozm_nn_matrix<T>::solve(const ozm_nn_matrix& b, ozm_nn_matrix* x) const {
    if (x == nullptr) {
        return kInvalid;
    }
    ozm_nn_matrix lu;
    ozm_nn_matrix p;
    const uint32_t decomposed = get_LU_decomp(&lu, &p);
    // A failed decomposition leaves p empty, so the solve refuses too.
    return decomposed | lu_solve(lu, p, b, x);
}

// Solves against the identity matrix, whose columns yield the columns of the inverse. The status
// is checked first because filling the diagonal relies on a square matrix.
template <typename T>
uint32_t ozm_nn_matrix<T>::get_inversion(ozm_nn_matrix* out) const {
    if (out == nullptr) {
        return kInvalid;
    }
    ozm_nn_matrix lu;
    ozm_nn_matrix p;
    const uint32_t status = get_LU_decomp(&lu, &p);
    if (status != kOk) {
        return status;
    }
    ozm_nn_matrix identity;
    identity.resize(rows_, cols_);
    for (size_t i = 0; i < rows_; ++i) {
        identity.data_[i][i] = T(1);
    }
    return lu_solve(lu, p, identity, out);
}

template <typename T>
uint32_t ozm_nn_matrix<T>::do_inversion() {
    // Using the matrix as its own output works because lu_solve assigns it last; after a failure
    // it still holds its old values.
    return get_inversion(this);
}

template <typename T>
void ozm_nn_matrix<T>::print() const {
    std::ostream& os = std::cout;
    const std::streamsize precision = os.precision();
    const std::streamsize width = os.width();
    for (const std::vector<T>& row : data_) {
        for (T v : row) {
            // The width applies to one output item only, so it is set again for each value;
            // precision and fixed format persist and are reset after the loop.
            os << std::setw(6) << std::fixed << std::setprecision(2) << v << ' ';
        }
        os << std::endl;
    }
    os.precision(precision);
    os.width(width);
    os.unsetf(std::ios_base::floatfield);
    os << '\n';
}

// The member definitions are in this source file, so these two element types are the ones other
// files can link against. The code relies on std::floor, std::fabs and a non-zero epsilon, which
// an integer type would not provide.
template class ozm_nn_matrix<float>;
template class ozm_nn_matrix<double>;
