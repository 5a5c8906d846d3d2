/*
 * Moves the custom padding of a PAD node into the consumers that can pad by themselves and lets
 * them read the input of the pad. The pad is deleted once nobody reads it and stays for consumers
 * that cannot take it. The table covers the combinations of padding types and refusals, and the
 * last test checks the resulting amounts.
 */
#include "passes/ozm_nn_graph_fold_pad.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_case;
using wyx_test::pass_graph;
using lines = std::vector<std::string>;
using pairs = std::vector<std::pair<int32_t, int32_t>>;

std::unique_ptr<ozm_nn_graph_transform_base> make_pass() {
    return std::make_unique<ozm_nn_graph_fold_pad>(ozm_nn_factory::get());
}

// The fill value comes first, then one before,after pair per dimension: here fill 0 and two
// elements on each side of the two middle dimensions.
const std::string custom_pad = "pad: PAD(in) pad=custom(0;0,0;2,2;2,2;0,0)";

TEST(ozm_nn_graph_fold_pad, before_and_after) {
    // Consumers with another fill value or rank are skipped with status 0, but a status of 5
    // refuses the pad as a whole, even if an earlier consumer could fold. Same padding is checked
    // against the unpadded input: 56 rows at stride 2 give 28, so 28 output rows fold and 27 are
    // refused. Deleting a pad without consumers alters the graph yet leaves changed false.
    const std::vector<pass_case> cases = {
        {"a consumer without padding support keeps the pad",
         {"in: INPUT", custom_pad, "w: CONST", "c: CONV2D(pad, w) pad=valid", "r: RELU(pad)"},
         0,
         true,
         {"in: INPUT", "pad: PAD(in)", "w: CONST", "c: CONV2D(in, w, -)", "r: RELU(pad)"}},
        {"custom padding of the same fill value adds up; the pad goes",
         {"in: INPUT", custom_pad, "w: CONST", "c: CONV2D(pad, w) pad=custom(0;0,0;1,1;1,1;0,0)", "out: OUTPUT(c)"},
         0,
         true,
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w, -)", "out: OUTPUT(c)"}},
        {"custom padding of another fill value stays behind the pad",
         {"in: INPUT", custom_pad, "w: CONST", "c: CONV2D(pad, w) pad=custom(1;0,0;1,1;1,1;0,0)"},
         0,
         false,
         {}},
        {"custom padding of another rank stays behind the pad",
         {"in: INPUT", custom_pad, "w: CONST", "c: CONV2D(pad, w) pad=custom(0;1,1;1,1)"},
         0,
         false,
         {}},
        {"a pad that is not custom is never folded",
         {"in: INPUT", "pad: PAD(in) pad=same", "w: CONST", "c: CONV2D(pad, w) pad=valid", "p: MAXPOOL(pad)"},
         0,
         false,
         {}},
        {"same padding at the stride's output size folds",
         {"in: INPUT u8[1,56,56,8]", custom_pad, "w: CONST", "c: CONV2D(pad, w) u8[1,28,28,16] pad=same stride=1,2,2,1"},
         0,
         true,
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w, -)"}},
        {"same padding one row short refuses the pad and changes nothing",
         {"in: INPUT u8[1,56,56,8]", custom_pad, "w: CONST", "c: CONV2D(pad, w) u8[1,27,27,16] pad=same stride=1,2,2,1"},
         5,
         false,
         {}},
        {"caffe same padding without a stride refuses the pad",
         {"in: INPUT", custom_pad, "w: CONST", "c: CONV2D(pad, w) pad=caffe_same"},
         5,
         false,
         {}},
        {"unknown padding refuses the pad, also after a consumer that folds",
         {"in: INPUT", custom_pad, "w: CONST", "a: CONV2D(pad, w) pad=valid", "b: CONV2D(pad, w) pad=unknown"},
         5,
         false,
         {}},
        {"a pad without consumers is deleted, nothing reported", {"in: INPUT", custom_pad}, 0, false, {"in: INPUT"}},
        {"a pad without a parent is refused", {"pad: PAD(-) pad=custom(0;0,0;1,1;1,1;0,0)", "p: MAXPOOL(pad)"}, 5,
         false, {}},
    };
    wyx_test::check_pass_cases(cases, false, make_pass);
}

TEST(ozm_nn_graph_fold_pad, the_consumer_takes_the_pad_and_its_id) {
    // The amounts before and after differ, 2 and 3, so exchanging them would show. The RELU cannot
    // pad and keeps the PAD node alive.
    pass_graph g({"in: INPUT", "pad: PAD(in) pad=custom(0;0,0;2,3;2,3;0,0) id=9", "w: CONST",
                  "c: CONV2D(pad, w) pad=valid", "p: MAXPOOL(pad) pad=custom(0;0,0;1,1;1,1;0,0)", "r: RELU(pad)"});
    ozm_nn_graph_fold_pad pass(ozm_nn_factory::get());
    bool changed = false;
    ASSERT_EQ(0u, g.run(pass, changed));
    const ozm_nn_padding& conv = g.node("c")->prop_container().padding();
    EXPECT_EQ(OZM_NN_PADDING_CUSTOM, conv.type);
    // Valid padding adds nothing of its own, so the convolution gets exactly the amounts of the
    // pad.
    EXPECT_EQ((pairs{{0, 0}, {2, 3}, {2, 3}, {0, 0}}), conv.custom.pads);
    // The pool already pads by 1 on each side, and the amounts add up per side: 2 + 1 = 3 and 3 +
    // 1 = 4.
    EXPECT_EQ((pairs{{0, 0}, {3, 4}, {3, 4}, {0, 0}}), g.node("p")->prop_container().padding().custom.pads);
    // Both folding consumers record the id of the pad, although the pad itself remains in the
    // graph.
    EXPECT_EQ((std::vector<uint32_t>{9}), g.node("c")->combined_ids());
    EXPECT_EQ((std::vector<uint32_t>{9}), g.node("p")->combined_ids());
    // The consumers now read the pad's input.
    EXPECT_EQ(g.tensor("in"), g.node("c")->get_port(OZM_NN_PORT_INPUT, 0)->tensor());
}

}  // namespace
