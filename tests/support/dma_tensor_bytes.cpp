#include "support/dma_tensor_bytes.h"

#include <algorithm>
#include <vector>

namespace wyx_test {

namespace {

constexpr const char* kDimNames[] = {"batch", "y", "x", "depth", "other"};
constexpr uint32_t kHeight = 1;
constexpr uint32_t kWidth = 2;

// The positions of one entry that count: runs [first, end).
struct range {
    uint64_t first, end;
};
using positions = std::vector<range>;

// One run of bytes per innermost run and position of the outer entries.
dma_byte_set runs_of(const dma_tensor_place& p, const std::vector<positions>& entries) {
    dma_byte_set set;
    const size_t n = entries.size();
    if (n == 0) {
        return set;
    }
    std::vector<uint64_t> pitch(n, 1);
    for (size_t k = 1; k < n; ++k) {
        pitch[k] = pitch[k - 1] * p.layout[k - 1].extent;
    }
    // The outer entries' positions one by one.
    std::vector<std::vector<uint64_t>> outer(n);
    for (size_t k = 1; k < n; ++k) {
        for (const range& r : entries[k]) {
            for (uint64_t i = r.first; i < r.end; ++i) {
                outer[k].push_back(i);
            }
        }
        if (outer[k].empty()) {
            return set;
        }
    }
    std::vector<size_t> at(n, 0);
    for (;;) {
        uint64_t element = 0;
        for (size_t k = 1; k < n; ++k) {
            element += outer[k][at[k]] * pitch[k];
        }
        for (const range& r : entries[0]) {
            set.add(p.offset + (element + r.first) * p.element_size, (r.end - r.first) * p.element_size);
        }
        size_t k = 1;
        for (; k < n; ++k) {
            if (++at[k] < outer[k].size()) {
                break;
            }
            at[k] = 0;
        }
        if (k == n) {
            break;
        }
    }
    set.normalise();
    return set;
}

// The positions [start, start + count) whose index the need keeps.
positions needed(uint64_t start, uint64_t count, const dma_axis_need& need) {
    positions out;
    for (uint64_t i = 0; i < count; ++i) {
        if (!need.needs(i)) {
            continue;
        }
        if (!out.empty() && out.back().end == start + i) {
            ++out.back().end;
        } else {
            out.push_back({start + i, start + i + 1});
        }
    }
    return out;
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
    std::vector<positions> entries;
    const size_t shared = p.shares_rows ? outermost_depth(p) : p.layout.size();
    for (size_t k = 0; k < p.layout.size(); ++k) {
        const ozm_nn_layout_per_dim& e = p.layout[k];
        // The shared rows' other channel groups belong to the tensors
        // placed beside this one.
        entries.push_back({{0, k == shared ? uint64_t{e.start} + e.size : e.extent}});
    }
    dma_byte_set set = runs_of(p, entries);
    if (!p.shares_rows) {
        set.add(p.offset, p.size);
        set.normalise();
    }
    return set;
}

dma_byte_set dma_tensor_bytes::valid(const dma_tensor_place& p, const dma_axis_need& columns,
                                    const dma_axis_need& rows) {
    std::vector<positions> entries;
    for (const ozm_nn_layout_per_dim& e : p.layout) {
        if (e.dim == kWidth) {
            entries.push_back(needed(e.start, std::min<uint64_t>(e.size, p.width), columns));
        } else if (e.dim == kHeight) {
            entries.push_back(needed(e.start, std::min<uint64_t>(e.size, p.height), rows));
        } else {
            entries.push_back({{e.start, uint64_t{e.start} + e.size}});
        }
    }
    return runs_of(p, entries);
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
