/*
 * Plays back a wyx_test_script: the factory at the end makes a compiler and a partitioner that
 * hold a reference to one script, take their answers from it and write what was asked of them into
 * it. The compiler works in stages. init() stores the allocator, compile() lays out the io tensors
 * and fills the bins, and get_object() copies the results out. Handing out the bins also passes on
 * the duty to free their buffers. The partitioner keeps the graph from init() and passes it to the
 * script's parts function later.
 */
#include "api/wyx_test_compiler.h"

#include <cstring>

#include "graph/ozm_nn_graph.h"
#include "graph/ozm_nn_node.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor.h"
#include "runtime/aco_blob_builder.h"
#include "runtime/ozm_nn_allocator.h"
#include "runtime/ozm_nn_buffer.h"

namespace {

class test_compiler : public ozm_nn_compiler {
public:
    explicit test_compiler(wyx_test_script& s) : s_(s) { ++s_.compilers_alive; }
    ~test_compiler() override {
        // Buffers not handed out go back to the allocator, as the
        // compiler's own result stage does.
        if (!bins_taken_ && allocator_ != nullptr) {
            // This also covers a compile() that failed halfway, since bins_ then holds just the
            // items added before the failure. The allocator must still exist at this point.
            for (ozm_nn_bin_item_info& item : bins_) {
                allocator_->free(item.buffer);
            }
        }
        --s_.compilers_alive;
    }

    uint32_t version() const override { return 100; }
    uint32_t init(ozm_nn_allocator& allocator) override {
        allocator_ = &allocator;
        return s_.init_status;
    }
    uint32_t deinit() override { return 0; }
    uint32_t compile(ozm_nn_graph& graph) override {
        // Recorded before the scripted status is looked at, so a test can see which graph reached
        // the compiler even when the compile is told to fail.
        s_.compiled_graph = graph.name();
        if (s_.compile_status != 0) {
            return s_.compile_status;
        }
        std::vector<ozm_nn_node*> inputs;
        std::vector<ozm_nn_node*> outputs;
        graph.get_input_nodes(inputs);
        graph.get_output_nodes(outputs);
        uint32_t position = 0;
        for (ozm_nn_node* n : inputs) {
            add_io(*n, true, n->port(OZM_NN_PORT_OUTPUT, 0), position++);
        }
        position = 0;
        for (ozm_nn_node* n : outputs) {
            add_io(*n, false, n->port(OZM_NN_PORT_INPUT, 0), position++);
        }
        // The io tensors were added above because build_blob() names them. These two bins come
        // first so that the blob's bin is the last one, which bins_.back() relies on below.
        if (!add_bin(OZM_NN_BIN_ITEM_NETWORK, OZM_NN_NETWORK_DATA_ID, s_.network_data_size, 2) ||
            !add_bin(OZM_NN_BIN_ITEM_INTERMEDIATE, OZM_NN_INTERMEDIATE_ID, s_.intermediate_size, 3)) {
            return 1;
        }
        s_.blob = build_blob();
        if (!add_bin(OZM_NN_BIN_ITEM_BLOB, 0, static_cast<uint32_t>(s_.blob.size()), 2)) {
            return 1;
        }
        ozm_nn_buffer* blob = bins_.back().buffer;
        std::memcpy(blob->native(), s_.blob.data(), s_.blob.size());
        blob->complete();
        // Ids count from 1 while names and the last field count from 0: the default three layers
        // give ids 1 to 3, named layer0 to layer2.
        for (uint32_t i = 0; i < s_.layers; ++i) {
            sequence_.push_back({i + 1, OZM_NN_OP_CONV2D, "layer" + std::to_string(i), {}, i});
        }
        return 0;
    }
    uint32_t get_object(ozm_nn_obj_type kind, void* out) override {
        // The bound is tested before the lookup, so a larger kind is not used as an index and
        // falls through to the default answer 5.
        if (kind <= OZM_NN_OBJ_EXE_SEQUENCE && s_.get_object_status[kind] != 0) {
            return s_.get_object_status[kind];
        }
        switch (kind) {
        case OZM_NN_OBJ_BIN:
            *static_cast<ozm_nn_bin_info*>(out) = bins_;
            // Set on success only. A scripted failure for the bins returns earlier, and the
            // destructor then still frees the buffers.
            bins_taken_ = true;
            return 0;
        case OZM_NN_OBJ_IO:
            *static_cast<ozm_nn_io_info*>(out) = ios_;
            return 0;
        case OZM_NN_OBJ_EXE_SEQUENCE:
            *static_cast<ozm_nn_exe_sequence_info*>(out) = sequence_;
            return 0;
        default:
            return 5;
        }
    }
    uint32_t set_property(ozm_nn_compile_prop id, uint32_t value) override {
        s_.properties.emplace_back(id, value);
        return 0;
    }
    uint32_t get_property(ozm_nn_compile_prop) const override { return 0; }
    uint32_t get_model_config(ozm_nn_config_info&) override { return 0; }
    uint32_t set_custom_op(ozm_nn_op_type op, bool enable) override {
        s_.compiler_custom_ops.emplace_back(op, enable);
        return 0;
    }

private:
    void add_io(ozm_nn_node& node, bool input, ozm_nn_port_base* port, uint32_t position) {
        ozm_nn_tensor* t = port != nullptr ? port->tensor() : nullptr;
        if (t == nullptr) {
            return;
        }
        // Memory planning would give the tensor its layout: depth, width,
        // height innermost first.
        const ozm_nn_tensor_shape& shape = t->shape();
        ozm_nn_data_storage& st = t->storage();
        // The batch, shape[0], is left out of both the layout and the size. A {1, 4, 4, 8} tensor
        // of one-byte elements gets depth 8, width 4, height 4 and a size of 4 * 4 * 8 = 128.
        st.layout = {{OZM_NN_DIM_DEPTH, 0, uint32_t(shape[3]), uint32_t(shape[3])},
                     {OZM_NN_DIM_WIDTH, 0, uint32_t(shape[2]), uint32_t(shape[2])},
                     {OZM_NN_DIM_HEIGHT, 0, uint32_t(shape[1]), uint32_t(shape[1])}};
        st.size = uint32_t(shape[1] * shape[2] * shape[3]) * t->element_size();
        // A node the script does not list gets io kind 0.
        const auto kind = s_.io_kind.find(node.id());
        ios_.push_back({input, kind == s_.io_kind.end() ? 0 : kind->second, node.id(), t->id(), t, position, 1});
    }
    bool add_bin(uint32_t kind, uint32_t id, uint32_t size, uint32_t flags) {
        // A size of zero is no failure: the item is still listed, with a null buffer and size 0.
        // Only a refused allocation returns false.
        ozm_nn_buffer* b = size == 0 ? nullptr : allocator_->alloc(size, 4096, flags);
        if (size != 0 && b == nullptr) {
            return false;
        }
        bins_.push_back({kind, id, b, 0, size});
        return true;
    }
    std::vector<uint8_t> build_blob() const {
        aco_blob_builder a;
        a.chunks = {{7, 256, {1, 2, 3}}};
        a.symbols.push_back({"$_" + std::to_string(OZM_NN_NETWORK_DATA_ID), 0, {{7, 4, 32, 0, 100, 0}}});
        a.symbols.push_back({"$_" + std::to_string(OZM_NN_INTERMEDIATE_ID), 0, {{7, 4, 32, 0, 104, 0}}});
        // The two symbols above use 100 and 104, so io tensors continue in steps of 4 in the order
        // of ios_: inputs at 108, 112 and so on, then outputs.
        uint32_t at = 108;
        for (const ozm_nn_io_item_info& io : ios_) {
            a.symbols.push_back({"$_" + std::to_string(io.tensor_id), 0, {{7, 4, 32, 0, at, 0}}});
            at += 4;
        }
        return a.build();
    }

    wyx_test_script& s_;
    ozm_nn_allocator* allocator_ = nullptr;
    ozm_nn_bin_info bins_;
    bool bins_taken_ = false;
    ozm_nn_io_info ios_;
    ozm_nn_exe_sequence_info sequence_;
};

class test_partition : public ozm_nn_partition {
public:
    explicit test_partition(wyx_test_script& s) : s_(s) { ++s_.partitions_alive; }
    ~test_partition() override { --s_.partitions_alive; }

    uint32_t init(ozm_nn_graph& graph) override {
        graph_ = &graph;
        return s_.partition_init_status;
    }
    bool supported() override { return s_.supported; }
    uint32_t partition(std::vector<ozm_nn_partition_item>& items) override {
        if (s_.partition_status != 0) {
            return s_.partition_status;
        }
        if (s_.parts) {
            // Items are appended, so what the caller already had in the list stays. With a parts
            // function set, init() must have run first, because graph_ is dereferenced here.
            for (const ozm_nn_partition_item& item : s_.parts(*graph_)) {
                items.push_back(item);
            }
        }
        return 0;
    }
    uint32_t set_property(ozm_nn_partition_prop, uint32_t) override { return 0; }
    uint32_t set_custom_op(ozm_nn_op_type op, bool enable) override {
        s_.partition_custom_ops.emplace_back(op, enable);
        return 0;
    }

private:
    wyx_test_script& s_;
    ozm_nn_graph* graph_ = nullptr;
};

}  // namespace

ozm_nn_compiler* wyx_test_factory::create_compiler() {
    // Each call makes a new object that adds itself to the script's alive count and leaves it on
    // deletion, so a count above zero after the driver is done shows an object still held.
    return script_.no_compiler ? nullptr : new test_compiler(script_);
}

ozm_nn_partition* wyx_test_factory::create_partition() {
    return script_.no_partition ? nullptr : new test_partition(script_);
}
