#ifndef NPU_HASH_TABLE_H
#define NPU_HASH_TABLE_H

#include <cstdint>
#include <map>
#include <string>

#include "graph/ozm_nn_export.h"
#include "targets/npu_hash_key.h"
#include "targets/npu_hash_value.h"
#include "targets/npu_lut_param.h"

// A performance table: stored kernel choices by layer key. Of rows with one
// key the first one given is kept.
class OZM_NN_EXPORT npu_hash_table {
public:
    npu_hash_table() = default;
    virtual ~npu_hash_table();
    npu_hash_table(const npu_hash_table&) = delete;
    npu_hash_table& operator=(const npu_hash_table&) = delete;

    // -1 when rows is null; else 0, also for count 0. The rows are copied.
    int setup_hashtable(const npu_lut_param* rows, uint32_t count);
    // The built-in table of the current hardware version.
    int init(bool unused);
    int init(bool unused, const npu_lut_param* rows, uint32_t count);

    // Null when the key is not stored.
    const npu_hash_value* get_value(const npu_hash_key& key) const;
    bool empty() const { return table_.empty(); }
    size_t size() const { return table_.size(); }

    // Writes the table as text rows in key order; nothing when the file
    // cannot be opened.
    void dump(const std::string& path) const;

private:
    std::map<npu_hash_key, npu_hash_value> table_;
};

#endif
