#ifndef WYX_TESTS_DMA_BYTE_SET_H
#define WYX_TESTS_DMA_BYTE_SET_H

// A set of byte offsets as sorted, disjoint half-open runs: what a transfer
// touches in its buffer, or what a tensor occupies there.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace wyx_test {

class dma_byte_set {
public:
    using run = std::pair<uint64_t, uint64_t>;  // [first, end)

    // Adds [start, start + length); runs added in rising order merge as they
    // come, any others once `normalise` runs.
    void add(uint64_t start, uint64_t length);
    void add(const dma_byte_set& other, uint64_t shift = 0);
    // Sorts and merges; every query below normalises first.
    void normalise();

    bool empty() const { return runs_.empty(); }
    uint64_t first() const;
    // One past the last byte.
    uint64_t end() const;
    uint64_t bytes() const;
    size_t run_count() const { return runs_.size(); }
    const std::vector<run>& runs() const;

    // The first byte of this set that `other` lacks; false when there is none.
    bool first_missing_from(const dma_byte_set& other, uint64_t& at) const;

private:
    mutable std::vector<run> runs_;
    mutable bool sorted_ = true;
    void sort() const;
};

}  // namespace wyx_test

#endif
