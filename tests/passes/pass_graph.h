/*
 * Lets a pass test state its graphs as text: a pass_graph parses one line a node into a real
 * graph, runs a pass over it and writes the result back as lines to compare. Lines are read from
 * top to bottom and connected at once, so a producer has to stand above its consumers. Names tie
 * both ends together: names_ keeps those of the input lines, and the listing uses it to tell the
 * test's own nodes from those a pass made. check_pass_cases wraps this round trip for tables of
 * pass_case rows.
 */
#ifndef WYX_TESTS_PASS_GRAPH_H
#define WYX_TESTS_PASS_GRAPH_H

// Graphs for pass tests, written one node a line:
//
//   "name: KIND(in0, in1, ...) type[shape] quant id=N"
//
// KIND is INPUT, OUTPUT, CONST or an op name of the op table (CONV2D,
// BIAS_ADD, ...). The inputs name the producers of input ports 0, 1, ...
// ("a" is output 0 of a, "a:1" its output 1, "-" leaves the port
// unconnected). The output tensor is u8[1,2,2,8] tf8(-1,1) unless given:
// type f32, u8, i8, u16, i16 or i32; quant tf8(min,max), tf16(min,max),
// tf32(min,max) (signed after the type), none, unset (a TF8/TF16/TF32 kind
// of the type's width whose range is NaN), pc8 (a per-channel TF8 kind; pc8unset
// without channels) or qmn8. prop=QUANT sets the node's QUANTIZATION property in the same form.
// Node properties: pad=none|unknown|valid|same|caffe_same|custom(fill;b,a;b,a;...)
// with one (before, after) pair a dimension, stride=1,2,2,1, act=relu|relu6|clamp|...
// (the fused activation) and coef=1,2,... (element-wise coefficients).
// Nodes get the ids 1, 2, ... in line order unless id=N is given.
//
// listing() writes the graph back in the same form, ports only
// ("conv: CONV2D(in, w, -)"), or with each output tensor's quantisation; a
// pass test compares the listing after the pass with the expected lines.
// Nodes a pass created are listed last, as "+OPNAME" or, when the pass named
// them, as "+name".

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graph/graph_test_builder.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_string_table.h"
#include "graph/ozm_nn_tensor_layout.h"
#include "numeric/ozm_nn_helper.h"
#include "passes/ozm_nn_graph_matcher.h"
#include "passes/ozm_nn_graph_transform_base.h"

namespace wyx_test {

// Nodes are identified by name alone, so names within a graph should be unique: node() returns the
// first match, and a listing would repeat nodes that share a name.
class pass_graph : public graph_test_builder {
public:
    // The counter advances with each line even if that line sets id=N: after a second line with
    // id=9 the third node still gets 3. A line that fails an assertion ends only its own add_line
    // call, and the following lines are still read.
    pass_graph(const std::vector<std::string>& lines) {
        uint32_t next_id = 1;
        for (const std::string& line : lines) {
            add_line(line, next_id++);
        }
    }

    // The live node of that name; fails the test when there is none.
    ozm_nn_node_base* node(const std::string& name) {
        // Searches the graph as it is now, so after a pass this finds a replacement that took over
        // the old node's name. Pointers fetched before the pass may belong to a node that is gone.
        for (ozm_nn_node_base* n : live_nodes()) {
            if (n->name() == name) {
                return n;
            }
        }
        ADD_FAILURE() << "no node " << name;
        return nullptr;
    }
    // Unlike node(), a missing name is a plain false and no test failure, so this suits optional
    // nodes.
    bool has(const std::string& name) {
        for (ozm_nn_node_base* n : live_nodes()) {
            if (n->name() == name) {
                return true;
            }
        }
        return false;
    }
    // Returns null when the node, the port or its tensor is absent; only the missing node is also
    // recorded as a failure.
    ozm_nn_tensor* tensor(const std::string& name, int port = 0) {
        ozm_nn_node_base* n = node(name);
        ozm_nn_port_base* p = n != nullptr ? n->get_port(OZM_NN_PORT_OUTPUT, port) : nullptr;
        return p != nullptr ? p->tensor() : nullptr;
    }
    // Needs a node whose output 0 holds a tensor, because the result of tensor() is dereferenced
    // without a check.
    ozm_nn_quant& quant(const std::string& name) { return tensor(name)->quantization(); }

    // Gives a node's output tensor data, stored depth innermost.
    template <class T>
    void set_data(const std::string& name, const std::vector<T>& values) {
        ozm_nn_tensor* t = tensor(name);
        // The dimensions are given innermost first, so values run through the depth fastest, then
        // width, height and batch.
        ASSERT_EQ(0u, ozm_nn_helper::alloc_tensor(*t, {OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_HEIGHT,
                                                       OZM_NN_DIM_BATCH}));
        // Compared in bytes, so both the count and the width of T have to fit the tensor. The
        // default shape [1,2,2,8] as u8 takes exactly 32 values of one byte.
        ASSERT_EQ(values.size() * sizeof(T), t->storage().size);
        std::memcpy(t->storage().data + t->storage().offset, values.data(), t->storage().size);
    }
    template <class T>
    std::vector<T> data(const std::string& name) {
        return data_of<T>(*tensor(name));
    }
    // Static and by tensor, so it also reads tensors of nodes a pass made, which have no name from
    // the input lines. T has to match the stored type, as the bytes are copied without conversion.
    template <class T>
    static std::vector<T> data_of(const ozm_nn_tensor& t) {
        std::vector<T> out(t.storage().size / sizeof(T));
        // A tensor without storage gives an empty vector, and nothing is copied from its data
        // pointer.
        if (!out.empty()) {
            std::memcpy(out.data(), t.storage().data + t.storage().offset, out.size() * sizeof(T));
        }
        return out;
    }

    // Each input port the node has is written, connected or not. A line "c: CONV2D(in, w)"
    // therefore comes back as "c: CONV2D(in, w, -)", and expected lines have to spell out the
    // third port. Data types, shapes and properties are not shown and need checks of their own.
    std::vector<std::string> listing(bool with_quant = false) {
        std::vector<std::string> out;
        for (ozm_nn_node_base* n : ordered_nodes()) {
            std::string line = label(*n) + ": " + kind_name(*n);
            const uint32_t inputs = n->port_count(OZM_NN_PORT_INPUT);
            if (n->type() != OZM_NN_NODE_INPUT && n->type() != OZM_NN_NODE_CONSTANT_DATA) {
                line += "(";
                for (uint32_t i = 0; i < inputs; ++i) {
                    line += (i ? ", " : "") + producers(*n->get_port(OZM_NN_PORT_INPUT, static_cast<int>(i)));
                }
                line += ")";
            }
            // Only output 0 is described. Nodes without an output port, or without a tensor on it,
            // get no quantisation text, which is why expected OUTPUT lines end after the
            // parenthesis.
            if (with_quant && n->port_count(OZM_NN_PORT_OUTPUT) > 0 && n->get_port(OZM_NN_PORT_OUTPUT, 0)->tensor()) {
                line += " " + quant_text(n->get_port(OZM_NN_PORT_OUTPUT, 0)->tensor()->quantization());
            }
            out.push_back(line);
        }
        return out;
    }

    static std::string quant_text(const ozm_nn_quant& q) {
        if (q.type == OZM_NN_QUANT_NONE) {
            return "none";
        }
        // Tested before the kind, so whatever counts as incomplete reads "unset", per-channel
        // kinds included.
        if (!ozm_nn_helper::is_quant_complete(q)) {
            return "unset";
        }
        if (q.is_per_channel_quant()) {
            return "pc";
        }
        if (!q.is_tf_quant()) {
            return "other";
        }
        const char* kind = q.type == OZM_NN_QUANT_TF8 ? "tf8" : q.type == OZM_NN_QUANT_TF16 ? "tf16" : "tf32";
        char text[64];
        // %g keeps six significant digits, which hides float rounding: a maximum stored as the
        // float nearest to 654.35 prints as 654.35, and expected lines can use the short form.
        std::snprintf(text, sizeof text, "%s(%g,%g)", kind, static_cast<double>(q.min), static_cast<double>(q.max));
        return text;
    }

    // One run of a pass over the graph, with a matcher of its own.
    uint32_t run(ozm_nn_graph_transform_base& pass, bool& changed) {
        // The matcher is built for this run, after the graph is complete, so nothing it holds
        // carries over to a second run. changed is cleared first, so a true left by an earlier run
        // cannot pass for a result of this one.
        ozm_nn_graph_matcher matcher(graph());
        changed = false;
        return pass.transform(graph(), matcher, changed);
    }

private:
    std::vector<ozm_nn_node_base*> live_nodes() {
        // Collected anew on each call, because a pass may add or remove nodes in between. Empty
        // slots in the lists are skipped.
        std::vector<ozm_nn_node_base*> nodes;
        for (uint32_t l = 0; l < ozm_nn_graph_base::list_count; ++l) {
            for (ozm_nn_node* n : graph().node_lists()[l]) {
                if (n != nullptr) {
                    nodes.push_back(static_cast<ozm_nn_node_base*>(n));
                }
            }
        }
        return nodes;
    }

    // Goes by name, not by origin: a node a pass created under the name of the one it replaced
    // counts as described and is listed without a plus sign, such as a max pool standing in for a
    // RELU.
    bool described(const ozm_nn_node_base& n) const {
        for (const std::string& name : names_) {
            if (n.name() == name) {
                return true;
            }
        }
        return false;
    }

    // The described nodes in line order, then the ones a pass made.
    std::vector<ozm_nn_node_base*> ordered_nodes() {
        // Walking names_ first makes the order independent of which list of the graph holds a
        // node. A described node that a pass removed simply drops out of the result.
        std::vector<ozm_nn_node_base*> live = live_nodes();
        std::vector<ozm_nn_node_base*> out;
        for (const std::string& name : names_) {
            for (ozm_nn_node_base* n : live) {
                if (n->name() == name) {
                    out.push_back(n);
                }
            }
        }
        for (ozm_nn_node_base* n : live) {
            if (!described(*n)) {
                out.push_back(n);
            }
        }
        return out;
    }

    std::string label(const ozm_nn_node_base& n) const {
        if (described(n)) {
            return n.name();
        }
        // Created constants have the op type NOP, hence lines such as "+NOP: CONST". Two unnamed
        // nodes of one op share a label, so a listing cannot tell them apart.
        return "+" + (n.name().empty() ? ozm_op_type_table[n.op_type()] : n.name());
    }

    static std::string kind_name(const ozm_nn_node_base& n) {
        switch (n.type()) {
            case OZM_NN_NODE_INPUT: return "INPUT";
            case OZM_NN_NODE_OUTPUT: return "OUTPUT";
            case OZM_NN_NODE_CONSTANT_DATA: return "CONST";
            default: return ozm_op_type_table[n.op_type()];
        }
    }

    // An input port with several peers lists them joined by "|". Output 0 is left implicit, so a
    // reader of output 1 of a shows "a:1" and a reader of output 0 just "a".
    std::string producers(const ozm_nn_port_base& in) const {
        if (in.pair_count() == 0) {
            return "-";
        }
        std::string text;
        for (uint32_t k = 0; k < in.pair_count(); ++k) {
            const ozm_nn_port_base* peer = in.pair_port(static_cast<int>(k));
            const ozm_nn_node_base* owner = peer->owner();
            text += (k ? "|" : "") + label(*owner);
            const uint32_t index = owner->get_port_index(peer, OZM_NN_PORT_OUTPUT);
            if (index != 0) {
                text += ":" + std::to_string(index);
            }
        }
        return text;
    }

    // Strips spaces only, not tabs. For "  in " the first other character is at 2 and the last at
    // 3, which gives "in"; text of nothing but spaces gives an empty string.
    static std::string trim(const std::string& s) {
        const size_t a = s.find_first_not_of(' ');
        const size_t b = s.find_last_not_of(' ');
        return a == std::string::npos ? "" : s.substr(a, b - a + 1);
    }

    // INPUT, OUTPUT and CONST leave op at NOP, since only op nodes have an operation of their own.
    // Other words are looked up in the op table, and false for an unknown one makes add_line fail
    // the line.
    static bool parse_kind(const std::string& text, ozm_nn_node_type& type, ozm_nn_op_type& op) {
        op = OZM_NN_OP_NOP;
        if (text == "INPUT" || text == "OUTPUT" || text == "CONST") {
            type = text == "INPUT" ? OZM_NN_NODE_INPUT : text == "OUTPUT" ? OZM_NN_NODE_OUTPUT
                                                                           : OZM_NN_NODE_CONSTANT_DATA;
            return true;
        }
        type = OZM_NN_NODE_OP;
        for (uint32_t i = 0; i < OZM_NN_OP_INVALID; ++i) {
            if (ozm_op_type_table[i] == text) {
                op = static_cast<ozm_nn_op_type>(i);
                return true;
            }
        }
        return false;
    }

    // Ties the spelling of a type to its data type and to the quantisation kind of the same width,
    // which is used for "unset" and for the default range.
    struct type_row {
        const char* name;
        ozm_nn_data_type type;
        ozm_nn_quant_type kind;
    };

    static const type_row* type_of(const std::string& name) {
        // The table is static, so the pointers handed out stay valid after the call.
        static const type_row rows[] = {
            {"f32", OZM_NN_DATA_FLOAT32, OZM_NN_QUANT_NONE}, {"u8", OZM_NN_DATA_UINT8, OZM_NN_QUANT_TF8},
            {"i8", OZM_NN_DATA_INT8, OZM_NN_QUANT_TF8},      {"u16", OZM_NN_DATA_UINT16, OZM_NN_QUANT_TF16},
            {"i16", OZM_NN_DATA_INT16, OZM_NN_QUANT_TF16},   {"i32", OZM_NN_DATA_INT32, OZM_NN_QUANT_TF32},
        };
        for (const type_row& row : rows) {
            if (name == row.name) {
                return &row;
            }
        }
        return nullptr;
    }

    // "tf8(-1,2)", "none", "unset", "pc8".
    static ozm_nn_quant parse_quant(const std::string& text, const type_row& type) {
        // The sign comes from the type word, not from the quantisation word: "i8[1] tf8(-1,1)" is
        // signed, "u8[1] tf8(-1,1)" is not.
        const bool is_signed = ozm_nn_data_type_signed(type.type);
        if (text == "none") {
            return ozm_nn_quant();
        }
        if (text == "unset") {
            ozm_nn_quant q;
            q.type = type.kind;
            q.is_signed = is_signed;
            // Kind, sign and code limits are filled in while min and max keep their defaults, so
            // the range alone is what is missing.
            ozm_nn_quant::kind_range(q.type, is_signed, q.qmin, q.qmax);
            return q;
        }
        if (text == "qmn8") {
            ozm_nn_quant q;
            q.type = OZM_NN_QUANT_QMN8;
            return q;
        }
        if (text == "pc8" || text == "pc8unset") {
            ozm_nn_quant q(OZM_NN_QUANT_TF8, -1.0f, 1.0f, is_signed, false);
            // The constructor sets up a plain TF8 quantisation first, and the type is switched
            // afterwards. "pc8" then gets one channel of scale 1/127, "pc8unset" none.
            q.type = OZM_NN_QUANT_TF8_PER_CHAN;
            if (text == "pc8") {
                q.per_channel.push_back({0, 1.0f / 127.0f, -128, 127});
            }
            return q;
        }
        const size_t open = text.find('(');
        const std::string kind = text.substr(0, open);
        float min = 0.0f;
        float max = 0.0f;
        // Reads the two numbers after the parenthesis; for "tf8(-1,2)" min is -1 and max 2. Fewer
        // than two fail the test with the word in the message.
        EXPECT_EQ(2, std::sscanf(text.c_str() + open + 1, "%f,%f", &min, &max)) << text;
        const ozm_nn_quant_type k = kind == "tf8" ? OZM_NN_QUANT_TF8 : kind == "tf16" ? OZM_NN_QUANT_TF16
                                                                                       : OZM_NN_QUANT_TF32;
        return ozm_nn_quant(k, min, max, is_signed, false);
    }

    // Splits at commas, so "1,2,2,1" gives four floats. std::stof throws on an item that does not
    // start with a number.
    static std::vector<float> numbers(const std::string& text) {
        std::vector<float> out;
        std::stringstream list(text);
        std::string item;
        while (std::getline(list, item, ',')) {
            out.push_back(std::stof(item));
        }
        return out;
    }

    // "valid", "custom(0;1,1;2,2)".
    static ozm_nn_padding parse_padding(const std::string& text) {
        static const std::map<std::string, ozm_nn_padding_type> types = {
            {"none", OZM_NN_PADDING_NONE}, {"unknown", OZM_NN_PADDING_UNKNOWN}, {"valid", OZM_NN_PADDING_VALID},
            {"same", OZM_NN_PADDING_SAME}, {"custom", OZM_NN_PADDING_CUSTOM},   {"caffe_same", OZM_NN_PADDING_CAFFE_SAME},
        };
        ozm_nn_padding p;
        const size_t open = text.find('(');
        // An unknown padding name throws from at() instead of falling back to some default.
        p.type = types.at(text.substr(0, open));
        if (open != std::string::npos) {
            std::stringstream parts(text.substr(open + 1, text.find(')') - open - 1));
            std::string part;
            // The fill value is taken off before the loop, so that the remaining parts are all
            // pairs. "custom(0;1,1;2,2)" gives fill 0 and the pads (1,1) and (2,2); a part with a
            // single number throws in at(1).
            std::getline(parts, part, ';');
            p.custom.fill_value = std::stof(part);
            while (std::getline(parts, part, ';')) {
                const std::vector<float> pair = numbers(part);
                p.custom.pads.push_back({static_cast<int32_t>(pair.at(0)), static_cast<int32_t>(pair.at(1))});
            }
        }
        return p;
    }

    static ozm_nn_fused_activation parse_activation(const std::string& text) {
        // The index of a name is cast to the enum value, so this list has to follow the order of
        // ozm_nn_fused_activation; a new activation needs its name at the matching position.
        static const char* const names[] = {"none",  "relu",    "relu1", "relu6", "tanh",     "sigmoid",
                                            "prelu", "clamp",   "swish", "hswish", "leakyrelu", "invalid"};
        for (uint32_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
            if (text == names[i]) {
                return static_cast<ozm_nn_fused_activation>(i);
            }
        }
        ADD_FAILURE() << "no activation " << text;
        return OZM_NN_ACTIVATION_NONE;
    }

    // pad=, stride=, act= and coef=; false for any other word.
    static bool set_property(ozm_nn_node_base& n, const std::string& word) {
        // False means that the word was not recognised, and add_line then fails the line. A value
        // the setter refuses is recorded as a failure of its own, yet still returns true.
        const size_t eq = word.find('=');
        if (eq == std::string::npos) {
            return false;
        }
        const std::string key = word.substr(0, eq);
        const std::string value = word.substr(eq + 1);
        ozm_nn_prop_container& props = n.prop_container();
        if (key == "pad") {
            EXPECT_EQ(0u, props.set_padding(parse_padding(value))) << word;
        } else if (key == "stride") {
            ozm_nn_dims_info stride;
            for (float v : numbers(value)) {
                stride.push_back(static_cast<int32_t>(v));
            }
            EXPECT_EQ(0u, props.set_stride(stride)) << word;
        } else if (key == "act") {
            EXPECT_EQ(0u, props.set_fused_activation(parse_activation(value))) << word;
        } else if (key == "coef") {
            EXPECT_EQ(0u, props.set_elementwise_coefficient(numbers(value))) << word;
        } else {
            return false;
        }
        return true;
    }

    void add_line(const std::string& line, uint32_t id) {
        // The first colon ends the name, so later ones, as in an input "a:1", do no harm, but a
        // name cannot contain one itself.
        const size_t colon = line.find(':');
        const std::string name = trim(line.substr(0, colon));
        std::string rest = trim(line.substr(colon + 1));
        const size_t open = rest.find('(');
        const size_t space = rest.find(' ');
        // The kind ends at the first space or parenthesis. In "CONV2D(in, w, -)" the parenthesis
        // at 6 comes first and opens the inputs. In "INPUT tf8(0,3)" the space at 5 comes before
        // the parenthesis at 9, which thus belongs to the quantisation and not to an input list.
        const size_t kind_end = std::min(open, space);
        ozm_nn_node_type type = OZM_NN_NODE_OP;
        ozm_nn_op_type op = OZM_NN_OP_NOP;
        ASSERT_TRUE(parse_kind(rest.substr(0, kind_end), type, op)) << line;
        std::vector<std::string> inputs;
        if (open != std::string::npos && open == kind_end) {
            const size_t close = rest.find(')', open);
            std::stringstream list(rest.substr(open + 1, close - open - 1));
            std::string item;
            while (std::getline(list, item, ',')) {
                inputs.push_back(trim(item));
            }
            rest = close + 1 < rest.size() ? trim(rest.substr(close + 1)) : "";
        } else {
            rest = kind_end < rest.size() ? trim(rest.substr(kind_end)) : "";
        }
        std::stringstream words(rest);
        std::string word;
        const type_row* data_type = type_of("u8");
        ozm_nn_tensor_shape shape = {1, 2, 2, 8};
        std::string quant_word;
        std::string prop_word;
        std::vector<std::string> property_words;
        // Words may come in any order but must not contain spaces. prop= and id= are tested before
        // the general "=" case, which would otherwise take them for node properties, and what has
        // neither "=" nor "[" is the quantisation.
        while (words >> word) {
            if (word.compare(0, 5, "prop=") == 0) {
                prop_word = word.substr(5);
            } else if (word.compare(0, 3, "id=") == 0) {
                id = static_cast<uint32_t>(std::stoul(word.substr(3)));
            } else if (word.find('=') != std::string::npos) {
                property_words.push_back(word);
            } else if (word.find('[') != std::string::npos) {
                data_type = type_of(word.substr(0, word.find('[')));
                ASSERT_NE(nullptr, data_type) << line;
                shape.clear();
                // The last item still carries the closing bracket, as in "8]"; std::stoi stops
                // reading there.
                std::stringstream dims(word.substr(word.find('[') + 1));
                std::string dim;
                while (std::getline(dims, dim, ',')) {
                    shape.push_back(std::stoi(dim));
                }
            } else {
                quant_word = word;
            }
        }
        // Chosen after the loop, because the default depends on the type word, which may come late
        // in the line or not at all.
        if (quant_word.empty()) {
            quant_word = data_type->kind == OZM_NN_QUANT_NONE ? "none"
                         : data_type->kind == OZM_NN_QUANT_TF8 ? "tf8(-1,1)"
                         : data_type->kind == OZM_NN_QUANT_TF16 ? "tf16(-1,1)"
                                                                : "tf32(-1,1)";
        }
        ozm_nn_node_base* n = add(type, op, id, name);
        // Nodes whose ports grow on demand get their output 0 here.
        if (type == OZM_NN_NODE_OP && n->port_count(OZM_NN_PORT_OUTPUT) == 0) {
            n->port(OZM_NN_PORT_OUTPUT, 0);
        }
        if (!prop_word.empty()) {
            ASSERT_EQ(0u, n->prop_container().set_quantization(parse_quant(prop_word, *data_type))) << line;
        }
        for (const std::string& w : property_words) {
            ASSERT_TRUE(set_property(*n, w)) << line;
        }
        // Each output gets a tensor of its own with the same type, shape and quantisation, named
        // after node and port, such as "p:0".
        for (uint32_t i = 0; i < n->port_count(OZM_NN_PORT_OUTPUT); ++i) {
            n->port(OZM_NN_PORT_OUTPUT, static_cast<int>(i))
                ->set_tensor(ozm_nn_factory::get().create_tensor(name + ":" + std::to_string(i), data_type->type, shape,
                                                                 parse_quant(quant_word, *data_type)));
        }
        // The position in the list is the port number, and "-" uses up its position: in
        // "CONV2D(in, -, b)" b goes to port 2. Ports beyond the list stay unconnected.
        for (size_t i = 0; i < inputs.size(); ++i) {
            if (inputs[i] == "-") {
                continue;
            }
            const size_t sep = inputs[i].find(':');
            const int out = sep == std::string::npos ? 0 : std::stoi(inputs[i].substr(sep + 1));
            // Finds only nodes of earlier lines, so a forward reference fails the test here.
            ozm_nn_node_base* from = node(inputs[i].substr(0, sep));
            ASSERT_NE(nullptr, from) << line;
            ASSERT_NE(nullptr, n->port(OZM_NN_PORT_INPUT, static_cast<int>(i))) << line;
            ASSERT_NE(nullptr, from->port(OZM_NN_PORT_OUTPUT, out)) << line;
            ASSERT_EQ(0u, connect(from, n, static_cast<int>(i), out)) << line;
        }
        // Recorded last: a line that failed after its node was added leaves that node undescribed,
        // and a listing shows it with a plus sign.
        names_.push_back(name);
    }

    std::vector<std::string> names_;
};

// Runs fn with the log at `level` and returns what it printed.
template <class Fn>
std::string logged_at(uint32_t level, Fn fn) {
    // The captured text is fetched before the old level returns, so it covers fn alone. fn must
    // not capture stdout itself, as gtest allows one capture at a time.
    const uint32_t saved = ozm_nn_logging::level();
    ozm_nn_logging::set_level(level);
    testing::internal::CaptureStdout();
    fn();
    std::string out = testing::internal::GetCapturedStdout();
    ozm_nn_logging::set_level(saved);
    return out;
}

// One before/after case of a pass: the graph before, what the pass returns
// and reports, and the listing after it (empty: the graph as it was).
struct pass_case {
    const char* what;
    std::vector<std::string> before;
    uint32_t status;
    // Checked together with the listing also when the status is not 0, so a failing case can state
    // that the graph stayed untouched.
    bool changed;
    std::vector<std::string> after;
};

// Runs a fresh pass of make() over each case's graph; with_quant compares
// the listings with each output tensor's quantisation.
template <class Make>
void check_pass_cases(const std::vector<pass_case>& cases, bool with_quant, Make make) {
    for (const pass_case& c : cases) {
        SCOPED_TRACE(c.what);
        pass_graph g(c.before);
        // Taken from the built graph and not from c.before, because a listing writes out ports and
        // ranges that the input lines may omit.
        const std::vector<std::string> before = g.listing(with_quant);
        // make has to return something that dereferences to a pass, such as a unique_ptr. Calling
        // it once a case keeps state in a pass object from reaching the next case.
        auto pass = make();
        bool changed = false;
        // The checks record failures without stopping, so one bad case does not hide the results
        // of those after it.
        EXPECT_EQ(c.status, g.run(*pass, changed));
        EXPECT_EQ(c.changed, changed);
        EXPECT_EQ(c.after.empty() ? before : c.after, g.listing(with_quant));
    }
}

}  // namespace wyx_test

#endif
