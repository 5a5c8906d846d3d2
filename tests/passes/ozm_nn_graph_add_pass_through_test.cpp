/*
 * Checks the pass that puts a pass-through layer, a pool or an identity convolution, between a
 * tensor and an elementwise layer that cannot read it directly. The cases are data: a title, the
 * graph, the expected status, whether the pass reports a change, and the listing afterwards. One
 * shared checker runs them all, so a new situation needs only a new row.
 */
#include "passes/ozm_nn_graph_add_pass_through.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_case;

// The checker is given this function rather than a pass, so it can make new ones itself; the
// caller owns what is returned.
std::unique_ptr<ozm_nn_graph_transform_base> make_pass() {
    return std::make_unique<ozm_nn_graph_add_pass_through>(ozm_nn_factory::get());
}

// Which input gets a layer depends on who else reads it and on how it is stored. A tensor shared
// with a convolution, another elementwise layer or a graph output can need one, while computed
// inputs with no other reader are left alone. The layer serves a single reader: when a1 and a2
// both read c, two pools appear. Storage decides the channel cases: 64 channels from an
// image-major convolution are laid out differently from the other input's 32-channel blocks and
// need a pool, while 32 channels fill one block and need none.
TEST(ozm_nn_graph_add_pass_through, before_and_after) {
    // In a listing a plus marks a node the pass added, and these follow the original nodes. A dash
    // is an unconnected input, which is why a convolution written with two inputs is listed with a
    // third. The identity convolution brings two constants of its own, its weights and its bias.
    const std::vector<pass_case> cases = {
        {"a graph input of an add gets a pool",
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w)", "a: ELEMENTWISE_ADD(in, c)"},
         0,
         true,
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w, -)", "a: ELEMENTWISE_ADD(+MAXPOOL, c)", "+MAXPOOL: MAXPOOL(in)"}},
        {"an image-major input gets an identity convolution",
         {"in: INPUT u8[1,8,8,3]", "w: CONST u8[16,2,2,3]", "c: CONV2D(in, w) u8[1,8,8,16] stride=1,1,1,1",
          "x: MAXPOOL(in) u8[1,8,8,3]", "a: ELEMENTWISE_ADD(in, x) u8[1,8,8,3]"},
         0,
         true,
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w, -)", "x: MAXPOOL(in)", "a: ELEMENTWISE_ADD(+CONV2D, x)",
          "+NOP: CONST", "+NOP: CONST", "+CONV2D: CONV2D(in, +NOP, +NOP)"}},
        {"a multiply of a graph input is left alone",
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w)", "a: ELEMENTWISE_MUL(in, c)"},
         0,
         false,
         {}},
        {"a constant of a subtract gets a pool",
         {"in: INPUT", "m: MAXPOOL(in)", "k: CONST", "s: ELEMENTWISE_SUB(m, k)"},
         0,
         true,
         {"in: INPUT", "m: MAXPOOL(in)", "k: CONST", "s: ELEMENTWISE_SUB(m, +MAXPOOL)", "+MAXPOOL: MAXPOOL(k)"}},
        {"a tensor two adds read gets a pool in front of each",
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w)", "m1: MAXPOOL(in)", "m2: MAXPOOL(in)", "a1: ELEMENTWISE_ADD(c, m1)",
          "a2: ELEMENTWISE_SUB(c, m2)"},
         0,
         true,
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w, -)", "m1: MAXPOOL(in)", "m2: MAXPOOL(in)",
          "a1: ELEMENTWISE_ADD(+MAXPOOL, m1)", "a2: ELEMENTWISE_SUB(+MAXPOOL, m2)", "+MAXPOOL: MAXPOOL(c)",
          "+MAXPOOL: MAXPOOL(c)"}},
        {"a tensor a graph output reads too",
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w)", "m: MAXPOOL(in)", "a: ELEMENTWISE_MUL(c, m)", "out: OUTPUT(c)"},
         0,
         true,
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w, -)", "m: MAXPOOL(in)", "a: ELEMENTWISE_MUL(+MAXPOOL, m)",
          "out: OUTPUT(c)", "+MAXPOOL: MAXPOOL(c)"}},
        {"computed inputs of their own are left alone",
         {"in: INPUT", "m1: MAXPOOL(in)", "m2: AVGPOOL(in)", "a: ELEMENTWISE_ADD(m1, m2)"},
         0,
         false,
         {}},
        {"an unconnected input", {"in: INPUT", "m: MAXPOOL(in)", "a: ELEMENTWISE_ADD(-, m)"}, 5, false, {}},
        // An image-major convolution to more than 32 channels stores them
        // pixel by pixel; the add's other input, a convolution over it,
        // stores 32-channel blocks.
        {"more than 32 channels of an image-major convolution reach an add through a pool",
         {"in: INPUT u8[1,8,8,3]", "w: CONST u8[64,1,1,3]", "c: CONV2D(in, w) u8[1,8,8,64] stride=1,1,1,1",
          "v: CONST u8[64,3,3,64]", "d: CONV2D(c, v) u8[1,8,8,64] stride=1,1,1,1", "a: ELEMENTWISE_ADD(c, d)"},
         0,
         true,
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w, -)", "v: CONST", "d: CONV2D(c, v, -)",
          "a: ELEMENTWISE_ADD(+MAXPOOL, d)", "+MAXPOOL: MAXPOOL(c)"}},
        {"so do they through an activation, to a multiply",
         {"in: INPUT u8[1,8,8,3]", "w: CONST u8[40,1,1,3]", "c: CONV2D(in, w) u8[1,8,8,40] stride=1,1,1,1",
          "s: HSWISH(c) u8[1,8,8,40]", "m: MAXPOOL(c) u8[1,8,8,40]", "p: ELEMENTWISE_MUL(m, s)"},
         0,
         true,
         {"in: INPUT", "w: CONST", "c: CONV2D(in, w, -)", "s: HSWISH(c)", "m: MAXPOOL(c)",
          "p: ELEMENTWISE_MUL(m, +MAXPOOL)", "+MAXPOOL: MAXPOOL(s)"}},
        {"32 channels of an image-major convolution are stored in one block",
         {"in: INPUT u8[1,8,8,3]", "w: CONST u8[32,1,1,3]", "c: CONV2D(in, w) u8[1,8,8,32] stride=1,1,1,1",
          "v: CONST u8[32,3,3,32]", "d: CONV2D(c, v) u8[1,8,8,32] stride=1,1,1,1", "a: ELEMENTWISE_ADD(c, d)"},
         0,
         false,
         {}},
    };
    // The false leaves quantisation ranges out of the listings, so these cases compare only nodes
    // and connections.
    wyx_test::check_pass_cases(cases, false, make_pass);
}

}  // namespace
