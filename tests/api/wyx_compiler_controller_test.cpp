// The compile driver over the compiler and partitioner stand-ins: property
// order, custom operations, the partition check with its CPU tails, status
// mapping and the compiler's results turned into network information.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "api/cpu_tail_patterns.h"
#include "api/wyx_graph_context.h"
#include "api/wyx_network_fixture.h"

namespace {

using prop_list = std::vector<std::pair<uint32_t, uint32_t>>;

// An unsupported part: INPUT -> ops... -> OUTPUT, with `inputs` input nodes.
ozm_nn_graph* tail_graph(const std::vector<ozm_nn_op_type>& ops, int inputs = 1) {
    graph_test_builder b;
    b.graph().set_name("tail");
    ozm_nn_node_base* prev = b.input(10);
    for (int i = 1; i < inputs; ++i) {
        b.input(10 + static_cast<uint32_t>(i));
    }
    uint32_t id = 20;
    for (ozm_nn_op_type op : ops) {
        ozm_nn_node_base* n = b.op(id++, op);
        b.connect(prev, n);
        prev = n;
    }
    b.connect(prev, b.output(30));
    return b.release();
}

class CompileDriver : public NetworkFixture {
protected:
    void split_into(std::vector<std::vector<ozm_nn_op_type>> tails, int supported_parts = 1, int inputs = 1) {
        script_.supported = false;
        script_.parts = [=](ozm_nn_graph&) {
            std::vector<ozm_nn_partition_item> parts;
            for (int i = 0; i < supported_parts; ++i) {
                parts.push_back({true, small_graph(i == 0 ? "g_sub0" : "g_sub2")});
            }
            for (const auto& ops : tails) {
                parts.push_back({false, tail_graph(ops, inputs)});
            }
            return parts;
        };
    }
};

TEST_F(CompileDriver, supported_graph_compiles_into_network_information) {
    ozm_nn_graph* graph = small_graph("g");
    ASSERT_EQ(compile(graph), 0);
    EXPECT_EQ(script_.compiled_graph, "g");
    EXPECT_EQ(tail_flags_, 0u);
    EXPECT_EQ(info_.num_layers, 3u);
    EXPECT_EQ(info_.network_data_id, 0xFFFFFFFFu);
    EXPECT_EQ(info_.intermediates_id, 0xFFFFFFFEu);
    EXPECT_EQ(info_.network_data.size, 4096u);
    EXPECT_EQ(info_.intermediates.size, 4096u);
    ASSERT_NE(info_.blob.cpu_addr, nullptr);
    EXPECT_EQ(std::memcmp(info_.blob.cpu_addr, script_.blob.data(), script_.blob.size()), 0);

    ASSERT_EQ(info_.num_inputs, 1u);
    ASSERT_EQ(info_.num_outputs, 1u);
    ASSERT_EQ(info_.num_io_entries, 2u);
    EXPECT_EQ(info_.io_entries[0].direction, 0u);
    EXPECT_EQ(info_.io_entries[0].node_id, 1u);
    EXPECT_EQ(info_.io_entries[1].direction, 1u);
    EXPECT_EQ(info_.io_entries[1].node_id, 3u);
    EXPECT_EQ(info_.io_entries[0].flags | info_.io_entries[1].flags, 0u);
    const _wyx_buffer_v2_t& in = info_.inputs[0];
    EXPECT_EQ(in.desc.buffer_id, info_.io_entries[0].buffer_id);
    EXPECT_EQ(info_.outputs[0].desc.buffer_id, info_.io_entries[1].buffer_id);
    EXPECT_EQ(in.mem.size, 12u);  // 2 x 2 x 3 unsigned bytes
    EXPECT_EQ(in.desc.quant_kind, 1u);
    EXPECT_EQ(in.desc.num_dims, 4u);
    EXPECT_EQ(in.desc.dims[0].dim_type, 2u);
    EXPECT_EQ(in.desc.dims[3].stride, 12u);
}

struct property_case {
    const char* what;
    uint32_t options;
    uint32_t hw_version;
    prop_list expected;
};

const property_case kProperties[] = {
    {"defaults", 0, 0x10000000, {{17, 3}, {1, 0}, {12, 0}, {5, 0}, {0, 1}}},
    {"x-tiling disabled", WYX_OPTION_NO_XTILING, 0x10000000, {{17, 1}, {1, 0}, {12, 0}, {5, 0}, {0, 1}}},
    {"compression", WYX_OPTION_COMPRESSION, 0x10000000, {{17, 3}, {1, 0}, {12, 1}, {5, 0}, {0, 1}}},
    {"hardware 2.0", 0, 0x20000000, {{17, 3}, {1, 0}, {12, 0}, {5, 1}, {0, 1}}},
    {"hardware 2.0 variant is not 2.0", 0, 0x20010000, {{17, 3}, {1, 0}, {12, 0}, {5, 0}, {0, 1}}},
};

TEST_F(CompileDriver, compile_properties_follow_options_and_hardware) {
    for (const property_case& c : kProperties) {
        script_.properties.clear();
        settings_.options = c.options;
        settings_.hw_version = c.hw_version;
        wyx_network_info_free_io(&info_);
        ASSERT_EQ(compile(small_graph("g")), 0) << c.what;
        EXPECT_EQ(script_.properties, c.expected) << c.what;
    }
}

TEST_F(CompileDriver, compression_notice_is_logged_from_level_four) {
    wyx_set_log_level(4);
    settings_.options = WYX_OPTION_COMPRESSION;
    ASSERT_EQ(compile(small_graph("g")), 0);
    EXPECT_TRUE(logged("compression enabled"));
}

TEST_F(CompileDriver, firmware_custom_operations_reach_partition_then_compiler) {
    settings_.custom_op_mask = 0xFFFFFFFF;
    ASSERT_EQ(compile(small_graph("g")), 0);
    const std::vector<std::pair<ozm_nn_op_type, bool>> expected = {
        {OZM_NN_OP_RESHAPE, true},   {OZM_NN_OP_DEPTH2SPACE, true}, {OZM_NN_OP_SPACE2DEPTH, true},
        {OZM_NN_OP_TRANSPOSE, true}, {OZM_NN_OP_SLICE, true},       {OZM_NN_OP_PAD, true},
        {OZM_NN_OP_POW, true}};
    EXPECT_EQ(script_.partition_custom_ops, expected);
    EXPECT_EQ(script_.compiler_custom_ops, expected);

    script_.partition_custom_ops.clear();
    settings_.custom_op_mask = (1u << 1) | (1u << 5) | (1u << 6) | (1u << 10) | (1u << 4);
    wyx_network_info_free_io(&info_);
    ASSERT_EQ(compile(small_graph("g")), 0);
    EXPECT_EQ(script_.partition_custom_ops,
              (std::vector<std::pair<ozm_nn_op_type, bool>>{{OZM_NN_OP_TRANSPOSE, true}}));
}

struct failure_case {
    const char* what;
    std::function<void(wyx_test_script&)> arrange;
    int32_t result;
    const char* message;
};

const failure_case kFailures[] = {
    {"no compiler", [](wyx_test_script& s) { s.no_compiler = true; }, 1, "create compiler error"},
    {"no partition", [](wyx_test_script& s) { s.no_partition = true; }, 2, "create partition error"},
    {"compiler init wrong state", [](wyx_test_script& s) { s.init_status = 7; }, 16, "init compiler error 7"},
    {"partition init failure", [](wyx_test_script& s) { s.partition_init_status = 1; }, 2,
     "partition init error 1"},
    {"compile unsupported", [](wyx_test_script& s) { s.compile_status = 2; }, 8, "compiler error 2"},
    {"compile other status", [](wyx_test_script& s) { s.compile_status = 3; }, 1, "compiler error 3"},
    {"bin objects", [](wyx_test_script& s) { s.get_object_status[0] = 5; }, 1, "compiler get bin object error 5"},
    {"io objects", [](wyx_test_script& s) { s.get_object_status[1] = 7; }, 16, "compiler get io object error 7"},
    {"sequence objects", [](wyx_test_script& s) { s.get_object_status[3] = 2; }, 8,
     "compiler get sequence object error 2"},
    {"partitioning", [](wyx_test_script& s) { s.supported = false; s.partition_status = 1; }, 2,
     "graph partitioning error 1"},
};

TEST_F(CompileDriver, failures_map_to_driver_results) {
    for (const failure_case& c : kFailures) {
        script_ = wyx_test_script();
        c.arrange(script_);
        android_log_capture::instance().clear();
        EXPECT_EQ(compile(small_graph("g")), c.result) << c.what;
        EXPECT_TRUE(logged(c.message)) << c.what;
        EXPECT_EQ(script_.compilers_alive + script_.partitions_alive, 0u) << c.what;
        wyx_network_info_free_io(&info_);
    }
    EXPECT_EQ(compile(nullptr), 1);
    EXPECT_TRUE(logged("create graph error"));
}

TEST_F(CompileDriver, status_mapping) {
    const std::pair<uint32_t, int32_t> rows[] = {{0, 0}, {1, 2}, {2, 8}, {3, 1}, {5, 1}, {7, 16}, {8, 1}};
    for (const auto& r : rows) {
        EXPECT_EQ(wyx_map_compile_status(r.first), r.second) << r.first;
    }
}

struct partition_case {
    const char* what;
    std::vector<std::vector<ozm_nn_op_type>> tails;
    int supported_parts;
    int inputs;
    bool dequantize_output;
    int32_t result;
    uint32_t tail_flags;
    uint32_t output_flags;
    const char* message;
};

const partition_case kPartitions[] = {
    {"softmax tail", {{OZM_NN_OP_SOFTMAX}}, 1, 1, false, 0, 0x100, 0x10, nullptr},
    {"softmax tail of a graph with a dequantised output", {{OZM_NN_OP_SOFTMAX}}, 1, 1, true, 0, 0x100, 0x11,
     nullptr},
    {"dequantize softmax: float output", {{OZM_NN_OP_DEQUANTIZE, OZM_NN_OP_SOFTMAX}}, 1, 1, false, 0, 0x300,
     0x12, nullptr},
    {"argmax tail", {{OZM_NN_OP_DEQUANTIZE, OZM_NN_OP_ARGMAX}}, 1, 1, true, 0, 0x400, 0x20, nullptr},
    {"argmax then softmax is left out", {{OZM_NN_OP_ARGMAX, OZM_NN_OP_SOFTMAX}}, 1, 1, false, 0, 0, 0,
     "Unsupported sub graph"},
    {"two unsupported parts", {{OZM_NN_OP_SOFTMAX}, {OZM_NN_OP_ARGMAX}}, 1, 1, false, 8, 0x100, 0,
     "Error: found more than one unsupported partition"},
    {"two supported parts", {}, 2, 1, false, 8, 0, 0, "Error: found more than one supported partition"},
    {"no supported part", {{OZM_NN_OP_SOFTMAX}}, 0, 1, false, 8, 0x100, 0,
     "compiler error: number of supported graph 0"},
    {"tail with two inputs", {{OZM_NN_OP_SOFTMAX}}, 1, 2, false, 8, 0, 0,
     "Unsupported sub graph with more than 1 input nodes"},
};

TEST_F(CompileDriver, partition_check_and_cpu_tails) {
    for (const partition_case& c : kPartitions) {
        script_ = wyx_test_script();
        tail_flags_ = 0;
        settings_.has_dequantize_output = c.dequantize_output;
        split_into(c.tails, c.supported_parts, c.inputs);
        android_log_capture::instance().clear();
        ASSERT_EQ(compile(small_graph("g")), c.result) << c.what;
        EXPECT_EQ(tail_flags_, c.tail_flags) << c.what;
        if (c.message != nullptr) {
            EXPECT_TRUE(logged(c.message)) << c.what;
        }
        if (c.result == 0) {
            EXPECT_EQ(script_.compiled_graph, "g_sub0") << c.what;
            ASSERT_EQ(info_.num_outputs, 1u) << c.what;
            EXPECT_EQ(info_.io_entries[1].flags, c.output_flags) << c.what;
            EXPECT_EQ(info_.io_entries[0].flags, 0u) << c.what;
        } else {
            EXPECT_EQ(script_.compiled_graph, "") << c.what;
        }
        wyx_network_info_free_io(&info_);
    }
}

TEST_F(CompileDriver, unsupported_tail_logs_at_error_priority) {
    split_into({{OZM_NN_OP_ARGMAX, OZM_NN_OP_SOFTMAX}});
    ASSERT_EQ(compile(small_graph("g")), 0);
    bool error_line = false;
    for (const auto& line : android_log_capture::instance().lines()) {
        error_line |= line.text == "Unsupported sub graph" && line.prio == 6;
    }
    EXPECT_TRUE(error_line);
}

TEST_F(CompileDriver, io_kinds_set_io_entry_flags) {
    script_.io_kind = {{1, 1}, {3, 3}};
    ASSERT_EQ(compile(small_graph("g")), 0);
    EXPECT_EQ(info_.io_entries[0].flags, 0x2u);  // quantize folded into the input
    EXPECT_EQ(info_.io_entries[1].flags, 0x1u);  // separate minimum and maximum
    wyx_network_info_free_io(&info_);
    script_.io_kind = {{1, 2}, {3, 2}};
    ASSERT_EQ(compile(small_graph("g")), 0);
    EXPECT_EQ(info_.io_entries[0].flags, 0x0u);
    EXPECT_EQ(info_.io_entries[1].flags, 0x2u);  // dequantize folded into the output
}

TEST_F(CompileDriver, softmax_beta_marks_the_outputs) {
    settings_.softmax_beta = 0.5f;
    ASSERT_EQ(compile(small_graph("g")), 0);
    EXPECT_EQ(info_.outputs[0].desc.dims[0].flags, 1u);
    EXPECT_EQ(info_.outputs[0].desc.softmax_beta, 0.5f);
    EXPECT_EQ(info_.inputs[0].desc.dims[0].flags, 0u);
}

TEST_F(CompileDriver, undescribable_io_tensor_frees_the_arrays) {
    // A float output cannot be described to the runtime.
    graph_test_builder b;
    ozm_nn_node_base* in = b.input(1);
    ozm_nn_node_base* out = b.output(3);
    b.connect(in, out);
    in->port(OZM_NN_PORT_OUTPUT, 0)->tensor()->quantization().type = OZM_NN_QUANT_NONE;
    EXPECT_EQ(compile(b.release()), 2);
    EXPECT_TRUE(logged("compiler convert_io_obj error -1"));
    EXPECT_EQ(info_.inputs, nullptr);
    EXPECT_EQ(info_.outputs, nullptr);
    EXPECT_EQ(info_.io_entries, nullptr);
}

}  // namespace
