/*
 * Writes graphs to bytes, reads them back and compares structure, data and status codes, then
 * feeds the reader older, malformed, cut and corrupted files. write() and read() are the two ends
 * of most cases. every_node_class_graph() supplies the widest valid input, and file_bytes
 * assembles files by hand. Several cases read into a graph that already has content, because
 * deserialize has to replace what was there. Some of the files are also stored as fuzzing seeds
 * when an environment variable names a directory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_graph_flat.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph_test_builder.h"
#include "unseekable_streambuf.h"
#include "targets/ozm_nn_lut_base.h"

namespace {

using graph_ptr = std::unique_ptr<ozm_nn_graph_base>;

graph_ptr new_graph() { return graph_ptr(static_cast<ozm_nn_graph_base*>(ozm_nn_factory::get().create_graph(""))); }

// A failed serialize is reported but does not stop the caller, which then gets whatever was
// written so far.
std::string write(ozm_nn_graph_base& g, bool with_data = true) {
    std::ostringstream os;
    EXPECT_EQ(g.serialize(os, with_data), 0u);
    return os.str();
}

// Returns the status unchecked so that callers can expect refusals. In the cases below 0 is
// success, 1 a node type that cannot be created, 2 a version, property or quantisation that is not
// accepted, 3 a stream too short for its counts, 4 leftover bytes and 5 a number out of range.
uint32_t read(ozm_nn_graph_base& g, const std::string& bytes) {
    std::istringstream is(bytes);
    return g.deserialize(is);
}


std::string captured(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// Writes a file the fuzz target starts from.
void save_seed(const std::string& name, const std::string& bytes) {
    const char* dir = std::getenv("WYX_FUZZ_SEED_DIR");
    // Without the variable nothing is written, so an ordinary test run leaves no files behind.
    if (dir == nullptr) return;
    const std::string target = std::string(dir) + "/graph_file";
    // The results of mkdir are ignored because the directories may exist already. It creates one
    // level at a time, so the parent of dir must exist. A failed write goes unnoticed and does not
    // fail the test.
    mkdir(dir, 0755);
    mkdir(target.c_str(), 0755);
    std::ofstream(target + "/" + name, std::ios::binary) << bytes;
}

// A value other than the container's default for every kind it offers.
void set_distinct_values(ozm_nn_prop_container_base& p, uint32_t seed) {
    // Signed copy of the seed, needed for the negative lower bound of the clip range. The seed
    // enters many of the values, so nodes given different seeds also differ from each other.
    const int s = static_cast<int>(seed);
    ozm_nn_padding pad;
    pad.type = OZM_NN_PADDING_CUSTOM;
    pad.custom.fill_value = 0.5f;
    pad.custom.fill_mode = 2;
    pad.custom.pads = {{0, 0}, {1, 2}, {s, 3}, {0, 0}};
    ozm_nn_quant q(OZM_NN_QUANT_TF8, -2.0f, 2.0f, true, false);
    ozm_nn_resize resize;
    resize.mode_flag = false;
    ozm_nn_io_prop io;
    io.kind = 3;
    io.position = seed;
    ozm_nn_float_range range;
    range.lower = -6.0f;
    range.upper = 6.0f;
    ozm_nn_multi_axis axes = {1, s};
    ozm_nn_slice_vectors slices;
    // The lists have lengths 1, 2, 0 and 1, so an empty list between filled ones has to survive
    // the round trip as well.
    slices.lists = {{{0}, {1, 2}, {}, {s}}};
    ozm_nn_rnn_config rnn;
    rnn.word0 = 4;
    rnn.value1 = 0.25f;
    rnn.value2 = -1.5f;
    rnn.word3 = seed;
    rnn.activations = {OZM_NN_ACTIVATION_SIGMOID, OZM_NN_ACTIVATION_TANH};
    ozm_nn_framer_config framer;
    framer.word0 = 1;
    framer.flag = true;
    framer.word2 = 3;
    framer.word3 = seed;
    ozm_nn_int_range clip;
    clip.lower = -s;
    clip.upper = s;
    ozm_nn_constfill_config fill;
    fill.word0 = 7;
    fill.value = 1.25f;
    fill.word2 = seed;
    // Every setter is called whatever the node offers. A kind it lacks is refused by its setter
    // and the result is ignored here, which lets one function serve all operations.
    p.set_stride({1, 2, 2, 1});
    p.set_padding(pad);
    p.set_pooling({1, 3, 3, 1});
    // Keeps the axis within 0 to 3: seed 6 gives 2.
    p.set_axis(s % 4);
    p.set_softmax_beta(0.75f);
    p.set_elementwise_coefficient({1.0f, -1.0f});
    p.set_reshape({1, 4, s, 8});
    p.set_fused_activation(OZM_NN_ACTIVATION_RELU6);
    p.set_quantization(q);
    p.set_resize(resize);
    p.set_io_info(io);
    p.set_dilation({1, 2, 2, 1});
    p.set_group(s);
    p.set_channel_multiplier(s + 1);
    p.set_include_padding(false);
    p.set_cubic_input_range(range);
    p.set_permute_order({0, 3, 1, 2});
    p.set_leakyrelu_alpha(0.125f);
    p.set_multi_axis(axes);
    p.set_reduce_type(OZM_NN_REDUCE_MAX);
    p.set_slice_vectors(slices);
    p.set_rnn_config(rnn);
    p.set_framer_config(framer);
    p.set_clip_range(clip);
    p.set_hardtanh_range(clip);
    p.set_constfill_config(fill);
}

// One graph with a node of every operation type and of the input, output
// and constant classes: each operation reads the input on port 0 and a
// constant with data on every further port, and feeds an output.
graph_ptr every_node_class_graph() {
    graph_test_builder g;
    auto* in = g.input(1);
    // One counter numbers operations, constants and outputs, so ids stay unique and clear of the
    // input's 1. The first operation, number 0, gets id 10; a later test looks it up by that id.
    uint32_t id = 10;
    for (uint32_t op = 0; op < OZM_NN_OP_INVALID; ++op) {
        auto* node = g.add(OZM_NN_NODE_OP, static_cast<ozm_nn_op_type>(op), id++);
        if (node->port_count(OZM_NN_PORT_INPUT) == 0) {
            // Asking for index 1 creates ports 0 and 1, so the node ends up with two inputs.
            node->port(OZM_NN_PORT_INPUT, 1);  // element-wise inputs grow on demand
        }
        if (node->port_count(OZM_NN_PORT_OUTPUT) == 0) {
            // Growing classes: make the ports the front end would connect.
            node->port(OZM_NN_PORT_OUTPUT, 0)->set_tensor(ozm_nn_factory::get().create_tensor(
                "grown", OZM_NN_DATA_INT16, {1, 1, 1, 4}, ozm_nn_quant()));
            // Raises the inputs to three, again by asking for the highest index wanted.
            node->port(OZM_NN_PORT_INPUT, 2);
        }
        set_distinct_values(node->prop_container(), op);
        // Read after the growing above, so the added ports get connected too.
        const uint32_t inputs = node->port_count(OZM_NN_PORT_INPUT);
        if (inputs > 0) {
            g.connect(in, node, 0);
        }
        for (uint32_t k = 1; k < inputs; ++k) {
            auto* c = g.constant(id++);
            auto* t = static_cast<ozm_nn_tensor_base*>(c->port(OZM_NN_PORT_OUTPUT, 0)->tensor());
            t->storage().data = new uint8_t[12];
            // 12 bytes match the tensor that the builder gave the constant: shape {1, 2, 2, 3} of
            // one-byte elements.
            t->storage().size = 12;
            t->storage().layout = {{3, 0, 3, 3}, {2, 0, 2, 2}, {1, 0, 2, 2}, {0, 0, 1, 1}};
            // Hands the new[] array to the tensor; nothing in this function frees it.
            t->set_data_ownership(true);
            // The pattern shifts with operation and port, so data attached to the wrong port does
            // not compare equal to its neighbour's. Operation 2, port 1, byte 3 gives 14 + 1 + 3 =
            // 18.
            for (uint32_t b = 0; b < 12; ++b) t->storage().data[b] = static_cast<uint8_t>(op * 7 + k + b);
            // Port 1 gets flag 3 and later ports get 4, so more than one flag value has to be read
            // back correctly.
            t->set_flag(k == 1 ? 3 : 4);
            g.connect(c, node, static_cast<int>(k));
        }
        // Every operation feeds an output of its own, so the number of outputs equals
        // OZM_NN_OP_INVALID, which later tests rely on.
        auto* out = g.output(id++);
        g.connect(node, out);
    }
    auto* lut = new ozm_nn_lut_base;
    lut->init({sample_lut_text_row});
    lut->set_platform(OZM_NN_PLATFORM_HW_V11);
    g.graph().set_ozm_lut(*lut);
    // Gives up the creator's reference. The table lives on through the one the graph holds, so
    // this must come after set_ozm_lut.
    lut->rm_ref();
    g.graph().set_transformed_flag(true);
    g.graph().set_name("every class");
    // release() takes the graph out of the builder, whose destructor would otherwise delete it.
    return graph_ptr(g.release());
}

TEST(ozm_nn_graph_file, every_node_class_reads_back_equal) {
    graph_ptr original = every_node_class_graph();
    const std::string bytes = write(*original);
    save_seed("every_node_class", bytes);

    graph_ptr back = new_graph();
    ASSERT_EQ(read(*back, bytes), 0u);
    // The file carries everything: written again, it is the same file.
    EXPECT_EQ(write(*back), bytes);

    EXPECT_EQ(back->name(), "every class");
    EXPECT_TRUE(back->get_transfomed_flag());
    ASSERT_NE(back->ozm_lut(OZM_NN_PLATFORM_HW_V11), nullptr);
    // The sample row holds the values 1 to 18, so index 17 checks the last one and with it the
    // full length of the row.
    EXPECT_EQ(back->ozm_lut(OZM_NN_PLATFORM_HW_V11)->lut()[0].values[17], 18u);
    for (uint32_t op = 0; op < OZM_NN_OP_INVALID; ++op) {
        std::vector<ozm_nn_node*> a;
        std::vector<ozm_nn_node*> b;
        original->get_op_nodes(a, static_cast<ozm_nn_op_type>(op));
        back->get_op_nodes(b, static_cast<ozm_nn_op_type>(op));
        // One node per operation was written, so one must come back. This has to be an ASSERT
        // because b[0] is used next.
        ASSERT_EQ(b.size(), 1u) << "op " << op;
        auto* x = static_cast<ozm_nn_node_base*>(a[0]);
        auto* y = static_cast<ozm_nn_node_base*>(b[0]);
        EXPECT_EQ(y->id(), x->id());
        EXPECT_EQ(y->name(), x->name());
        EXPECT_EQ(y->port_count(OZM_NN_PORT_INPUT), x->port_count(OZM_NN_PORT_INPUT)) << "op " << op;
        EXPECT_EQ(y->parents().size(), x->parents().size()) << "op " << op;
        for (ozm_nn_op_prop kind = OZM_NN_PROP_STRIDE; kind < OZM_NN_PROP_INVALID;
             kind = static_cast<ozm_nn_op_prop>(kind + 1)) {
            EXPECT_EQ(y->prop_container().is_supported(kind), x->prop_container().is_supported(kind));
        }
        EXPECT_EQ(y->prop_container().fused_activation(), x->prop_container().fused_activation()) << op;
        EXPECT_EQ(y->prop_container().padding().custom.pads, x->prop_container().padding().custom.pads);
        const uint32_t inputs = x->port_count(OZM_NN_PORT_INPUT);
        // Starts at 1 because port 0 is fed by the graph input, while the further ports carry the
        // constants with data.
        for (uint32_t k = 1; k < inputs; ++k) {
            const ozm_nn_tensor* tx = x->port(OZM_NN_PORT_INPUT, static_cast<int>(k))->tensor();
            const ozm_nn_tensor* ty = y->port(OZM_NN_PORT_INPUT, static_cast<int>(k))->tensor();
            ASSERT_NE(ty, nullptr);
            EXPECT_EQ(ty->id(), tx->id());
            EXPECT_EQ(ty->flag(), tx->flag());
            // The size is asserted first, so memcmp below cannot read past a shorter buffer.
            ASSERT_EQ(ty->storage().size, 12u);
            EXPECT_EQ(std::memcmp(ty->storage().data, tx->storage().data, 12), 0) << "op " << op;
        }
    }
    std::vector<ozm_nn_node*> outputs;
    back->get_output_nodes(outputs);
    EXPECT_EQ(outputs.size(), static_cast<size_t>(OZM_NN_OP_INVALID));
}

TEST(ozm_nn_graph_file, ports_are_numbered_in_write_order) {
    graph_test_builder g;
    auto* in = g.input(1);
    auto* relu = g.op(2);
    auto* out = g.output(3);
    g.connect(in, relu);
    g.connect(relu, out);
    ozm_nn_graph_flat flat;
    // gather_info collects nodes, edges and port numbers in the order in which the file stores
    // them, so the layout can be checked without parsing bytes.
    ASSERT_EQ(g.graph().gather_info(flat), 0u);
    EXPECT_EQ(flat.port_numbers[in->port(OZM_NN_PORT_OUTPUT, 0)], 0u);
    // Numbers run node by node, and within a node the inputs come before the outputs: relu follows
    // the input's port 0 with 1 and 2.
    EXPECT_EQ(flat.port_numbers[relu->port(OZM_NN_PORT_INPUT, 0)], 1u);
    EXPECT_EQ(flat.port_numbers[relu->port(OZM_NN_PORT_OUTPUT, 0)], 2u);
    EXPECT_EQ(flat.port_numbers[out->port(OZM_NN_PORT_INPUT, 0)], 3u);
    const std::string bytes = write(g.graph());
    save_seed("input_relu_output", bytes);
    // Edge section: two edges, (0, 1) and (2, 3), then an empty table and the flags.
    const std::string tail = bytes.substr(bytes.size() - 28);
    // Seven 4-byte words make up the 28 bytes taken above: the edge count, two pairs, the table's
    // row count and the flags.
    const uint32_t expected[] = {2, 0, 1, 2, 3, 0, 0};
    EXPECT_EQ(std::memcmp(tail.data(), expected, sizeof expected), 0);
}

TEST(ozm_nn_graph_file, a_constant_is_written_after_its_first_consumer) {
    graph_test_builder g;
    auto* in = g.input(1);
    auto* a = g.op(2, OZM_NN_OP_CONV2D);
    auto* b = g.op(3, OZM_NN_OP_CONV2D);
    auto* w = g.constant(4);
    g.connect(in, a, 0);
    g.connect(a, b, 0);
    g.connect(w, a, 1);
    g.connect(w, b, 1);
    ozm_nn_graph_flat flat;
    ASSERT_EQ(g.graph().gather_info(flat), 0u);
    std::vector<uint32_t> order;
    for (auto* n : flat.nodes) order.push_back(n->id());
    // Constant 4 feeds both convolutions. It stands directly after node 2, its first consumer, and
    // is not repeated after node 3, so the order does not follow the ids.
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 4, 3}));
    size_t from_w = 0;
    // The comparison adds 1 or 0. Although the node is listed once, both of its edges must be
    // kept.
    for (const auto& e : flat.edges) from_w += e.first == w->port(OZM_NN_PORT_OUTPUT, 0);
    EXPECT_EQ(from_w, 2u);
}

TEST(ozm_nn_graph_file, without_the_data_flag_only_constant_tensors_carry_data) {
    graph_test_builder g;
    auto* in = g.input(1);
    auto* conv = g.op(2, OZM_NN_OP_CONV2D);
    auto* w = g.constant(3);
    auto* bias = g.constant(4);
    g.connect(in, conv, 0);
    g.connect(w, conv, 1);
    g.connect(bias, conv, 2);
    for (auto* c : {w, bias}) {
        auto* t = static_cast<ozm_nn_tensor_base*>(c->port(OZM_NN_PORT_OUTPUT, 0)->tensor());
        t->storage().data = new uint8_t[4]{1, 2, 3, 4};
        t->storage().size = 4;
        t->set_data_ownership(true);
        // The two constants differ in their flag, 3 for w and 5 for bias, and that decides the
        // outcome: written without the data flag, w loses its bytes and bias keeps them.
        t->set_flag(c == w ? 3 : 5);
    }
    graph_ptr back = new_graph();
    ASSERT_EQ(read(*back, write(g.graph(), false)), 0u);
    auto* node = static_cast<ozm_nn_node_base*>(back->get_node_by_id(2));
    EXPECT_EQ(node->port(OZM_NN_PORT_INPUT, 1)->tensor()->storage().data, nullptr);
    // The size must drop to 0 along with the pointer, or a reader of the tensor would trust a
    // length with nothing behind it.
    EXPECT_EQ(node->port(OZM_NN_PORT_INPUT, 1)->tensor()->storage().size, 0u);
    ASSERT_NE(node->port(OZM_NN_PORT_INPUT, 2)->tensor()->storage().data, nullptr);
    EXPECT_EQ(node->port(OZM_NN_PORT_INPUT, 2)->tensor()->storage().data[3], 4);
}

TEST(ozm_nn_graph_file, a_newer_version_is_refused_and_the_graph_left_empty) {
    graph_test_builder g;
    g.connect(g.input(1), g.op(2));
    std::string bytes = write(g.graph());
    // The file starts with its version word. Its low byte comes first on a little-endian machine,
    // so this turns 103 into 104.
    bytes[0] = 104;
    // The target starts out full, so the checks below show that a refusal clears the old content
    // and not just that nothing was added.
    graph_ptr back = every_node_class_graph();
    uint32_t st = 0;
    const std::string log = captured([&] { st = read(*back, bytes); });
    EXPECT_EQ(st, 2u);
    EXPECT_NE(log.find("Error: failed to deserialize graph due to version mismatch, current compiler graph version "
                       "[103] < input graph version [104]"),
              std::string::npos);
    std::vector<ozm_nn_node*> nodes;
    back->get_input_nodes(nodes);
    back->get_output_nodes(nodes);
    EXPECT_TRUE(nodes.empty());
    for (uint32_t op = 0; op < OZM_NN_OP_INVALID; ++op) {
        back->get_op_nodes(nodes, static_cast<ozm_nn_op_type>(op));
    }
    EXPECT_TRUE(nodes.empty());
}

// Hand-made files in older forms.
struct file_bytes {
    // The file so far. The methods append and return the object itself, so a chain of calls reads
    // in file order. Words are copied in the machine's own byte order.
    std::string s;
    file_bytes& u32(uint32_t v) {
        s.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    file_bytes& f32(float v) {
        s.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    file_bytes& u8(uint8_t v) {
        s.push_back(static_cast<char>(v));
        return *this;
    }
    file_bytes& str(const std::string& v) {
        // The stored length counts the closing zero byte: "in" is written as 3 followed by three
        // bytes. A bare length of 0 is a separate form, used for an empty name in a later test.
        u32(static_cast<uint32_t>(v.size() + 1));
        s.append(v.c_str(), v.size() + 1);
        return *this;
    }
    // An INPUT node record with no properties, then its tensor with a
    // version-1 quantisation of the given kind.
    file_bytes& input_and_tensor(uint32_t quant_kind, bool is_signed) {
        u32(1);                                                  // nodes
        u32(OZM_NN_NODE_INPUT).u32(OZM_NN_OP_NOP);               // node type, op type
        u32(100).str("in").u32(7).u32(0).u32(1).u32(0);          // record: no properties
        u32(1);                                                  // tensors
        str("t").u32(500).u32(OZM_NN_DATA_INT8);                 // name, id, type
        u32(4).u32(1).u32(2).u32(2).u32(3);                      // shape
        // This form carries the scale, 0.5, but no qmin, so the reader has to derive it. The cases
        // below expect -128 for signed kind 3 and a refusal for kind 1.
        u32(quant_kind).f32(-1.0f).f32(1.0f).u32(is_signed ? 1 : 0).u32(0).f32(0.5f);
        u32(1).u32(0).u32(0).u32(0);                              // flag, kind, offset, no layout
        u8(0);                                                   // no data
        u32(1).u32(0);                                           // one port: number 0
        u32(0);                                                  // no edges
        return *this;
    }
};

// A table with one row in the form without the platform word.
std::string one_row_table_v1() {
    ozm_nn_lut_base lut;
    lut.init({sample_lut_text_row});
    std::ostringstream os;
    lut.serialize(os);
    // Keeps bytes 0 to 3, the row count, and continues at byte 8 with the rows, which drops the
    // platform word in bytes 4 to 7.
    return os.str().substr(0, 4) + os.str().substr(8);
}

TEST(ozm_nn_graph_file, older_versions) {
    const struct {
        const char* name;
        uint32_t version;
        uint32_t kind;
        // The bytes after the edge section. Version 100 has none, so the graph's earlier table and
        // transformed flag survive; 101 and 102 replace both.
        std::string meta;
        uint32_t status;
        int64_t qmin;
        bool keeps_old_table;
        bool transformed;
    } cases[] = {
        {"100 has no meta section", 100, 3, "", 0, -128, true, true},
        {"101 table without platform", 101, 3, one_row_table_v1() + file_bytes().u32(0).s, 0, -128, false, false},
        {"102 tf8 signed gets its range", 102, 3, file_bytes().u32(0).u32(1).s, 0, -128, false, true},
        {"102 qmn8 has no range", 102, 1, file_bytes().u32(0).u32(1).s, 2, 0, true, true},
    };
    for (const auto& c : cases) {
        file_bytes f;
        f.u32(c.version).str("old").input_and_tensor(c.kind, true);
        f.s += c.meta;
        save_seed(std::string("old_") + std::to_string(c.version) + "_" + std::to_string(c.kind), f.s);
        graph_ptr g = every_node_class_graph();  // holds a table with a row, transformed
        // Kept for comparing addresses only. The read may drop the graph's reference, so it must
        // not be dereferenced afterwards.
        ozm_nn_lut_base* old_table = g->meta().held_lut();
        EXPECT_EQ(read(*g, f.s), c.status) << c.name;
        // The graph reports the version found in the file, not the current one, and does so after
        // a refusal too.
        EXPECT_EQ(g->version(), c.version) << c.name;
        std::vector<ozm_nn_node*> in;
        g->get_input_nodes(in);
        // Holds for the refused row as well: the node section precedes the tensors, so the input
        // node exists by the time the quantisation is rejected.
        ASSERT_EQ(in.size(), 1u) << c.name;
        // After a refusal the remaining columns of the row are not looked at.
        if (c.status != 0) continue;
        const ozm_nn_tensor* t = static_cast<ozm_nn_node_base*>(in[0])->port(OZM_NN_PORT_OUTPUT, 0)->tensor();
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->quantization().qmin, c.qmin) << c.name;
        EXPECT_EQ(t->quantization().scale, 0.5f) << c.name;
        // Both parts are needed: the same object must still be held, and a lookup for any platform
        // must still find it.
        EXPECT_EQ(g->meta().held_lut() == old_table && g->ozm_lut(OZM_NN_PLATFORM_ANY) != nullptr,
                  c.keeps_old_table) << c.name;
        EXPECT_EQ(g->get_transfomed_flag(), c.transformed) << c.name;
    }
}

TEST(ozm_nn_graph_file, leftover_bytes_depend_on_whether_the_stream_has_an_end) {
    graph_test_builder g;
    g.connect(g.input(1), g.op(2));
    const std::string bytes = write(g.graph()) + "x";
    graph_ptr back = new_graph();
    // The stream can tell its end, so a single extra byte is enough for status 4.
    EXPECT_EQ(read(*back, bytes), 4u);
    unseekable_streambuf buf(bytes);
    std::istream unseekable(&buf);
    // Without seeking the reader cannot tell that a byte is left, so the same bytes are accepted.
    // The call also shows that a graph can be read into again after a refusal.
    EXPECT_EQ(back->deserialize(unseekable), 0u);
    EXPECT_NE(back->get_node_by_id(2), nullptr);
}

TEST(ozm_nn_graph_file, cut_short_inside_the_meta_section_keeps_the_graph) {
    graph_ptr original = every_node_class_graph();
    const std::string bytes = write(*original);
    graph_ptr back = new_graph();
    // Cut inside the table's row (8 bytes of count and platform, 168 per row).
    EXPECT_EQ(read(*back, bytes.substr(0, bytes.size() - 4 - 100)), 0u);
    EXPECT_NE(back->get_node_by_id(10), nullptr);
    std::vector<ozm_nn_node*> outputs;
    back->get_output_nodes(outputs);
    EXPECT_EQ(outputs.size(), static_cast<size_t>(OZM_NN_OP_INVALID));
}

TEST(ozm_nn_graph_file, names_kinds_and_port_numbers_from_the_file) {
    // After the version the six zeros are the name length, the node, tensor and edge counts, the
    // table's row count and the flags.
    const std::string empty_name = file_bytes().u32(103).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).s;
    graph_ptr g = new_graph();
    g->set_name("before");
    EXPECT_EQ(read(*g, empty_name), 0u);
    // A name length of 0 must overwrite the earlier name, not leave "before" in place.
    EXPECT_EQ(g->name(), "");

    // A RELU record with one property entry of kind 26.
    file_bytes kind26;
    kind26.u32(103).str("g").u32(1).u32(OZM_NN_NODE_OP).u32(OZM_NN_OP_RELU);
    // The fields are record version, name, id 2, one input, one output and one property, followed
    // by the property's kind and value.
    kind26.u32(100).str("r").u32(2).u32(1).u32(1).u32(1).u32(26).u32(0);
    EXPECT_EQ(read(*g, kind26.s), 5u);

    // A kind the node does not offer: refused by the setter with 2.
    file_bytes not_offered;
    not_offered.u32(103).str("g").u32(1).u32(OZM_NN_NODE_OP).u32(OZM_NN_OP_RELU);
    not_offered.u32(100).str("r").u32(2).u32(1).u32(1).u32(1).u32(OZM_NN_PROP_GROUP).u32(4);
    // Contrast with the case above: a kind number the reader does not know gives 5, while a known
    // kind that this node lacks gives 2.
    EXPECT_EQ(read(*g, not_offered.s), 2u);

    // A newer node record.
    file_bytes newer_node;
    newer_node.u32(103).str("g").u32(1).u32(OZM_NN_NODE_OP).u32(OZM_NN_OP_RELU);
    newer_node.u32(101).str("r").u32(2).u32(1).u32(1).u32(0);
    std::string log = captured([&] { EXPECT_EQ(read(*g, newer_node.s), 2u); });
    EXPECT_NE(log.find("current compiler node version [100] < input node version [101]"), std::string::npos);

    // More ports than the node has, and more than any node may grow.
    for (uint32_t inputs : {2u, 0xFFFFFFFFu}) {
        // RELU has a fixed number of ports and CONCAT grows on demand, so the two reach the limit
        // in different ways.
        for (ozm_nn_op_type op : {OZM_NN_OP_RELU, OZM_NN_OP_CONCAT}) {
            // Leaves three combinations: RELU with 2 inputs, and both operations with 0xFFFFFFFF.
            if (op == OZM_NN_OP_CONCAT && inputs == 2) continue;  // grows two
            file_bytes ports;
            ports.u32(103).str("g").u32(1).u32(OZM_NN_NODE_OP).u32(op);
            ports.u32(100).str("r").u32(2).u32(inputs).u32(1).u32(0);
            EXPECT_EQ(read(*g, ports.s), 5u) << inputs << " " << op;
        }
    }

    // Port numbers past the port table, in the tensor and in the edge section.
    graph_test_builder small;
    small.connect(small.input(1), small.op(2));
    const std::string good = write(small.graph());
    save_seed("small", good);
    // Tail: last tensor port number, edge count, edge (0, 1), table, flags.
    for (size_t at : {good.size() - 24, good.size() - 16, good.size() - 12}) {
        // A fresh copy for each offset keeps a single field wrong at a time. Counting back from
        // the end, the flags are at 4, the row count at 8, the edge's two ends at 12 and 16, the
        // edge count at 20 and the last tensor port number at 24.
        std::string bad = good;
        // Far beyond the handful of ports that a graph of two nodes has.
        const uint32_t huge = 1000;
        std::memcpy(&bad[at], &huge, 4);
        EXPECT_EQ(read(*g, bad), 5u) << at;
    }
}

TEST(ozm_nn_graph_file, counts_beyond_the_stream_allocate_nothing_and_fail) {
    graph_ptr g = new_graph();
    const struct {
        const char* name;
        std::string bytes;
        // Expected from both kinds of stream below.
        uint32_t status;
    } cases[] = {
        {"node count", file_bytes().u32(103).str("g").u32(0xFFFFFFFFu).s, 3},
        {"name length", file_bytes().u32(103).u32(0xFFFFFFF0u).s, 3},
        {"tensor data size", file_bytes().u32(103).str("g").u32(1).u32(0).u32(1).u32(100).str("in").u32(1)
                                 .u32(0).u32(1).u32(0).u32(1).str("t").u32(9).u32(2).u32(0)
                                 .u32(3).f32(0).f32(1).u32(0).u32(0).f32(1).u32(0).u32(0).u32(0).u32(0).u32(0)
                                 .u32(0).u32(0).u32(0).u32(0).u8(1).u32(0xFFFFFFF0u).s,
         3},
        {"edge count", file_bytes().u32(103).str("g").u32(0).u32(0).u32(0x7FFFFFFFu).s, 3},
        {"unknown node type", file_bytes().u32(103).str("g").u32(1).u32(9).u32(1).s, 1},
        {"variable data node", file_bytes().u32(103).str("g").u32(1).u32(4).u32(1).s, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(*g, c.bytes), c.status) << c.name;
        // A stream that cannot seek gives no remaining length to compare a count with, so the same
        // status has to come from the reading itself. This guards against relying on the length
        // check alone.
        unseekable_streambuf buf(c.bytes);
        std::istream unseekable(&buf);
        EXPECT_EQ(g->deserialize(unseekable), c.status) << c.name << " unseekable";
    }
}

TEST(ozm_nn_graph_file, every_truncation_and_every_corrupted_byte_is_survived) {
    graph_test_builder g;
    auto* in = g.input(1);
    auto* conv = g.op(2, OZM_NN_OP_CONV2D);
    auto* w = g.constant(3);
    auto* out = g.output(4);
    g.connect(in, conv, 0);
    g.connect(w, conv, 1);
    g.connect(conv, out);
    set_distinct_values(conv->prop_container(), 3);
    auto* t = static_cast<ozm_nn_tensor_base*>(w->port(OZM_NN_PORT_OUTPUT, 0)->tensor());
    // The parentheses zero the array. Without them the bytes written to the file would be
    // indeterminate.
    t->storage().data = new uint8_t[8]();
    t->storage().size = 8;
    t->set_data_ownership(true);
    const std::string bytes = write(g.graph());
    save_seed("conv_with_weights", bytes);
    graph_ptr back = new_graph();
    // Every cut before the meta section is refused; inside it the graph is kept.
    const size_t meta = bytes.size() - 8;
    for (size_t n = 0; n < bytes.size(); ++n) {
        // One graph takes all the reads, so every round must also cope with what the previous,
        // possibly failed, read left behind.
        const uint32_t st = read(*back, bytes.substr(0, n));
        // Cutting at meta - 1 damages the last edge and is refused. Cutting at meta removes the
        // whole section and is accepted.
        if (n < meta) {
            EXPECT_NE(st, 0u) << "cut at " << n;
        } else {
            EXPECT_EQ(st, 0u) << "cut at " << n;
        }
    }
    for (size_t n = 0; n < bytes.size(); ++n) {
        // Flips the lowest bit, the highest bit or all bits. A count byte of 1 becomes 0, 0x81 or
        // 0xFE, which covers values that are too small, and moderately and far too large.
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string bad = bytes;
            bad[n] = static_cast<char>(bad[n] ^ flip);
            read(*back, bad);  // any status; never a crash, leak or overrun
        }
    }
}

}  // namespace
