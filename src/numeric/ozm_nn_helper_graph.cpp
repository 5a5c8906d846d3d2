// ozm_nn_helper operations on whole graphs: the graph file on disk,
// precision conversion of named nodes, forced signedness and the
// fixed-point test.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "graph/ozm_nn_graph.h"
#include "graph/ozm_nn_graph_traverser_dftop.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_storage_memory.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_element_ops.h"
#include "numeric/ozm_nn_helper.h"

namespace {

struct signed_type_row {
    ozm_nn_quant_type kind;
    ozm_nn_data_type signed_type;
    ozm_nn_data_type unsigned_type;
    uint32_t bytes;
};

constexpr signed_type_row kSignedTypes[] = {
    {OZM_NN_QUANT_TF8, OZM_NN_DATA_INT8, OZM_NN_DATA_UINT8, 1},
    {OZM_NN_QUANT_TF16, OZM_NN_DATA_INT16, OZM_NN_DATA_UINT16, 2},
    {OZM_NN_QUANT_TF32, OZM_NN_DATA_INT32, OZM_NN_DATA_UINT32, 4},
};

const signed_type_row* signed_row(ozm_nn_quant_type kind) {
    for (const auto& row : kSignedTypes) {
        if (row.kind == kind) {
            return &row;
        }
    }
    return nullptr;
}

// One stored integer of `bytes` width, read or written by signedness.
int64_t load_integer(const uint8_t* p, uint32_t bytes, bool is_signed) {
    switch (bytes) {
        case 1:
            return is_signed ? static_cast<int64_t>(static_cast<int8_t>(*p)) : *p;
        case 2:
            return is_signed ? static_cast<int64_t>(ozm_nn_load<int16_t>(p)) : ozm_nn_load<uint16_t>(p);
        default:
            return is_signed ? static_cast<int64_t>(ozm_nn_load<int32_t>(p)) : ozm_nn_load<uint32_t>(p);
    }
}

void store_integer(uint8_t* p, uint32_t bytes, int64_t v) {
    switch (bytes) {
        case 1:
            *p = static_cast<uint8_t>(v);
            break;
        case 2:
            ozm_nn_store<uint16_t>(p, static_cast<uint16_t>(v));
            break;
        default:
            ozm_nn_store<uint32_t>(p, static_cast<uint32_t>(v));
            break;
    }
}

// Re-expresses the stored integers of t, recorded by `before`, in `after`
// (the same real range with the other signedness), so every element keeps
// its real value. With equal scales that is a shift by the offsets'
// difference, exact in integers; other scales go through the requantising
// arithmetic in double precision. A record without usable scales only
// moves the values from one integer range to the other. The result goes
// into a new buffer, since the old one may be shared with another tensor;
// data of another width is left alone. 5 without memory.
uint32_t reencode(ozm_nn_tensor& t, const ozm_nn_quant& before, const ozm_nn_quant& after,
                  uint32_t bytes, bool real_range) {
    ozm_nn_data_storage& storage = t.storage();
    if (storage.data == nullptr || storage.size == 0 || t.element_size() != bytes) {
        return 0;
    }
    const uint64_t count = storage.size / bytes;
    uint8_t* out = ozm_nn_storage_memory::allocate(storage.size, true);
    if (out == nullptr) {
        return 5;
    }
    const bool scaled = real_range && std::isfinite(before.scale) && std::isfinite(after.scale) &&
                        before.scale != 0.0f && after.scale != 0.0f;
    const bool equal_scales = scaled && before.scale == after.scale;
    const int64_t shift = scaled ? static_cast<int64_t>(before.offset) - after.offset
                                 : after.qmin - before.qmin;
    const uint8_t* in = storage.data + storage.offset;
    for (uint64_t i = 0; i < count; ++i) {
        int64_t v = load_integer(in + i * bytes, bytes, before.is_signed);
        if (!scaled || equal_scales) {
            v += shift;
        } else {
            // A record whose scale does not fit its range can put the value
            // far past 64 bits; it is clamped while still a double.
            const double real = static_cast<double>(before.scale) *
                                static_cast<double>(v + before.offset);
            const double moved = std::round(real / after.scale) - after.offset;
            const double lo = static_cast<double>(after.qmin);
            const double hi = static_cast<double>(after.qmax);
            v = static_cast<int64_t>(moved < lo ? lo : (moved > hi ? hi : moved));
        }
        v = v < after.qmin ? after.qmin : (v > after.qmax ? after.qmax : v);
        store_integer(out + i * bytes, bytes, v);
    }
    if (t.data_ownership()) {
        ozm_nn_storage_memory::release(storage.data);
    }
    storage.data = out;
    storage.offset = 0;
    t.set_data_ownership(true);
    return 0;
}

}  // namespace

bool ozm_nn_helper::save(ozm_nn_graph& g, const std::string& path) {
    std::ofstream os(path, std::ios::binary | std::ios::trunc);
    if (!os.is_open()) {
        return false;
    }
    const uint32_t status = g.serialize(os, true);
    os.close();
    return status == 0;
}

bool ozm_nn_helper::restore(ozm_nn_graph& g, const std::string& path) {
    std::ifstream is(path, std::ios::binary);
    if (!is.good()) {
        return false;
    }
    return g.deserialize(is) == 0;
}

uint32_t ozm_nn_helper::requant_node_by_name(ozm_nn_graph& g, const std::vector<std::string>& names,
                                             uint32_t mode) {
    if (names.empty()) {
        return 5;
    }
    std::vector<ozm_nn_node*> nodes;
    for (const std::string& name : names) {
        std::string key = name;
        ozm_nn_node* node = g.get_node_by_name(key);
        if (node == nullptr) {
            ozm_nn_logging::error("Error: Invalid node name: %s\n", name.c_str());
            return 5;
        }
        nodes.push_back(node);
    }
    return requant_node(nodes, mode);
}

uint32_t ozm_nn_helper::requant_node_by_id(ozm_nn_graph& g, const std::vector<unsigned int>& ids,
                                           uint32_t mode) {
    if (ids.empty()) {
        return 5;
    }
    std::vector<ozm_nn_node*> nodes;
    for (unsigned int id : ids) {
        ozm_nn_node* node = g.get_node_by_id(id);
        if (node == nullptr) {
            ozm_nn_logging::error("Error: Invalid node id: %d\n", static_cast<int>(id));
            return 5;
        }
        nodes.push_back(node);
    }
    return requant_node(nodes, mode);
}

uint32_t ozm_nn_helper::update_graph_signedness(ozm_nn_graph& g, uint32_t signed_flag) {
    const bool is_signed = signed_flag != 0;
    // OP, INPUT and CONSTANT_DATA nodes; a traversal that stalls still
    // hands over the nodes it placed.
    ozm_nn_graph_traverser_dftop order(g, TRAVERSE_OP | TRAVERSE_INPUT | TRAVERSE_CONSTANT_DATA);
    for (ozm_nn_node_base* node : order) {
        if (node == nullptr || node->port_count(OZM_NN_PORT_OUTPUT) == 0) {
            return 5;
        }
        ozm_nn_port_base* port = node->port(OZM_NN_PORT_OUTPUT, 0);
        ozm_nn_tensor* t = port == nullptr ? nullptr : port->tensor();
        if (t == nullptr) {
            return 5;
        }
        ozm_nn_quant& q = t->quantization();
        const signed_type_row* row = signed_row(q.type);
        if (row == nullptr || q.is_signed == is_signed) {
            continue;
        }
        const ozm_nn_quant before = q;
        q.is_signed = is_signed;
        const bool real_range = std::isfinite(q.min) && std::isfinite(q.max);
        if (real_range) {
            if (uint32_t status = re_quantization(q, q.min, q.max, false)) {
                return status;
            }
        } else {
            // Nothing to derive a scale from: only the integer range moves.
            ozm_nn_quant::kind_range(q.type, is_signed, q.qmin, q.qmax);
        }
        if (uint32_t status = reencode(*t, before, q, row->bytes, real_range)) {
            return status;
        }
        t->set_data_type(is_signed ? row->signed_type : row->unsigned_type);
    }
    return 0;
}

bool ozm_nn_helper::is_fixed_model(ozm_nn_graph& g) {
    std::vector<ozm_nn_node*> inputs;
    if (g.get_input_nodes(inputs) != 0 || inputs.empty() || inputs[0] == nullptr ||
        inputs[0]->port_count(OZM_NN_PORT_OUTPUT) == 0) {
        return false;
    }
    ozm_nn_port_base* port = inputs[0]->port(OZM_NN_PORT_OUTPUT, 0);
    const ozm_nn_tensor* t = port == nullptr ? nullptr : port->tensor();
    return t != nullptr && t->quantization().type != OZM_NN_QUANT_NONE;
}
