/*
 * Drives a graph through a small test builder and checks its node lists, edges, lookups, table
 * choice, cloning and conversion by status code, by the resulting structure and by what gets
 * printed. An edge lives in two places, as a pairing between ports and as a link between the
 * owning nodes, and the tests compare both. The lookup table is shared by reference count, so the
 * tests that install one hand their own reference over to the graph. Calls that fail are followed
 * by checks that earlier state survived.
 */
#include "graph/ozm_nn_graph_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph_test_builder.h"
#include "targets/ozm_nn_lut_base.h"

namespace {

std::vector<uint32_t> ids(const std::vector<ozm_nn_node*>& nodes) {
    std::vector<uint32_t> out;
    for (ozm_nn_node* n : nodes) out.push_back(n->id());
    return out;
}

// Warnings go to standard output, so the text printed while f runs can be compared. GoogleTest
// permits one stdout capture at a time, so f must not call this helper itself.
std::string captured(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// A table with one row, as a file or the front end would give it.
ozm_nn_lut_base* lut_with_a_row(uint32_t platform) {
    // The caller receives the table with one reference of its own. It has to call rm_ref after
    // handing the table to a graph, or the count never reaches zero.
    auto* lut = new ozm_nn_lut_base;
    EXPECT_EQ(lut->init({sample_lut_text_row}),
              0u);
    lut->set_platform(static_cast<ozm_nn_platform>(platform));
    return lut;
}

TEST(ozm_nn_graph_base, removal_leaves_a_hole_and_keeps_indices) {
    graph_test_builder g;
    auto* c1 = g.constant(1);
    auto* c2 = g.constant(2);
    auto* c3 = g.constant(3);
    (void)c1;
    (void)c3;
    EXPECT_EQ(g.graph().remove_node(c2), 0u);
    // The new constant goes to the end and does not fill the hole: the slots become 1, null, 3, 4.
    // Code that walks type_list therefore has to skip null entries, while get_constant_nodes
    // leaves them out.
    g.constant(4);
    std::vector<ozm_nn_node*> live;
    g.graph().get_constant_nodes(live);
    EXPECT_EQ(ids(live), (std::vector<uint32_t>{1, 3, 4}));
    const auto& list = g.graph().type_list(OZM_NN_NODE_CONSTANT_DATA);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1], nullptr);
    EXPECT_EQ(list[3]->id(), 4u);
}

TEST(ozm_nn_graph_base, refusals_change_nothing) {
    graph_test_builder g;
    auto* a = g.op(1);
    auto* b = g.op(2);
    EXPECT_EQ(g.graph().add_node(nullptr), 5u);
    EXPECT_EQ(g.graph().add_node(a), 5u);  // held already
    // Had the second add_node(a) been stored, this list would have three entries.
    EXPECT_EQ(g.graph().op_list(OZM_NN_OP_RELU).size(), 2u);
    // From an input port: 4, nothing connected.
    EXPECT_EQ(g.graph().add_edge(*b->port(OZM_NN_PORT_INPUT, 0), *a->port(OZM_NN_PORT_INPUT, 0)), 4u);
    EXPECT_EQ(a->port(OZM_NN_PORT_INPUT, 0)->pair_count(), 0u);
    EXPECT_TRUE(a->parents().empty());
    // A port without an owner gives the edge no consumer node to link, so the call must fail
    // before the producer's child list is touched.
    ozm_nn_port_base ownerless_in(OZM_NN_PORT_INPUT, nullptr);
    EXPECT_EQ(g.graph().add_edge(*a->port(OZM_NN_PORT_OUTPUT, 0), ownerless_in), 5u);
    EXPECT_TRUE(a->children().empty());

    EXPECT_EQ(g.graph().remove_node(nullptr), 5u);
    EXPECT_EQ(g.graph().remove_node(b), 0u);
    EXPECT_EQ(g.graph().remove_node(b), 5u);
    // The graph never held this node, so the unique_ptr stays its owner and the refusal must leave
    // it alone.
    std::unique_ptr<ozm_nn_node> stranger(ozm_nn_factory::get().create_node(OZM_NN_NODE_OP, OZM_NN_OP_RELU));
    EXPECT_EQ(g.graph().remove_node(stranger.get()), 5u);
}

TEST(ozm_nn_graph_base, two_edges_between_two_nodes_share_one_link) {
    graph_test_builder g;
    auto* src = g.input(1);
    auto* add = g.op(2, OZM_NN_OP_ELEMENTWISE_ADD);
    ASSERT_EQ(g.connect(src, add, 0), 0u);
    ASSERT_EQ(g.connect(src, add, 1), 0u);
    // Node links are kept without duplicates while port pairings are counted per edge: two edges
    // give one child and one parent, but a pair_count of 2.
    EXPECT_EQ(src->children().size(), 1u);
    EXPECT_EQ(add->parents().size(), 1u);
    EXPECT_EQ(add->port(OZM_NN_PORT_INPUT, 1)->tensor(), src->port(OZM_NN_PORT_OUTPUT, 0)->tensor());
    EXPECT_EQ(src->port(OZM_NN_PORT_OUTPUT, 0)->pair_count(), 2u);

    ozm_nn_port_base* out = src->port(OZM_NN_PORT_OUTPUT, 0);
    EXPECT_EQ(g.graph().remove_edge(*out, *add->port(OZM_NN_PORT_INPUT, 0)), 0u);
    // Links are not counted per edge. Removing the edge into input 0 drops the link between the
    // nodes, although the edge into input 1 is still paired and pair_count stays at 1.
    EXPECT_TRUE(src->children().empty());
    EXPECT_TRUE(add->parents().empty());
    EXPECT_EQ(out->pair_count(), 1u);
    EXPECT_NE(add->port(OZM_NN_PORT_INPUT, 0)->tensor(), nullptr);  // tensors stay
    // The pairing is already gone, so a second removal reports 5.
    EXPECT_EQ(g.graph().remove_edge(*out, *add->port(OZM_NN_PORT_INPUT, 0)), 5u);

    // The same with a producer of many children and with a consumer of
    // many parents: either list may be the one searched.
    graph_test_builder h;
    auto* wide = h.op(10);
    auto* join = h.op(11, OZM_NN_OP_CONCAT);
    // Gives wide the children 20, 21 and 22, and join the parents 30, 31 and 32 on inputs 0 to 2.
    // The double edges added below must then raise both counts from 3 to 4, not to 5.
    for (uint32_t k = 0; k < 3; ++k) {
        h.connect(wide, h.op(20 + k));
        h.connect(h.op(30 + k), join, static_cast<int>(k));
    }
    auto* single = h.op(40, OZM_NN_OP_ELEMENTWISE_ADD);
    auto* narrow = h.op(41);
    for (int in : {0, 1}) {
        ASSERT_EQ(h.connect(wide, single, in), 0u);  // a long child list, a short parent list
        ASSERT_EQ(h.connect(narrow, join, 3 + in), 0u);  // a short child list, a long parent list
    }
    EXPECT_EQ(wide->children().size(), 4u);
    EXPECT_EQ(single->parents().size(), 1u);
    EXPECT_EQ(narrow->children().size(), 1u);
    EXPECT_EQ(join->parents().size(), 4u);
    EXPECT_EQ(join->parents().back(), narrow);
}

TEST(ozm_nn_graph_base, lookups_by_id_and_name_find_operation_nodes_only) {
    graph_test_builder g;
    EXPECT_EQ(g.graph().get_node_by_id(1), nullptr);  // no operation nodes
    g.input(1);
    auto* a = g.op(2);
    // Two nodes may carry the id 0xFFFFFFFF without counting as duplicates, and the lookup returns
    // the second. An ordinary id such as 7 used twice makes the lookup return null.
    g.add(OZM_NN_NODE_OP, OZM_NN_OP_RELU, 0xFFFFFFFFu, "first");
    auto* later = g.add(OZM_NN_NODE_OP, OZM_NN_OP_TANH, 0xFFFFFFFFu, "second");
    EXPECT_EQ(g.graph().get_node_by_id(1), nullptr);
    EXPECT_EQ(g.graph().get_node_by_id(2), a);
    EXPECT_EQ(g.graph().get_node_by_id(0xFFFFFFFFu), later);
    std::string name = "n2";
    EXPECT_EQ(g.graph().get_node_by_name(name), a);

    // A removed node is never handed out.
    g.graph().remove_node(a);
    EXPECT_EQ(g.graph().get_node_by_id(2), nullptr);
    EXPECT_EQ(g.graph().get_node_by_name(name), nullptr);

    g.add(OZM_NN_NODE_OP, OZM_NN_OP_RELU, 7, "same");
    g.add(OZM_NN_NODE_OP, OZM_NN_OP_TANH, 7, "same");
    std::string log = captured([&] { EXPECT_EQ(g.graph().get_node_by_id(7), nullptr); });
    EXPECT_NE(log.find("Duplicated node id: 7"), std::string::npos);
    // Building the id map directly reports the same clash as status 5, where the lookup shows it
    // as null plus a log line.
    EXPECT_EQ(g.graph().setup_id_to_node(), 5u);
    std::string same = "same";
    log = captured([&] { EXPECT_EQ(g.graph().get_node_by_name(same), nullptr); });
    EXPECT_NE(log.find("same"), std::string::npos);
}

TEST(ozm_nn_graph_base, transformed_graphs_warn_on_every_id_lookup) {
    graph_test_builder g;
    g.op(2);
    g.graph().set_transformed_flag(true);
    EXPECT_TRUE(g.graph().get_transfomed_flag());
    // Id 2 exists and 99 does not. The warning is printed once per call in both cases, so it does
    // not depend on the result.
    for (uint32_t id : {2u, 99u}) {
        const std::string log = captured([&] { g.graph().get_node_by_id(id); });
        EXPECT_EQ(log, "Warn: Graph has been transformed, nodes may be folded.\n") << id;
    }
}

TEST(ozm_nn_graph_base, lut_selection_by_platform) {
    graph_test_builder g;
    EXPECT_EQ(g.graph().ozm_lut(OZM_NN_PLATFORM_HW_V20), nullptr);  // fresh table has no rows
    // A table without rows yields null silently; the mismatch message is kept for a table that has
    // rows but the wrong platform.
    EXPECT_EQ(captured([&] { g.graph().ozm_lut(OZM_NN_PLATFORM_HW_V11); }), "");
    ozm_nn_lut_base* lut = lut_with_a_row(0);
    ASSERT_EQ(g.graph().set_ozm_lut(*lut), 0u);
    lut->rm_ref();  // the graph's reference keeps it
    EXPECT_EQ(g.graph().ozm_lut(OZM_NN_PLATFORM_HW_V11), lut);
    EXPECT_EQ(g.graph().ozm_lut(OZM_NN_PLATFORM_ANY), lut);
    const std::string log = captured([&] { EXPECT_EQ(g.graph().ozm_lut(OZM_NN_PLATFORM_HW_V20), nullptr); });
    EXPECT_EQ(log, "Local LUT incompatible to current platform. Current platform: 1 LUT platform: 0\n\n");
    // Holding the table already held keeps it alive.
    ASSERT_EQ(g.graph().set_ozm_lut(*lut), 0u);
    // The graph holds the last reference here. Releasing the old table before referencing the new
    // one would take the count from 1 to 0 and destroy the table being installed.
    EXPECT_EQ(lut->ref_count(), 1u);
}

TEST(ozm_nn_graph_base, clone_copies_structure_and_shares_a_table_with_rows) {
    graph_test_builder g;
    auto* in = g.input(1);
    // This constant feeds both convolutions, so the clone ends up with two constants of one child
    // each where the source graph has one constant with two children.
    auto* w = g.constant(2);
    auto* c1 = g.op(3, OZM_NN_OP_CONV2D);
    auto* c2 = g.op(4, OZM_NN_OP_CONV2D);
    auto* out = g.output(5);
    g.connect(in, c1, 0);
    g.connect(w, c1, 1);
    g.connect(c1, c2, 0);
    g.connect(w, c2, 1);
    g.connect(c2, out);
    c1->prop_container().set_stride({1, 2, 2, 1});
    g.graph().set_transformed_flag(true);

    std::unique_ptr<ozm_nn_graph_base> plain(g.graph().clone());
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(plain->meta().held_lut(), g.graph().meta().held_lut());  // no rows: its own table
    EXPECT_TRUE(plain->get_transfomed_flag());
    std::vector<ozm_nn_node*> consts;
    plain->get_constant_nodes(consts);
    ASSERT_EQ(consts.size(), 2u);  // one copy per consumer
    EXPECT_EQ(static_cast<ozm_nn_node_base*>(consts[0])->children().size(), 1u);
    ozm_nn_node_base* copy1 = static_cast<ozm_nn_node_base*>(plain->get_node_by_id(3));
    ozm_nn_node_base* copy2 = static_cast<ozm_nn_node_base*>(plain->get_node_by_id(4));
    ASSERT_NE(copy1, nullptr);
    ASSERT_NE(copy2, nullptr);
    EXPECT_EQ(copy1->prop_container().stride(), (ozm_nn_dims_info{1, 2, 2, 1}));
    EXPECT_EQ(copy2->parents().size(), 2u);
    // Edges are rebuilt among the copies: consumer and producer share a tensor inside the clone,
    // and that tensor is a new object which keeps the source tensor's id.
    EXPECT_EQ(copy2->port(OZM_NN_PORT_INPUT, 0)->tensor(), copy1->port(OZM_NN_PORT_OUTPUT, 0)->tensor());
    EXPECT_NE(copy1->port(OZM_NN_PORT_OUTPUT, 0)->tensor(), c1->port(OZM_NN_PORT_OUTPUT, 0)->tensor());
    EXPECT_EQ(copy1->port(OZM_NN_PORT_OUTPUT, 0)->tensor()->id(), c1->port(OZM_NN_PORT_OUTPUT, 0)->tensor()->id());

    ozm_nn_lut_base* lut = lut_with_a_row(1);
    g.graph().set_ozm_lut(*lut);
    lut->rm_ref();
    std::unique_ptr<ozm_nn_graph_base> shared(g.graph().clone());
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->meta().held_lut(), lut);
    // One reference belongs to the source graph and one to the clone, so destroying the clone
    // brings the count back to 1 and leaves the source's table usable.
    EXPECT_EQ(lut->ref_count(), 2u);
    shared.reset();
    EXPECT_EQ(lut->ref_count(), 1u);
}

TEST(ozm_nn_graph_base, clone_refuses_a_graph_it_cannot_order) {
    graph_test_builder g;
    auto* i = g.input(1);
    // This operation has no producer, so node 3 cannot be placed after both of its parents. Clone
    // then returns null instead of a partial graph.
    auto* orphan = g.op(2);
    auto* j = g.op(3, OZM_NN_OP_ELEMENTWISE_ADD);
    g.connect(i, j, 0);
    g.connect(orphan, j, 1);
    EXPECT_EQ(g.graph().clone(), nullptr);
}

TEST(ozm_nn_graph_base, convert_visits_every_list_but_unknown_ops) {
    graph_test_builder g;
    auto* in = g.input(1);
    auto* unknown = g.add(OZM_NN_NODE_OP, OZM_NN_OP_UNKNOWN, 2);
    // The tensor is set to UINT8 explicitly, so finding UINT8 after the conversion shows that the
    // unknown operation was passed over.
    unknown->port(OZM_NN_PORT_OUTPUT, 0)->set_tensor(ozm_nn_factory::get().create_tensor(
        "u", OZM_NN_DATA_UINT8, {1, 1, 1, 1}, ozm_nn_quant(OZM_NN_QUANT_TF8, 0.0f, 1.0f, false, false)));
    EXPECT_EQ(g.graph().convert(OZM_NN_CONVERT_W8A8_TO_W16A16), 0u);
    EXPECT_EQ(in->port(OZM_NN_PORT_OUTPUT, 0)->tensor()->data_type(), OZM_NN_DATA_UINT16);
    EXPECT_EQ(unknown->port(OZM_NN_PORT_OUTPUT, 0)->tensor()->data_type(), OZM_NN_DATA_UINT8);
    EXPECT_EQ(g.graph().convert(7), 2u);
}

TEST(ozm_nn_graph_base, factory_graphs_carry_a_fresh_table) {
    std::unique_ptr<ozm_nn_graph> a(ozm_nn_factory::get().create_graph("a"));
    std::unique_ptr<ozm_nn_graph> b(ozm_nn_factory::get().create_graph("b"));
    auto* ga = static_cast<ozm_nn_graph_base*>(a.get());
    auto* gb = static_cast<ozm_nn_graph_base*>(b.get());
    EXPECT_EQ(ga->name(), "a");
    EXPECT_EQ(ga->version(), 103u);
    // Uses held_lut because ozm_lut returns null for a table without rows, which is what a new
    // graph has.
    ASSERT_NE(ga->meta().held_lut(), nullptr);
    EXPECT_NE(ga->meta().held_lut(), gb->meta().held_lut());
    EXPECT_EQ(ga->meta().held_lut()->ref_count(), 1u);
    EXPECT_EQ(ga->meta().held_lut()->lut_size(), 0u);
    EXPECT_EQ(ga->meta().held_lut()->platform(), 1u);
}

}  // namespace
