#ifndef WYX_TEST_COMPILER_H
#define WYX_TEST_COMPILER_H

// A stand-in for the compiler and the partitioner, for testing the compile
// driver's own logic. The compiler gives every io tensor a plain layout,
// allocates the blob, network data and intermediates through the allocator
// it was initialised with, and writes a small valid blob whose symbol and
// patch tables name those two buffers and every io tensor. What the driver
// did is recorded in a script that outlives the objects.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "compiler/ozm_nn_compiler.h"
#include "compiler/ozm_nn_partition.h"
#include "graph/ozm_nn_factory_base.h"

struct wyx_test_script {
    // Answers.
    uint32_t init_status = 0;
    uint32_t compile_status = 0;
    uint32_t get_object_status[4] = {};
    uint32_t partition_init_status = 0;
    uint32_t partition_status = 0;
    bool supported = true;
    // Makes the parts partition() returns; called with the graph given to
    // the partitioner's init.
    std::function<std::vector<ozm_nn_partition_item>(ozm_nn_graph&)> parts;
    bool no_compiler = false;
    bool no_partition = false;
    std::map<uint32_t, uint32_t> io_kind;  // node id -> io kind (IO property word 0)
    uint32_t network_data_size = 256;
    uint32_t intermediate_size = 512;
    uint32_t layers = 3;

    // Record.
    std::vector<std::pair<uint32_t, uint32_t>> properties;
    std::vector<std::pair<ozm_nn_op_type, bool>> compiler_custom_ops;
    std::vector<std::pair<ozm_nn_op_type, bool>> partition_custom_ops;
    std::string compiled_graph;
    std::vector<uint8_t> blob;  // the bytes written into the blob buffer
    uint32_t compilers_alive = 0;
    uint32_t partitions_alive = 0;
};

// The global factory's graph-model creators with the compiler-side ones
// replaced by the stand-ins.
class wyx_test_factory : public ozm_nn_factory_base {
public:
    explicit wyx_test_factory(wyx_test_script& script) : script_(script) {}

    ozm_nn_compiler* create_compiler() override;
    ozm_nn_partition* create_partition() override;
    ozm_nn_blob* create_blob() override { return nullptr; }
    ozm_nn_lut* create_lut() override { return nullptr; }
    ozm_nn_graph_resize* create_graph_resize() override { return nullptr; }

private:
    wyx_test_script& script_;
};

#endif
