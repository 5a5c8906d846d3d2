#ifndef CONVERTER_FIXTURE_H
#define CONVERTER_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/node_list_builder.h"
#include "api/zubrant_2_ozm.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph.h"
#include "graph/ozm_nn_node.h"
#include "graph/ozm_nn_port.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor.h"

// Ids of the records every converter test can use: a graph input with two
// outputs and the constants that operations commonly read.
enum fixture_id : uint32_t {
    kInputRecord = 1,   // outputs 0 and 1: (1, 4, 4, 8) uint8 each
    kMinusOne = 10,     // f32 -1
    kOne = 11,          // f32 1
    kZero = 12,         // f32 0
    kSix = 13,          // f32 6
    kWeights = 20,      // (3, 3, 8, 16)
    kDwWeights = 21,    // (3, 3, 8, 1)
    kBias16 = 22,       // (1, 1, 1, 16)
    kBias8 = 23,        // (1, 1, 1, 8)
    kStride = 30,       // dimensions (1, 2, 2, 1)
    kWindow = 31,       // dimensions (1, 3, 3, 1)
    kAxis3 = 32,        // i32 3
    kPads = 33,         // (1, 1, 4, 2): four (before, after) pairs
    kShape = 34,        // (1, 1, 1, 4): 1, 16, 8, 1
    kIntOne = 35,       // i32 1
    kExplicitPads = 36, // (1, 1, 1, 4): 1, 2, 3, 4
    kBeta = 37,         // f32 1.5
    kScales16 = 38,     // (1, 1, 1, 16) f32, channel c has 0.01 * (c + 1)
    kAxes = 39,         // (1, 1, 1, 2): 1, 2
    kAlpha8 = 40,       // (1, 1, 1, 8) f32
    kScale8 = 41,       // (1, 1, 1, 8)
    kDilation = 42,     // dimensions (1, 2, 2, 1)
    kOp = 50,           // the operation under test
};

// A node list holding those records, and the graph converted from it (the
// graph's constants point into the list, which therefore outlives it).
class converter_harness {
public:
    static constexpr uint32_t kWordBytes = 4;

    converter_harness() {
        b.op(kInputRecord, 0, {}, {node_list_builder::out({1, 4, 4, 8}), node_list_builder::out({1, 4, 4, 8})});
        b.scalar(kMinusOne, -1.0f);
        b.scalar(kOne, 1.0f);
        b.scalar(kZero, 0.0f);
        b.scalar(kSix, 6.0f);
        // Four bytes per element, enough for any element type an operand takes.
        b.constant(kWeights, 3, 3, 8, 16, std::vector<uint8_t>(3 * 3 * 8 * 16 * kWordBytes, 1));
        b.constant(kDwWeights, 3, 3, 8, 1, std::vector<uint8_t>(3 * 3 * 8 * kWordBytes, 1));
        b.constant(kBias16, 1, 1, 1, 16, std::vector<uint8_t>(16 * kWordBytes, 0));
        b.constant(kBias8, 1, 1, 1, 8, std::vector<uint8_t>(8 * kWordBytes, 0));
        b.values<int32_t>(kStride, 1, 2, 2, 1, {1, 1, 1, 1});
        b.values<int32_t>(kWindow, 1, 3, 3, 1, std::vector<int32_t>(9, 0));
        b.scalar_int(kAxis3, 3);
        b.values<int32_t>(kPads, 1, 1, 4, 2, {0, 0, 1, 1, 2, 2, 0, 0});
        b.values<int32_t>(kShape, 1, 1, 1, 4, {1, 16, 8, 1});
        b.scalar_int(kIntOne, 1);
        b.values<int32_t>(kExplicitPads, 1, 1, 1, 4, {1, 2, 3, 4});
        b.scalar(kBeta, 1.5f);
        std::vector<float> scales;
        for (int c = 0; c < 16; ++c) {
            scales.push_back(0.01f * static_cast<float>(c + 1));
        }
        b.values<float>(kScales16, 1, 1, 1, 16, scales);
        b.values<int32_t>(kAxes, 1, 1, 1, 2, {1, 2});
        b.values<float>(kAlpha8, 1, 1, 1, 8, std::vector<float>(8, 0.25f));
        b.constant(kScale8, 1, 1, 1, 8, std::vector<uint8_t>(8 * kWordBytes, 2));
        b.values<int32_t>(kDilation, 1, 2, 2, 1, {1, 1, 1, 1});
    }

    static input in(uint32_t src, uint32_t index = 0) { return node_list_builder::in(src, index); }
    static input data() { return in(kInputRecord, 0); }
    static input data2() { return in(kInputRecord, 1); }

    // The whole list through the converter.
    ozm_nn_graph* convert() {
        graph.reset(create_graph(&ozm_nn_factory::get(), "test-graph", b.list()));
        return graph.get();
    }

    // The records one by one through the dispatcher, with the constant map
    // filled first as the conversion does; the status of the first record
    // that fails (or 0). Leaves the context for inspection.
    uint32_t run_records(ozm_nn_factory* factory = &ozm_nn_factory::get()) {
        ctx = ozm_2_zubrant_obj();
        ctx.factory = factory;
        graph.reset(ctx.factory->create_graph("test-graph"));
        ctx.graph = graph.get();
        for (const _node* n = b.list()->head; n != nullptr; n = n->next) {
            if (n->kind != 0) {
                ctx.constants[n->node_id] = constant_view(*n);
            }
        }
        for (const _node* n = b.list()->head; n != nullptr; n = n->next) {
            if (n->kind == 0) {
                _append_std_node_ext_obj view = operation_view(*n);
                uint32_t status = handle_standard_node(&ctx, &view);
                if (status != 0) {
                    return status;
                }
            }
        }
        return 0;
    }

    // The node the context's map names for an id.
    ozm_nn_node* mapped(uint32_t id) {
        auto found = ctx.nodes.find(id);
        return found != ctx.nodes.end() ? found->second : nullptr;
    }

    ozm_nn_node* op_node(uint32_t id = kOp) { return graph ? graph->get_node_by_id(id) : nullptr; }

    static ozm_nn_tensor* out_tensor(ozm_nn_node* node) {
        ozm_nn_port* port = node != nullptr ? node->port(OZM_NN_PORT_OUTPUT, 0) : nullptr;
        return port != nullptr ? port->tensor() : nullptr;
    }

    static ozm_nn_tensor* in_tensor(ozm_nn_node* node, int index) {
        ozm_nn_port* port = node != nullptr ? node->port(OZM_NN_PORT_INPUT, index) : nullptr;
        return port != nullptr ? port->tensor() : nullptr;
    }

    node_list_builder b;
    std::unique_ptr<ozm_nn_graph> graph;
    ozm_2_zubrant_obj ctx;
};

class converter_fixture : public ::testing::Test, public converter_harness {};

#endif
