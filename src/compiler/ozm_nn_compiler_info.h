#ifndef OZM_NN_COMPILER_INFO_H
#define OZM_NN_COMPILER_INFO_H

#include <cstdint>
#include <string>
#include <vector>

class ozm_nn_buffer;
class ozm_nn_tensor;

// What a compile hands to its caller: the device buffers it allocated, the
// graph's inputs and outputs and the emitted layers.

enum ozm_nn_bin_item_type : uint32_t {
    OZM_NN_BIN_ITEM_BLOB = 0,
    OZM_NN_BIN_ITEM_NETWORK = 1,
    OZM_NN_BIN_ITEM_INTERMEDIATE = 2,
};

// Selects the list get_object copies.
enum ozm_nn_obj_type : uint32_t {
    OZM_NN_OBJ_BIN = 0,
    OZM_NN_OBJ_IO = 1,
    OZM_NN_OBJ_INTERMEDIATE = 2,
    OZM_NN_OBJ_EXE_SEQUENCE = 3,
};

// The symbol numbers of the two buffers the blob is patched with.
constexpr uint32_t OZM_NN_NETWORK_DATA_ID = 0xFFFFFFFFu;
constexpr uint32_t OZM_NN_INTERMEDIATE_ID = 0xFFFFFFFEu;

struct ozm_nn_bin_item_info {
    uint32_t kind;              // ozm_nn_bin_item_type
    uint32_t patch_id;          // 0 for the blob, else one of the ids above
    ozm_nn_buffer* buffer;      // null when nothing was allocated for size 0
    uint32_t offset;
    uint32_t size;
};

struct ozm_nn_io_item_info {
    bool input;                 // false for a graph output
    uint32_t flag;              // first word of the io node's IO property
    uint32_t node_id;
    uint32_t tensor_id;
    ozm_nn_tensor* tensor;      // owned by the graph
    uint32_t io_word;           // second word of the IO property: caller's position
    uint32_t batch_count;
};

struct ozm_nn_exe_sequence_item_info {
    uint32_t node_id;
    uint32_t op_type;
    std::string name;
    std::vector<uint32_t> combined_ids;  // nodes folded into this one
    uint32_t unique_id;
};

// The output tensors of one layer, in output-port order; the graph owns them.
struct ozm_nn_intermediate_item_info {
    std::string name;
    std::vector<ozm_nn_tensor*> tensors;
};

struct ozm_nn_macc_item_info {
    uint32_t node_id;
    uint32_t op_type;
    std::string name;
    uint64_t macc;     // over the logical shapes
    uint64_t hw_macc;  // over the extents the hardware allocates
};

// Per-node multiply-accumulate counts and their totals.
struct ozm_nn_macc_info {
    std::vector<ozm_nn_macc_item_info> items;
    uint64_t total_macc = 0;
    uint64_t total_hw_macc = 0;
};

typedef std::vector<ozm_nn_bin_item_info> ozm_nn_bin_info;
typedef std::vector<ozm_nn_io_item_info> ozm_nn_io_info;
typedef std::vector<ozm_nn_intermediate_item_info> ozm_nn_intermediate_info;
typedef std::vector<ozm_nn_exe_sequence_item_info> ozm_nn_exe_sequence_info;
typedef std::vector<std::string> ozm_nn_config_info;

#endif
