/*
 * Collects byte ranges cheaply and puts them in order only when asked. Adding extends or appends
 * to the last run and notes when order is lost; queries that go through runs() then sort and merge
 * once.
 */
#include "support/dma_byte_set.h"

#include <algorithm>

namespace wyx_test {

void dma_byte_set::add(uint64_t start, uint64_t length) {
    if (length == 0) {
        return;
    }
    const uint64_t stop = start + length;
    if (!runs_.empty()) {
        run& last = runs_.back();
        // Touching counts as overlapping: [0, 64) followed by 32 bytes at 64 becomes [0, 96).
        if (start >= last.first && start <= last.second) {
            last.second = std::max(last.second, stop);
            return;
        }
        if (start < last.first) {
            sorted_ = false;
        }
    }
    runs_.emplace_back(start, stop);
}

void dma_byte_set::add(const dma_byte_set& other, uint64_t shift) {
    for (const run& r : other.runs()) {
        add(r.first + shift, r.second - r.first);
    }
}

void dma_byte_set::sort() const {
    if (sorted_) {
        return;
    }
    std::sort(runs_.begin(), runs_.end());
    std::vector<run> merged;
    merged.reserve(runs_.size());
    for (const run& r : runs_) {
        // After sorting by start, a run can only join the last merged one.
        if (!merged.empty() && r.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, r.second);
        } else {
            merged.push_back(r);
        }
    }
    runs_.swap(merged);
    sorted_ = true;
}

void dma_byte_set::normalise() { sort(); }

const std::vector<dma_byte_set::run>& dma_byte_set::runs() const {
    sort();
    return runs_;
}

// Calling runs() first matters, as it sorts `runs_` before the front is read.
uint64_t dma_byte_set::first() const { return runs().empty() ? 0 : runs_.front().first; }

uint64_t dma_byte_set::end() const { return runs().empty() ? 0 : runs_.back().second; }

uint64_t dma_byte_set::bytes() const {
    uint64_t n = 0;
    for (const run& r : runs()) {
        n += r.second - r.first;
    }
    return n;
}

bool dma_byte_set::first_missing_from(const dma_byte_set& other, uint64_t& at) const {
    const std::vector<run>& mine = runs();
    const std::vector<run>& theirs = other.runs();
    // `j` never moves back, since both lists rise. For [0, 10) against [0, 4) and [6, 10), `next`
    // reaches 4, the following run starts at 6, and 4 is reported.
    size_t j = 0;
    for (const run& r : mine) {
        uint64_t next = r.first;
        while (next < r.second) {
            while (j < theirs.size() && theirs[j].second <= next) {
                ++j;
            }
            if (j == theirs.size() || theirs[j].first > next) {
                at = next;
                return true;
            }
            next = theirs[j].second;
        }
    }
    return false;
}

}  // namespace wyx_test
