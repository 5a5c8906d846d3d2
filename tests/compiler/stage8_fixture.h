/*
 * Supplies the compile state that exists after memory planning without running a compiler.
 * stage8_graph wires a chain of nodes, gives each operation a layer_target, and publishes the node
 * order, the targets and the allocator through stage_context, where the code under test looks them
 * up. The allocator, its buffers and the targets record how they are used in public fields. Other
 * public fields, set by a test beforehand, make them refuse, fail or run slowly.
 */
#ifndef STAGE8_FIXTURE_H
#define STAGE8_FIXTURE_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "compiler/aco_fake_sections.h"
#include "graph/graph_test_builder.h"
#include "graph/ozm_nn_graph_traverser_base.h"
#include "kernels/npu_bin_obj.h"
#include "kernels/npu_mem_model.h"
#include "runtime/ozm_nn_allocator.h"
#include "runtime/ozm_nn_buffer.h"
#include "targets/fake_context.h"
#include "targets/npu_perf_model.h"
#include "targets/ozm_nn_target_base.h"

// What data conversion and code generation need of a compile after memory
// planning: an order of nodes, their targets, an allocator and properties.
namespace stage8_test {

class list_traverser : public ozm_nn_graph_traverser_base {
public:
    explicit list_traverser(std::vector<ozm_nn_node_base*> nodes) : nodes_(std::move(nodes)) {}
    uint32_t init() override { return 0; }
    uint32_t count() override { return static_cast<uint32_t>(nodes_.size()); }
    // index must lie between 0 and count() - 1, since the vector access is not range-checked. The
    // result refers to the stored slot, so assigning through it changes the order itself.
    ozm_nn_node_base*& operator[](int index) override { return nodes_[static_cast<size_t>(index)]; }

private:
    std::vector<ozm_nn_node_base*> nodes_;
};

class heap_buffer : public ozm_nn_buffer {
public:
    // Bytes start as 0xAB, so a byte that was not written can be told from one written as zero.
    explicit heap_buffer(uint32_t size) : bytes(size, 0xAB) {}
    void* native() override {
        ++opened;
        return bytes.data();
    }
    int complete() override { return 0; }
    std::vector<uint8_t> bytes;
    int opened = 0;
};

class heap_allocator : public ozm_nn_allocator {
public:
    struct request {
        uint32_t size, alignment, flags;
    };
    ozm_nn_buffer* alloc(uint32_t size, uint32_t alignment, uint32_t flags) override {
        // Recorded before the refusal check, so a refused request still appears in requests while
        // buffers grows only for the ones served.
        requests.push_back({size, alignment, flags});
        if (refuse) return nullptr;
        buffers.emplace_back(new heap_buffer(size));
        // The allocator keeps ownership through buffers; the caller must not delete the result.
        return buffers.back().get();
    }
    // Does nothing, so a test can still inspect a buffer's bytes after the code under test has
    // given it back. The memory goes with the allocator.
    void free(ozm_nn_buffer*) override {}
    std::vector<request> requests;
    std::vector<std::unique_ptr<heap_buffer>> buffers;
    bool refuse = false;
};

class stage_context : public target_test::fake_context {
public:
    ozm_nn_allocator* get_allocator() override { return allocator; }
    ozm_nn_graph_traverser_base* get_graph_traverser() override { return order.get(); }
    // Not owned. It stays null until stage8_graph points it at its own allocator.
    ozm_nn_allocator* allocator = nullptr;
    std::unique_ptr<list_traverser> order;
};

// A target whose layer is a CAL piece and a CPC piece filled with its own
// byte; it records both operations and notices when they overlap.
class layer_target : public ozm_nn_target_base {
public:
    layer_target(npu_perf_model& model, ozm_nn_node_base& node, ozm_nn_compiler_internal& context, uint8_t fill,
                 uint32_t alignment)
        : ozm_nn_target_base(model, node, context), sections(alignment),
          cal(sections.cal(alignment + 32, fill)), cpc(sections.cpc(20, fill)) {}

    bool can_generate_code() const override { return generates_code; }
    uint32_t get_npu_object(npu_bin_obj& bin) override {
        // The two pieces stay owned by this target, so it must outlive the use of bin. The
        // pointers are set and the call is counted even when object_status reports a failure.
        enter();
        bin.cal = &cal;
        bin.cpc = &cpc;
        ++objects;
        leave();
        return object_status;
    }
    uint32_t generate_data() override {
        enter();
        ++conversions;
        // A plain field, unlike the atomic counters: read it after the converting thread has been
        // joined or otherwise synchronised with.
        data_thread = std::this_thread::get_id();
        leave();
        return data_status;
    }

    // Must be declared before cal and cpc. Members are initialised in declaration order, and both
    // references come from calls on this one.
    aco_test::fake_layers sections;
    aco_test::fake_cal& cal;
    aco_test::fake_cpc& cpc;
    bool generates_code = true;
    uint32_t object_status = 0;
    uint32_t data_status = 0;
    std::atomic<int> objects{0};
    std::atomic<int> conversions{0};
    // Stays true once set; nothing in this class clears it.
    std::atomic<bool> overlapped{false};
    std::thread::id data_thread;
    std::chrono::microseconds hold{0};

protected:
    uint32_t do_process() override { return 0; }

private:
    void enter() {
        // fetch_add returns the count before the call. The first caller sees 0; a second one
        // arriving before leave() sees 1 and marks the overlap.
        if (inside_.fetch_add(1) != 0) overlapped = true;
        // Sleeping after the count was raised keeps the target occupied for longer, so an
        // overlapping call is more likely to be noticed.
        if (hold.count() > 0) std::this_thread::sleep_for(hold);
    }
    void leave() { inside_.fetch_sub(1); }
    std::atomic<int> inside_{0};
};

// input -> n operations -> output, each operation with a layer target
// whose sections are filled with 0x10 + its position.
class stage8_graph {
public:
    explicit stage8_graph(uint32_t operations, uint32_t alignment = 16) {
        context.allocator = &allocator;
        // As the compiler's defaults have it: every layer goes into the blob.
        context.set(OZM_NN_COMPILE_PROP_SINGLE_LAYER, 0xFFFFFFFFu);
        std::vector<ozm_nn_node_base*> order;
        ozm_nn_node_base* prev = b.input(1);
        order.push_back(prev);
        for (uint32_t i = 0; i < operations; ++i) {
            // Operation ids start at 10, clear of the input's 1 and the output's 2.
            ozm_nn_node_base* op = b.op(10 + i);
            b.connect(prev, op);
            targets.emplace_back(new layer_target(model, *op, context, static_cast<uint8_t>(0x10 + i), alignment));
            // The context gets a plain pointer; ownership stays in targets.
            context.targets[op] = targets.back().get();
            order.push_back(op);
            prev = op;
        }
        ozm_nn_node_base* out = b.output(2);
        b.connect(prev, out);
        order.push_back(out);
        // For two operations the order is ids 1, 10, 11, 2, so count() is 4.
        context.order.reset(new list_traverser(order));
    }

    graph_test_builder b;
    stage_context context;
    heap_allocator allocator;
    npu_mem_model mem;
    npu_perf_model model{mem};
    // Declared last so that the layer targets are destroyed before the model, context and nodes
    // they were built with. Likewise mem comes before model, which is constructed from it.
    std::vector<std::unique_ptr<layer_target>> targets;
};

}  // namespace stage8_test

#endif
