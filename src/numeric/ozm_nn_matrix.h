#ifndef OZM_NN_MATRIX_H
#define OZM_NN_MATRIX_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "graph/ozm_nn_export.h"

// Small dense row-major matrix of float or double with what a least-squares
// fit needs. Operations that can fail return 0 or 5 (invalid argument) and
// leave their output untouched on failure unless noted.
//
// Invariant: a non-empty matrix has at least one row and one column and
// every row holds exactly get_col() elements.
//
// A permutation is a 1 x n matrix of whole-number row (or column) indices
// 0 ... n-1 stored as T; an LU decomposition is one n x n matrix with L
// strictly below the diagonal (unit diagonal implied) and U on and above it,
// plus a permutation P such that row i of L*U is row P[i] of the original.
template <typename T>
class OZM_NN_EXPORT ozm_nn_matrix {
public:
    ozm_nn_matrix();

    void clear();
    size_t get_row() const;
    size_t get_col() const;

    // Discards the content and becomes rows x cols of zeros; 5 for a zero
    // count, the matrix then unchanged.
    uint32_t resize(size_t rows, size_t cols);

    uint32_t get_value(size_t i, size_t j, T* out) const;
    uint32_t set_value(size_t i, size_t j, T value);

    uint32_t set_matrix(const ozm_nn_matrix& other);
    // Becomes 1 x size.
    uint32_t set_matrix(const std::vector<T>& values);
    // Becomes (row count) x (first row's length); every row must match it.
    uint32_t set_matrix(const std::vector<std::vector<T>>& rows);

    // Row i of the result is old row p[0][i]; likewise for columns.
    uint32_t permute_row(const ozm_nn_matrix& p);
    uint32_t permute_col(const ozm_nn_matrix& p);

    uint32_t do_transpose();
    uint32_t get_transpose(ozm_nn_matrix* out) const;
    uint32_t multiply(const ozm_nn_matrix& b, ozm_nn_matrix* out) const;
    uint32_t elementwise(const ozm_nn_matrix& b, ozm_nn_matrix* out,
                         const std::function<T(T, T)>& f) const;
    uint32_t element_add(const ozm_nn_matrix& b, ozm_nn_matrix* out) const;
    uint32_t element_subtract(const ozm_nn_matrix& b, ozm_nn_matrix* out) const;
    uint32_t element_multiply(const ozm_nn_matrix& b, ozm_nn_matrix* out) const;

    // Indices out of range are dropped; an empty list means all rows (or
    // columns) in order. 5 only for a null output.
    uint32_t get_submatrix(std::vector<size_t> rows, std::vector<size_t> cols,
                           ozm_nn_matrix* out) const;

    // LU decomposition with scaled partial pivoting. lu is written even when
    // a zero row makes the decomposition fail.
    uint32_t get_LU_decomp(ozm_nn_matrix* lu, ozm_nn_matrix* p) const;
    static uint32_t lu_solve(const ozm_nn_matrix& lu, const ozm_nn_matrix& p,
                             const ozm_nn_matrix& b, ozm_nn_matrix* x);
    uint32_t solve(const ozm_nn_matrix& b, ozm_nn_matrix* x) const;
    uint32_t get_inversion(ozm_nn_matrix* out) const;
    // Replaced by its inverse, or unchanged when the inversion fails.
    uint32_t do_inversion();

    void print() const;

private:
    bool empty() const;
    // True when p is 1 x n and holds whole numbers 0 ... n-1, each a valid
    // index; the indices are returned in order.
    static bool permutation_indices(const ozm_nn_matrix& p, size_t n, std::vector<size_t>& out);

    size_t rows_;
    size_t cols_;
    std::vector<std::vector<T>> data_;
};

extern template class ozm_nn_matrix<float>;
extern template class ozm_nn_matrix<double>;

#endif
