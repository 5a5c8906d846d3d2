// Random node lists appended through the exported graph API and prepared.
// The input is a sequence of records in the byte form the converter tests
// write as seeds (tests/api/fuzz_seed_writer.h): a tag byte, then an
// operation, a constant or an empty constant. Every list must convert (and
// prepare) or be refused without a crash, a leak or a read outside what the
// records describe. Prepare does not reach the converter until the compile
// driver exists, so the appended list is also converted directly.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "api/wyx_graph_context.h"
#include "api/wyx_graph_table.h"
#include "api/zubrant_2_ozm.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph.h"
#include "graph/ozm_nn_logging.h"
#include "thread_affinity.h"
#include "zubrant_wyx_nn.h"

namespace {

class reader {
public:
    reader(const uint8_t* data, size_t size) : data_(data), left_(size) {}

    bool u8(uint32_t* v) { return take(1, v); }
    bool u16(uint32_t* v) { return take(2, v); }
    bool u32(uint32_t* v) { return take(4, v); }

    const uint8_t* bytes(size_t n) {
        if (n > left_) {
            return nullptr;
        }
        const uint8_t* p = data_;
        data_ += n;
        left_ -= n;
        return p;
    }

private:
    bool take(size_t n, uint32_t* v) {
        const uint8_t* p = bytes(n);
        if (p == nullptr) {
            return false;
        }
        *v = 0;
        for (size_t i = 0; i < n; ++i) {
            *v |= static_cast<uint32_t>(p[i]) << (8 * i);
        }
        return true;
    }

    const uint8_t* data_;
    size_t left_;
};

// Appends one decoded record through the exported API. The API keeps
// pointers to the arrays (static-nodes mode is off), so they live in `keep`
// until the graph is torn down.
struct kept_arrays {
    std::deque<std::vector<input>> inputs;
    std::deque<std::vector<output>> outputs;
    std::deque<std::vector<uint8_t>> data;
};

bool append_operation(reader& r, uint32_t graph, uint32_t id, kept_arrays& keep) {
    uint32_t operation, padding, inputs, outputs;
    if (!r.u32(&operation) || !r.u32(&padding) || !r.u8(&inputs) || !r.u8(&outputs)) {
        return false;
    }
    std::vector<input> ins(inputs);
    for (input& i : ins) {
        if (!r.u32(&i.src_id) || !r.u32(&i.output_idx)) {
            return false;
        }
    }
    std::vector<output> outs(outputs);
    for (output& o : outs) {
        std::memset(&o, 0, sizeof(o));
        if (!r.u8(&o.rank) || !r.u8(&o.elementsize)) {
            return false;
        }
        for (uint32_t d = 0; d < o.rank && d < 8; ++d) {
            if (!r.u32(&o.max_sizes[d])) {
                return false;
            }
        }
    }
    keep.inputs.push_back(std::move(ins));
    keep.outputs.push_back(std::move(outs));
    zubrant_wyx_nn_append_node(graph, id, operation, padding, keep.inputs.back().empty() ? nullptr : keep.inputs.back().data(),
                               inputs, keep.outputs.back().empty() ? nullptr : keep.outputs.back().data(), outputs);
    return true;
}

bool append_constant(reader& r, uint32_t graph, uint32_t kind, uint32_t id, kept_arrays& keep) {
    uint32_t b, h, w, d, length;
    if (!r.u32(&b) || !r.u32(&h) || !r.u32(&w) || !r.u32(&d)) {
        return false;
    }
    if (kind == 1) {
        const uint8_t* bytes = nullptr;
        if (!r.u16(&length) || (bytes = r.bytes(length)) == nullptr) {
            return false;
        }
        keep.data.emplace_back(bytes, bytes + length);
        zubrant_wyx_nn_append_const_node(graph, id, b, h, w, d, length != 0 ? keep.data.back().data() : nullptr,
                                         length);
    } else {
        if (!r.u32(&length)) {
            return false;
        }
        zubrant_wyx_nn_append_empty_const_node(graph, id, b, h, w, d, length);
    }
    return true;
}

// Read when the target is loaded, before any graph pins this thread.
const thread_affinity g_affinity;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Degenerate ranges are the fuzzer's daily bread; their warnings are not news.
    ozm_nn_logging::set_level(0);
    // One graph stays open for the whole run: the last teardown of a process
    // closes the remote-call library, and libFuzzer would then clear the
    // coverage counters of the unloaded (instrumented) library.
    static uint32_t keeper = 0;
    if (zubrant_wyx_nn_init(&keeper) == 0) {
        std::atexit([] { zubrant_wyx_nn_teardown(keeper); });
    }
    g_affinity.restore_all();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t graph = 0;
    const bool made = zubrant_wyx_nn_init(&graph) == 0;
    // The compile's threads start from this one.
    g_affinity.restore_caller();
    if (!made) {
        return 0;
    }
    reader r(data, size);
    kept_arrays keep;
    uint32_t tag, id;
    while (r.u8(&tag) && r.u32(&id)) {
        const bool read = tag % 3 == 0 ? append_operation(r, graph, id, keep) : append_constant(r, graph, tag % 3, id, keep);
        if (!read) {
            break;
        }
    }
    // The conversion of the appended list, as prepare starts it.
    wyx_graph_context* ctx = graph_id_table_lookup(graph);
    if (ctx != nullptr) {
        std::unique_ptr<ozm_nn_graph> converted(create_graph(&ozm_nn_factory::get(), "test-graph", &ctx->nodes));
    }
    zubrant_wyx_nn_prepare(graph);
    zubrant_wyx_nn_teardown(graph);
    return 0;
}
