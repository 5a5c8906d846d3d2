/*
 * Feeds randomly wired graphs to the graph compilation stage, 400 per test, and checks what must
 * hold for any outcome: a status from 0 to 7 and peer links that agree on both sides. Each round
 * writes one text line per node and hands the lines to pass_graph; operands are drawn from names
 * already written, so edges only point backwards and no cycle arises. Constant data is attached
 * next, then the stage compiles the graph. The first test leans on layer, batch-norm and bias
 * chains, the second on element-wise, padding and broadcast cases. Closing counters demand that
 * enough graphs were really changed.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "compiler/ozm_nn_compiler_base.h"
#include "graph/ozm_nn_factory.h"
#include "passes/ozm_nn_compiler_graph.h"
#include "passes/pass_graph.h"

namespace {

using wyx_test::pass_graph;

// Op lists may hold null entries, which are not counted; the difference before and after a compile
// therefore shows the nodes that vanished.
size_t live_count(pass_graph& g, std::initializer_list<ozm_nn_op_type> ops) {
    size_t n = 0;
    for (ozm_nn_op_type op : ops) {
        for (const ozm_nn_node* node : g.graph().op_list(op)) {
            n += node != nullptr ? 1 : 0;
        }
    }
    return n;
}

// Every peer link is two-sided.
void expect_two_sided(pass_graph& g) {
    for (uint32_t l = 0; l < ozm_nn_graph_base::list_count; ++l) {
        for (ozm_nn_node* n : g.graph().node_lists()[l]) {
            auto* node = static_cast<ozm_nn_node_base*>(n);
            for (ozm_nn_port_type type : {OZM_NN_PORT_INPUT, OZM_NN_PORT_OUTPUT}) {
                for (uint32_t i = 0; node != nullptr && i < node->port_count(type); ++i) {
                    const ozm_nn_port_base* port = node->get_port(type, static_cast<int>(i));
                    for (uint32_t k = 0; port != nullptr && k < port->pair_count(); ++k) {
                        const ozm_nn_port_base* peer = port->pair_port(static_cast<int>(k));
                        ASSERT_NE(nullptr, peer);
                        bool back = false;
                        for (uint32_t j = 0; j < peer->pair_count(); ++j) {
                            back = back || peer->pair_port(static_cast<int>(j)) == port;
                        }
                        EXPECT_TRUE(back);
                    }
                }
            }
        }
    }
}

// Small graphs of the ops the passes look at, wired at random (ports left
// open, producers shared, constants where data belongs and where it does
// not): every pass must answer with a status, never crash or corrupt
// memory, and leave a graph whose edges still agree on both sides.
TEST(ozm_nn_compiler_graph, random_graphs_get_a_status) {
    struct op_row {
        const char* name;
        size_t inputs;  // input ports of the node
    };
    const op_row ops[] = {{"CONV2D", 3},   {"DEPTHWISE_CONV2D", 3}, {"DECONV", 3},  {"FULLY_CONNECTED", 3},
                          {"QUANTIZE", 1}, {"REQUANTIZE", 1},       {"BIAS_ADD", 2}, {"RELU", 1},
                          {"BATCHNORM", 3}, {"SIGMOID", 1},         {"TANH", 1},     {"SWISH", 1},
                          {"HSWISH", 1},   {"CONCAT", 3},           {"ELEMENTWISE_MUL", 2}, {"SOFTMAX", 1},
                          {"MAXPOOL", 1},  {"PAD", 1},              {"PRELU", 2},   {"DEPTH2SPACE", 1},
                          {"LEAKYRELU", 1}, {"ELEMENTWISE_ADD", 2}, {"REDUCE", 1},  {"AVGPOOL", 1},
                          {"CLAMP", 1},    {"RELUX", 1}};
    // pick(5) below indexes this table, so its length and those calls must change together.
    const char* const quants[] = {"", "u8[1,2,2,8] unset", "tf8(-3,3)", "tf8(0,1)", "i8[1,2,2,8] tf8(-1,1)"};
    // The fixed seed gives a build the same graphs on each run, so the traced round number
    // identifies a failing one. Adding or removing a pick() shifts the graphs that follow.
    std::mt19937 rng(20261229);
    auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
    std::unique_ptr<ozm_nn_compiler_base> context(
        dynamic_cast<ozm_nn_compiler_base*>(ozm_nn_factory::get().create_compiler()));
    // One stage serves all rounds, which is why cleanup() runs before each compile.
    ozm_nn_compiler_graph stage(*context);
    ASSERT_EQ(0u, stage.init());
    size_t folds = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> lines = {"in: INPUT " + std::string(quants[pick(5)])};
        std::vector<std::string> names = {"in"};
        std::vector<std::string> constants;
        const size_t count = 3 + pick(8);
        // Some rounds grow the chains the folding passes look for, fed by
        // any constants (shared or not, of any size).
        auto any = [&] { return names[pick(names.size())]; };
        // Mostly one of the float constants, sometimes anything.
        auto constant = [&] { return pick(5) ? "k" + std::to_string(pick(3)) : any(); };
        // Names a node after the number of lines so far: with 12 lines present the new one is m12,
        // and after the push size() - 1 gives 12 again. The list only grows, so these names never
        // clash.
        auto add = [&](const std::string& line) {
            lines.push_back("m" + std::to_string(lines.size()) + ": " + line);
            names.push_back("m" + std::to_string(lines.size() - 1));
        };
        for (size_t i = 0; i < 3; ++i) {
            lines.push_back("k" + std::to_string(i) + ": CONST f32[1,1,1,8]");
            constants.push_back("k" + std::to_string(i));
            names.push_back(constants.back());
        }
        for (size_t i = 0; i < count; ++i) {
            const std::string name = "n" + std::to_string(i);
            if (pick(4) == 0) {
                lines.push_back(name + ": CONST");
                constants.push_back(name);
            } else {
                const op_row& op = ops[pick(sizeof ops / sizeof ops[0])];
                std::string line = name + ": " + op.name + "(";
                const size_t inputs = 1 + pick(op.inputs);
                for (size_t k = 0; k < inputs; ++k) {
                    // A dash leaves the port open, about once in six; otherwise any earlier node
                    // or constant may be the operand, even the same one several times.
                    line += (k ? ", " : "") + (pick(6) == 0 ? std::string("-") : names[pick(names.size())]);
                }
                line += ") " + std::string(quants[pick(5)]);
                if (line.find("REQUANTIZE") != std::string::npos && pick(2) == 0) {
                    line += " prop=tf8(-2,4)";
                }
                lines.push_back(line);
            }
            names.push_back(name);
        }
        // kw is kept out of names, so it is never drawn as a random operand and serves only as
        // layer weights.
        lines.push_back("kw: CONST f32[8,1,1,8]");
        constants.push_back("kw");
        // About half of the rounds append a chain. Each add() reads names.back(), the node added
        // just before, which gives either layer and BATCHNORM, or layer, optional QUANTIZE,
        // BIAS_ADD, a quantising step and RELU.
        if (pick(2) == 0) {
            const char* layers[] = {"CONV2D", "DEPTHWISE_CONV2D", "DECONV"};
            const std::string weights = pick(4) ? "kw" : any();
            const std::string data = any();
            add(std::string(layers[pick(3)]) + "(" + data + ", " + weights + ", " + (pick(2) ? constant() : "-") + ")");
            if (pick(2) == 0) {
                add("BATCHNORM(" + names.back() + ", " + constant() + ", " + constant() + ")");
            } else {
                const std::string layer = names.back();
                if (pick(2) == 0) {
                    add("QUANTIZE(" + layer + ")");
                }
                add("BIAS_ADD(" + names.back() + ", " + constant() + ")");
                add(std::string(pick(2) ? "REQUANTIZE" : "QUANTIZE") + "(" + names.back() + ")");
                add("RELU(" + names.back() + ")");
            }
        }
        lines.push_back("out: OUTPUT(" + names.back() + ")");
        pass_graph g(lines);
        for (const std::string& c : constants) {
            // Must come before the test on the first letter, which kw would pass as well; its
            // shape [8,1,1,8] needs 64 floats where k0 to k2 need 8.
            if (c == "kw") {
                g.set_data<float>(c, std::vector<float>(64, 0.25f));
                continue;
            }
            if (c[0] == 'k') {
                g.set_data<float>(c, std::vector<float>(8, 0.5f + static_cast<float>(pick(4))));
                continue;
            }
            std::vector<uint8_t> data(32);
            for (uint8_t& b : data) {
                b = static_cast<uint8_t>(rng());
            }
            g.set_data<uint8_t>(c, data);
        }
        const size_t before = live_count(g, {OZM_NN_OP_BATCHNORM, OZM_NN_OP_BIAS_ADD});
        stage.cleanup();
        uint32_t st = 0;
        wyx_test::logged_at(0, [&] { st = stage.compile(g.graph()); });
        EXPECT_LE(st, 7u);
        folds += before - live_count(g, {OZM_NN_OP_BATCHNORM, OZM_NN_OP_BIAS_ADD});
        expect_two_sided(g);
    }
    // The rounds did reach the folds, not only the refusals.
    EXPECT_GT(folds, 10u);
}

// The same for the ops the pad, activation, reshape, quantisation-edge and
// element-wise passes rewrite, on hardware 2.0 with constants broadcast
// either way: shapes that broadcast and shapes that do not, pads of every
// padding kind, many-input element-wise nodes.
TEST(ozm_nn_compiler_graph, random_element_wise_and_edge_graphs_get_a_status) {
    // Property words each op may take: D padding, S padding and stride, A a
    // fused activation, C coefficients.
    struct op_row {
        const char* name;
        size_t inputs;
        // Letters matched against the kind of each entry in words: MAXPOOL with "DSA" can take
        // pad=valid, while RELU with an empty string takes nothing.
        const char* takes;
    };
    const op_row ops[] = {{"RESHAPE", 1, ""},         {"DEPTH2SPACE", 1, ""},      {"DEQUANTIZE", 1, ""},
                          {"QUANTIZE", 1, ""},        {"REQUANTIZE", 1, ""},       {"NOP", 1, ""},
                          {"ELEMENTWISE_ADD", 4, "AC"}, {"ELEMENTWISE_SUB", 3, "AC"}, {"ELEMENTWISE_MUL", 3, "A"},
                          {"RELU", 1, ""},            {"RELUX", 1, ""},            {"CLAMP", 1, ""},
                          {"MAXPOOL", 1, "DSA"},       {"AVGPOOL", 1, "DSA"},        {"CONV2D", 3, "DSA"},
                          {"PAD", 1, "D"},            {"SIGMOID", 1, ""},          {"DEPTHWISE_CONV2D", 3, "DSA"}};
    const char* const shapes[] = {"", "u8[1,1,1,8]", "u8[1,2,1,8]", "u8[1,2,2,1]", "i8[1,2,2,8] tf8(-2,2)",
                                  "u8[1,2,2,8] unset", "f32[1,2,2,8]"};
    const struct {
        char kind;
        const char* text;
    } words[] = {{'D', "pad=custom(0;0,0;1,1;1,1;0,0)"}, {'D', "pad=valid"}, {'S', "pad=same stride=1,2,2,1"},
                 {'D', "pad=unknown"}, {'S', "stride=1,1,1,1"}, {'A', "act=relu6"}, {'C', "coef=1,2,3,4"}};
    std::mt19937 rng(20261230);
    auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
    std::unique_ptr<ozm_nn_compiler_base> context(
        dynamic_cast<ozm_nn_compiler_base*>(ozm_nn_factory::get().create_compiler()));
    ASSERT_EQ(0u, context->set_property(OZM_NN_COMPILE_PROP_HW_V2, 1));
    size_t changed_rounds = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        // Set before the stage is constructed and initialised, so each round's new stage starts
        // from the value drawn for it.
        ASSERT_EQ(0u, context->set_property(OZM_NN_COMPILE_PROP_FORCE_DYNAMIC_BROADCAST, static_cast<uint32_t>(pick(2))));
        ozm_nn_compiler_graph stage(*context);
        ASSERT_EQ(0u, stage.init());
        std::vector<std::string> lines = {"in: INPUT " + std::string(shapes[pick(7)])};
        std::vector<std::string> names = {"in"};
        std::vector<std::string> constants;
        for (size_t i = 0; i < 2; ++i) {
            // Against a [1,2,2,8] operand, k0 is the only side that has to broadcast, while with
            // k1 both sides have to grow, to [8,2,2,8].
            lines.push_back("k" + std::to_string(i) + ": CONST " + (i == 0 ? "u8[1,1,1,8]" : "u8[8,1,1,8]"));
            constants.push_back("k" + std::to_string(i));
            names.push_back(constants.back());
        }
        const size_t count = 3 + pick(8);
        for (size_t i = 0; i < count; ++i) {
            const std::string name = "n" + std::to_string(i);
            const op_row& op = ops[pick(sizeof ops / sizeof ops[0])];
            std::string line = name + ": " + op.name + "(";
            const size_t inputs = 1 + pick(op.inputs);
            for (size_t k = 0; k < inputs; ++k) {
                line += (k ? ", " : "") + (pick(8) == 0 ? std::string("-") : names[pick(names.size())]);
            }
            line += ") " + std::string(shapes[pick(7)]);
            // A word is drawn for every node but used only if the op takes its kind, and then half
            // the time. PAD takes D, which three of the seven words carry, so it gets one in about
            // 3/7 * 1/2 = 3/14 of cases.
            const auto& word = words[pick(sizeof words / sizeof words[0])];
            if (std::string(op.takes).find(word.kind) != std::string::npos && pick(2) == 0) {
                line += std::string(" ") + word.text;
            }
            if (line.find("REQUANTIZE") != std::string::npos) {
                line += " prop=tf8(-2,4)";
            }
            lines.push_back(line);
            names.push_back(name);
        }
        // pick(2) is drawn again at every check: index 0 passes either way, index 1 half the time
        // and index 2 never, so there are one or two outputs. names holds at least six entries by
        // now, which keeps the index in range.
        for (size_t i = 0; i < 1 + pick(2); ++i) {
            lines.push_back("out" + std::to_string(i) + ": OUTPUT(" + names[names.size() - 1 - i] + ")");
        }
        pass_graph g(lines);
        g.set_data<uint8_t>("k0", std::vector<uint8_t>(8, 3));
        g.set_data<uint8_t>("k1", std::vector<uint8_t>(64, 1));
        const std::vector<std::string> before = g.listing();
        uint32_t st = 0;
        wyx_test::logged_at(0, [&] { st = stage.compile(g.graph()); });
        EXPECT_LE(st, 7u);
        // Comparing listings counts a rewrite even in a round whose status is not 0.
        changed_rounds += g.listing() != before ? 1 : 0;
        expect_two_sided(g);
    }
    // More than 40 of the 400 rounds must change the graph; a stage that refused everything could
    // still pass the checks inside the loop.
    EXPECT_GT(changed_rounds, 40u);
}

}  // namespace
