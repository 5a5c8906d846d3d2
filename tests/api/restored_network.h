#ifndef RESTORED_NETWORK_H
#define RESTORED_NETWORK_H

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "api/wyx_graph_context.h"
#include "api/wyx_graph_table.h"
#include "runtime/host_aco.h"
#include "zubrant_wyx_nn.h"

// A loaded graph's blob with every patched field set back to its addend
// alone, so that blobs loaded at other addresses compare equal.
inline std::vector<uint8_t> unpatched_blob(uint32_t graph) {
    wyx_graph_context* ctx = graph_id_table_lookup(graph);
    EXPECT_NE(ctx, nullptr);
    if (ctx == nullptr || ctx->network_info.blob.cpu_addr == nullptr) return {};
    const uint8_t* blob = static_cast<const uint8_t*>(ctx->network_info.blob.cpu_addr);
    std::vector<uint8_t> copy(blob, blob + ctx->network_info.blob.size);
    host_aco_container c;
    EXPECT_EQ(host_aco_init_container(&c, copy.data(), static_cast<uint32_t>(copy.size())), 0);
    uint32_t symbols = 0, table = 0;
    std::memcpy(&symbols, &copy[32], 4);
    std::memcpy(&table, &copy[28], 4);
    EXPECT_GE(symbols, 2u);
    for (uint32_t i = 0; i < symbols; ++i) {
        const char* name = reinterpret_cast<const char*>(&copy[table + 130 * i + 2]);
        EXPECT_EQ(host_aco_patch_by_name(&c, name, 0), 0) << name;
    }
    return copy;
}

// The prepared graph serialised and restored through the graph API into a
// new graph: its id, or 0 when a step failed.
inline uint32_t restored_copy(uint32_t graph) {
    uint32_t size = 0;
    EXPECT_EQ(zubrant_wyx_nn_serialize_size(graph, &size), 0);
    std::vector<uint8_t> image(size);
    if (size == 0 || zubrant_wyx_nn_serialize(graph, image.data(), size) != 0) {
        ADD_FAILURE() << "serialize";
        return 0;
    }
    uint32_t restored = 0;
    EXPECT_EQ(zubrant_wyx_nn_deserialize(image.data(), size, &restored), 0);
    EXPECT_NE(restored, graph);
    return restored;
}

#endif
