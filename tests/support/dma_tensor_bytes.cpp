#include "support/dma_tensor_bytes.h"

#include <algorithm>
#include <vector>

namespace wyx_test {

namespace {

constexpr const char* kDimNames[] = {"batch", "y", "x", "depth", "other"};

struct range {
    uint64_t first, end;
};

// Positions [first, end) of every entry, then one run per position of the
// outer entries over the innermost entry's range.
dma_byte_set runs_of(const dma_tensor_place& p, const std::vector<range>& ranges) {
    dma_byte_set set;
    const size_t n = ranges.size();
    if (n == 0) {
        return set;
    }
    std::vector<uint64_t> pitch(n, 1);
    for (size_t k = 1; k < n; ++k) {
        pitch[k] = pitch[k - 1] * p.layout[k - 1].extent;
    }
    for (const range& r : ranges) {
        if (r.first >= r.end) {
            return set;
        }
    }
    std::vector<uint64_t> at(n);
    for (size_t k = 0; k < n; ++k) {
        at[k] = ranges[k].first;
    }
    const uint64_t run = (ranges[0].end - ranges[0].first) * p.element_size;
    for (;;) {
        uint64_t element = 0;
        for (size_t k = 0; k < n; ++k) {
            element += at[k] * pitch[k];
        }
        set.add(p.offset + element * p.element_size, run);
        size_t k = 1;
        for (; k < n; ++k) {
            if (++at[k] < ranges[k].end) {
                break;
            }
            at[k] = ranges[k].first;
        }
        if (k == n) {
            break;
        }
    }
    set.normalise();
    return set;
}

size_t outermost_depth(const dma_tensor_place& p) {
    for (size_t k = p.layout.size(); k-- > 0;) {
        if (p.layout[k].dim == 3) {
            return k;
        }
    }
    return p.layout.size();
}

}  // namespace

dma_byte_set dma_tensor_bytes::allocated(const dma_tensor_place& p) {
    std::vector<range> ranges;
    const size_t shared = p.shares_rows ? outermost_depth(p) : p.layout.size();
    for (size_t k = 0; k < p.layout.size(); ++k) {
        const ozm_nn_layout_per_dim& e = p.layout[k];
        // The shared rows' other channel groups belong to the tensors
        // placed beside this one.
        ranges.push_back({0, k == shared ? uint64_t{e.start} + e.size : e.extent});
    }
    dma_byte_set set = runs_of(p, ranges);
    if (!p.shares_rows) {
        set.add(p.offset, p.size);
        set.normalise();
    }
    return set;
}

dma_byte_set dma_tensor_bytes::valid(const dma_tensor_place& p, uint64_t columns, uint64_t rows) {
    std::vector<range> ranges;
    for (const ozm_nn_layout_per_dim& e : p.layout) {
        uint64_t size = e.size;
        if (e.dim == 2) {
            size = std::min(size, columns);
        } else if (e.dim == 1) {
            size = std::min(size, rows);
        }
        ranges.push_back({e.start, uint64_t{e.start} + size});
    }
    return runs_of(p, ranges);
}

std::string dma_tensor_bytes::position(const dma_tensor_place& p, uint64_t at) {
    if (at < p.offset || p.element_size == 0) {
        return "before the tensor";
    }
    uint64_t element = (at - p.offset) / p.element_size;
    std::vector<uint64_t> pos;
    for (const ozm_nn_layout_per_dim& e : p.layout) {
        const uint64_t extent = std::max<uint64_t>(e.extent, 1);
        pos.push_back(element % extent);
        element /= extent;
    }
    std::string text;
    for (size_t k = p.layout.size(); k-- > 0;) {
        text += (text.empty() ? "" : ", ") + std::string(kDimNames[std::min<uint32_t>(p.layout[k].dim, 4)]) + " " +
                std::to_string(pos[k]);
    }
    if (element != 0) {
        text += " (past the last position)";
    }
    return text;
}

}  // namespace wyx_test
