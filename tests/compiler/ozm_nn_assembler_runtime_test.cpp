// Blobs assembled from the sections real kernels build, read back by the
// runtime's blob reader and patched by it: every location the compiler
// records must lie inside its chunk and hold the addend the section wrote.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/aco_fake_sections.h"
#include "compiler/ozm_nn_aco_format.h"
#include "compiler/ozm_nn_assembler_file.h"
#include "compiler/kernel_layers_fixture.h"
#include "kernels/custom_layer_fixture.h"
#include "runtime/host_aco.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_cpc_section.h"
#include "sections/npu_custom_cmd_section.h"
#include "sections/npu_dma_section.h"
#include "sections/npu_hw_scope.h"

namespace {

using aco_test::rd16;
using aco_test::rd32;

// Pairs a hardware version with the alignment of its blobs. The kernels are built under the
// version and the file takes the alignment as an argument; neither is derived from the other here,
// so a new case has to give both.
struct version_case {
    npu_version version;
    uint32_t alignment;
};

using kernel_layers::conv_layer;

// The offset in the first buffer gives symbol $_14 an addend of 64, which the network test checks
// at its end. Ids 14 and 15 stay clear of 1 to 12, used by the three convolution layers.
std::unique_ptr<npu_kernel> custom_layer() {
    int configured = -1;
    std::unique_ptr<npu_kernel> k = kernel_test::custom_layer("$_14+64", "$_15", &configured);
    EXPECT_EQ(configured, 0);
    EXPECT_EQ(k->initialize(true), 0);
    return k;
}

// Where a chunk lies in the blob. A chunk does not store its own size, so the size comes from the
// blob header or from the chunk before it.
struct chunk_view {
    uint32_t offset;
    uint32_t size;
};

class AssemblerRuntimeTest : public testing::TestWithParam<version_case> {};

TEST_P(AssemblerRuntimeTest, TheRuntimeReadsAndPatchesEveryLocationOfACompiledNetwork) {
    const version_case& v = GetParam();
    // Declared ahead of the kernels and the file, so it is destroyed after them and covers their
    // whole life.
    npu_hw_scope hw(v.version);
    std::vector<std::unique_ptr<npu_kernel>> kernels;
    kernels.push_back(conv_layer({4, 4, 32, 4, 4, 32, 3, 3, 1, 1}, "conv_a", 1));
    kernels.push_back(conv_layer({14, 14, 64, 14, 14, 64, 1, 1, 1, 0}, "conv_b", 5));
    kernels.push_back(conv_layer({20, 20, 48, 20, 20, 32, 5, 5, 1, 2}, "conv_c", 9));
    kernels.push_back(custom_layer());

    // Enough layers for several chunks; the custom layer sits among them.
    ozm_nn_assembler_file file(v.alignment);
    uint32_t layers = 0, custom_layers = 0;
    // The same four kernels are added again and again, so one section serves many layers and each
    // use needs records of its own. The custom layer joins in rounds 1, 5 and so on up to 37, ten
    // times, which makes 40 x 3 + 10 = 130 layers.
    for (uint32_t round = 0; round < 40; ++round) {
        for (uint32_t i = 0; i < kernels.size(); ++i) {
            if (i == 3 && round % 4 != 1) continue;
            npu_bin_obj obj;
            ASSERT_EQ(kernels[i]->get_npu_obj(obj), 0);
            ASSERT_EQ(file.add_npu_bin_obj(obj), 0u);
            ++layers;
            custom_layers += i == 3;
        }
    }
    ASSERT_EQ(file.initialize(), 0u);
    const uint32_t total = file.get_total_size();
    std::vector<uint8_t> blob(total);
    std::vector<uint8_t> written;
    {
        std::ostringstream os;
        ASSERT_EQ(file.generate_aco(os), 0u);
        const std::string s = os.str();
        written.assign(s.begin(), s.end());
    }
    ASSERT_EQ(written.size(), total);
    // blob is patched in place further down, while written keeps the original bytes for the final
    // comparison. blob must not be resized once the container has been set up on its data.
    blob = written;

    host_aco_container c;
    ASSERT_EQ(host_aco_init_container(&c, blob.data(), total), 0);
    ASSERT_NE(c.patch_table, nullptr);
    ASSERT_NE(c.symbol_table, nullptr);

    // The chunk chain covers the blob from the header to the patch table.
    std::vector<chunk_view> chunks;
    uint32_t offset = ozm_nn_aco::kHeaderSize, size = rd32(blob, 20);
    while (true) {
        chunks.push_back({offset, size});
        // A chunk's id is its position in the chain counted from 1, so chunks[chunk_id - 1] finds
        // it again below.
        ASSERT_EQ(rd32(blob, offset), chunks.size());
        const uint32_t next = rd32(blob, offset + 4);
        if (next == 0) break;
        ASSERT_EQ(next, offset + size);
        size = rd16(blob, offset + 8);
        offset = next;
    }
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(rd32(blob, 16), chunks.size());
    EXPECT_EQ(chunks.back().offset + chunks.back().size, rd32(blob, 40));
    EXPECT_EQ(rd32(blob, 52), custom_layers);

    uint32_t locations = 0;
    for (const auto& symbol : file.tables().symbols()) {
        SCOPED_TRACE(symbol.first);
        const uint32_t id = static_cast<uint32_t>(std::stoul(symbol.first.substr(2)));
        const std::vector<host_aco_location> found = host_aco_patch_locations(&c, id);
        // The runtime's locations and the compiler's records are compared index by index, so they
        // have to agree in number and in order.
        ASSERT_EQ(found.size(), symbol.second.size());
        for (size_t i = 0; i < found.size(); ++i) {
            // The record is packed: its fields are copied before use.
            const uint32_t chunk_id = found[i].chunk_id, location = found[i].location, width = found[i].width;
            ASSERT_GE(chunk_id, 1u);
            ASSERT_LE(chunk_id, chunks.size());
            const chunk_view& chunk = chunks[chunk_id - 1];
            ASSERT_LE(location + width, chunk.size) << i;
            // Below the entry table nothing is patched.
            ASSERT_GE(location, ozm_nn_aco::kChunkHeaderSize) << i;
            // Until it is patched the word holds the addend alone, so this check has to come
            // before the patch call overwrites it.
            EXPECT_EQ(rd32(blob, chunk.offset + location), static_cast<uint32_t>(symbol.second[i].addend)) << i;
        }
        // Addresses lie 0x100000 apart, so a word patched for the wrong symbol shows up. Id 14
        // gets 0x10E00000, and with its addend of 64 the word becomes 0x10E00040.
        const uint32_t address = 0x10000000u + 0x100000u * id;
        ASSERT_EQ(host_aco_patch_by_encoded_id(&c, id, address), 0);
        for (size_t i = 0; i < found.size(); ++i) {
            const uint32_t chunk_id = found[i].chunk_id, location = found[i].location;
            const chunk_view& chunk = chunks[chunk_id - 1];
            EXPECT_EQ(rd32(blob, chunk.offset + location),
                      address + static_cast<uint32_t>(symbol.second[i].addend))
                << i;
            ++locations;
        }
    }
    EXPECT_EQ(file.tables().symbols().at("$_14").front().addend, 64);
    EXPECT_GT(locations, layers);
    // Patching wrote only the recorded words.
    size_t changed = 0;
    for (size_t i = 0; i < total; ++i) changed += blob[i] != written[i];
    // Four bytes per location are an upper bound, as a patched byte that keeps its value is not
    // counted.
    EXPECT_LE(changed, 4u * locations);
}

// The CPC program of a layer points each unit at its piece's offset inside
// the block of its kind: the second layer of a chunk, whose pieces all sit
// behind the first layer's.
TEST_P(AssemblerRuntimeTest, EachCpcProgramPointsAtItsLayersPieces) {
    const version_case& v = GetParam();
    npu_hw_scope hw(v.version);
    auto first = conv_layer({4, 4, 32, 4, 4, 32, 3, 3, 1, 1}, "conv_a", 1);
    auto second = conv_layer({14, 14, 64, 14, 14, 64, 1, 1, 1, 0}, "conv_b", 5);
    // Built from the same parameters as the second layer but as a separate kernel, so that setting
    // addresses in its CPC section leaves the layer given to the file alone.
    auto twin = conv_layer({14, 14, 64, 14, 14, 64, 1, 1, 1, 0}, "conv_b", 5);
    npu_bin_obj a, b, expected;
    first->get_npu_obj(a);
    second->get_npu_obj(b);
    twin->get_npu_obj(expected);

    int cal_a = 0;
    a.cal->get_size(cal_a);
    // The second layer's pieces begin where the first layer's end: at cal_a in the CAL block and
    // at dma_a in the DMA block. Empty slots add nothing.
    uint32_t dma_a = 0;
    for (npu_dma_section* d : a.dma) {
        int n = 0;
        if (d != nullptr && d->get_size(n) == 0) dma_a += static_cast<uint32_t>(n);
    }
    // The twin's program carries the offsets the text gives: CAL and every
    // DMA piece counted inside its block.
    expected.cpc->setConfigCpcAddr(NPU_CPC_CAL, static_cast<uint32_t>(cal_a));
    // Indexed by the DMA slot number, so its order has to follow npu_data_type.
    const npu_cpc_configure_type unit_of_slot[] = {NPU_CPC_DMA_INPUT,  NPU_CPC_DMA_WEIGHT, NPU_CPC_DMA_BIAS,
                                                   NPU_CPC_DMA_COEFF,  NPU_CPC_DMA_OUTPUT, NPU_CPC_DMA_INPUT2};
    uint32_t at = dma_a;
    for (uint32_t slot = 0; slot < npu_data_type_count; ++slot) {
        int n = 0;
        if (expected.dma[slot] == nullptr) {
            expected.cpc->setConfigCpcAddr(unit_of_slot[slot], 0);
            continue;
        }
        // The address is set before the offset moves on, so the first piece present gets dma_a and
        // the next one starts right behind it.
        expected.cpc->setConfigCpcAddr(unit_of_slot[slot], at);
        expected.dma[slot]->get_size(n);
        at += static_cast<uint32_t>(n);
    }
    expected.cpc->setConfigCpcAddr(NPU_CPC_CUSTOM, 0);
    int twin_size = 0;
    expected.cpc->get_size(twin_size);
    std::ostringstream program;
    ASSERT_EQ(expected.cpc->generateAcoSection(program), 0);

    ozm_nn_assembler_file file(v.alignment);
    ASSERT_EQ(file.add_npu_bin_obj(a), 0u);
    ASSERT_EQ(file.add_npu_bin_obj(b), 0u);
    ASSERT_EQ(file.initialize(), 0u);
    // The expected offsets hold only in a shared chunk. In a chunk of its own the second layer's
    // pieces would start at 0.
    ASSERT_EQ(file.chunks().size(), 1u);
    std::ostringstream os;
    ASSERT_EQ(file.generate_aco(os), 0u);
    const std::string blob = os.str();
    int cpc_a = 0;
    a.cpc->get_size(cpc_a);
    // The second CPC piece follows the first without padding, so the size of the first is all that
    // has to be added to the block's offset.
    const uint32_t piece = 64 + file.chunks()[0]->block_offset(ozm_nn_aco::KIND_CPC) + static_cast<uint32_t>(cpc_a);
    // These bytes are 0x480, or 1152, in little-endian order, the word that precedes each layer's
    // program. The length is given because the literal contains zeros, which would otherwise end
    // the string early.
    EXPECT_EQ(blob.substr(piece, 4), std::string("\x80\x04\0\0", 4));
    EXPECT_EQ(blob.substr(piece + 4, program.str().size()), program.str());
    // The reported size includes that leading word, although generateAcoSection leaves it to the
    // file to write.
    EXPECT_EQ(program.str().size() + 4, static_cast<size_t>(twin_size));
}

INSTANTIATE_TEST_SUITE_P(BothVersions, AssemblerRuntimeTest,
                         testing::Values(version_case{NPU_VERSION_1_1, 16}, version_case{NPU_VERSION_2_0, 32}));

}  // namespace
