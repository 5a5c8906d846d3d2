#ifndef OZM_2_ZUBRANT_OBJ_H
#define OZM_2_ZUBRANT_OBJ_H

#include <cstdint>
#include <map>
#include <vector>

#include "graph/ozm_nn_data_type.h"
#include "graph/ozm_nn_enums.h"
#include "zubrant_wyx_nn.h"

class ozm_nn_factory;
class ozm_nn_graph;
class ozm_nn_node;
class ozm_nn_port;

// Statuses of the conversion, the graph model's numbers; steps that run in
// sequence combine theirs with a bitwise OR.
enum ozm_2_zubrant_status : uint32_t {
    OZM_2_ZUBRANT_OK = 0,
    OZM_2_ZUBRANT_NO_OBJECT = 1,    // the factory made nothing
    OZM_2_ZUBRANT_UNSUPPORTED = 2,
    OZM_2_ZUBRANT_STREAM = 3,
    OZM_2_ZUBRANT_INVALID = 5,      // missing object or bad argument
};

// The converter's view of an appended operation record. Counts and pointers
// come straight from the caller and are checked before anything is read.
struct _append_std_node_ext_obj {
    uint32_t node_id;
    uint32_t operation;  // looked up as a signed number: -1 and -2 are pseudo-operations
    uint32_t padding;    // padding_type_enum
    uint32_t num_inputs;
    uint32_t num_outputs;
    const input* inputs;
    const output* outputs;
};

// The converter's view of an appended constant record (with or without
// data). The data is the caller's and is never copied or owned.
struct _append_constant_node_ext_obj {
    uint32_t node_id;
    uint32_t batches;
    uint32_t height;
    uint32_t width;
    uint32_t depth;
    const uint8_t* data;
    uint32_t data_len;
};

// Element type and quantisation kind given to a tensor made for a port.
struct ozm_2_zubrant_data_def {
    ozm_nn_data_type type;
    ozm_nn_quant_type quant;
};

// Roles of the four data definitions of an operation's record.
enum ozm_2_zubrant_role : uint32_t {
    OZM_2_ZUBRANT_ROLE_DATA = 0,     // input 0
    OZM_2_ZUBRANT_ROLE_OUTPUT = 1,   // output 0
    OZM_2_ZUBRANT_ROLE_OPERAND = 2,  // weights, PReLU alpha, batch-norm scale
    OZM_2_ZUBRANT_ROLE_BIAS = 3,
    OZM_2_ZUBRANT_ROLE_COUNT = 4,
};

struct ozm_2_zubrant_op_data {
    ozm_2_zubrant_data_def defs[OZM_2_ZUBRANT_ROLE_COUNT];
};

// A connection recorded while nodes are made and joined once they all exist.
struct ozm_2_zubrant_edge {
    uint32_t src_id;
    uint32_t src_output;
    ozm_nn_port* dst;
    const ozm_2_zubrant_data_def* def;  // kept for diagnostics, not used when joining
};

// State of one conversion. It owns only its maps and arrays: nodes belong
// to the graph once added, and the graph to whoever receives it.
struct ozm_2_zubrant_obj {
    ozm_nn_factory* factory = nullptr;
    ozm_nn_graph* graph = nullptr;
    std::map<uint32_t, ozm_nn_node*> nodes;  // the last node made with each id
    std::map<uint32_t, _append_constant_node_ext_obj> constants;  // the last record per id
    std::vector<ozm_2_zubrant_edge> edges;
    std::vector<ozm_nn_node*> graph_inputs;  // position = graph input index
    uint8_t resize = 0;
    std::vector<uint32_t> resize_shape;  // batch, height, width, depth once requested
};

// The state's node map, as the record handlers and the operands share it: a
// node from the factory added to the graph under the caller's id (the map
// then names it), or null.
ozm_nn_node* create_node(ozm_2_zubrant_obj* ctx, ozm_nn_node_type type, ozm_nn_op_type op, uint32_t id);

// The output port that output `src_output` of node `src_id` names, with a
// graph input's position resolved to its own INPUT node; 5 when there is
// none.
uint32_t find_source_port(const ozm_2_zubrant_obj* ctx, uint32_t src_id, uint32_t src_output, ozm_nn_port** port);

#endif
