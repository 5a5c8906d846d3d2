/*
 * Reads a compiled network's convolution weights back and measures how far each lies from the
 * value the caller gave. The entry point follows the compiler's traversal, picks out the nodes the
 * builder lists as per-channel layers, and pairs each one's hardware weight tensor with the
 * caller's constant record. A layer's shape and quantisation are checked first, since the element
 * comparison relies on them; then its stored layout is walked element by element. Results gather
 * in one report, and a fault in one layer does not stop the others from being read.
 */
#include "support/per_channel_weight_check.h"

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "compiler/ozm_nn_compiler_base.h"
#include "graph/ozm_nn_graph_traverser_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_tensor.h"
#include "support/network_builder.h"
#include "targets/ozm_nn_target_conv2d.h"

namespace wyx_test {

namespace {

// int8 codes with zero point 0 and signed 16-bit ones reach +-these.
constexpr double kInt8Bound = 127.0;
constexpr double kInt16Bound = 32767.0;
// Single-precision requantisation may land a code a few units of the last
// place of a 16-bit quotient beyond the half step.
constexpr double kHalfStep = 0.5 + 0.01;
// Limits the messages about single elements, not the counting of faults, so one badly stored layer
// cannot flood the report.
constexpr size_t kFindingsPerLayer = 4;

// Matches only constants that carry data; an id recorded as an empty constant gives null, which
// the caller reports as a finding.
const _node* constant_record(const network_builder& built, uint32_t id) {
    for (const _node* n = built.records().list()->head; n != nullptr; n = n->next) {
        if (n->kind == 1 && n->node_id == id) {
            return n;
        }
    }
    return nullptr;
}

// Walks the stored elements of a layout whose entries tile the four
// dimensions of the graph model: along each dimension the entries bearing
// its id are the digits of the coordinate, innermost entry lowest. fn gets
// the element's index in the storage (entry extents as strides, their
// starts applied) and its coordinates (batch, height, width, depth).
template <class Fn>
bool walk_layout(const ozm_nn_data_layout& layout, const Fn& fn) {
    const size_t n = layout.size();
    std::vector<uint64_t> digit(n, 1), stride(n, 1);
    uint64_t place[4] = {1, 1, 1, 1};
    uint64_t span = 1;
    for (size_t k = 0; k < n; ++k) {
        const ozm_nn_layout_per_dim& e = layout[k];
        // A larger dimension would index past `place`, and a zero size would never meet the carry
        // test below, so both are refused before fn is called.
        if (e.dim > 3 || e.size == 0) {
            return false;
        }
        // With entries (depth 32), (width 10), (depth 2), no starts and no extents, the digits are
        // 1, 1, 32 and the strides 1, 32, 320. Positions 5, 3, 1 then give index 5 + 96 + 320 =
        // 421, at width 3 and depth 5 + 32 = 37.
        digit[k] = place[e.dim];
        place[e.dim] *= e.size;
        stride[k] = span;
        span *= e.extent != 0 ? e.extent : e.size;
    }
    std::vector<uint32_t> at(n, 0);
    while (true) {
        uint64_t index = 0;
        uint64_t coord[4] = {0, 0, 0, 0};
        for (size_t k = 0; k < n; ++k) {
            index += (layout[k].start + uint64_t{at[k]}) * stride[k];
            coord[layout[k].dim] += at[k] * digit[k];
        }
        fn(index, coord);
        size_t k = 0;
        // Counts like an odometer: an entry that reaches its size returns to 0 and carries into
        // the next, and a carry out of the last entry ends the walk.
        while (k < n && ++at[k] == layout[k].size) {
            at[k++] = 0;
        }
        if (k == n) {
            return true;
        }
    }
}

int32_t stored_code(const uint8_t* data, uint32_t element_size, uint64_t index) {
    if (element_size == 1) {
        return static_cast<int8_t>(data[index]);
    }
    // The index counts elements, hence the factor 2; memcpy reads the code without needing the
    // address to be aligned.
    int16_t v = 0;
    std::memcpy(&v, data + index * 2, 2);
    return v;
}

// Reads one layer's hardware weights; findings go into the report.
void check_layer(const std::string& name, const network_builder::channel_scales& layer, const _node& caller,
                 const ozm_nn_tensor& hw, per_channel_weight_report& report) {
    const auto fault = [&](const std::string& what) {
        report.findings.push_back(name + ": " + what);
    };
    const ozm_nn_tensor_shape& shape = hw.shape();
    const uint8_t* data = hw.storage().data;
    if (shape.size() != 4 || data == nullptr) {
        fault("the hardware weights have no four-dimensional data");
        return;
    }
    uint64_t dims[4];
    for (size_t i = 0; i < 4; ++i) dims[i] = shape[i] < 0 ? 0 : static_cast<uint64_t>(shape[i]);
    const uint64_t caller_dims[4] = {caller.words[0], caller.words[1], caller.words[2], caller.words[3]};
    const uint64_t count = dims[0] * dims[1] * dims[2] * dims[3];
    // Only the products are compared because the hardware tensor may order its dimensions
    // differently from the caller. The caller must hold one byte per weight, and dimension 0 of
    // the hardware tensor must be the channel.
    if (count != caller_dims[0] * caller_dims[1] * caller_dims[2] * caller_dims[3] || caller.data_len != count ||
        layer.scales.size() != dims[0]) {
        fault("the hardware weights do not have the caller's elements and channels");
        return;
    }
    // The step the conversion derives: signed 16 bits, symmetric over the
    // widest channel bound.
    double widest = 0.0;
    // With scales 0.01 and 0.02 the widest bound is 127 x 0.02 = 2.54, so the expected step is
    // 2.54 / 32767, about 0.0000775.
    for (float s : layer.scales) widest = std::fmax(widest, static_cast<double>(static_cast<float>(kInt8Bound) * s));
    const ozm_nn_quant& q = hw.quantization();
    const double step = q.scale;
    const double expected_step = widest / kInt16Bound;
    // Written as a negated <= so that a step that is not a number fails too.
    if (hw.element_size() != 2 || q.offset != 0 || !(std::fabs(step - expected_step) <= 1e-6 * expected_step)) {
        std::ostringstream os;
        os << "quantised with step " << step << ", offset " << q.offset << " in " << hw.element_size()
           << " bytes, not in 2 bytes with step " << expected_step << " and offset 0";
        fault(os.str());
        return;
    }
    std::vector<uint8_t> seen(count, 0);
    size_t faults = 0;
    uint64_t read = 0;
    const uint64_t stored = hw.storage().size / hw.element_size();
    const bool walked = walk_layout(hw.storage().layout, [&](uint64_t index, const uint64_t* r) {
        if (r[0] >= dims[0] || r[1] >= dims[1] || r[2] >= dims[2] || r[3] >= dims[3]) {
            return;  // padding of a tile
        }
        const uint64_t logical = ((r[0] * dims[1] + r[1]) * dims[2] + r[2]) * dims[3] + r[3];
        uint64_t a[4];
        // model_dim[k] names the hardware dimension that holds the caller's dimension k: with {1,
        // 2, 3, 0}, hardware (5, 0, 1, 2) is the caller's (0, 1, 2, 5).
        for (size_t k = 0; k < 4; ++k) a[k] = r[layer.model_dim[k]];
        const uint64_t at = ((a[0] * caller_dims[1] + a[1]) * caller_dims[2] + a[2]) * caller_dims[3] + a[3];
        // The storage bound is tested before anything is read, and `seen` is indexed by the
        // unpadded coordinates, so two places holding the same weight are noticed.
        if (index >= stored || seen[logical]++ != 0) {
            if (faults++ < kFindingsPerLayer) fault("an element is stored twice or beyond the storage");
            return;
        }
        ++read;
        const double real = static_cast<int8_t>(caller.data[at]) * static_cast<double>(layer.scales[r[0]]);
        // In steps: code 100 at scale 0.01 is 1.0, which is 12900.39 steps of 2.54 / 32767; stored
        // as 12900 it is 0.39 off and passes.
        const double error = std::fabs(stored_code(data, 2, index) * step - real) / step;
        report.worst = std::fmax(report.worst, error);
        if (error > kHalfStep && faults++ < kFindingsPerLayer) {
            std::ostringstream os;
            os << "weight (" << r[0] << ", " << r[1] << ", " << r[2] << ", " << r[3] << ") stored as "
               << stored_code(data, 2, index) << " x " << step << " for " << real << ", " << error << " steps off";
            fault(os.str());
        }
    });
    if (!walked) {
        fault("the hardware weights' layout does not tile the four dimensions");
        return;
    }
    // Each weight is counted at most once, so the difference cannot wrap. Doubled or out-of-range
    // elements may already explain a shortfall, so it is reported only when no other fault was
    // found.
    if (read != count && faults == 0) {
        fault(std::to_string(count - read) + " weights are not stored");
    }
    // Reached even when elements were faulty; a layer that returned early above is not counted as
    // read.
    report.weights += read;
    ++report.layers;
}

}  // namespace

std::string per_channel_weight_report::text() const {
    std::ostringstream os;
    os << layers << " per-channel layers, " << weights << " weights, the worst " << worst << " steps off";
    if (!failure.empty()) os << "\n" << failure;
    for (const std::string& f : findings) os << "\n" << f;
    return os.str();
}

per_channel_weight_report check_per_channel_weights(ozm_nn_compiler_base& compiler, const network_builder& built) {
    per_channel_weight_report report;
    std::map<uint32_t, const network_builder::channel_scales*> by_layer;
    for (const network_builder::channel_scales& l : built.per_channel_layers()) by_layer[l.layer] = &l;
    ozm_nn_graph_traverser_base* order = compiler.get_graph_traverser();
    if (order == nullptr) {
        report.failure = "the compile left no traversal";
        return report;
    }
    // A per-channel layer absent from the traversal adds no finding here; it shows only as a layer
    // count below the one given to clean().
    for (uint32_t i = 0; i < order->count(); ++i) {
        ozm_nn_node_base* node = (*order)[static_cast<int>(i)];
        const auto layer = node == nullptr ? by_layer.end() : by_layer.find(node->id());
        if (layer == by_layer.end()) {
            continue;
        }
        // The cast gives null both for a missing target and for one of another type, so the test
        // below covers both.
        const auto* target = dynamic_cast<const ozm_nn_target_conv2d*>(compiler.get_target(node));
        const _node* caller = constant_record(built, layer->second->weights);
        if (target == nullptr || target->hw_weights() == nullptr || caller == nullptr) {
            report.findings.push_back(node->name() + ": no convolution target with hardware weights");
            continue;
        }
        check_layer(node->name(), *layer->second, *caller, *target->hw_weights(), report);
    }
    return report;
}

}  // namespace wyx_test
