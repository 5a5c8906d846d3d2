// The bundled network of the tools compiled by the real pipeline: every
// stage runs, and the blob it writes is one the runtime reads, every patch
// location inside its chunk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/aco_fake_sections.h"
#include "compiler/bundled_compile_fixture.h"
#include "runtime/host_aco.h"
#include "support/dma_compile_view.h"

namespace {

class BundledNetworkCompile : public testing::TestWithParam<uint32_t> {};

TEST_P(BundledNetworkCompile, CompilesIntoABlobTheRuntimeReads) {
    bundled_compile::result r = bundled_compile::compile(GetParam());
    ASSERT_TRUE(r.built);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.layers, bundled::kLayerCount);
    ASSERT_GE(r.blob.size(), 64u);
    EXPECT_EQ(aco_test::rd32(r.blob, 12), r.blob.size());

    host_aco_container c;
    ASSERT_EQ(host_aco_init_container(&c, r.blob.data(), static_cast<uint32_t>(r.blob.size())), 0);
    std::vector<uint32_t> chunk_offsets, chunk_sizes;
    for (uint32_t offset = 64, size = aco_test::rd32(r.blob, 20);;) {
        chunk_offsets.push_back(offset);
        chunk_sizes.push_back(size);
        const uint32_t next = aco_test::rd32(r.blob, offset + 4);
        if (next == 0) break;
        size = aco_test::rd16(r.blob, offset + 8);
        offset = next;
    }
    // Every symbol of the table; the network data and intermediates at
    // least, each with locations inside their chunks.
    const uint32_t symbols = aco_test::rd32(r.blob, 32), table = aco_test::rd32(r.blob, 28);
    ASSERT_GE(symbols, 2u);
    uint32_t locations = 0;
    for (uint32_t i = 0; i < symbols; ++i) {
        const std::string name(reinterpret_cast<const char*>(&r.blob[table + 130 * i + 2]));
        ASSERT_EQ(name.rfind("$_", 0), 0u) << name;
        const uint32_t id = static_cast<uint32_t>(std::stoul(name.substr(2)));
        for (const host_aco_location& l : host_aco_patch_locations(&c, id)) {
            const uint32_t chunk_id = l.chunk_id, location = l.location, width = l.width;
            ASSERT_GE(chunk_id, 1u) << name;
            ASSERT_LE(chunk_id, chunk_offsets.size()) << name;
            EXPECT_LE(location + width, chunk_sizes[chunk_id - 1]) << name;
            ++locations;
        }
        EXPECT_EQ(host_aco_patch_by_encoded_id(&c, id, 0x40000000u + 0x1000000u * i), 0) << name;
    }
    EXPECT_GE(locations, 4u * bundled::kLayerCount);
}

TEST_P(BundledNetworkCompile, RepeatedMiddleLayersCompileToo) {
    const bundled_compile::result r = bundled_compile::compile(GetParam(), 2);
    ASSERT_TRUE(r.built);
    EXPECT_EQ(r.layers, bundled::layers(2).size());
    EXPECT_FALSE(r.blob.empty());
}

// What every DMA image of the network moves, decoded from the blob: inside
// its buffer and TCM, rows and pixels stepping on, every layer writing its
// whole output and reading what it needs of its input.
TEST_P(BundledNetworkCompile, EveryTransferPassesTheChecks) {
    for (uint32_t repeats : {1u, 2u}) {
        wyx_test::dma_check_report report;
        const bundled_compile::result r = bundled_compile::compile(
            GetParam(), repeats, [&](ozm_nn_compiler_base& c) { report = wyx_test::dma_compile_view::check(c); });
        ASSERT_EQ(r.status, 0u);
        EXPECT_TRUE(report.clean()) << report.text();
        EXPECT_EQ(report.layers, r.layers);
        EXPECT_GE(report.reads, 3u * r.layers);
        EXPECT_EQ(report.writes, r.layers);
    }
}

INSTANTIATE_TEST_SUITE_P(BothVersions, BundledNetworkCompile, testing::Values(0u, 1u));

}  // namespace
