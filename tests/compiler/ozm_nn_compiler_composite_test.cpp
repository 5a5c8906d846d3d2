/*
 * Tests the code generation stage and the data conversion stage on their own, then the composite
 * that runs the two side by side on separate threads. The fixture's graph supplies a context, an
 * allocator that records its requests, and layer targets that count their calls and answer with a
 * status set by the test. Code generation walks the targets in order, asks the allocator for one
 * buffer and publishes it as a bin item, so most checks read the blob's bytes, the bin info or the
 * counters. Failures are also checked through the log.
 */
#include "compiler/ozm_nn_compiler_composite.h"

#include <gtest/gtest.h>

#include <string>

#include "compiler/compiler_test_support.h"
#include "compiler/ozm_nn_aco_format.h"
#include "compiler/ozm_nn_assembler_file.h"
#include "compiler/ozm_nn_compiler_code.h"
#include "compiler/ozm_nn_compiler_data.h"
#include "compiler/stage8_fixture.h"
#include "graph/ozm_nn_compiler_status.h"

namespace {

using aco_test::rd16;
using aco_test::rd32;
using stage8_test::stage8_graph;

struct logged {
    uint32_t status;
    std::string log;
};

// Runs the call at log level 1 with stdout captured. The status is stored before the capture is
// read, so the log holds everything the call printed.
template <typename Run>
logged capture(Run run) {
    log_level_guard level;
    ozm_nn_logging::set_level(1);
    testing::internal::CaptureStdout();
    const uint32_t status = run();
    return {status, testing::internal::GetCapturedStdout()};
}

TEST(CompilerCode, TheBlobGoesIntoABufferOfItsSizeAndBecomesTheBlobItem) {
    stage8_graph g(3);
    ozm_nn_compiler_code code(g.context);
    ASSERT_EQ(code.compile(g.b.graph()), 0u);
    ASSERT_NE(code.assembler(), nullptr);
    const uint32_t total = code.assembler()->get_total_size();
    ASSERT_EQ(g.allocator.requests.size(), 1u);
    // The assembler's total is the one size used throughout: the request, the bin item and the
    // word at offset 12 of the blob must all agree with it.
    EXPECT_EQ(g.allocator.requests[0].size, total);
    EXPECT_EQ(g.allocator.requests[0].alignment, 4096u);
    EXPECT_EQ(g.allocator.requests[0].flags, 2u);
    ASSERT_EQ(g.context.get_bin_info().size(), 1u);
    const ozm_nn_bin_item_info& item = g.context.get_bin_info()[0];
    EXPECT_EQ(item.kind, 0u);
    EXPECT_EQ(item.patch_id, 0u);
    EXPECT_EQ(item.buffer, g.allocator.buffers[0].get());
    EXPECT_EQ(item.offset, 0u);
    EXPECT_EQ(item.size, total);
    const std::vector<uint8_t>& blob = g.allocator.buffers[0]->bytes;
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "StAr");
    EXPECT_EQ(rd32(blob, 12), total);
    EXPECT_EQ(g.context.get_compiling_option(OZM_NN_COMPILE_PROP_LAYER_COUNT), 3u);
    for (const auto& t : g.targets) {
        EXPECT_EQ(t->objects, 1);
        EXPECT_EQ(t->conversions, 0);
    }
}

// Five code-generating layers, property 8 = 2: only the third is written.
TEST(CompilerCode, ASingleLayerBlobHoldsOnlyThatLayer) {
    stage8_graph g(5);
    // The index counts from 0. The layer count property still reports all 5 layers, although the
    // chunk holds one.
    g.context.set(OZM_NN_COMPILE_PROP_SINGLE_LAYER, 2);
    ozm_nn_compiler_code code(g.context);
    ASSERT_EQ(code.compile(g.b.graph()), 0u);
    ASSERT_EQ(code.assembler()->chunks().size(), 1u);
    EXPECT_EQ(code.assembler()->chunks()[0]->layer_count(), 1u);
    EXPECT_EQ(g.context.get_compiling_option(OZM_NN_COMPILE_PROP_LAYER_COUNT), 5u);
    const std::vector<uint8_t>& blob = g.allocator.buffers.at(0)->bytes;
    // The chunk starts at 64 and the word at its offset 16 gives the CAL position relative to the
    // chunk. Layer code begins 16 bytes into CAL, and 0x12 marks the third layer, as the first
    // one's code starts with 0x10.
    const uint32_t cal = 64 + rd32(blob, 64 + 16);
    EXPECT_EQ(blob[cal + 16], 0x12);
}

// Property 5: CAL leads of 32 bytes and blocks padded to 32.
TEST(CompilerCode, HardwareTwoBlobsAlignTo32) {
    stage8_graph g(1, 32);
    g.context.set(OZM_NN_COMPILE_PROP_HW_V2, 1);
    ozm_nn_compiler_code code(g.context);
    ASSERT_EQ(code.compile(g.b.graph()), 0u);
    const std::vector<uint8_t>& blob = g.allocator.buffers.at(0)->bytes;
    // Two entries end at 28; 4 bytes of padding bring CAL to 32.
    EXPECT_EQ(rd32(blob, 64 + 16), 32u);
    // The first word of CAL counts its own lead: 32 bytes of lead plus 32 of code make 64. CAL
    // starts at 32, so the next block starts at 32 + 64 = 96, and its 32 padded bytes end the
    // chunk at 128.
    EXPECT_EQ(rd32(blob, 64 + 32), 64u);
    for (uint32_t i = 4; i < 32; ++i) EXPECT_EQ(blob[64 + 32 + i], 0) << i;
    EXPECT_EQ(blob[64 + 32 + 32], 0x10);
    // CAL 64, CPC 20 + 12 padding.
    EXPECT_EQ(rd32(blob, 64 + 24), 96u);
    EXPECT_EQ(code.assembler()->chunks()[0]->get_chunk_size(), 128u);
}

TEST(CompilerCode, NoLayerToGenerateFailsBeforeAnyBuffer) {
    stage8_graph g(2);
    for (const auto& t : g.targets) t->generates_code = false;
    ozm_nn_compiler_code code(g.context);
    const logged r = capture([&] { return code.compile(g.b.graph()); });
    EXPECT_EQ(r.status, 5u);
    EXPECT_NE(r.log.find("code generation ACO init ret = 5\n"), std::string::npos) << r.log;
    EXPECT_TRUE(g.allocator.requests.empty());
    EXPECT_TRUE(g.context.get_bin_info().empty());
    EXPECT_EQ(g.context.get_compiling_option(OZM_NN_COMPILE_PROP_LAYER_COUNT), 0u);
}

TEST(CompilerCode, AFailingLayerStopsTheWalkWithItsName) {
    stage8_graph g(3);
    // The middle of three layers fails. Its status is logged twice, first with the node's name and
    // then for the ACO init, and the third target is never asked for its sections.
    g.targets[1]->object_status = 8;
    ozm_nn_compiler_code code(g.context);
    const logged r = capture([&] { return code.compile(g.b.graph()); });
    EXPECT_EQ(r.status, 8u);
    EXPECT_NE(r.log.find("code generation for node n11 ret = 8\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("code generation ACO init ret = 8\n"), std::string::npos) << r.log;
    EXPECT_EQ(g.targets[2]->objects, 0);
    EXPECT_TRUE(g.allocator.requests.empty());
}

TEST(CompilerCode, MissingPiecesOfTheCompileAreRefused) {
    {
        stage8_graph g(1);
        g.context.allocator = nullptr;
        EXPECT_EQ(ozm_nn_compiler_code(g.context).compile(g.b.graph()), 5u);
    }
    {
        stage8_graph g(1);
        g.context.order.reset();
        EXPECT_EQ(ozm_nn_compiler_code(g.context).compile(g.b.graph()), 5u);
        EXPECT_EQ(ozm_nn_compiler_data(g.context).compile(g.b.graph()), 5u);
    }
    {
        // An operation without a target: 5 for code generation, nothing
        // to convert for data conversion.
        stage8_graph g(2);
        g.context.targets.erase(g.context.targets.begin());
        EXPECT_EQ(ozm_nn_compiler_data(g.context).compile(g.b.graph()), 0u);
        EXPECT_EQ(ozm_nn_compiler_code(g.context).compile(g.b.graph()), 5u);
    }
    {
        stage8_graph g(1);
        // An allocator that refuses gives 1, unlike the 5 for having no allocator at all, and no
        // bin item is left pointing at a buffer that was never made.
        g.allocator.refuse = true;
        EXPECT_EQ(ozm_nn_compiler_code(g.context).compile(g.b.graph()), 1u);
        EXPECT_TRUE(g.context.get_bin_info().empty());
    }
}

TEST(CompilerCode, CleanupDropsTheLastAssembler) {
    stage8_graph g(1);
    ozm_nn_compiler_code code(g.context);
    ASSERT_EQ(code.compile(g.b.graph()), 0u);
    ASSERT_NE(code.assembler(), nullptr);
    EXPECT_EQ(code.cleanup(), 0u);
    EXPECT_EQ(code.assembler(), nullptr);
}

// Input and output nodes and no-op operations are not converted.
TEST(CompilerData, EveryOperationTargetConvertsOnTheWorkers) {
    stage8_graph g(4);
    g.b.graph();
    ozm_nn_node_base* nop = g.b.op(99, OZM_NN_OP_NOP);
    stage8_test::layer_target nop_target(g.model, *nop, g.context, 0x99, 16);
    // The no-op gets a target of its own, so a conversion count of 0 shows that its type is
    // skipped, not that its target was missing.
    g.context.targets[nop] = &nop_target;
    std::vector<ozm_nn_node_base*> order;
    for (uint32_t i = 0; i < g.context.order->count(); ++i) order.push_back((*g.context.order)[static_cast<int>(i)]);
    order.push_back(nop);
    g.context.order.reset(new stage8_test::list_traverser(order));
    // Two targets fail with different statuses. The expected 5 equals neither, so passing on just
    // one of them would not do; the statuses are combined. A failure does not stop the others
    // either: each target is still converted once.
    g.targets[2]->data_status = 4;
    g.targets[3]->data_status = 1;
    EXPECT_EQ(ozm_nn_compiler_data(g.context).compile(g.b.graph()), 5u);
    for (const auto& t : g.targets) {
        EXPECT_EQ(t->conversions, 1);
        EXPECT_NE(t->data_thread, std::this_thread::get_id());
    }
    EXPECT_EQ(nop_target.conversions, 0);
}

TEST(CompilerComposite, RunsDataConversionThenCodeGenerationAsItsSubStages) {
    stage8_graph g(1);
    ozm_nn_compiler_composite composite(g.context);
    EXPECT_EQ(composite.name(), "data & code combined");
    ASSERT_EQ(composite.init(), 0u);
    ASSERT_EQ(composite.stages().size(), 2u);
    EXPECT_EQ(composite.stages()[0]->name(), "data conversion");
    EXPECT_EQ(composite.stages()[1]->name(), "code generation");
    EXPECT_EQ(composite.compile(g.b.graph()), 0u);
    EXPECT_EQ(g.targets[0]->conversions, 1);
    EXPECT_EQ(g.targets[0]->objects, 1);
    EXPECT_EQ(g.context.get_bin_info().size(), 1u);
    EXPECT_EQ(composite.cleanup(), 0u);
}

TEST(CompilerComposite, AFailingDataConversionIsLoggedAgainAfterCodeGeneration) {
    stage8_graph g(2);
    g.targets[1]->data_status = 3;
    ozm_nn_compiler_composite composite(g.context);
    ASSERT_EQ(composite.init(), 0u);
    const logged r = capture([&] { return composite.compile(g.b.graph()); });
    EXPECT_EQ(r.status, 3u);
    EXPECT_NE(r.log.find("Stage data conversion ret = 3\n"), std::string::npos) << r.log;
    // The 3 on this line comes from data conversion. Code generation itself succeeded, as the bin
    // item below shows, but its line logs the status gathered so far.
    EXPECT_NE(r.log.find("Stage code generation ret = 3\n"), std::string::npos) << r.log;
    EXPECT_LT(r.log.find("Stage data conversion"), r.log.find("Stage code generation"));
    // Code generation ran to its end all the same.
    EXPECT_EQ(g.context.get_bin_info().size(), 1u);
    EXPECT_EQ(g.context.get_compiling_option(OZM_NN_COMPILE_PROP_LAYER_COUNT), 2u);
}

// Both threads work over the same targets; a target's conversion and its
// section set never overlap, while the two threads do run at once.
TEST(CompilerComposite, ATargetIsNeverConvertedWhileItsSectionsAreTaken) {
    stage8_graph g(24);
    // Holding each target for 300 microseconds widens the window in which the two threads could
    // meet on the same one; 24 targets and three rounds add further chances.
    for (const auto& t : g.targets) t->hold = std::chrono::microseconds(300);
    ozm_nn_compiler_composite composite(g.context);
    ASSERT_EQ(composite.init(), 0u);
    for (int round = 0; round < 3; ++round) {
        composite.cleanup();
        // The bin info belongs to the context, not to the composite, so the test empties it itself
        // between rounds. The targets' counters keep running, which is why 3 is expected at the
        // end.
        g.context.get_bin_info().clear();
        ASSERT_EQ(composite.compile(g.b.graph()), 0u);
    }
    for (const auto& t : g.targets) {
        EXPECT_FALSE(t->overlapped) << t->name();
        EXPECT_EQ(t->conversions, 3);
        EXPECT_EQ(t->objects, 3);
    }
}

}  // namespace
