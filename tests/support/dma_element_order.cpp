/*
 * Compares the order in which an element-wise layer's transfers move their elements. `streams`
 * unrolls a transfer into one list of byte runs per tile row; `check` finds the tensor that the
 * first byte of a row lies in, cuts the runs into elements and turns byte positions back into
 * coordinates with `stored_tensor::element_at`. The input streams are then walked in step against
 * a reference, which is the output's stream if there is one and else the first input's. Streams
 * point at the `stored_tensor` objects local to `check`, so they are of use only within that call.
 */
#include "support/dma_element_order.h"

#include <algorithm>
#include <array>

#include "support/dma_transfer_decoder.h"

namespace wyx_test {

namespace {

constexpr const char* kDimNames[] = {"batch", "y", "x", "depth", "other"};
constexpr size_t kDims = 5;
constexpr uint32_t kHeight = 1;
constexpr uint32_t kWidth = 2;

using coordinate = std::array<uint64_t, kDims>;

// Batch and the last slot appear only when nonzero: {0, 3, 7, 40, 0} reads "(y 3, x 7, depth 40)",
// and with batch 1 it ends in ", batch 1)".
std::string text_of(const coordinate& c) {
    std::string s;
    for (uint32_t d : {kHeight, kWidth, 3u}) {
        s += (s.empty() ? "(" : ", ") + std::string(kDimNames[d]) + " " + std::to_string(c[d]);
    }
    for (uint32_t d : {0u, 4u}) {
        if (c[d] != 0) {
            s += ", " + std::string(kDimNames[d]) + " " + std::to_string(c[d]);
        }
    }
    return s + ")";
}

// A tensor as its stored layout places it: the coordinate of the element
// at a byte of its buffer. Entries of one dimension compose innermost
// first, as 32-channel blocks make depth c = c0 + 32 * c1.
class stored_tensor {
public:
    // Keeps a reference, so the place has to outlive this object; `check` builds its tensors from
    // the plan it is handed.
    explicit stored_tensor(const dma_tensor_place& p) : p_(p) {}

    const dma_tensor_place& place() const { return p_; }

    // The stream runs in this tensor when its first byte lies in its
    // storage.
    bool holds(const std::string& buffer, uint64_t byte) const {
        // The lower bound is tested before the subtraction, which would wrap for a byte below the
        // offset. A size of 0 counts as one byte, so such a place still holds its first byte.
        return buffer == p_.buffer && byte >= p_.offset && byte - p_.offset < std::max<uint64_t>(p_.size, 1);
    }

    // False for a byte that is no valid element: padding, the slack behind
    // the layout, a tile grid's rows past the tensor's own height.
    bool element_at(uint64_t byte, coordinate& c) const {
        const uint64_t es = std::max<uint32_t>(p_.element_size, 1);
        if (byte < p_.offset || (byte - p_.offset) % es != 0) {
            return false;
        }
        // The element index is taken apart like a mixed-radix number, innermost entry first. With
        // unpadded entries depth 32, x 10, y 4, depth 2, element 2021 gives depth 5 (63 left), x 3
        // (6 left), y 2 (1 left) and outer depth 1, so the coordinate is y 2, x 3, depth 5 + 32 *
        // 1 = 37.
        uint64_t element = (byte - p_.offset) / es;
        c.fill(0);
        coordinate scale;
        scale.fill(1);
        for (const ozm_nn_layout_per_dim& e : p_.layout) {
            const uint64_t extent = std::max<uint32_t>(e.extent, 1);
            const uint64_t at = element % extent;
            element /= extent;
            if (at < e.start || at - e.start >= e.size) {
                return false;
            }
            const size_t d = std::min<size_t>(e.dim, kDims - 1);
            c[d] += (at - e.start) * scale[d];
            // Grows by the valid positions, not by the extent, so padding inside an inner entry
            // leaves no gap in the coordinates of an outer one.
            scale[d] *= e.size;
        }
        // A remainder here means the byte lies behind the last position of the outermost entry.
        return element == 0 && c[kHeight] < p_.height && c[kWidth] < p_.width;
    }

private:
    const dma_tensor_place& p_;
};

// The elements one stream moves, as bytes of its buffer, in stream order.
struct stream {
    uint32_t item = 0;
    size_t row = 0;
    std::string buffer;
    std::vector<uint64_t> bytes;
    const stored_tensor* tensor = nullptr;
    size_t port = 0;
};

// Runs are half-open, and a tail shorter than one element is dropped: the run {0, 10} with 4-byte
// elements and start 100 gives 100 and 104.
void fill_elements(const std::vector<dma_byte_set::run>& runs, uint64_t start, uint32_t element_size,
                   std::vector<uint64_t>& out) {
    const uint64_t es = std::max<uint32_t>(element_size, 1);
    for (const dma_byte_set::run& r : runs) {
        for (uint64_t b = r.first; b + es <= r.second; b += es) {
            out.push_back(start + b);
        }
    }
}

// With a count of 1 the first tile is also the last one, so `last_block` applies and `block` is
// not used.
uint64_t block_of(const dma_dim& d, uint64_t tile) { return tile + 1 == d.count ? d.last_block : d.block; }

}  // namespace

bool dma_element_order::streams(const dma_transfer& t, std::vector<std::vector<dma_byte_set::run>>& out,
                                std::string& why) {
    out.clear();
    // Padding puts elements into the stream that come from no byte of the buffer, so places in the
    // runs would no longer be places in the stream.
    if (t.pad_left != 0 || t.pad_right != 0 || t.pad_top[1] != 0 || t.pad_top[2] != 0 || t.pad_bottom[1] != 0 ||
        t.pad_bottom[2] != 0) {
        why = "a padded read has no stream of its own elements alone";
        return false;
    }
    const uint32_t first = t.slide[0];
    const uint32_t second = t.slide[1];
    if (first > 2 || second > 2 || first == second) {
        why = "SLIDE_DIR_0 " + std::to_string(first) + " and SLIDE_DIR_1 " + std::to_string(second) +
              " name no order of the three dimensions";
        return false;
    }
    // The dimensions 0, 1 and 2 add up to 3, so the one left over is the difference: slide
    // directions 2 and 0 leave 1. `order[0]` moves fastest and is therefore the innermost loop
    // below.
    const uint32_t order[3] = {first, second, 3 - first - second};
    std::vector<uint64_t> starts[3];
    for (uint32_t d = 0; d < 3; ++d) {
        starts[d] = dma_transfer_decoder::tile_starts(t.dims[d]);
    }
    // Sized for the taller of the two block heights. A single tile with block 4 and last block 2
    // gives four rows, of which the last two stay empty; `check` skips those.
    out.resize(std::max(t.dims[2].block, t.dims[2].last_block));
    uint64_t tile[3] = {};
    for (tile[order[2]] = 0; tile[order[2]] < t.dims[order[2]].count; ++tile[order[2]]) {
        for (tile[order[1]] = 0; tile[order[1]] < t.dims[order[1]].count; ++tile[order[1]]) {
            for (tile[order[0]] = 0; tile[order[0]] < t.dims[order[0]].count; ++tile[order[0]]) {
                const uint64_t at = starts[0][tile[0]] + starts[1][tile[1]] + starts[2][tile[2]];
                const uint64_t bytes = block_of(t.dims[0], tile[0]);
                const uint64_t pixels = block_of(t.dims[1], tile[1]);
                const uint64_t rows = block_of(t.dims[2], tile[2]);
                for (uint64_t r = 0; r < rows && r < out.size(); ++r) {
                    for (uint64_t p = 0; p < pixels; ++p) {
                        // Each row collects its own runs across all tiles. With `row_incr` 4096,
                        // `dim0_incr` 64 and 32-byte blocks, the tile at 0 adds [0, 32) and [64,
                        // 96) to row 0, and [4096, 4128) and [4160, 4192) to row 1.
                        const uint64_t from = at + r * t.row_incr + p * t.dim0_incr;
                        out[r].push_back({from, from + bytes});
                    }
                }
            }
        }
    }
    return true;
}

void dma_element_order::check(const dma_layer_plan& plan, const std::vector<channel>& channels,
                              dma_check_report& report) {
    std::vector<stored_tensor> operands;
    // Filled completely before any stream takes a pointer to an entry; growing the vector later
    // would leave those pointers dangling.
    for (const dma_tensor_place& p : plan.operands) {
        operands.emplace_back(p);
    }
    const stored_tensor output(plan.output);
    std::vector<stream> inputs;
    stream written;
    bool has_written = false;
    for (const channel& ch : channels) {
        const bool write = ch.item == kDmaOutputItem;
        if (ch.transfer == nullptr || (!write && ch.item != 0 && ch.item != 5) || (write && !plan.has_output)) {
            continue;
        }
        std::vector<std::vector<dma_byte_set::run>> runs;
        std::string why;
        if (!streams(*ch.transfer, runs, why)) {
            report.undescribed.push_back(plan.name + " " + plan.section[ch.item] + ": element order: " + why);
            continue;
        }
        for (size_t row = 0; row < runs.size(); ++row) {
            if (runs[row].empty()) {
                continue;
            }
            stream s;
            s.item = ch.item;
            s.row = row;
            s.buffer = ch.buffer;
            const uint64_t first = ch.transfer->start_addend + runs[row].front().first;
            if (write) {
                if (!output.holds(ch.buffer, first)) {
                    continue;  // the write checks report a write outside its output
                }
                s.tensor = &output;
            } else {
                // The first operand holding the byte wins. Where two operands share their storage,
                // both streams get the lower port, which changes the input number in a finding but
                // not the comparison of coordinates.
                for (size_t k = 0; k < operands.size() && s.tensor == nullptr; ++k) {
                    if (operands[k].holds(ch.buffer, first)) {
                        s.tensor = &operands[k];
                        s.port = k;
                    }
                }
                if (s.tensor == nullptr) {
                    report.findings.push_back({plan.name, plan.section[ch.item], "element order",
                                               "row " + std::to_string(row) + " of its tiles starts at byte " +
                                                   std::to_string(first) + " of " + ch.buffer +
                                                   ", in none of its inputs"});
                    continue;
                }
            }
            fill_elements(runs[row], ch.transfer->start_addend, s.tensor->place().element_size, s.bytes);
            if (write) {
                written = std::move(s);
                has_written = true;
            } else {
                inputs.push_back(std::move(s));
            }
        }
    }
    // A comparison takes two streams: an input and the write, or two inputs.
    if (inputs.empty() || (!has_written && inputs.size() < 2)) {
        return;
    }
    // Without a write to compare with, the inputs are compared with the
    // first one.
    const stream& reference = has_written ? written : inputs.front();
    const std::string whose = has_written ? "output" : "input " + std::to_string(reference.port);
    for (const stream& s : inputs) {
        if (&s == &reference) {
            continue;
        }
        uint64_t valid = 0, mismatched = 0;
        std::string first_mismatch;
        coordinate want, got;
        for (size_t k = 0; k < reference.bytes.size(); ++k) {
            // Positions where the reference carries padding are skipped, so it does not matter
            // what the input moves there.
            if (!reference.tensor->element_at(reference.bytes[k], want)) {
                continue;
            }
            ++valid;
            const bool present = k < s.bytes.size();
            // `got` is meaningful only when this is true, since `element_at` may stop with the
            // coordinate half filled. If the output runs through depth first and an input through
            // x first, element 0 agrees and element 1 is depth 1 against x 1.
            const bool element = present && s.tensor->element_at(s.bytes[k], got);
            if (element && got == want) {
                continue;
            }
            // The first mismatch is spelled out and later ones are just counted, so a stream in
            // the wrong order gives one finding rather than one per element.
            if (mismatched++ == 0) {
                const std::string theirs = !present ? std::string("past the end of the stream")
                                           : element ? text_of(got)
                                                     : "byte " + std::to_string(s.bytes[k]) + ", no element";
                first_mismatch = "element " + std::to_string(k) + " of the stream is the " + whose + "'s " +
                                 text_of(want) + " but " + theirs + " of input " + std::to_string(s.port) + " in " +
                                 s.buffer;
            }
        }
        if (mismatched != 0) {
            report.findings.push_back({plan.name, plan.section[s.item], "element order",
                                       "row " + std::to_string(s.row) + " of its tiles pairs other coordinates: " +
                                           first_mismatch + "; " + std::to_string(mismatched) + " of the " +
                                           std::to_string(valid) + " " + whose + " elements"});
        }
    }
}

}  // namespace wyx_test
