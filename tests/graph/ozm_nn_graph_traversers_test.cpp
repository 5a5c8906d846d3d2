#include "graph/ozm_nn_graph_traverser_dftop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "graph/ozm_nn_graph_traverser_drux.h"
#include "graph/ozm_nn_graph_traverser_top.h"
#include "graph_test_builder.h"

namespace {

std::vector<uint32_t> ids(ozm_nn_graph_traverser_base& t) {
    std::vector<uint32_t> out;
    for (auto it = t.begin(); it != t.end(); ++it) {
        out.push_back((*it)->id());
    }
    return out;
}

// I -> A, I -> D, A -> B; all three operations.
struct diamond_graph : graph_test_builder {
    diamond_graph() {
        auto* i = input(1);
        auto* a = op(2);
        auto* d = op(4);
        auto* b = op(3);
        connect(i, a);
        connect(i, d);
        connect(a, b);
    }
};

TEST(ozm_nn_graph_traversers, orders_of_the_three_traversals_and_the_scheme_mask) {
    diamond_graph g;
    const struct {
        uint32_t scheme;
        std::vector<uint32_t> dftop;
        std::vector<uint32_t> top;
    } cases[] = {
        {3, {1, 2, 3, 4}, {1, 2, 4, 3}},
        {1, {2, 3, 4}, {2, 4, 3}},
        {2, {1}, {1}},
        {4, {}, {}},
    };
    for (const auto& c : cases) {
        ozm_nn_graph_traverser_dftop df(g.graph(), c.scheme);
        EXPECT_EQ(ids(df), c.dftop) << "scheme " << c.scheme;
        ozm_nn_graph_traverser_top bf(g.graph(), c.scheme);
        EXPECT_EQ(bf.count(), 0u);  // nothing until init()
        EXPECT_EQ(bf.init(), 0u);
        EXPECT_EQ(ids(bf), c.top) << "scheme " << c.scheme;
    }
}

TEST(ozm_nn_graph_traversers, outputs_and_constants_by_scheme) {
    graph_test_builder g;
    auto* in = g.input(1);
    auto* w = g.constant(2);
    auto* conv = g.op(3, OZM_NN_OP_CONV2D);
    auto* out = g.output(4);
    g.connect(in, conv, 0);
    g.connect(w, conv, 1);
    g.connect(conv, out);
    ozm_nn_graph_traverser_dftop df7(g.graph(), 7);
    EXPECT_EQ(ids(df7), (std::vector<uint32_t>{1, 3, 4}));
    ozm_nn_graph_traverser_dftop df15(g.graph(), 15);
    EXPECT_EQ(ids(df15), (std::vector<uint32_t>{1, 3, 4, 2}));
    ozm_nn_graph_traverser_top bf15(g.graph(), 15);
    ASSERT_EQ(bf15.init(), 0u);
    EXPECT_EQ(ids(bf15), (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST(ozm_nn_graph_traversers, a_join_waits_for_its_late_parent) {
    // I -> A -> B -> J and I -> J: J is placed only after B.
    graph_test_builder g;
    auto* i = g.input(1);
    auto* a = g.op(2);
    auto* b = g.op(3);
    auto* j = g.op(4, OZM_NN_OP_ELEMENTWISE_ADD);
    g.connect(i, j, 0);
    g.connect(i, a);
    g.connect(a, b);
    g.connect(b, j, 1);
    ozm_nn_graph_traverser_dftop df(g.graph(), 3);
    EXPECT_EQ(df.init(), 0u);
    EXPECT_EQ(ids(df), (std::vector<uint32_t>{1, 2, 3, 4}));
    ozm_nn_graph_traverser_top bf(g.graph(), 3);
    EXPECT_EQ(bf.init(), 0u);
    EXPECT_EQ(ids(bf), (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST(ozm_nn_graph_traversers, unreachable_parent_and_empty_graph) {
    graph_test_builder g;
    ozm_nn_graph_traverser_dftop empty(g.graph(), 7);
    EXPECT_EQ(empty.init(), 0u);
    EXPECT_EQ(empty.count(), 0u);
    ozm_nn_graph_traverser_top empty_bf(g.graph(), 7);
    EXPECT_EQ(empty_bf.init(), 0u);
    EXPECT_EQ(empty_bf.count(), 0u);

    auto* i = g.input(1);
    auto* orphan = g.op(2);  // no path from an input or a constant
    auto* j = g.op(3, OZM_NN_OP_ELEMENTWISE_ADD);
    g.connect(i, j, 0);
    g.connect(orphan, j, 1);
    ozm_nn_graph_traverser_dftop df(g.graph(), 3);
    EXPECT_EQ(df.init(), 5u);
    EXPECT_EQ(ids(df), (std::vector<uint32_t>{1}));
    ozm_nn_graph_traverser_top bf(g.graph(), 3);
    EXPECT_EQ(bf.init(), 5u);
}

TEST(ozm_nn_graph_traversers, a_cycle_cannot_be_ordered) {
    graph_test_builder g;
    auto* i = g.input(1);
    auto* a = g.op(2, OZM_NN_OP_ELEMENTWISE_ADD);
    auto* b = g.op(3);
    g.connect(i, a, 0);
    g.connect(a, b);
    g.connect(b, a, 1);
    ozm_nn_graph_traverser_dftop df(g.graph(), 7);
    EXPECT_EQ(df.init(), 5u);
    ozm_nn_graph_traverser_top bf(g.graph(), 7);
    EXPECT_EQ(bf.init(), 5u);
}

TEST(ozm_nn_graph_traversers, a_deep_chain_is_walked_without_recursion) {
    graph_test_builder g;
    constexpr uint32_t depth = 200000;
    ozm_nn_node_base* prev = g.input(0);
    for (uint32_t k = 1; k <= depth; ++k) {
        ozm_nn_node_base* next = g.op(k);
        g.connect(prev, next);
        prev = next;
    }
    ozm_nn_graph_traverser_dftop df(g.graph(), 3);
    EXPECT_EQ(df.init(), 0u);
    ASSERT_EQ(df.count(), depth + 1);
    EXPECT_EQ(df[static_cast<int>(depth)]->id(), depth);
}

// Many nodes queued early that wait for the end of a long chain: each time
// a chain node is placed they all come round once more. Moving them to the
// back one by one made this quadratic (most of a minute at this size, the shape of
// a hostile graph file); the run of waiting nodes now moves in one step.
TEST(ozm_nn_graph_traversers, nodes_waiting_for_a_long_chain_move_back_together) {
    graph_test_builder g;
    constexpr uint32_t waiting = 20000;
    constexpr uint32_t chain = 20000;
    ozm_nn_node_base* in = g.input(0);
    ozm_nn_node_base* link = g.op(1);
    g.connect(in, link);
    std::vector<ozm_nn_node_base*> joins;
    for (uint32_t k = 0; k < waiting; ++k) {
        joins.push_back(g.add(OZM_NN_NODE_OP, OZM_NN_OP_ELEMENTWISE_ADD, chain + 1 + k));
        g.connect(in, joins.back(), 0);
    }
    for (uint32_t k = 2; k <= chain; ++k) {
        ozm_nn_node_base* next = g.op(k);
        g.connect(link, next);
        link = next;
    }
    for (ozm_nn_node_base* join : joins) {
        g.connect(link, join, 1);
    }
    ozm_nn_graph_traverser_top bf(g.graph(), 1);
    ASSERT_EQ(bf.init(), 0u);
    const std::vector<uint32_t> order = ids(bf);
    ASSERT_EQ(order.size(), chain + waiting);
    for (uint32_t k = 0; k < chain + waiting; ++k) {
        ASSERT_EQ(order[k], k + 1);  // the chain, then the waiting nodes in the order connected
    }
}

// The breadth-first walk exactly as it is defined, one queue step at a
// time: the order the traverser must reproduce.
std::pair<uint32_t, std::vector<uint32_t>> reference_breadth_first(ozm_nn_graph_base& graph, uint32_t scheme) {
    std::deque<ozm_nn_node_base*> queue;
    for (ozm_nn_node_type type : {OZM_NN_NODE_INPUT, OZM_NN_NODE_CONSTANT_DATA}) {
        for (ozm_nn_node* node : graph.type_list(type)) {
            if (node != nullptr) {
                queue.push_back(static_cast<ozm_nn_node_base*>(node));
            }
        }
    }
    std::set<const ozm_nn_node_base*> placed;
    auto ready = [&](ozm_nn_node_base* node) {
        for (ozm_nn_node_base* parent : node->parents()) {
            if (parent != nullptr && parent->type() == OZM_NN_NODE_OP && placed.count(parent) == 0) {
                return false;
            }
        }
        return true;
    };
    std::vector<uint32_t> order;
    while (!queue.empty()) {
        ozm_nn_node_base* node = queue.front();
        queue.pop_front();
        if (placed.count(node) != 0) {
            continue;
        }
        if (!ready(node)) {
            bool any = false;
            for (ozm_nn_node_base* other : queue) {
                any = any || ready(other);
            }
            if (!any) {
                return {5, order};
            }
            queue.push_back(node);
            continue;
        }
        placed.insert(node);
        if (ozm_nn_graph_traverser_base::in_scheme(scheme, node->type())) {
            order.push_back(node->id());
        }
        for (ozm_nn_node_base* child : node->children()) {
            if (child != nullptr) {
                queue.push_back(child);
            }
        }
    }
    return {0, order};
}

// Random graphs with fan-out, joins of several producers, nodes that wait
// for late parents, and now and then a cycle or an operation no input
// reaches: the traverser's order and status are the reference walk's.
TEST(ozm_nn_graph_traversers, breadth_first_order_is_the_one_step_walk_on_random_graphs) {
    std::mt19937 random(2024);
    for (int round = 0; round < 400; ++round) {
        graph_test_builder g;
        std::vector<ozm_nn_node_base*> nodes;
        std::vector<int> inputs_used;
        uint32_t id = 1;
        const int sources = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < sources; ++k) {
            nodes.push_back(random() % 3 == 0 ? g.constant(id++) : g.input(id++));
            inputs_used.push_back(0);
        }
        const int ops = static_cast<int>(random() % 40);
        for (int k = 0; k < ops; ++k) {
            nodes.push_back(g.add(OZM_NN_NODE_OP, OZM_NN_OP_ELEMENTWISE_ADD, id++));
            inputs_used.push_back(0);
        }
        // About one graph in four has an operation nothing reaches or a
        // back edge; the others order completely.
        const bool broken = random() % 4 == 0;
        auto link = [&](size_t from, size_t to) {
            g.connect(nodes[from], nodes[to], inputs_used[to]++);
        };
        for (size_t to = static_cast<size_t>(sources); to < nodes.size(); ++to) {
            if (broken && random() % 10 == 0) {
                continue;  // nothing reaches it unless a later edge does
            }
            const int fan_in = 1 + static_cast<int>(random() % 3);
            for (int k = 0; k < fan_in; ++k) {
                link(random() % to, to);
            }
        }
        if (broken && ops > 1 && random() % 2 == 0) {
            const size_t a = static_cast<size_t>(sources) + random() % static_cast<size_t>(ops);
            const size_t b = static_cast<size_t>(sources) + random() % static_cast<size_t>(ops);
            link(std::max(a, b), std::min(a, b));  // back edge, maybe a self loop
        }
        for (uint32_t scheme : {1u, 15u}) {
            const auto expected = reference_breadth_first(g.graph(), scheme);
            ozm_nn_graph_traverser_top bf(g.graph(), scheme);
            ASSERT_EQ(bf.init(), expected.first) << "round " << round;
            ASSERT_EQ(ids(bf), expected.second) << "round " << round;
        }
    }
}

// One node fed by many producers is tested for readiness once per
// producer; each test used to walk its whole parent list again (quadratic,
// seconds at this size), now each test goes on where the last one stopped.
TEST(ozm_nn_graph_traversers, a_wide_join_walks_its_parents_once) {
    graph_test_builder g;
    constexpr uint32_t producers = 20000;
    ozm_nn_node_base* in = g.input(0);
    ozm_nn_node_base* join = g.op(producers + 1);
    for (uint32_t k = 1; k <= producers; ++k) {
        ozm_nn_node_base* p = g.op(k);
        g.connect(in, p);
        g.connect(p, join);
    }
    ozm_nn_graph_traverser_dftop df(g.graph(), 1);
    ozm_nn_graph_traverser_top bf(g.graph(), 1);
    ASSERT_EQ(bf.init(), 0u);
    for (ozm_nn_graph_traverser_base* t : {static_cast<ozm_nn_graph_traverser_base*>(&df),
                                           static_cast<ozm_nn_graph_traverser_base*>(&bf)}) {
        ASSERT_EQ(t->count(), producers + 1);
        EXPECT_EQ((*t)[0]->id(), 1u);
        EXPECT_EQ((*t)[static_cast<int>(producers)], join);
    }
    EXPECT_EQ(df.init(), 0u);  // a second traversal starts its parent walks afresh
    EXPECT_EQ(df.count(), producers + 1);
}

TEST(ozm_nn_graph_traversers, id_order) {
    graph_test_builder g;
    auto* i = g.input(5);
    auto* a = g.op(9, OZM_NN_OP_CONV2D);
    auto* b = g.op(2);
    auto* c = g.op(7, OZM_NN_OP_RELU);
    auto* unnamed1 = g.op(0xFFFFFFFFu);
    auto* unnamed2 = g.op(0xFFFFFFFFu, OZM_NN_OP_CONV2D);
    g.output(1);
    g.constant(3);
    (void)i;
    (void)a;
    (void)b;
    (void)c;
    ozm_nn_graph_traverser_drux ops(g.graph(), 1);
    EXPECT_EQ(ops.count(), 0u);
    ASSERT_EQ(ops.init(), 0u);
    EXPECT_EQ(ids(ops), (std::vector<uint32_t>{2, 7, 9, 0xFFFFFFFFu, 0xFFFFFFFFu}));
    // Nodes that share an id keep their own places, in list order (op 2
    // before op 15).
    EXPECT_EQ(ops.get_traversed_nodes()[3], unnamed2);
    EXPECT_EQ(ops.get_traversed_nodes()[4], unnamed1);

    ozm_nn_graph_traverser_drux with_inputs(g.graph(), 3);
    ASSERT_EQ(with_inputs.init(), 0u);
    EXPECT_EQ(ids(with_inputs), (std::vector<uint32_t>{2, 5, 7, 9, 0xFFFFFFFFu, 0xFFFFFFFFu}));

    ozm_nn_graph_traverser_drux bad(g.graph(), 7);
    EXPECT_EQ(bad.init(), 2u);
    EXPECT_EQ(bad.count(), 0u);
}

TEST(ozm_nn_graph_traversers, iterator_and_holes) {
    diamond_graph g;
    // Removing an unconnected node leaves a hole the traversers skip.
    auto* loose = g.input(9);
    g.graph().remove_node(loose);
    ozm_nn_graph_traverser_dftop df(g.graph(), 3);
    auto it = df.begin();
    auto& same = it++;
    EXPECT_EQ(&same, &it);
    EXPECT_EQ((*it)->id(), 2u);
    EXPECT_TRUE(df.end() == ozm_nn_graph_traverser_base::iterator(df, 4));
}

}  // namespace
