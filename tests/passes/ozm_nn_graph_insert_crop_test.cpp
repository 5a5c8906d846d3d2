/*
 * Checks a pass that puts a MAXPOOL behind a deconvolution whose computed output is larger than
 * its declared one, provided that some reader is an elementwise sum, a concat or a graph output.
 * The graphs come from deconv(), and run() completes the deconvolution's properties before it
 * starts the pass, so a test calls them in that order.
 */
#include "passes/ozm_nn_graph_insert_crop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_graph;
using lines = std::vector<std::string>;

// A 3x3 deconvolution at stride 2 from 4x4 to 8x8 computes 10x10 and is
// cropped; a 1x1 one from 1x1 to 2x2 is not.
lines deconv(bool cropped, const std::vector<std::string>& readers) {
    lines l = cropped ? lines{"in: INPUT u8[1,4,4,1]", "w: CONST u8[1,3,3,1]", "d: DECONV(in, w, -) u8[1,8,8,1]"}
                      : lines{"in: INPUT u8[1,1,1,1]", "w: CONST u8[1,1,1,1]", "d: DECONV(in, w, -) u8[1,2,2,1]"};
    // The readers follow three fixed lines, which makes the first reader entry 3 of a listing and
    // the second entry 4.
    l.insert(l.end(), readers.begin(), readers.end());
    return l;
}

uint32_t run(pass_graph& g, bool& changed) {
    ozm_nn_prop_container& p = g.node("d")->prop_container();
    // The graph text gives no stride or padding, so both are set here before the pass runs. The
    // graph must therefore hold a node named d.
    EXPECT_EQ(0u, p.set_stride({1, 2, 2, 1}));
    ozm_nn_padding valid;
    valid.type = OZM_NN_PADDING_VALID;
    EXPECT_EQ(0u, p.set_padding(valid));
    ozm_nn_graph_insert_crop pass(ozm_nn_factory::get());
    return g.run(pass, changed);
}

TEST(ozm_nn_graph_insert_crop, a_cropped_deconvolution_feeding_a_whole_buffer_reader_gets_a_pool) {
    for (const char* reader : {"e: ELEMENTWISE_ADD(d, d)", "e: CONCAT(d, in)", "e: OUTPUT(d)"}) {
        SCOPED_TRACE(reader);
        // The convolution alone would not call for a pool, as the next test shows; it is here to
        // prove that it moves along with the reader that does.
        pass_graph g(deconv(true, {"c: CONV2D(d)", reader}));
        bool changed = false;
        ASSERT_EQ(0u, run(g, changed));
        EXPECT_TRUE(changed);
        // Every reader moves behind the pool.
        const lines after = g.listing();
        EXPECT_EQ("c: CONV2D(+MAXPOOL, -, -)", after[3]);
        EXPECT_EQ(std::string::npos, after[4].find("(d"));
        EXPECT_EQ("+MAXPOOL: MAXPOOL(d)", after.back());
    }
}

TEST(ozm_nn_graph_insert_crop, deconvolutions_left_alone) {
    struct row {
        const char* what;
        bool cropped;
        lines readers;
    };
    const row rows[] = {
        {"a cropped deconvolution read by a convolution", true, {"c: CONV2D(d)"}},
        {"an uncropped one read by a sum", false, {"e: ELEMENTWISE_ADD(d, d)"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        pass_graph g(deconv(r.cropped, r.readers));
        const lines before = g.listing();
        bool changed = false;
        EXPECT_EQ(0u, run(g, changed));
        EXPECT_FALSE(changed);
        EXPECT_EQ(before, g.listing());
    }
}

TEST(ozm_nn_graph_insert_crop, a_deconvolution_without_weights_stops_the_pass) {
    // With a single input, d has no weights to take a kernel size from, and the pass returns 5.
    pass_graph g({"in: INPUT", "d: DECONV(in)", "o: OUTPUT(d)"});
    bool changed = false;
    EXPECT_EQ(5u, run(g, changed));
}

}  // namespace
