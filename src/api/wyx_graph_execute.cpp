/*
 * Runs a loaded network on the caller's tensors, by one of two routes. For plain memory,
 * wyx_execute matches the caller's flat tensor list to the network's buffers, has fill_buffer_desc
 * describe each buffer once per batch, completes the output tensors from batch 0 and hands the
 * whole batch table to the controller in one call. For accelerator memory, wyx_get_memory_layout
 * tells the shape a buffer needs, wyx_register_tensor maps it and stores a handle, and
 * wyx_execute_hw then addresses the buffer through that handle. The do_ functions unpack a graph
 * context and forward to these.
 */
#include "api/wyx_graph_execute.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "api/wyx_graph_context.h"
#include "graph/ozm_nn_checked_size.h"
#include "runtime/wyx_device_memory.h"
#include "runtime/wyx_execute.h"
#include "runtime/wyx_hw_query.h"
#include "runtime/wyx_io_buffer.h"
#include "runtime/wyx_log.h"
#include "runtime/wyx_network_context.h"
#include "runtime/wyx_network_info.h"

namespace {

// Products that end in 32-bit record fields are computed in 64 bits against this limit, so an
// oversized shape is refused instead of wrapping to a small size.
constexpr uint64_t kLimit = ozm_nn_checked_size::kU32Limit;
// The order inside such a group is fixed by the indexing below: first is the data, first + 1 the
// minimum, first + 2 the maximum and first + 3 the word that asks for float data.
constexpr uint32_t kTensorsWithMinMax = 4;
// Largest batch table an execute builds; a caller's batch count beyond it
// cannot be backed by real buffers anyway.
constexpr uint64_t kMaxBatchTableBytes = 1ull << 31;

const char* const kBanner = "===============================================================";

struct io_flags {
    uint32_t flags;
    uint32_t direction;  // 0 input, 1 output
};

// An id without an entry yields {0, 0}, which reads as an input without flags and so counts as one
// tensor. The scan is linear and the first match wins.
io_flags find_io(const wyx_network_info& info, uint32_t buffer_id) {
    for (uint32_t i = 0; i < info.num_io_entries; ++i) {
        if (info.io_entries[i].buffer_id == buffer_id) {
            return {info.io_entries[i].flags, info.io_entries[i].direction};
        }
    }
    return {0, 0};
}

uint32_t tensors_of(uint32_t flags) { return (flags & WYX_IO_MIN_MAX_TENSORS) ? kTensorsWithMinMax : 1; }

// Bytes per element of a quantisation kind. 0 marks a kind without a usable size, which
// fill_buffer_desc turns into an error.
uint32_t element_size_of(uint32_t kind) {
    switch (kind) {
    case WYX_QUANT_TF8:
    case WYX_QUANT_SIGNED_TF8:
        return 1;
    case WYX_QUANT_FLOAT:
    case WYX_QUANT_TF32:
        return 4;
    case WYX_QUANT_TF16:
    case WYX_QUANT_SIGNED_TF16:
        return 2;
    default:
        return 0;
    }
}

// The first word of a tensor's data, 0 when it has none.
bool first_word(const zubrant_wyx_nn_tensordef& t, uint32_t& out) {
    // On false, `out` keeps the value the caller gave it, so callers preset it to 0.
    if (t.data == nullptr || t.dataLen < 4) {
        return false;
    }
    // The caller's data is a byte pointer with no promised alignment, hence a copy rather than a
    // cast.
    std::memcpy(&out, t.data, 4);
    return true;
}

// length equals count because the records describe caller memory that is packed without padding.
// The stride is passed separately since the innermost dimension carries its stride in bytes and
// the others in elements.
void set_dim(wyx_buffer_dim& d, uint32_t type, uint32_t element_size, uint32_t count, uint32_t stride) {
    d.dim_type = type;
    d.element_size = element_size;
    d.num_elements = count;
    d.length = count;
    d.stride = stride;
}

// Where each network io's tensors start among the caller's tensordefs: one
// tensor per io, four for an io that travels with minimum and maximum.
std::vector<uint32_t> first_tensors(const wyx_network_info& info, const std::vector<uint32_t>& ids,
                                    uint32_t& total) {
    // For example, an io with minimum and maximum followed by a plain one gives first = {0, 4} and
    // total = 5. `total` is what wyx_execute compares with the number of tensors the caller
    // passed.
    std::vector<uint32_t> first(ids.size());
    total = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        first[i] = total;
        total += tensors_of(find_io(info, ids[i]).flags);
    }
    return first;
}

void log_tensors(wyx_network_context* net, const char* what, const zubrant_wyx_nn_tensordef* defs, uint32_t count) {
    WYX_LOGV(net, "Zubrant NN %s: %d", what, count);
    for (uint32_t i = 0; i < count; ++i) {
        WYX_LOGV(net, "%d. [b=%d h=%d w=%d d=%d Len=%d validLen=%d]", i, defs[i].batches, defs[i].height,
                 defs[i].width, defs[i].depth, defs[i].dataLen, defs[i].data_valid_len);
    }
}

// Dimensions, lengths and the minimum/maximum tensors of the caller's
// output record after batch 0's description of it.
int32_t complete_output(wyx_network_context* net, const _wyx_buffer_v2_t& record, uint32_t flags,
                        zubrant_wyx_nn_tensordef* defs, uint32_t first, uint32_t batches) {
    // Runs for batch 0 only, after fill_buffer_desc has accepted the tensor and before later
    // batches are described. Those batches are then checked against the batch count and valid
    // length written here.
    zubrant_wyx_nn_tensordef& out = defs[first];
    out.batches = batches;
    out.depth = record.desc.dims[0].num_elements;
    out.width = record.desc.dims[1].num_elements;
    out.height = record.desc.dims[2].num_elements;
    // p counts the elements of all batches together: depth 10, width 1, height 1 and 2 batches
    // give p = 20. Each partial product is limited, so p * 4 below cannot wrap in 64 bits.
    uint64_t p = 0;
    if (!ozm_nn_checked_size::mul(out.depth, batches, kLimit, p) || !ozm_nn_checked_size::mul(p, out.width, kLimit, p) ||
        !ozm_nn_checked_size::mul(p, out.height, kLimit, p)) {
        WYX_LOGE(net, "Data length < valid length");
        return -13;
    }
    uint64_t valid = 0;
    if (flags & WYX_IO_MIN_MAX_TENSORS) {
        uint32_t float_request = 0;
        first_word(defs[first + 3], float_request);
        // This must agree with the element size fill_buffer_desc picks from the same word: 4 bytes
        // for float, 1 byte otherwise. With p = 20 the valid length is 80 or 20.
        valid = float_request != 0 ? p * 4 : p;
        // The range comes from the record, not from results of the run, so it is written before
        // the network executes. For a softmax output the caller has already set it to 0 and 1.
        const float values[2] = {record.desc.min, record.desc.max};
        const char* const messages[2] = {"Invalid output min data length", "Invalid output max data length"};
        for (int k = 0; k < 2; ++k) {
            zubrant_wyx_nn_tensordef& t = defs[first + 1 + k];
            // One float per batch, counted by the range tensor's own batch field: 3 batches need
            // exactly 12 valid bytes. The valid length is the caller's to set beforehand; here it
            // is only compared.
            const uint64_t needed = uint64_t{4} * t.batches;
            if (t.data_valid_len != needed) {
                WYX_LOGE(net, "%s", messages[k]);
                return -13;
            }
            if (t.data == nullptr || t.dataLen < needed) {
                WYX_LOGE(net, "Data length < valid length");
                return -13;
            }
            // Every batch gets the same range, since the network has one quantisation per buffer.
            for (uint32_t b = 0; b < t.batches; ++b) {
                std::memcpy(t.data + 4 * b, &values[k], 4);
            }
        }
    } else {
        // Argmax outputs arrive here as WYX_QUANT_TF32 and so count 4 bytes per element.
        const uint32_t size = element_size_of(record.desc.quant_kind);
        if (size == 0 || record.desc.quant_kind == WYX_QUANT_NONE) {
            WYX_LOGE(net, "Invalid quant type for output");
            return 0;
        }
        valid = p * size;
    }
    // The device writes every byte of the valid length into the caller's
    // buffer, so the capacity is checked in bytes.
    if (valid > out.dataLen) {
        WYX_LOGE(net, "Data length < valid length");
        return -13;
    }
    // The caller reads this as the number of result bytes over all batches; the capacity test just
    // above keeps it within dataLen.
    out.data_valid_len = static_cast<uint32_t>(valid);
    return 0;
}

// The caller's completion callback behind the controller's, which reports
// an unsigned status.
struct completion {
    zubrant_wyx_nn_execute_complete_fn fn;
    void* user_data;
};

// Takes ownership of `arg`, so one completion serves exactly one call. The callback runs before
// the object is freed. The cast restores negative codes: status 0xFFFFFFFF reaches the caller as
// -1.
void complete_trampoline(void* arg, uint32_t status) {
    std::unique_ptr<completion> c(static_cast<completion*>(arg));
    c->fn(c->user_data, static_cast<int32_t>(status));
}

// The target only borrows pointers into the context, so the context must outlive every use of it.
wyx_execute_target target_of(wyx_graph_context* ctx) {
    return {ctx->network, &ctx->network_info, (ctx->options & WYX_OPTION_FORCE_SIGNED) != 0};
}

}  // namespace

// Builds the record in four steps: quantisation, element size, extents, then the slice of caller
// memory for this batch. The record is usable only when 0 is returned; wyx_execute maps a failure
// to -12. Called with the same tensor for each batch, it differs only in the memory offset.
int32_t fill_buffer_desc(const wyx_execute_target& target, uint32_t batch, uint32_t first, _wyx_buffer_v2_t* record,
                         const zubrant_wyx_nn_tensordef* defs, uint32_t buffer_id) {
    wyx_network_context* net = target.net;
    const io_flags io = find_io(*target.info, buffer_id);
    const bool input = io.direction == 0;
    // Fields not set below, such as the flags that wyx_execute later ORs into, must start at zero.
    std::memset(record, 0, sizeof(*record));
    wyx_buffer_desc desc;
    uint32_t size = 0;
    if (wyx_controller_get_buffer_desc(net, buffer_id, &desc, &size) != 0) {
        WYX_LOGE(net, "Null pointer in obtaining buffer dim");
        return -1;
    }
    // These are the network's own values; only a quantised input that brings its range replaces
    // them further down.
    record->desc.min = desc.min;
    record->desc.max = desc.max;
    record->desc.offset = desc.offset;
    record->desc.delta = desc.delta;

    // The float flag overrides the network's kind: the record describes the caller's data, which
    // may differ from what the network uses inside.
    uint32_t kind = (io.flags & WYX_IO_FLOAT) ? static_cast<uint32_t>(WYX_QUANT_FLOAT) : desc.quant_kind;
    uint32_t element_size = 0;
    // Argmax results are 32-bit values whatever the network's kind is, so the kind lookup is
    // skipped.
    if (io.flags & WYX_IO_ARGMAX) {
        kind = WYX_QUANT_TF32;
        element_size = 4;
    } else {
        element_size = element_size_of(kind);
        if (element_size == 0) {
            WYX_LOGE(net, "Invalid quant type");
            return -1;
        }
    }
    // For such an io the fourth tensor decides the data type and overrides what was chosen above.
    // It must be readable for outputs too, since it is the caller's request and not a result.
    if (io.flags & WYX_IO_MIN_MAX_TENSORS) {
        uint32_t float_request = 0;
        if (!first_word(defs[first + 3], float_request)) {
            WYX_LOGE(net, "Invalid float request tensor");
            return -1;
        }
        if (float_request != 0) {
            element_size = 4;
            kind = WYX_QUANT_FLOAT;
        } else {
            element_size = 1;
            // Both kinds take one byte; force_signed changes only how the byte is read.
            kind = target.force_signed ? WYX_QUANT_SIGNED_TF8 : WYX_QUANT_TF8;
            // The caller quantised this input itself, so its range replaces the network's. An
            // output keeps the network's range, which complete_output later reports back.
            if (input) {
                float min = 0.0f;
                float max = 0.0f;
                uint32_t bits = 0;
                if (!first_word(defs[first + 1], bits)) {
                    WYX_LOGE(net, "Invalid input min data length");
                    return -1;
                }
                std::memcpy(&min, &bits, 4);
                if (!first_word(defs[first + 2], bits)) {
                    WYX_LOGE(net, "Invalid input max data length");
                    return -1;
                }
                std::memcpy(&max, &bits, 4);
                record->desc.min = min;
                record->desc.max = max;
                // Example: min -1.0 and max 1.55 give a step of 2.55 / 255 = 0.01 and an offset of
                // -1.0 / 0.01 = -100. The offset is thus the minimum counted in steps.
                record->desc.delta = (max - min) / 255.0f;
                record->desc.offset = min / record->desc.delta;
            }
        }
    }
    record->desc.quant_kind = kind;

    const zubrant_wyx_nn_tensordef& t = defs[first];
    // Dimensions are looked up by type rather than position, because the order in the network's
    // description varies with its layout.
    const wyx_buffer_dim* nd = wyx_controller_get_buffer_dim(&desc, WYX_DIM_I);
    const wyx_buffer_dim* nw = wyx_controller_get_buffer_dim(&desc, WYX_DIM_X);
    const wyx_buffer_dim* nh = wyx_controller_get_buffer_dim(&desc, WYX_DIM_Y);
    if (nd == nullptr || nw == nullptr || nh == nullptr) {
        WYX_LOGE(net, "Null pointer in obtaining buffer dim");
        return -1;
    }
    // Argmax leaves one value per position, so the depth shrinks to 1 whatever depth the network
    // produces.
    const bool argmax = !input && (io.flags & WYX_IO_ARGMAX);
    const uint32_t net_depth = argmax ? 1 : nd->num_elements;
    uint32_t depth = net_depth;
    uint32_t width = nw->num_elements;
    uint32_t height = nh->num_elements;
    // Outputs are not compared: they take the network's extents, and complete_output overwrites
    // the caller's dimensions with them.
    if (input) {
        // The conversion reads the network's extents from the caller's
        // buffer, so the caller's tensor must have them.
        if (t.depth != depth || t.width != width || t.height != height) {
            WYX_LOGE(net, "Invalid tensor dimensions: [h=%u w=%u d=%u] vs network [h=%u w=%u d=%u]", t.height,
                     t.width, t.depth, height, width, depth);
            return -1;
        }
        depth = t.depth;
        width = t.width;
        height = t.height;
    }
    record->desc.num_dims = 3;
    uint64_t elements = 0;
    uint64_t bytes = 0;
    uint64_t offset = 0;
    // Worked example for height 2, width 3, depth 4, float data and 3 batches: elements 24, bytes
    // 96 per batch, offset 192 for batch 2, expected 288. The last product reuses `elements` for
    // the size of one depth row, 4 * 4 = 16, which becomes the stride of dims[0].
    uint64_t expected = 0;
    if (!ozm_nn_checked_size::mul(depth, width, kLimit, elements) ||
        !ozm_nn_checked_size::mul(elements, height, kLimit, elements) ||
        !ozm_nn_checked_size::mul(elements, element_size, kLimit, bytes) ||
        !ozm_nn_checked_size::mul(bytes, batch, kLimit, offset) ||
        !ozm_nn_checked_size::mul(bytes, t.batches, kLimit, expected) ||
        !ozm_nn_checked_size::mul(element_size, depth, kLimit, elements)) {
        WYX_LOGE(net, "Invalid tensor length");
        return -1;
    }
    // Depth is innermost, then width, then height. Only dims[0] carries the element size in its
    // stride, so the strides multiply to the bytes of one batch: 16 * 3 * 2 = 96.
    set_dim(record->desc.dims[0], WYX_DIM_I, element_size, depth, static_cast<uint32_t>(elements));
    set_dim(record->desc.dims[1], WYX_DIM_X, 1, width, width);
    set_dim(record->desc.dims[2], WYX_DIM_Y, 1, height, height);
    record->desc.buffer_id = buffer_id;
    // Batches lie back to back in the caller's buffer, so batch b starts b * bytes into it.
    record->mem.cpu_addr = t.data + offset;
    record->mem.size = static_cast<uint32_t>(bytes);
    // The valid length must match all batches exactly, for outputs as well, so the caller has to
    // set it before the call. Together with the test in wyx_execute that it does not exceed
    // dataLen, this keeps every input batch's slice inside the buffer.
    if (t.data_valid_len != expected || t.data == nullptr) {
        WYX_LOGE(net, "Invalid tensor length");
        WYX_LOGE(net, "data_valid_len %u", t.data_valid_len);
        WYX_LOGE(net, "elementsize %u, dim0 %u, dim1 %u, dim2 %u, batch %u", element_size, depth, width, height,
                 t.batches);
        return -1;
    }
    return 0;
}

// Cheap checks of counts, sizes and batches come first, then the table is allocated and filled,
// and only then is the controller asked to run. A failure may come after some output tensors have
// had their dimensions and valid length rewritten.
int32_t wyx_execute(const wyx_execute_target& target, const zubrant_wyx_nn_tensordef* inputs, uint32_t num_inputs,
                    zubrant_wyx_nn_tensordef* outputs, uint32_t num_outputs) {
    wyx_network_context* net = target.net;
    if (net == nullptr || target.info == nullptr || inputs == nullptr || outputs == nullptr) {
        WYX_LOGE(net, "Null input provided");
        return -13;
    }
    const wyx_network_info& info = *target.info;
    WYX_LOGV(net, "zubrant_wyx_nn_execute_new - wyx handle %pK, num inputs/outputs [%d, %d] num batches: [%d]",
             static_cast<void*>(net), num_inputs, num_outputs, num_inputs != 0 ? inputs[0].batches : 0);
    if (num_inputs == 0 || num_outputs == 0) {
        WYX_LOGE(net, "At least one input and output needed - # inputs %d # outputs %d", num_inputs, num_outputs);
        return -13;
    }
    // The first input sets the batch count for the whole run; the other data inputs must agree and
    // the outputs are set to it.
    const uint32_t batches = inputs[0].batches;
    if (batches == 0) {
        WYX_LOGE(net, "Batches is equal to 0");
        return -13;
    }
    uint32_t net_inputs = 0;
    uint32_t net_outputs = 0;
    wyx_controller_get_num_buffers(net, &net_inputs, &net_outputs);
    std::vector<uint32_t> in_ids;
    std::vector<uint32_t> out_ids;
    try {
        in_ids.resize(net_inputs);
        out_ids.resize(net_outputs);
    } catch (const std::bad_alloc&) {
        WYX_LOGE(net, "Was unable to allocate memory");
        return -15;
    }
    wyx_controller_get_buffer_ids(net, in_ids.data(), net_inputs, out_ids.data(), net_outputs);
    // The caller counts tensors while the network counts buffers. One input with minimum and
    // maximum plus one plain input are two buffers but five expected tensors.
    uint32_t expected_inputs = 0;
    uint32_t expected_outputs = 0;
    const std::vector<uint32_t> in_first = first_tensors(info, in_ids, expected_inputs);
    const std::vector<uint32_t> out_first = first_tensors(info, out_ids, expected_outputs);
    if (num_inputs != expected_inputs) {
        WYX_LOGE(net, "Invalid number of input buffers: received %d expected: %d", num_inputs, expected_inputs);
        return -13;
    }
    if (num_outputs != expected_outputs) {
        WYX_LOGE(net, "Invalid number of output buffers: received %d expected: %d", num_outputs, expected_outputs);
        return -13;
    }
    for (uint32_t i = 0; i < num_inputs; ++i) {
        if (inputs[i].data_valid_len > inputs[i].dataLen) {
            WYX_LOGE(net, "Invalid data sizes input[%d]: %d vs %d ", i, inputs[i].data_valid_len, inputs[i].dataLen);
            return -13;
        }
    }
    for (uint32_t i = 0; i < num_outputs; ++i) {
        if (outputs[i].data_valid_len > outputs[i].dataLen) {
            WYX_LOGE(net, "Invalid data sizes output[%d]: %d vs %d ", i, outputs[i].data_valid_len,
                     outputs[i].dataLen);
            return -13;
        }
    }
    // Every batch reads each input's data at its own batch offset.
    for (size_t i = 0; i < in_first.size(); ++i) {
        if (inputs[in_first[i]].batches != batches) {
            WYX_LOGE(net, "Invalid number of batches input[%d]: %d vs %d", static_cast<int>(i),
                     inputs[in_first[i]].batches, batches);
            return -13;
        }
    }

    // Widened before adding, since two 32-bit counts can exceed 32 bits.
    const uint64_t per_batch = uint64_t{net_inputs} + net_outputs;
    uint64_t table_bytes = 0;
    std::vector<wyx_batch_buffers> table;
    std::vector<_wyx_buffer_v2_t> records;
    // Bounds the records before any memory is requested, because the batch count comes straight
    // from the caller.
    if (!ozm_nn_checked_size::mul(per_batch * sizeof(_wyx_buffer_v2_t), batches, kMaxBatchTableBytes, table_bytes)) {
        WYX_LOGE(net, "Couldn't allocate memory for batch data structure");
        return -15;
    }
    try {
        table.resize(batches);
        records.resize(static_cast<size_t>(per_batch * batches));
    } catch (const std::bad_alloc&) {
        WYX_LOGE(net, "Couldn't allocate memory for batch data structure");
        return -15;
    }

    for (uint32_t b = 0; b < batches; ++b) {
        // Each batch owns a run of records, inputs first. With 2 inputs and 1 output per_batch is
        // 3, so batch 1 has its inputs at records 3 and 4 and its output at 5. The table keeps raw
        // pointers into `records`, so that vector must not be resized from here on.
        _wyx_buffer_v2_t* in = records.data() + per_batch * b;
        _wyx_buffer_v2_t* out = in + net_inputs;
        table[b] = {in, out};
        for (uint32_t i = 0; i < net_inputs; ++i) {
            if (fill_buffer_desc(target, b, in_first[i], &in[i], inputs, in_ids[i]) != 0) {
                return -12;
            }
        }
        for (uint32_t o = 0; o < net_outputs; ++o) {
            if (fill_buffer_desc(target, b, out_first[o], &out[o], outputs, out_ids[o]) != 0) {
                return -12;
            }
            const uint32_t flags = find_io(info, out_ids[o]).flags;
            // Argmax wins when both flags are set; its result is no probability, so the 0 to 1
            // range is applied to softmax alone.
            if (flags & WYX_IO_ARGMAX) {
                out[o].flags |= WYX_BUFFER_FLAG_CPU_ARGMAX;
            } else if (flags & WYX_IO_SOFTMAX) {
                out[o].flags |= WYX_BUFFER_FLAG_CPU_SOFTMAX;
                out[o].desc.min = 0.0f;
                out[o].desc.max = 1.0f;
            }
            // This has to follow the softmax range, which it copies into the caller's minimum and
            // maximum tensors, and precede batch 1, whose length check uses the values it writes.
            if (b == 0) {
                const int32_t status = complete_output(net, out[o], flags, outputs, out_first[o], batches);
                if (status != 0) {
                    return status;
                }
            }
        }
    }

    // Tested once up front so that the loops over tensors and buffers cost nothing when verbose
    // logging is off. Batch 0 exists because a batch count of 0 was refused.
    if (wyx_log_enabled(WYX_LOG_VERBOSE)) {
        WYX_LOGV(net, "%s", kBanner);
        WYX_LOGV(net, "Zubrant WYX NN API Specified Information");
        WYX_LOGV(net, "%s", kBanner);
        log_tensors(net, "Inputs", inputs, num_inputs);
        log_tensors(net, "Outputs", outputs, num_outputs);
        WYX_LOGV(net, "%s", kBanner);
        for (uint32_t i = 0; i < net_inputs; ++i) {
            WYX_LOGV(net, "********* USER INPUT BUFFER:%d FOR FIRST BATCH*********", i);
            wyx_controller_print_buffer_info(net, &table[0].inputs[i].desc);
        }
        WYX_LOGV(net, "**** END OF USER INPUT BUFFER(S) ****\n");
        for (uint32_t o = 0; o < net_outputs; ++o) {
            WYX_LOGV(net, "******** USER OUTPUT BUFFER:%d FOR FIRST BATCH ********", o);
            wyx_controller_print_buffer_info(net, &table[0].outputs[o].desc);
        }
        WYX_LOGV(net, "**** END OF USER OUTPUT BUFFERS *****\n");
    }

    uint64_t dsp_time = 0;
    const uint32_t status = wyx_controller_execute_network_batch(net, info.num_layers, batches, net_inputs,
                                                                 net_outputs, table.data(), &dsp_time);
    // The controller's own code goes to the log only; the caller sees -7 for any failure.
    if (status != 0) {
        WYX_LOGE(net, "Execute failure: wyx_controller_execute_network returned: %d", status);
        return -7;
    }
    return 0;
}

// Translates the controller's description into the caller's tensor form, with lengths and padding
// in elements. An unknown dimension order still fills the other fields but returns -1, so go by
// the status before using `out`.
int32_t wyx_get_memory_layout(wyx_network_context* net, bool output, uint32_t index, zubrant_wyx_nn_hw_tensor* out,
                              uint8_t* quant_out) {
    uint32_t num_inputs = 0;
    uint32_t num_outputs = 0;
    if (net == nullptr || out == nullptr || wyx_controller_get_num_buffers(net, &num_inputs, &num_outputs) != 0) {
        WYX_LOGE(net, "Could not obtain the number of buffers in the network");
        return -1;
    }
    std::vector<uint32_t> in_ids;
    std::vector<uint32_t> out_ids;
    try {
        in_ids.resize(num_inputs);
        out_ids.resize(num_outputs);
    } catch (const std::bad_alloc&) {
        WYX_LOGE(net, "Memory alloc failure");
        return -1;
    }
    wyx_controller_get_buffer_ids(net, in_ids.data(), num_inputs, out_ids.data(), num_outputs);
    // The index counts within the chosen list only: output 0 is the first output, not the buffer
    // after the last input.
    if (index >= (output ? num_outputs : num_inputs)) {
        WYX_LOGE(net, "Requested buffer is invalid");
        return -1;
    }
    const uint32_t id = output ? out_ids[index] : in_ids[index];
    wyx_buffer_desc desc;
    uint32_t size = 0;
    if (wyx_controller_get_buffer_desc(net, id, &desc, &size) != 0) {
        WYX_LOGE(net, "Requested buffer is invalid");
        return -1;
    }
    const wyx_buffer_dim* d = desc.dims;
    // In the depth-32 layout dims[1] holds the byte-based dimension and its element size; in the
    // other layouts dims[0] does. That choice decides which of the two is divided below.
    const bool d32 = d[0].block_size == 32;
    const uint32_t e = d32 ? d[1].element_size : d[0].element_size;
    // Turns bytes into elements: 64 bytes of 2-byte elements give 32. An element size of 0 gives 0
    // rather than a division by zero.
    auto per_element = [e](uint32_t v) { return e == 0 ? 0 : v / e; };
    int32_t status = 0;
    if (d32) {
        out->format = 1;
    } else if (d[0].dim_type == WYX_DIM_I && d[1].dim_type == WYX_DIM_X && d[2].dim_type == WYX_DIM_Y) {
        out->format = 2;
    } else if (d[0].dim_type == WYX_DIM_X && d[1].dim_type == WYX_DIM_Y && d[2].dim_type == WYX_DIM_I) {
        out->format = 3;
    } else {
        WYX_LOGE(net, "Invalid HW buffer format");
        status = -1;
    }
    out->element_size = e;
    out->dims[0].padding = d32 ? d[0].padding : per_element(d[0].padding);
    out->dims[0].count = d[0].num_elements;
    out->dims[0].length = d32 ? d[0].length : per_element(d[0].length);
    out->dims[1].padding = d32 ? per_element(d[1].padding) : d[1].padding;
    out->dims[1].count = d[1].num_elements;
    out->dims[1].length = d32 ? per_element(d[1].length) : d[1].length;
    out->dims[2].padding = d[2].padding;
    out->dims[2].count = d[2].num_elements;
    out->dims[2].length = d[2].length;
    // Three dimensions come from the network and the fourth is the batch, which starts at 1. A
    // caller who wants more batches changes the batch fields before registering.
    out->num_dims = 4;
    out->one = 1;
    out->batches = 1;
    out->max_batches = 1;
    out->buffer_id = id;
    const uint64_t bytes = wyx_controller_calculate_buffer_size(&desc);
    // Rounds up to a multiple of 32: 100 bytes give 131 / 32 = 4, so 128.
    out->required_size = static_cast<uint32_t>(((bytes + 31) / 32) * 32);
    if (quant_out != nullptr) {
        // Copies 16 bytes starting at min, so `quant_out` must have room for them, and the fields
        // after min in wyx_buffer_desc must keep their order and stay adjacent.
        std::memcpy(quant_out, &desc.min, 16);
    }
    return status;
}

int32_t wyx_register_tensor(wyx_network_context* net, zubrant_wyx_nn_hw_tensor* tensor) {
    if (tensor == nullptr) {
        return -1;
    }
    const uint32_t max_batches = wyx_controller_get_max_num_batches();
    // Refused before mapping, so a tensor with too many batches leaves nothing to undo.
    if (tensor->max_batches > max_batches) {
        WYX_LOGE(net, "Can not register tensor, as the batch dimension of %d exceeds maximum %d",
                 tensor->max_batches, max_batches);
        return -1;
    }
    if (net == nullptr) {
        return -1;
    }
    uint32_t addr = 0;
    if (wyx_controller_map_ion_buffer(net, tensor->fd, tensor->buffer_size, &addr) != 0) {
        return -1;
    }
    // High half the network's handle, low half the mapped address: handle 5 and address 0x1000
    // give 0x0000000500001000. Deregistering and wyx_execute_hw use only the low half. A failed
    // mapping leaves the old handle in place.
    tensor->handle = (uint64_t{net->network_handle} << 32) | addr;
    return 0;
}

// Needs the same fd and handle that registration left in the tensor. The handle is not cleared, so
// it must not be used for a run afterwards.
int32_t wyx_deregister_tensor(wyx_network_context* net, zubrant_wyx_nn_hw_tensor* tensor) {
    if (net == nullptr || tensor == nullptr) {
        return -1;
    }
    const uint32_t addr = static_cast<uint32_t>(tensor->handle & 0xFFFFFFFFu);
    return wyx_controller_unmap_ion_buffer(net, tensor->fd, addr) == 0 ? 0 : -1;
}

// Unlike wyx_execute, this passes no tensor data through the CPU: the records carry only
// accelerator addresses, so each tensor must have been registered first. Missing arguments return
// -7, the same code as a controller failure.
int32_t wyx_execute_hw(const wyx_execute_target& target, const zubrant_wyx_nn_hw_tensor* inputs,
                       uint32_t num_inputs, const zubrant_wyx_nn_hw_tensor* outputs, uint32_t num_outputs,
                       zubrant_wyx_nn_execute_complete_fn done, void* user_data) {
    if (num_inputs == 0 || num_outputs == 0 || target.net == nullptr || target.info == nullptr ||
        inputs == nullptr || outputs == nullptr) {
        return -7;
    }
    std::vector<_wyx_buffer_v2_t> in;
    std::vector<_wyx_buffer_v2_t> out;
    try {
        in.resize(num_inputs);
        out.resize(num_outputs);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // Zeroing first leaves the CPU address and quantisation empty. The batch count travels in
    // dims[3], the slot for the batch dimension.
    auto fill = [](const zubrant_wyx_nn_hw_tensor& t, _wyx_buffer_v2_t& r) {
        r = _wyx_buffer_v2_t{};
        r.mem.size = t.required_size;
        r.mem.npu_addr = static_cast<uint32_t>(t.handle & 0xFFFFFFFFu);
        r.desc.buffer_id = t.buffer_id;
        r.desc.dims[3].num_elements = t.batches;
    };
    for (uint32_t i = 0; i < num_inputs; ++i) {
        fill(inputs[i], in[i]);
    }
    for (uint32_t i = 0; i < num_outputs; ++i) {
        fill(outputs[i], out[i]);
    }
    // Owned here until the controller accepts the run, so an early return or a refused run frees
    // it.
    std::unique_ptr<completion> c;
    if (done != nullptr) {
        c.reset(new (std::nothrow) completion{done, user_data});
        if (!c) {
            return -1;
        }
    }
    // With a completion callback the controller copies the records before
    // it returns, so they need not outlive this call.
    const uint32_t status =
        wyx_controller_execute_network_hw(target.net, target.info->num_layers, num_inputs, in.data(), num_outputs,
                                          out.data(), c ? complete_trampoline : nullptr, c.get());
    // release() only forgets the pointer and does not touch the object, so it also works when the
    // trampoline has already run and freed it by now.
    if (status == 0) {
        // The controller calls the trampoline, which frees it.
        c.release();
    } else {
        WYX_LOGE(target.net, "Execute failure: wyx_controller_execute_network returned: %d", status);
        return -7;
    }
    return 0;
}

int32_t do_execute(wyx_graph_context* ctx, const zubrant_wyx_nn_tensordef* inputs, uint32_t num_inputs,
                   zubrant_wyx_nn_tensordef* outputs, uint32_t num_outputs) {
    if (ctx == nullptr) {
        WYX_LOGE(nullptr, "Null input provided");
        return -13;
    }
    return wyx_execute(target_of(ctx), inputs, num_inputs, outputs, num_outputs);
}

int32_t do_get_memory_layout(wyx_graph_context* ctx, uint8_t output, uint32_t index, zubrant_wyx_nn_hw_tensor* out,
                             uint8_t* quant_out) {
    // A null context is passed on as a null network, which the callee logs and answers with -1.
    return wyx_get_memory_layout(ctx != nullptr ? ctx->network : nullptr, output != 0, index, out, quant_out);
}

int32_t do_register_tensor_wyx(wyx_graph_context* ctx, zubrant_wyx_nn_hw_tensor* tensor) {
    return ctx == nullptr ? -1 : wyx_register_tensor(ctx->network, tensor);
}

int32_t do_deregister_tensor_wyx(wyx_graph_context* ctx, zubrant_wyx_nn_hw_tensor* tensor) {
    return ctx == nullptr ? -1 : wyx_deregister_tensor(ctx->network, tensor);
}

int32_t do_execute_hw(wyx_graph_context* ctx, const zubrant_wyx_nn_hw_tensor* inputs, uint32_t num_inputs,
                      const zubrant_wyx_nn_hw_tensor* outputs, uint32_t num_outputs,
                      zubrant_wyx_nn_execute_complete_fn done, void* user_data) {
    // The null result differs between these wrappers: -7 here, -13 in do_execute and -1 in the
    // tensor operations, matching what the function behind each returns for bad arguments.
    if (ctx == nullptr) {
        return -7;
    }
    return wyx_execute_hw(target_of(ctx), inputs, num_inputs, outputs, num_outputs, done, user_data);
}
