#include "compiler/ozm_nn_compiler_dump.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <ios>
#include <ostream>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_graph_traverser_base.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_string_table.h"
#include "graph/ozm_nn_tensor_base.h"
#include "numeric/ozm_nn_helper.h"
#include "runtime/ozm_nn_buffer.h"
#include "targets/ozm_nn_compiler_internal.h"
#include "targets/ozm_nn_target_base.h"

namespace {

constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

// Byte positions of the fields the "_io.txt" layout lists print.
constexpr unsigned long kLayoutDimField = offsetof(ozm_nn_layout_per_dim, dim);
constexpr unsigned long kLayoutSizeField = offsetof(ozm_nn_layout_per_dim, size);

// Printed names of the buffer kinds, indexed by ozm_nn_bin_item_type.
const std::string& bin_kind_name(uint32_t kind) {
    static const std::string kNames[] = {"ACO", "NETWORK", "INTERMEDIATE"};
    static const std::string kUnknown;
    return kind < sizeof kNames / sizeof kNames[0] ? kNames[kind] : kUnknown;
}

// The CPU access to a record's bytes for as long as a dump writes them:
// opened by native() and ended again, so that the device sees the buffer
// as the metadata stage left it. Null without a buffer or CPU address.
class record_access {
public:
    explicit record_access(const ozm_nn_bin_item_info* item)
        : buffer_(item != nullptr ? item->buffer : nullptr) {
        const auto* base = buffer_ != nullptr ? static_cast<const uint8_t*>(buffer_->native()) : nullptr;
        bytes_ = base != nullptr ? base + item->offset : nullptr;
    }
    ~record_access() {
        if (buffer_ != nullptr) {
            buffer_->complete();
        }
    }
    record_access(const record_access&) = delete;
    record_access& operator=(const record_access&) = delete;

    const uint8_t* bytes() const { return bytes_; }

private:
    ozm_nn_buffer* buffer_;
    const uint8_t* bytes_ = nullptr;
};

std::string file_name(const std::string& name, const char* suffix) {
    return ozm_nn_compiler_dump::file_stem(name) + suffix;
}

}  // namespace

ozm_nn_compiler_dump::ozm_nn_compiler_dump(ozm_nn_compiler_internal& context)
    : ozm_nn_compiler_stage(context, "info dump") {}

uint32_t ozm_nn_compiler_dump::compile(ozm_nn_graph_base& graph) {
    if (context().get_compiling_option(OZM_NN_COMPILE_PROP_DUMP) == 0) {
        return OZM_NN_STATUS_OK;
    }
    const std::string& name = graph.name();
    uint32_t status = dump_aco(name);
    status |= dump_acs(graph);
    status |= dump_netwrok_bin(name);
    // A description that could not be written is no failure of the compile.
    dump_io(name);
    status |= dump_buf_info(name);
    if (context().get_compiling_option(OZM_NN_COMPILE_PROP_MACC_INFO) != 0) {
        status |= dump_macc_info(name);
    }
    return status;
}

std::string ozm_nn_compiler_dump::file_stem(const std::string& name) {
    std::string stem = name;
    for (size_t i = 0; i < stem.size(); ++i) {
        const char c = stem[i];
        const bool in_dots = c == '.' && ((i + 1 < name.size() && name[i + 1] == '.') || (i > 0 && name[i - 1] == '.'));
        if (c == '/' || c == '\\' || c == '\0' || in_dots) {
            stem[i] = '_';
        }
    }
    return stem;
}

uint32_t ozm_nn_compiler_dump::save_to_file(const std::string& path, const uint8_t* data, uint32_t size) {
    std::ofstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.good()) {
        return OZM_NN_STATUS_STREAM;
    }
    if (data != nullptr && size != 0) {
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    return OZM_NN_STATUS_OK;
}

const ozm_nn_bin_item_info* ozm_nn_compiler_dump::get_bin_obj(ozm_nn_bin_item_type kind) const {
    const ozm_nn_bin_info& items = context().get_bin_info();
    const auto found = std::find_if(items.begin(), items.end(),
                                    [kind](const ozm_nn_bin_item_info& item) { return item.kind == kind; });
    return found == items.end() ? nullptr : &*found;
}

uint32_t ozm_nn_compiler_dump::dump_aco(const std::string& name) {
    const ozm_nn_bin_item_info* blob = get_bin_obj(OZM_NN_BIN_ITEM_BLOB);
    const record_access access(blob);
    if (access.bytes() == nullptr) {
        ozm_nn_logging::warn("No ACO generated!\n");
        return OZM_NN_STATUS_OK;
    }
    return save_to_file(file_name(name, ".aco"), access.bytes(), blob->size);
}

uint32_t ozm_nn_compiler_dump::dump_netwrok_bin(const std::string& name) {
    const ozm_nn_bin_item_info* network = get_bin_obj(OZM_NN_BIN_ITEM_NETWORK);
    const record_access access(network);
    if (access.bytes() == nullptr) {
        ozm_nn_logging::warn("No network bin generated!\n");
        return OZM_NN_STATUS_OK;
    }
    uint32_t size = network->size;
    if (context().get_compiling_option(OZM_NN_COMPILE_PROP_SINGLE_BUFFER) != 0) {
        // One buffer holds the data and, behind it, the intermediates: only
        // the data part is the network's.
        const ozm_nn_bin_item_info* intermediate = get_bin_obj(OZM_NN_BIN_ITEM_INTERMEDIATE);
        if (intermediate == nullptr || intermediate->buffer == nullptr) {
            ozm_nn_logging::warn("No intermediate buffer!\n");
        } else if (intermediate->size > size) {
            ozm_nn_logging::error("network bin: intermediate size %u exceeds the network size %u\n",
                                  intermediate->size, size);
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        } else {
            size -= intermediate->size;
        }
    }
    return save_to_file(file_name(name, ".bin"), access.bytes(), size);
}

uint32_t ozm_nn_compiler_dump::dump_acs(ozm_nn_graph_base& graph) {
    ozm_nn_graph_traverser_base* order = context().get_graph_traverser();
    if (order == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // A file that cannot be opened takes the listings without effect.
    std::ofstream file(file_name(graph.name(), ".acs"));
    const uint32_t chosen = context().get_compiling_option(OZM_NN_COMPILE_PROP_SINGLE_LAYER);
    uint32_t layer = 0;
    for (ozm_nn_node_base* node : *order) {
        if (node == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        if (node->type() != OZM_NN_NODE_OP) {
            continue;
        }
        ozm_nn_target_base* target = context().get_target(node);
        if (target == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        if (!target->can_generate_code()) {
            continue;
        }
        // Every code-generating layer counts, written or not, so that the
        // number matches the layer's place in the blob.
        if (chosen == kAllLayers || chosen == layer) {
            file << "//layer id=" << layer << "\n";
            const uint32_t status = target->generate_code(file);
            file << "\n";
            if (status != OZM_NN_STATUS_OK) {
                return status;
            }
        }
        ++layer;
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_dump::dump_io(const std::string& name) {
    std::ofstream file(file_name(name, "_io.txt"));
    const uint32_t base = context().get_compiling_option(OZM_NN_COMPILE_PROP_SINGLE_BUFFER);
    file << std::hex << std::nouppercase;
    file << "op count:0x" << context().get_compiling_option(OZM_NN_COMPILE_PROP_LAYER_COUNT) << "\n";
    file << "base address: 0x" << base << "\n";
    file << "type\tpatch_id\tsize\n";
    for (const ozm_nn_bin_item_info& item : context().get_bin_info()) {
        file << bin_kind_name(item.kind) << "\t0x" << item.patch_id << "\t0x" << item.size << "\n";
    }
    file << "input\tref_id\tpatch_id\toffset\tsize\tflag\tlayout_dims\tlayout_size\n";
    for (const ozm_nn_io_item_info& item : context().get_io_info()) {
        if (item.tensor == nullptr) {
            continue;
        }
        const ozm_nn_data_storage& storage = item.tensor->storage();
        file << (item.input ? 1 : 0) << "\t" << item.node_id << "\t" << item.tensor_id << "\t0x"
             << uint64_t{storage.offset} + base << "\t0x" << storage.size << "\t" << item.flag << "\t";
        ozm_nn_helper::dump_tensor_layout(storage.layout, file, kLayoutDimField) << "\t";
        ozm_nn_helper::dump_tensor_layout(storage.layout, file, kLayoutSizeField) << "\n";
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_dump::dump_buf_info(const std::string& name) {
    ozm_nn_graph_traverser_base* order = context().get_graph_traverser();
    if (order == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    std::ofstream file(file_name(name, "_buf.txt"));
    for (ozm_nn_node_base* node : *order) {
        if (node == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        if (node->type() == OZM_NN_NODE_INPUT || node->type() == OZM_NN_NODE_OUTPUT) {
            continue;
        }
        ozm_nn_target_base* target = context().get_target(node);
        if (target == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        file << target->name();
        const uint32_t outputs = node->port_count(OZM_NN_PORT_OUTPUT);
        for (uint32_t i = 0; i < outputs; ++i) {
            const ozm_nn_port_base* port = node->get_port(OZM_NN_PORT_OUTPUT, static_cast<int>(i));
            const auto* tensor =
                port != nullptr ? dynamic_cast<const ozm_nn_tensor_base*>(port->tensor()) : nullptr;
            if (tensor == nullptr) {
                file << "\n";
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            file << " " << std::hex << "0x" << tensor->storage().offset << " 0x" << tensor->storage().size
                 << std::dec;
            tensor->dump_meta_info(file);
        }
        file << "\n";
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_dump::dump_macc_info(const std::string& name) {
    std::ofstream file(file_name(name, "_macc.csv"));
    if (!file.good()) {
        return OZM_NN_STATUS_STREAM;
    }
    const ozm_nn_macc_info& macc = context().get_macc_info();
    file << "id,op id,op name,layer name,macc,hw macc\n";
    for (const ozm_nn_macc_item_info& item : macc.items) {
        file << item.node_id << "," << item.op_type << ","
             << ozm_op_type_table[std::min<uint32_t>(item.op_type, OZM_NN_OP_INVALID)] << "," << item.name << ","
             << item.macc << "," << item.hw_macc << "\n";
    }
    file << "total macc,,,," << macc.total_macc << "," << macc.total_hw_macc << "\n";
    return OZM_NN_STATUS_OK;
}
