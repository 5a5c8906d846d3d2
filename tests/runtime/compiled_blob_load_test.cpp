// A blob the compiler's assembler writes from real kernel layers, loaded by
// the runtime into the simulated device: the loader patches the network
// data and intermediate addresses into it and hands the driver the
// locations of the graph input and output.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/kernel_layers_fixture.h"
#include "compiler/ozm_nn_assembler_file.h"
#include "runtime/network_fixture.h"
#include "runtime/runtime_fixture.h"
#include "runtime/wyx_network_load.h"
#include "sections/npu_hw_scope.h"

namespace {

class CompiledBlobLoadTest : public RuntimeFixture {};

uint32_t rd32(const uint8_t* base, size_t at) {
    uint32_t v;
    std::memcpy(&v, base + at, 4);
    return v;
}

// input 3 -> conv -> intermediates -> conv -> output 5; weights and biases
// in the network data.
TEST_F(CompiledBlobLoadTest, TheLoaderPatchesAnAssembledBlob) {
    std::string bytes;
    ozm_nn_assembler_file file(32);
    std::vector<std::unique_ptr<npu_kernel>> layers;
    {
        npu_hw_scope hw(NPU_VERSION_2_0);
        layers.push_back(kernel_layers::conv_layer({8, 8, 32, 8, 8, 32, 3, 3, 1, 1}, "conv1",
                                                   {"$_3", "$_4294967295+256", "$_4294967295+9472", "$_4294967294"}));
        layers.push_back(kernel_layers::conv_layer({8, 8, 32, 8, 8, 32, 1, 1, 1, 0}, "conv2",
                                                   {"$_4294967294", "$_4294967295+9728", "$_4294967295+10752", "$_5"}));
        bytes = kernel_layers::assemble(layers, file);
    }

    test_network net(ctx_);
    ozm_nn_buffer_android* blob = net.alloc_copy(bytes.size());
    ASSERT_NE(blob, nullptr);
    std::memcpy(blob->native(), bytes.data(), bytes.size());
    blob->complete();
    net.info.blob = *blob->get_memory_object();
    net.info.blob.size = static_cast<uint32_t>(bytes.size());
    net.info.num_layers = 2;
    ASSERT_EQ(wyx_controller_load_network(ctx_, &net.info, 1, 1, 0), 0u);

    const sim_loaded_network loaded = sim().last_load();
    EXPECT_EQ(loaded.record.header_size, 64u + file.chunks()[0]->get_chunk_size());
    const auto& symbols = file.tables().symbols();
    std::vector<wyx_patch_entry> expected;
    for (const char* io : {"$_3", "$_5"}) {
        for (const npu_patch_info& p : symbols.at(io)) {
            expected.push_back({io[2] == '3' ? 3u : 5u, p.chunk_id, p.field_width, p.bit_count, p.bit_offset,
                                p.location});
        }
    }
    ASSERT_EQ(loaded.entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(loaded.entries[i].buffer_id, expected[i].buffer_id) << i;
        EXPECT_EQ(loaded.entries[i].chunk_id, expected[i].chunk_id) << i;
        EXPECT_EQ(loaded.entries[i].location, expected[i].location) << i;
    }

    // Every data and intermediate location holds its buffer's address plus
    // the record's addend.
    const uint8_t* device = sim().memory_at(ctx_->blob.npu_addr, net.info.blob.size);
    ASSERT_NE(device, nullptr);
    std::vector<uint32_t> chunk_offsets;
    uint32_t offset = 64;
    for (const auto& chunk : file.chunks()) {
        chunk_offsets.push_back(offset);
        offset += chunk->get_chunk_size();
    }
    const struct {
        const char* symbol;
        uint32_t address;
    } patched[] = {{"$_4294967295", ctx_->network_data.npu_addr}, {"$_4294967294", ctx_->intermediates.npu_addr}};
    uint32_t checked = 0;
    for (const auto& p : patched) {
        for (const npu_patch_info& record : symbols.at(p.symbol)) {
            EXPECT_EQ(rd32(device, chunk_offsets.at(record.chunk_id - 1) + record.location),
                      p.address + static_cast<uint32_t>(record.addend))
                << p.symbol;
            ++checked;
        }
    }
    EXPECT_GE(checked, 6u);
    EXPECT_EQ(wyx_controller_unload_network(ctx_), 0u);
}

}  // namespace
