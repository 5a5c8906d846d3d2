#include "api/wyx_compiler_controller.h"

#include <cmath>
#include <istream>
#include <streambuf>
#include <cstring>
#include <memory>
#include <vector>

#include "api/translate_tensor_to_buffer.h"
#include "api/cpu_tail_patterns.h"
#include "api/wyx_graph_context.h"
#include "api/zubrant_2_ozm.h"
#include "compiler/ozm_nn_compiler.h"
#include "compiler/ozm_nn_partition.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph.h"
#include "graph/ozm_nn_node.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_helper.h"
#include "runtime/os_layer.h"
#include "runtime/ozm_nn_buffer_android.h"
#include "runtime/wyx_hw_query.h"
#include "runtime/wyx_log.h"
#include "runtime/wyx_network_info.h"

namespace {

// Operation numbers of the appended list the driver looks for.
constexpr uint32_t kDequantizeOutput = 214;  // "DequantizeOUTPUT_8tof"
constexpr uint32_t kQuantizedSoftmax = 119;  // "QuantizedSoftmax_8"
constexpr uint32_t kSoftmaxBetaInput = 3;

// A read-only stream buffer over the caller's bytes.
class istreambuf : public std::streambuf {
public:
    istreambuf(const uint8_t* begin, uint32_t size) {
        char* b = const_cast<char*>(reinterpret_cast<const char*>(begin));
        setg(b, b, b + size);
    }

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (!(which & std::ios_base::in)) {
            return pos_type(off_type(-1));
        }
        char* base = eback();
        char* target = dir == std::ios_base::beg ? base + off : dir == std::ios_base::cur ? gptr() + off : egptr() + off;
        if (target < base || target > egptr()) {
            return pos_type(off_type(-1));
        }
        setg(base, target, egptr());
        return pos_type(target - base);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }
};

// Operation bits of the firmware's custom-operation mask, in the order they
// are enabled.
struct custom_op_bit {
    uint32_t bit;
    ozm_nn_op_type op;
};

constexpr custom_op_bit kCustomOpBits[] = {
    {0, OZM_NN_OP_RESHAPE},
    {2, OZM_NN_OP_DEPTH2SPACE},
    {3, OZM_NN_OP_SPACE2DEPTH},
    {4, OZM_NN_OP_TRANSPOSE},
    {7, OZM_NN_OP_SLICE},
    {8, OZM_NN_OP_PAD},
    {9, OZM_NN_OP_POW},
};

// io kinds of an io node's IO property.
constexpr uint32_t kIoQuantizeFolded = 1;
constexpr uint32_t kIoDequantizeFolded = 2;
constexpr uint32_t kIoMinMaxTensors = 3;

struct compiler_deleter {
    void operator()(ozm_nn_compiler* c) const { delete c; }
};
struct partition_deleter {
    void operator()(ozm_nn_partition* p) const { delete p; }
};
struct graph_deleter {
    void operator()(ozm_nn_graph* g) const { delete g; }
};
using compiler_ptr = std::unique_ptr<ozm_nn_compiler, compiler_deleter>;
using partition_ptr = std::unique_ptr<ozm_nn_partition, partition_deleter>;
using graph_ptr = std::unique_ptr<ozm_nn_graph, graph_deleter>;

float ms_since(const os_timestamp& start) { return os_elapsed_ms(start, os_get_timestamp()); }

// Checks the parts of a partitioned graph: exactly one supported part and at
// most one unsupported part, which has one input and, when it is a CPU tail,
// adds its flags. Every part but the chosen one is deleted; on success the
// chosen part is returned in `chosen`.
uint32_t choose_part(std::vector<ozm_nn_partition_item>& parts, graph_ptr& chosen, uint32_t* cpu_tail_flags,
                     wyx_network_context* log_ctx) {
    uint32_t status = 0;
    uint32_t supported = 0;
    uint32_t unsupported = 0;
    ozm_nn_graph* pick = nullptr;
    for (const ozm_nn_partition_item& part : parts) {
        if (part.supported) {
            if (supported++ != 0) {
                WYX_LOGE(log_ctx, "Error: found more than one supported partition");
                status = 2;
                break;
            }
            pick = part.graph;
            continue;
        }
        if (unsupported++ != 0) {
            WYX_LOGE(log_ctx, "Error: found more than one unsupported partition");
            status = 2;
            break;
        }
        std::vector<ozm_nn_node*> inputs;
        if (part.graph == nullptr || part.graph->get_input_nodes(inputs) != 0 || inputs.size() != 1) {
            WYX_LOGE(log_ctx, "Unsupported sub graph with more than 1 input nodes");
            status = 2;
            break;
        }
        const uint32_t flags = wyx_match_cpu_tail(inputs[0]);
        if (flags == 0) {
            // The tail is left out: the network's outputs are those of the
            // supported part.
            WYX_LOGE(log_ctx, "Unsupported sub graph");
        }
        *cpu_tail_flags |= flags;
    }
    for (ozm_nn_partition_item& part : parts) {
        if (part.graph != pick) {
            delete part.graph;
        }
        part.graph = nullptr;
    }
    chosen.reset(pick);
    if (status == 0 && supported != 1) {
        WYX_LOGE(log_ctx, "compiler error: number of supported graph %d", supported);
        status = 2;
    }
    if (status != 0) {
        chosen.reset();
    }
    return status;
}

uint32_t io_entry_flags(const ozm_nn_io_item_info& item, uint32_t cpu_tail_flags, bool has_dequantize_output) {
    uint32_t flags = 0;
    if (item.flag == kIoMinMaxTensors) {
        flags |= WYX_IO_MIN_MAX_TENSORS;
    }
    if ((item.input && item.flag == kIoQuantizeFolded) || (!item.input && item.flag == kIoDequantizeFolded)) {
        flags |= WYX_IO_FLOAT;
    }
    if (item.input) {
        return flags;
    }
    if (cpu_tail_flags & WYX_TAIL_ARGMAX) {
        flags |= WYX_IO_ARGMAX;
    } else if (cpu_tail_flags & WYX_TAIL_SOFTMAX) {
        flags |= WYX_IO_SOFTMAX;
        if (has_dequantize_output) {
            flags |= WYX_IO_MIN_MAX_TENSORS;
        }
        if (cpu_tail_flags & WYX_TAIL_DEQUANTISED) {
            flags |= WYX_IO_FLOAT;
        }
    }
    return flags;
}

template <typename T>
T* alloc_zeroed(size_t count) {
    void* p = nullptr;
    if (count == 0) {
        return nullptr;
    }
    if (os_mem_alloc(count * sizeof(T), &p) != 0 || p == nullptr) {
        return nullptr;
    }
    std::memset(p, 0, count * sizeof(T));
    return static_cast<T*>(p);
}

// The device buffers the compile allocated; they stay in the allocator.
uint32_t take_bin_items(const ozm_nn_bin_info& bins, wyx_network_info* info) {
    for (const ozm_nn_bin_item_info& item : bins) {
        if (item.buffer == nullptr) {
            continue;
        }
        const auto* buffer = dynamic_cast<const ozm_nn_buffer_android*>(item.buffer);
        if (buffer == nullptr || buffer->get_memory_object() == nullptr) {
            return 1;
        }
        const wyx_memory_record& record = *buffer->get_memory_object();
        switch (item.kind) {
        case OZM_NN_BIN_ITEM_BLOB:
            info->blob = record;
            break;
        case OZM_NN_BIN_ITEM_NETWORK:
            info->network_data = record;
            info->network_data_id = item.patch_id;
            break;
        case OZM_NN_BIN_ITEM_INTERMEDIATE:
            info->intermediates = record;
            info->intermediates_id = item.patch_id;
            break;
        default:
            break;
        }
    }
    return 0;
}

uint32_t take_io_items(const ozm_nn_io_info& ios, const wyx_compile_settings& settings, uint32_t cpu_tail_flags,
                       wyx_network_info* info) {
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    for (const ozm_nn_io_item_info& item : ios) {
        (item.input ? inputs : outputs)++;
    }
    info->io_entries = alloc_zeroed<wyx_io_entry>(ios.size());
    info->inputs = alloc_zeroed<_wyx_buffer_v2_t>(inputs);
    info->outputs = alloc_zeroed<_wyx_buffer_v2_t>(outputs);
    if ((!ios.empty() && info->io_entries == nullptr) || (inputs != 0 && info->inputs == nullptr) ||
        (outputs != 0 && info->outputs == nullptr)) {
        wyx_network_info_free_io(info);
        return 1;
    }
    info->num_io_entries = static_cast<uint32_t>(ios.size());
    info->num_inputs = inputs;
    info->num_outputs = outputs;

    uint32_t in = 0;
    uint32_t out = 0;
    for (size_t i = 0; i < ios.size(); ++i) {
        const ozm_nn_io_item_info& item = ios[i];
        wyx_io_entry& entry = info->io_entries[i];
        entry.direction = item.input ? 0 : 1;
        entry.node_id = item.node_id;
        entry.position = item.io_word;
        entry.buffer_id = item.tensor_id;
        entry.flags = io_entry_flags(item, cpu_tail_flags, settings.has_dequantize_output);

        _wyx_buffer_v2_t& record = item.input ? info->inputs[in++] : info->outputs[out++];
        record.desc.buffer_id = item.tensor_id;
        record.mem.size = item.tensor != nullptr ? item.tensor->storage().size : 0;
        const int translated = translate_tensor_to_buffer(item.tensor, &record);
        if (translated != 0) {
            WYX_LOGE(settings.log_ctx, "compiler convert_io_obj error %d", translated);
            wyx_network_info_free_io(info);
            return 1;
        }
        if (!item.input && settings.softmax_beta != 1.0f) {
            record.desc.dims[0].flags = 1;
            record.desc.softmax_beta = settings.softmax_beta;
        }
    }
    return 0;
}

uint32_t take_results(ozm_nn_compiler& compiler, const wyx_compile_settings& settings, uint32_t cpu_tail_flags,
                      wyx_network_info* info) {
    ozm_nn_bin_info bins;
    ozm_nn_io_info ios;
    ozm_nn_exe_sequence_info sequence;
    uint32_t status = compiler.get_object(OZM_NN_OBJ_BIN, &bins);
    if (status != 0) {
        WYX_LOGE(settings.log_ctx, "compiler get bin object error %d", status);
        return status;
    }
    status = compiler.get_object(OZM_NN_OBJ_IO, &ios);
    if (status != 0) {
        WYX_LOGE(settings.log_ctx, "compiler get io object error %d", status);
        return status;
    }
    status = compiler.get_object(OZM_NN_OBJ_EXE_SEQUENCE, &sequence);
    if (status != 0) {
        WYX_LOGE(settings.log_ctx, "compiler get sequence object error %d", status);
        return status;
    }
    info->num_layers = static_cast<uint32_t>(sequence.size());
    if (take_bin_items(bins, info) != 0) {
        WYX_LOGE(settings.log_ctx, "compiler get bin object error %d", 1);
        return 1;
    }
    return take_io_items(ios, settings, cpu_tail_flags, info);
}

}  // namespace

int32_t wyx_map_compile_status(uint32_t status) {
    switch (status) {
    case 0:
        return 0;
    case 1:
        return 2;
    case 2:
        return 8;
    case 7:
        return 16;
    default:
        return 1;
    }
}

void wyx_set_compile_properties(ozm_nn_compiler& compiler, const wyx_compile_settings& s) {
    compiler.set_property(OZM_NN_COMPILE_PROP_TXTN_KERNELS, (s.options & WYX_OPTION_NO_XTILING) ? 1 : 3);
    compiler.set_property(OZM_NN_COMPILE_PROP_LOG_LEVEL, 0);
    const bool compression = (s.options & WYX_OPTION_COMPRESSION) != 0;
    if (compression) {
        WYX_LOG(s.log_ctx, WYX_LOG_INFO, "compression enabled");
    } else {
        WYX_LOG(s.log_ctx, WYX_LOG_INFO, "compression disabled");
    }
    compiler.set_property(OZM_NN_COMPILE_PROP_KWYF, compression ? 1 : 0);
    compiler.set_property(OZM_NN_COMPILE_PROP_HW_V2, s.hw_version == WYX_HW_VERSION_2_0 ? 1 : 0);
    compiler.set_property(OZM_NN_COMPILE_PROP_MEMORY_REUSE, 1);
}

void wyx_enable_custom_ops(ozm_nn_partition& partition, ozm_nn_compiler& compiler, uint32_t mask) {
    for (const custom_op_bit& b : kCustomOpBits) {
        if (mask & (1u << b.bit)) {
            partition.set_custom_op(b.op, true);
            compiler.set_custom_op(b.op, true);
        }
    }
}

void wyx_network_info_free_io(wyx_network_info* info) {
    os_mem_free(info->inputs);
    os_mem_free(info->outputs);
    os_mem_free(info->io_entries);
    info->inputs = nullptr;
    info->outputs = nullptr;
    info->io_entries = nullptr;
    info->num_inputs = 0;
    info->num_outputs = 0;
    info->num_io_entries = 0;
}

int32_t wyx_compile_graph(ozm_nn_factory& factory, ozm_nn_graph* source, const wyx_compile_settings& settings,
                          wyx_network_info* info, uint32_t* cpu_tail_flags) {
    const os_timestamp start = os_get_timestamp();
    wyx_network_context* log_ctx = settings.log_ctx;
    graph_ptr graph(source);
    if (!graph) {
        WYX_LOGE(log_ctx, "create graph error");
        return WYX_COMPILE_FAILED;
    }
    compiler_ptr compiler(factory.create_compiler());
    if (!compiler) {
        WYX_LOGE(log_ctx, "create compiler error");
        return WYX_COMPILE_FAILED;
    }
    wyx_set_compile_properties(*compiler, settings);

    uint32_t status = settings.allocator != nullptr ? compiler->init(*settings.allocator) : 5;
    if (status != 0) {
        WYX_LOGE(log_ctx, "init compiler error %d", status);
        return wyx_map_compile_status(status);
    }
    if (settings.options & WYX_OPTION_FORCE_SIGNED) {
        status = ozm_nn_helper::update_graph_signedness(*graph, 1);
        if (status != 0) {
            WYX_LOGE(log_ctx, "update signedness error %d", status);
            return wyx_map_compile_status(status);
        }
    }
    graph_ptr chosen;
    {
        partition_ptr partition(factory.create_partition());
        if (!partition) {
            WYX_LOGE(log_ctx, "create partition error");
            return wyx_map_compile_status(1);
        }
        status = partition->init(*graph);
        if (status != 0) {
            WYX_LOGE(log_ctx, "partition init error %d", status);
            return wyx_map_compile_status(status);
        }
        wyx_enable_custom_ops(*partition, *compiler, settings.custom_op_mask);
        if (partition->supported()) {
            chosen = std::move(graph);
        } else {
            std::vector<ozm_nn_partition_item> parts;
            status = partition->partition(parts);
            if (status != 0) {
                for (ozm_nn_partition_item& part : parts) {
                    delete part.graph;
                }
                WYX_LOGE(log_ctx, "graph partitioning error %d", status);
                return wyx_map_compile_status(status);
            }
            status = choose_part(parts, chosen, cpu_tail_flags, log_ctx);
            graph.reset();
            if (status != 0) {
                return wyx_map_compile_status(status);
            }
        }
    }

    const os_timestamp compile_start = os_get_timestamp();
    status = compiler->compile(*chosen);
    WYX_LOG(log_ctx, WYX_LOG_STEP, "Stats: [compile] - compiler->compile call: [%.3f] ms",
            static_cast<double>(ms_since(compile_start)));
    if (status != 0) {
        WYX_LOGE(log_ctx, "compiler error %d", status);
        return wyx_map_compile_status(status);
    }
    status = take_results(*compiler, settings, *cpu_tail_flags, info);
    chosen.reset();
    compiler.reset();
    WYX_LOG(log_ctx, WYX_LOG_STATS, "Stats: [compile] - overall: [%.3f] ms", static_cast<double>(ms_since(start)));
    return wyx_map_compile_status(status);
}

namespace {

// The appended list's dequantised output and softmax beta.
void scan_node_list(const _graph_node_list& list, wyx_compile_settings& settings) {
    for (const _node* n = list.head; n != nullptr; n = n->next) {
        if (n->kind != WYX_NODE_OPERATION) {
            continue;
        }
        if (n->words[0] == kDequantizeOutput) {
            settings.has_dequantize_output = true;
        }
        if (n->words[0] != kQuantizedSoftmax || n->words[2] != kSoftmaxBetaInput + 1 || n->inputs == nullptr) {
            continue;
        }
        const uint32_t source = n->inputs[kSoftmaxBetaInput].src_id;
        for (const _node* c = list.head; c != nullptr; c = c->next) {
            if (c->kind == WYX_NODE_CONSTANT && c->node_id == source && c->data_len == 4 && c->data != nullptr) {
                std::memcpy(&settings.softmax_beta, c->data, 4);
                break;
            }
        }
    }
}

ozm_nn_graph* graph_of(wyx_graph_context* ctx, ozm_nn_factory& factory) {
    if (ctx->offline_model_size == 0) {
        return create_graph(&factory, "test-graph", &ctx->nodes);
    }
    graph_ptr graph(factory.create_graph(""));
    if (!graph) {
        return nullptr;
    }
    istreambuf buffer(ctx->offline_model, ctx->offline_model_size);
    std::istream in(&buffer);
    return graph->deserialize(in) == 0 ? graph.release() : nullptr;
}

}  // namespace

int32_t wyx_compiler_optimizer(wyx_graph_context* ctx, uint32_t hw_version) {
    return wyx_compiler_optimizer(ctx, hw_version, ozm_nn_factory::get());
}

int32_t wyx_compiler_optimizer(wyx_graph_context* ctx, uint32_t hw_version, ozm_nn_factory& factory) {
    if (ctx == nullptr) {
        return WYX_COMPILE_FAILED;
    }
    wyx_compile_settings settings{ctx->allocator, ctx->options, hw_version, wyx_controller_get_fw_enabled_custom_ops(),
                                  false, 1.0f, ctx->network};
    scan_node_list(ctx->nodes, settings);
    // A compile starts from empty results; the power and DCVS settings
    // configured so far stay for the loader.
    wyx_network_info_free_io(&ctx->network_info);
    const wyx_network_info configured = ctx->network_info;
    wyx_network_info& info = ctx->network_info;
    info = wyx_network_info{};
    info.power_level = configured.power_level;
    info.dcvs_value = configured.dcvs_value;
    info.reserved = configured.reserved;
    info.flags = configured.flags;
    return wyx_compile_graph(factory, graph_of(ctx, factory), settings, &ctx->network_info, &ctx->cpu_tail_flags);
}

extern "C" {

int32_t temp_network_scan(wyx_graph_context* ctx, uint8_t* has_dequantize_output, uint8_t* argmax, uint8_t* softmax,
                          uint8_t* float_output, float* softmax_beta) {
    if (ctx == nullptr) {
        return -1;
    }
    wyx_compile_settings scan{};
    scan.softmax_beta = 1.0f;
    scan_node_list(ctx->nodes, scan);
    const uint8_t values[4] = {scan.has_dequantize_output, (ctx->cpu_tail_flags & WYX_TAIL_ARGMAX) != 0,
                               (ctx->cpu_tail_flags & WYX_TAIL_SOFTMAX) != 0,
                               (ctx->cpu_tail_flags & WYX_TAIL_DEQUANTISED) != 0};
    uint8_t* const outs[4] = {has_dequantize_output, argmax, softmax, float_output};
    for (int i = 0; i < 4; ++i) {
        if (outs[i] != nullptr) {
            *outs[i] = values[i];
        }
    }
    if (softmax_beta != nullptr) {
        *softmax_beta = scan.softmax_beta;
    }
    return 0;
}

void append_node(_graph_node_list* list, _node* node) {
    if (list == nullptr || node == nullptr) {
        return;
    }
    node->next = nullptr;
    if (list->tail == nullptr) {
        list->head = node;
    } else {
        list->tail->next = node;
    }
    list->tail = node;
    ++list->count;
}

void dump_list(const _graph_node_list* list) {
    if (list == nullptr) {
        return;
    }
    // Bounded by the count, so a damaged link cannot make the walk endless.
    const _node* n = list->head;
    for (uint32_t i = 0; n != nullptr && i < list->count; ++i) {
        n = n->next;
    }
}

int32_t dump_node_info(const _node* node, int32_t) {
    if (node == nullptr) {
        return -1;
    }
    if (node->node_id != 0xFFFFFFFFu) {
        return static_cast<int32_t>(node->node_id);
    }
    return node->kind == WYX_NODE_OPERATION ? static_cast<int32_t>(node->words[3]) : 0;
}

_node* create_new_output_node(_graph_node_list*, uint32_t) { return nullptr; }

_node* create_new_input_node(_graph_node_list*, uint32_t) { return nullptr; }

uint32_t build_node_id_list(const _graph_node_list*, uint32_t*, uint32_t) { return 0; }

uint32_t build_nodes_list(const _graph_node_list*, _graph_node_list*) { return 0; }

}  // extern "C"
