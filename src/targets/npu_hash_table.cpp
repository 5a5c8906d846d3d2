#include "targets/npu_hash_table.h"

#include <fstream>

#include "graph/npu_log.h"
#include "sections/npu_hw.h"
#include "targets/npu_lut_tables.h"

npu_hash_table::~npu_hash_table() = default;

int npu_hash_table::setup_hashtable(const npu_lut_param* rows, uint32_t count) {
    if (rows == nullptr) {
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const npu_lut_param& row = rows[i];
        npu_hash_value value;
        value.op_info = row.op_info;
        value.implementation_id = row.implementation_id;
        value.values.assign(row.values, row.values + npu_param_key_count);
        if (!table_.emplace(npu_hash_key(row.op_info), std::move(value)).second) {
            npu_log::get_singleton()->print(2, "item already exists: %d", static_cast<int>(i));
        }
    }
    return 0;
}

int npu_hash_table::init(bool) {
    if (npu_hw::VERSION == NPU_VERSION_1_1) {
        return setup_hashtable(npu_lut_11, npu_lut_size_11);
    }
    return setup_hashtable(npu_lut_20, npu_lut_size_20);
}

int npu_hash_table::init(bool, const npu_lut_param* rows, uint32_t count) {
    return setup_hashtable(rows, count);
}

const npu_hash_value* npu_hash_table::get_value(const npu_hash_key& key) const {
    auto it = table_.find(key);
    return it == table_.end() ? nullptr : &it->second;
}

void npu_hash_table::dump(const std::string& path) const {
    std::ofstream os(path, std::ios::out | std::ios::trunc);
    if (!os) {
        return;
    }
    for (const auto& entry : table_) {
        const npu_hash_value& v = entry.second;
        const npu_op_info& o = v.op_info;
        os << "{" << "{(npu_op_type)" << o.op << "," << "{" << o.input[0] << "," << o.input[1]
           << "," << o.input[2] << "}, {" << o.output[0] << "," << o.output[1] << ","
           << o.output[2] << "}, {" << o.kernel[0] << "," << o.kernel[1] << "," << o.kernel[2]
           << "," << o.kernel[3] << "}, {" << o.stride[0] << "," << o.stride[1] << "}, {"
           << o.padding[0] << "," << o.padding[1] << "}, " << o.quant << "},"
           << static_cast<int32_t>(v.implementation_id) << "," << "{";
        for (size_t i = 0; i < v.values.size(); ++i) {
            os << (i == 0 ? "" : ",") << static_cast<int32_t>(v.values[i]);
        }
        os << "}" << "}," << "\n";
    }
}
