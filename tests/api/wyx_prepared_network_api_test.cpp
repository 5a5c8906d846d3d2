// Prepare and the serialised prepared network through the exported API: a
// graph file prepares up to the missing compiler, and a network serialised
// from a stand-in compile restores, loads, executes and tears down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "api/fuzz_seed_writer.h"
#include "api/restored_network.h"
#include "api/wyx_graph_serialize.h"
#include "api/wyx_network_fixture.h"
#include "runtime/wyx_memory_layout.h"
#include "support/network_builder.h"
#include "zubrant_wyx_nn.h"

namespace {

class PreparedNetworkApi : public NetworkFixture {
protected:
    std::vector<uint8_t> serialized() { return serialized_network(); }
};

// A lone argmin is nothing the accelerator runs and no CPU tail either.
TEST_F(PreparedNetworkApi, graph_file_the_compiler_refuses_stays_unprepared) {
    std::unique_ptr<ozm_nn_graph> graph(small_graph("g", OZM_NN_OP_ARGMIN));
    std::ostringstream os;
    ASSERT_EQ(graph->serialize(os, true), 0u);
    const std::string model = os.str();
    uint32_t id = 0;
    ASSERT_EQ(zubrant_wyx_nn_init(&id), 0);
    EXPECT_EQ(zubrant_wyx_nn_prepare_from_offline_model(id, reinterpret_cast<const uint8_t*>(model.data()),
                                                        static_cast<uint32_t>(model.size())),
              -16);
    EXPECT_FALSE(logged("create graph error"));
    EXPECT_TRUE(logged("Compiler call failed [0x"));
    // Still not fresh: a second offline prepare is refused by state.
    EXPECT_EQ(zubrant_wyx_nn_prepare_from_offline_model(id, reinterpret_cast<const uint8_t*>(model.data()),
                                                        static_cast<uint32_t>(model.size())),
              -3);
    EXPECT_EQ(zubrant_wyx_nn_teardown(id), 0);
}

TEST_F(PreparedNetworkApi, restored_network_executes_like_the_original) {
    sim_npu_device::instance().set_exec_hook(plus_one);
    const std::vector<uint8_t> b = serialized();
    uint32_t id = 0;
    ASSERT_EQ(zubrant_wyx_nn_deserialize(b.data(), static_cast<uint32_t>(b.size()), &id), 0);
    ASSERT_NE(id, 0u);
    // The graph goes whatever the checks below find.
    struct teardown {
        uint32_t id;
        ~teardown() { zubrant_wyx_nn_teardown(id); }
    } guard{id};

    uint32_t layers = 0;
    EXPECT_EQ(zubrant_wyx_nn_get_num_nodes_in_graph(id, &layers), 0);
    EXPECT_EQ(layers, info_.num_layers);
    uint32_t size = 0;
    EXPECT_EQ(zubrant_wyx_nn_serialize_size(id, &size), 0);
    EXPECT_EQ(size, b.size());
    std::vector<uint8_t> again(size);
    EXPECT_EQ(zubrant_wyx_nn_serialize(id, again.data(), size), 0);
    EXPECT_EQ(std::memcmp(again.data(), b.data(), 148), 0);
    EXPECT_EQ(zubrant_wyx_nn_serialize(id, again.data(), size - 1), -13);

    std::vector<uint8_t> in(12);
    for (uint32_t i = 0; i < 12; ++i) {
        in[i] = static_cast<uint8_t>(i * 3);
    }
    std::vector<uint8_t> out(12, 0);
    uint32_t batches = 0, height = 0, width = 0, depth = 0, length = 0;
    ASSERT_EQ(zubrant_wyx_nn_execute(id, 1, 2, 2, 3, in.data(), 12, &batches, &height, &width, &depth, out.data(),
                                     12, &length),
              0);
    EXPECT_EQ(batches, 1u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(depth, 3u);
    EXPECT_EQ(length, 12u);
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(out[i], in[i] + 1) << i;
    }
}

std::vector<std::pair<uint32_t, std::string>> g_callback_lines;

void keep_line(uint32_t level, uint32_t, uint32_t, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_callback_lines.emplace_back(level, text);
}

// A driver that refuses to unload keeps the network loaded: teardown still
// succeeds (it has no result for this), and the error line with the
// network's handle reaches the Android log and the graph's callback.
TEST_F(PreparedNetworkApi, refused_unload_is_logged_with_the_network_handle) {
    const std::vector<uint8_t> b = serialized();
    uint32_t id = 0;
    ASSERT_EQ(zubrant_wyx_nn_deserialize(b.data(), static_cast<uint32_t>(b.size()), &id), 0);
    ASSERT_EQ(zubrant_wyx_nn_set_config_params(id, ZUBRANT_WYX_NN_CONFIG_LOG_FN, reinterpret_cast<void*>(keep_line), 8),
              0);
    const uint32_t handle = sim_npu_device::instance().last_load().handle;
    ASSERT_NE(handle, 0u);
    char line[64];
    std::snprintf(line, sizeof line, "Could not unload network 0x%x, IOCTL failure", handle);
    g_callback_lines.clear();
    sim_npu_device::instance().fail_request(YKM_NPU_UNLOAD_NETWORK);
    EXPECT_EQ(zubrant_wyx_nn_teardown(id), 0);
    EXPECT_TRUE(logged(line));
    EXPECT_NE(std::find(g_callback_lines.begin(), g_callback_lines.end(), std::make_pair(0u, std::string(line) + "\n")),
              g_callback_lines.end());
    EXPECT_EQ(sim_npu_device::instance().loaded_networks().size(), 1u);
    sim_npu_device::instance().reset();
}

TEST_F(PreparedNetworkApi, refused_buffers_leave_no_graph) {
    std::vector<uint8_t> b = serialized();
    b[0] = 'X';
    uint32_t id = 0;
    EXPECT_EQ(zubrant_wyx_nn_deserialize(b.data(), static_cast<uint32_t>(b.size()), &id), -14);
    EXPECT_TRUE(logged("zubrant_wyx_nn_deserialize: do_graph_deserialize error:-14"));
    EXPECT_EQ(zubrant_wyx_nn_deserialize(b.data(), 10, &id), -14);
}

TEST_F(PreparedNetworkApi, a_stored_pool_size_beyond_the_bound_fails_the_load) {
    std::vector<uint8_t> b = serialized();
    const uint32_t huge = 0x6e6f692fu;  // the settings' preallocated group count
    std::memcpy(b.data() + 68, &huge, sizeof(huge));
    uint32_t id = 7;
    EXPECT_EQ(zubrant_wyx_nn_deserialize(b.data(), static_cast<uint32_t>(b.size()), &id), -11);
    EXPECT_TRUE(logged("Could not create buffer groups"));
    EXPECT_TRUE(logged("zubrant_wyx_nn_deserialize: do prepare error:-11"));
}

// The stored layer count sizes the firmware statistics of every execute at
// debug level 3. A count the blob cannot hold is refused at restore; the
// largest it can hold restores and executes at level 3 with per-layer
// statistics of a bounded size.
TEST_F(PreparedNetworkApi, a_stored_layer_count_is_bounded_by_the_blob) {
    sim_npu_device::instance().set_exec_hook(plus_one);
    const std::vector<uint8_t> written = serialized();
    constexpr size_t kLayerWord = 52 + 28 + 20 + 16;  // network block + 16
    constexpr size_t kBlobSizeWord = 52 + 28 + 20 + 36 + 4;
    uint32_t blob_size = 0;
    std::memcpy(&blob_size, written.data() + kBlobSizeWord, 4);
    const uint32_t fits = (blob_size - 64) / 4;
    struct Case {
        const char* name;
        uint32_t layers;
        int32_t restore;
    } cases[] = {
        {"as many layers as the blob holds", fits, 0},
        {"one layer more", fits + 1, -13},
        {"a count whose statistics size wraps 32 bits", 451736061u, -13},
        {"the largest count", 0xFFFFFFFFu, -13},
    };
    for (const Case& k : cases) {
        android_log_capture::instance().clear();
        std::vector<uint8_t> b = written;
        std::memcpy(b.data() + kLayerWord, &k.layers, 4);
        write_fuzz_bytes("deserialize", std::string("layers ") + k.name, b);
        uint32_t id = 0;
        ASSERT_EQ(zubrant_wyx_nn_deserialize(b.data(), static_cast<uint32_t>(b.size()), &id), k.restore) << k.name;
        if (k.restore != 0) {
            EXPECT_TRUE(logged("layers do not fit a blob of")) << k.name;
            EXPECT_EQ(id, 0u) << k.name;
            continue;
        }
        ASSERT_EQ(zubrant_wyx_nn_set_debug_level(id, 3), 0);
        std::vector<uint8_t> in(12, 1), out(12, 0);
        uint32_t batches = 0, height = 0, width = 0, depth = 0, length = 0;
        EXPECT_EQ(zubrant_wyx_nn_execute(id, 1, 2, 2, 3, in.data(), 12, &batches, &height, &width, &depth,
                                         out.data(), 12, &length),
                  0)
            << k.name;
        EXPECT_EQ(out[11], 2) << k.name;
        const ykm_npu_exec_network_v2 exec = sim_npu_device::instance().last_exec();
        EXPECT_EQ(exec.flags, YKM_NPU_EXEC_STATS_LAYERS) << k.name;
        EXPECT_EQ(exec.stats_size, (uint64_t{k.layers} + 1) * 16) << k.name;
        EXPECT_TRUE(logged("firmware time: layer[" + std::to_string(k.layers - 1) + "]")) << k.name;
        wyx_set_log_level(0);
        EXPECT_EQ(zubrant_wyx_nn_teardown(id), 0);
    }
}

// The element-wise layers stream their inputs and output in blocks, and
// the compiler gives a graph input or output they read or write room for
// the last block: its buffer is larger than its stored records address.
// Such networks restore on both versions.
TEST(PreparedNetworkRestore, io_buffers_with_room_for_a_last_block_restore) {
    const uint32_t versions[] = {0x10010000u, 0x20010000u};
    for (uint32_t version : versions) {
        for (const bool multiply : {false, true}) {
            SCOPED_TRACE(std::string(multiply ? "multiply" : "add") + " on " + std::to_string(version));
            sim_npu_config config;
            config.hw_version = version;
            sim_npu_device::instance().reset(config);
            network_builder b(7);
            const network_builder::map x = b.input(57, 45, 33), y = b.input(57, 45, 33);
            b.output({multiply ? b.mul(x, y) : b.add(x, y)});
            uint32_t graph = 0;
            ASSERT_EQ(zubrant_wyx_nn_init(&graph), 0);
            ASSERT_EQ(zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0);
            ASSERT_EQ(b.append_to(graph), 0);
            ASSERT_EQ(zubrant_wyx_nn_prepare(graph), 0);
            const wyx_network_info& info = graph_id_table_lookup(graph)->network_info;
            uint32_t with_room = 0;
            for (uint32_t i = 0; i < info.num_inputs + info.num_outputs; ++i) {
                const _wyx_buffer_v2_t& r = i < info.num_inputs ? info.inputs[i] : info.outputs[i - info.num_inputs];
                wyx_memory_layout layout;
                ASSERT_NE(get_memory_layout(r.desc, layout), WYX_LAYOUT_INVALID);
                with_room += r.mem.size > layout.total_bytes;
            }
            EXPECT_GT(with_room, 0u);
            const uint32_t restored = restored_copy(graph);
            EXPECT_NE(restored, 0u);
            zubrant_wyx_nn_teardown(restored);
            zubrant_wyx_nn_teardown(graph);
        }
    }
    sim_npu_device::instance().reset();
}

}  // namespace
