/*
 * Cuts small hand-built graphs with ozm_nn_partition_base and checks which parts come out, their
 * support flags and the nodes in them. The order of calls matters: options are set first, init()
 * takes the source graph, supported() judges it as a whole, and only then does partition() fill
 * the items. The Partition fixture holds the graph builder and the helpers, and the fixtures for
 * reshapes and branches derive from it and build other graphs. Each item carries a raw graph
 * pointer that the test has to free.
 */
#include "compiler/ozm_nn_partition_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compiler/compiler_test_support.h"
#include "graph/graph_test_builder.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_graph_traverser_top.h"
#include "support/forwarding_factory.h"
#include "targets/ozm_nn_lut_base.h"

namespace {

// in -> relu -> relu -> tail -> out, named "name"; relu stands for any
// operation the accelerator runs without a static check.
class Partition : public testing::Test {
 protected:
  // The tail decides the outcome: with RELU the whole graph is supported, with SOFTMAX, which is
  // disabled by default, it has to be cut after node 3. Part names derive from the graph name set
  // here, as in "name_sub0".
  void build(ozm_nn_op_type tail) {
    b_.graph().set_name("name");
    in_ = b_.input(1);
    a_ = b_.op(2, OZM_NN_OP_RELU);
    c_ = b_.op(3, OZM_NN_OP_RELU);
    tail_ = b_.op(4, tail);
    out_ = b_.output(5);
    b_.connect(in_, a_);
    b_.connect(a_, c_);
    b_.connect(c_, tail_);
    b_.connect(tail_, out_);
  }
  std::unique_ptr<ozm_nn_partition_base> partitioner() {
    return std::make_unique<ozm_nn_partition_base>(ozm_nn_factory::get());
  }
  // The built graph, which is not supported as a whole, cut by a fresh
  // partitioner; empty unless it made exactly two parts.
  struct part {
    bool supported;
    // Owns the graph taken over from the item, so a part frees it when it goes.
    std::unique_ptr<ozm_nn_graph> graph;
  };
  std::vector<part> two_parts() {
    auto p = partitioner();
    std::vector<ozm_nn_partition_item> items;
    EXPECT_EQ(p->init(b_.graph()), 0u);
    EXPECT_FALSE(p->supported());
    EXPECT_EQ(p->partition(items), 0u);
    std::vector<part> parts;
    // Every graph gets an owner before the number of parts is checked, so clearing the list below
    // also frees an unexpected set.
    for (ozm_nn_partition_item& item : items) parts.push_back({item.supported, std::unique_ptr<ozm_nn_graph>(item.graph)});
    // An ASSERT macro cannot be used in a function that returns a value. The list is emptied
    // instead, and the caller's own assertion on it stops the test before parts[0] or parts[1] is
    // read.
    EXPECT_EQ(parts.size(), 2u);
    if (parts.size() != 2) parts.clear();
    return parts;
  }
  // The node types and op types of a sub-graph in a breadth-first order.
  static std::vector<ozm_nn_node_base*> op_nodes(ozm_nn_graph* g) {
    // Mask 1 selects operations only, so the input and output nodes added at a cut do not appear
    // in the sizes the tests compare.
    ozm_nn_graph_traverser_top t(*g, 1);
    EXPECT_EQ(t.init(), 0u);
    std::vector<ozm_nn_node_base*> out;
    for (ozm_nn_node_base* n : t) out.push_back(n);
    return out;
  }

  log_level_guard log_;
  graph_test_builder b_;
  // Filled by build(). The build_join() of the branch fixture leaves them null, so its tests must
  // reach nodes through the parts.
  ozm_nn_node_base *in_ = nullptr, *a_ = nullptr, *c_ = nullptr, *tail_ = nullptr, *out_ = nullptr;
};

TEST_F(Partition, ASupportedGraphIsSupportedAsAWhole) {
  build(OZM_NN_OP_RELU);
  auto p = partitioner();
  ASSERT_EQ(p->init(b_.graph()), 0u);
  EXPECT_TRUE(p->supported());
}

TEST_F(Partition, ASoftmaxTailIsCutIntoASecondUnsupportedPart) {
  build(OZM_NN_OP_SOFTMAX);
  auto p = partitioner();
  ASSERT_EQ(p->init(b_.graph()), 0u);
  std::vector<ozm_nn_partition_item> items;
  EXPECT_EQ(p->partition(items), 7u);  // not before supported()
  EXPECT_TRUE(items.empty());
  ASSERT_FALSE(p->supported());
  ASSERT_EQ(p->partition(items), 0u);
  ASSERT_EQ(items.size(), 2u);
  // Taking ownership here frees both graphs even when a later assertion leaves the test early.
  std::unique_ptr<ozm_nn_graph> first(items[0].graph), second(items[1].graph);
  EXPECT_TRUE(items[0].supported);
  EXPECT_FALSE(items[1].supported);
  EXPECT_EQ(first->name(), "name_sub0");
  EXPECT_EQ(second->name(), "name_sub1");

  const std::vector<ozm_nn_node_base*> head = op_nodes(first.get());
  ASSERT_EQ(head.size(), 2u);
  // The copies keep the ids of their source nodes, which is how the tests tell which operations a
  // part holds.
  EXPECT_EQ(head[0]->id(), 2u);
  EXPECT_EQ(head[1]->id(), 3u);
  std::vector<ozm_nn_node*> outs;
  ASSERT_EQ(first->get_output_nodes(outs), 0u);
  ASSERT_EQ(outs.size(), 1u);
  // The tensor the softmax reads leaves the first part through an output
  // node and enters the second through an input node of id -1, flag 1.
  ozm_nn_tensor* cut = c_->get_port(OZM_NN_PORT_OUTPUT, 0)->tensor();
  ozm_nn_port_base* out_port = static_cast<ozm_nn_node_base*>(outs[0])->get_port(OZM_NN_PORT_INPUT, 0);
  ASSERT_NE(out_port->tensor(), nullptr);
  EXPECT_EQ(out_port->tensor()->id(), cut->id());
  EXPECT_EQ(out_port->tensor()->flag(), 2u);
  EXPECT_EQ(out_port->tensor()->storage().data, cut->storage().data);

  std::vector<ozm_nn_node*> ins;
  ASSERT_EQ(second->get_input_nodes(ins), 0u);
  ASSERT_EQ(ins.size(), 1u);
  // The id -1 reads as 0xFFFFFFFF because ids are unsigned.
  EXPECT_EQ(ins[0]->id(), 0xFFFFFFFFu);
  ozm_nn_tensor* entry = static_cast<ozm_nn_node_base*>(ins[0])->get_port(OZM_NN_PORT_OUTPUT, 0)->tensor();
  EXPECT_EQ(entry->id(), cut->id());
  EXPECT_EQ(entry->flag(), 1u);
  const std::vector<ozm_nn_node_base*> tail = op_nodes(second.get());
  ASSERT_EQ(tail.size(), 1u);
  EXPECT_EQ(tail[0]->op_type(), OZM_NN_OP_SOFTMAX);
}

TEST_F(Partition, CustomOperationsAndDisabledOpsDecideSupport) {
  // No pass rewrites a SOFTMAX, so it reaches the support check as it is.
  build(OZM_NN_OP_SOFTMAX);
  {
    auto p = partitioner();
    ASSERT_EQ(p->init(b_.graph()), 0u);
    EXPECT_FALSE(p->supported());  // SOFTMAX is disabled unless custom
  }
  {
    auto p = partitioner();
    // Declaring the operation custom overrides its default disabling, and the same graph is then
    // supported as a whole.
    ASSERT_EQ(p->set_custom_op(OZM_NN_OP_SOFTMAX, true), 0u);
    ASSERT_EQ(p->init(b_.graph()), 0u);
    EXPECT_TRUE(p->supported());
  }
  {
    // The stand-alone ReLUs run as 1x1 max pools in the transformed clone.
    auto p = partitioner();
    ASSERT_EQ(p->set_property(OZM_NN_PARTITION_PROP_DISABLE_OP, OZM_NN_OP_MAXPOOL), 0u);
    // With the SOFTMAX allowed, only the disabled MAXPOOL can make the graph unsupported.
    ASSERT_EQ(p->set_custom_op(OZM_NN_OP_SOFTMAX, true), 0u);
    ASSERT_EQ(p->init(b_.graph()), 0u);
    EXPECT_FALSE(p->supported());
  }
}

// The global factory, except that the sub-graph named `refused` cannot be
// made.
class refusing_factory : public forwarding_factory {
 public:
  explicit refusing_factory(std::string refused) : refused_(std::move(refused)) {}
  // Every other name is passed on, so init() and supported() work as usual and the failure comes
  // only while the parts are made.
  ozm_nn_graph* create_graph(const std::string& name) override {
    return name == refused_ ? nullptr : forwarding_factory::create_graph(name);
  }

 private:
  std::string refused_;
};

TEST_F(Partition, APartThatCannotBeBuiltFailsThePartitionInsteadOfBeingLeftOut) {
  build(OZM_NN_OP_SOFTMAX);
  for (const char* refused : {"name_sub0", "name_sub1"}) {
    // Declared before the partitioner that uses it, and so destroyed after it.
    refusing_factory factory(refused);
    ozm_nn_partition_base p(factory);
    ASSERT_EQ(p.init(b_.graph()), 0u);
    ASSERT_FALSE(p.supported());
    std::vector<ozm_nn_partition_item> items;
    // Whichever of the two parts is refused, the result is status 1 and an empty list; a caller
    // never receives just the part that could be built.
    EXPECT_EQ(p.partition(items), 1u) << refused;
    EXPECT_TRUE(items.empty()) << refused;
  }
}

TEST_F(Partition, EveryTraverserKindCutsTheSoftmaxTailAlike) {
  build(OZM_NN_OP_SOFTMAX);
  // Kinds 0, 1 and 2 may visit nodes in different ways, but the cut must fall in the same place:
  // two operations, then one.
  for (uint32_t kind : {0u, 1u, 2u}) {
    auto p = partitioner();
    ASSERT_EQ(p->set_property(OZM_NN_PARTITION_PROP_TRAVERSER, kind), 0u);
    ASSERT_EQ(p->init(b_.graph()), 0u) << kind;
    ASSERT_FALSE(p->supported()) << kind;
    std::vector<ozm_nn_partition_item> items;
    ASSERT_EQ(p->partition(items), 0u) << kind;
    ASSERT_EQ(items.size(), 2u) << kind;
    std::unique_ptr<ozm_nn_graph> first(items[0].graph), second(items[1].graph);
    EXPECT_TRUE(items[0].supported) << kind;
    EXPECT_FALSE(items[1].supported) << kind;
    EXPECT_EQ(op_nodes(first.get()).size(), 2u) << kind;
    EXPECT_EQ(op_nodes(second.get()).size(), 1u) << kind;
  }
  auto p = partitioner();
  // The property accepts any kind here; the unknown one is only reported by init(), which must
  // therefore be checked.
  ASSERT_EQ(p->set_property(OZM_NN_PARTITION_PROP_TRAVERSER, 3), 0u);
  EXPECT_EQ(p->init(b_.graph()), 1u);  // no such traverser
}

TEST(PartitionProperties, OutOfRangeValuesAreRefused) {
  ozm_nn_partition_base p(ozm_nn_factory::get());
  // 77 is the highest operation number accepted; 78 gives status 5, as does the unknown property 4
  // below.
  EXPECT_EQ(p.set_property(OZM_NN_PARTITION_PROP_DISABLE_OP, 77), 0u);
  EXPECT_TRUE(p.is_disabled_op(static_cast<ozm_nn_op_type>(77)));
  EXPECT_EQ(p.set_property(OZM_NN_PARTITION_PROP_DISABLE_OP, 78), 5u);
  EXPECT_EQ(p.set_property(static_cast<ozm_nn_partition_prop>(4), 0), 5u);
  EXPECT_EQ(p.set_property(OZM_NN_PARTITION_PROP_HW_V2, 1), 0u);
  EXPECT_EQ(p.get_compiling_option(OZM_NN_COMPILE_PROP_HW_V2), 1u);
  // The value is reduced to a flag: 9 goes in and the compiling option reads 1.
  EXPECT_EQ(p.set_property(OZM_NN_PARTITION_PROP_FORCE_DYNAMIC_BROADCAST, 9), 0u);
  EXPECT_EQ(p.get_compiling_option(OZM_NN_COMPILE_PROP_FORCE_DYNAMIC_BROADCAST), 1u);
  EXPECT_EQ(p.get_compiling_option(OZM_NN_COMPILE_PROP_RERUN_TRANSFORMS), 0u);
  // Neither operation was touched above, so these are the defaults.
  EXPECT_FALSE(p.is_disabled_op(OZM_NN_OP_CONV2D));
  EXPECT_TRUE(p.is_disabled_op(OZM_NN_OP_SOFTMAX));
}

// in -> softmax -> reshape -> tail -> out.
class PartitionReshape : public Partition {
 protected:
  // Hides the build() of the base fixture, so tests of this one get the graph with the RESHAPE.
  // Here a_ is the SOFTMAX and c_ the RESHAPE.
  void build(ozm_nn_op_type tail) {
    b_.graph().set_name("g");
    in_ = b_.input(1);
    a_ = b_.op(2, OZM_NN_OP_SOFTMAX);
    c_ = b_.op(3, OZM_NN_OP_RESHAPE);
    tail_ = b_.op(4, tail);
    out_ = b_.output(5);
    b_.connect(in_, a_);
    b_.connect(a_, c_);
    b_.connect(c_, tail_);
    b_.connect(tail_, out_);
  }
  // The parts' support flags and their op node ids.
  std::vector<std::pair<bool, std::vector<uint32_t>>> parts(ozm_nn_partition_base& p) {
    EXPECT_EQ(p.init(b_.graph()), 0u);
    EXPECT_FALSE(p.supported());
    std::vector<ozm_nn_partition_item> items;
    EXPECT_EQ(p.partition(items), 0u);
    std::vector<std::pair<bool, std::vector<uint32_t>>> out;
    for (ozm_nn_partition_item& item : items) {
      std::vector<uint32_t> ids;
      // The ids are copied out because the graph, and its nodes with it, is deleted at the end of
      // this pass.
      for (ozm_nn_node_base* n : op_nodes(item.graph)) ids.push_back(n->id());
      out.push_back({item.supported, ids});
      delete item.graph;
    }
    return out;
  }
};

TEST_F(PartitionReshape, ACustomReshapeIsSupportedButALonePassThroughPartIsReportedUnsupported) {
  build(OZM_NN_OP_SOFTMAX);
  auto p = partitioner();
  ASSERT_EQ(p->set_custom_op(OZM_NN_OP_RESHAPE, true), 0u);
  const auto got = parts(*p);
  using part = std::pair<bool, std::vector<uint32_t>>;
  // As a supported operation node 3 is cut off from the unsupported nodes 2 and 4. A part that
  // holds nothing but a reshape is still flagged false, which leaves three unsupported parts in a
  // row instead of one.
  EXPECT_EQ(got, (std::vector<part>{{false, {2}}, {false, {3}}, {false, {4}}}));
}

TEST_F(PartitionReshape, ADisabledReshapeIsKeptFromFoldingAndRefused) {
  build(OZM_NN_OP_RELU);
  auto p = partitioner();
  ASSERT_EQ(p->set_property(OZM_NN_PARTITION_PROP_DISABLE_OP, OZM_NN_OP_RESHAPE), 0u);
  const auto got = parts(*p);
  using part = std::pair<bool, std::vector<uint32_t>>;
  // Here node 3 is unsupported itself, so it shares a part with the SOFTMAX, and only the RELU,
  // node 4, forms a supported part.
  EXPECT_EQ(got, (std::vector<part>{{false, {2, 3}}, {true, {4}}}));
}

// in -> a -> {x, y} -> join -> softmax -> out: a tensor feeding two
// operations that meet again, as in residual, inception and
// squeeze-and-excite blocks.
class PartitionBranches : public Partition {
 protected:
  void build_join(ozm_nn_op_type join) {
    b_.graph().set_name("name");
    // Nodes by id from 1; edges {from, to, input port}.
    const ozm_nn_op_type ops[] = {OZM_NN_OP_RELU, OZM_NN_OP_RELU, OZM_NN_OP_RELU, join, OZM_NN_OP_SOFTMAX};
    // Node 2 feeds both 3 and 4, which meet again at node 5 on input ports 0 and 1. Node 6 is the
    // SOFTMAX and node 7 the output.
    const int edges[][3] = {{1, 2, 0}, {2, 3, 0}, {2, 4, 0}, {3, 5, 0}, {4, 5, 1}, {5, 6, 0}, {6, 7, 0}};
    std::vector<ozm_nn_node_base*> nodes = {b_.input(1)};
    for (ozm_nn_op_type op : ops) nodes.push_back(b_.op(static_cast<uint32_t>(nodes.size() + 1), op));
    nodes.push_back(b_.output(7));
    // Ids count from 1 and the vector from 0, hence the - 1 on both ends.
    for (const auto& e : edges) b_.connect(nodes[e[0] - 1], nodes[e[1] - 1], e[2]);
  }
};

TEST_F(PartitionBranches, AJoinOfTwoBranchesStaysInTheSupportedPartBeforeACpuTail) {
  for (ozm_nn_op_type join : {OZM_NN_OP_ELEMENTWISE_ADD, OZM_NN_OP_ELEMENTWISE_MUL}) {
    SCOPED_TRACE(static_cast<int>(join));
    // build_join() uses ids 1 to 7 each time, so every join type needs an empty graph to start
    // from.
    b_ = graph_test_builder();
    build_join(join);
    const std::vector<part> parts = two_parts();
    ASSERT_FALSE(parts.empty());
    EXPECT_TRUE(parts[0].supported);
    EXPECT_FALSE(parts[1].supported);
    const std::vector<ozm_nn_node_base*> head = op_nodes(parts[0].graph.get());
    ASSERT_EQ(head.size(), 4u);
    // The copy of the join reads both branch copies, port by port.
    ozm_nn_node_base* copy = head[3];
    EXPECT_EQ(copy->id(), 5u);
    ASSERT_EQ(copy->port_count(OZM_NN_PORT_INPUT), 2u);
    for (int k = 0; k < 2; ++k) {
      ozm_nn_port_base* port = copy->get_port(OZM_NN_PORT_INPUT, k);
      ASSERT_EQ(port->pair_count(), 1u) << k;
      EXPECT_EQ(port->pair_port(0)->owner()->id(), k == 0 ? 3u : 4u) << k;
    }
    std::vector<ozm_nn_node*> ins;
    ASSERT_EQ(parts[1].graph->get_input_nodes(ins), 0u);
    // Only the join's result crosses the cut, so the second part needs a single input although two
    // branches lie before it.
    EXPECT_EQ(ins.size(), 1u);
    const std::vector<ozm_nn_node_base*> tail = op_nodes(parts[1].graph.get());
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0]->op_type(), OZM_NN_OP_SOFTMAX);
  }
}

// The supported part takes the source's tuning table whichever hardware it
// was made for; the partitioner is given no hardware version.
TEST_F(Partition, TheSupportedPartTakesTheSourceTuningTableOfEitherPlatform) {
  build(OZM_NN_OP_SOFTMAX);
  for (ozm_nn_platform platform : {OZM_NN_PLATFORM_HW_V11, OZM_NN_PLATFORM_HW_V20}) {
    SCOPED_TRACE(static_cast<int>(platform));
    auto* lut = new ozm_nn_lut_base;
    ASSERT_EQ(lut->init({sample_lut_text_row}), 0u);
    lut->set_platform(platform);
    ASSERT_EQ(b_.graph().set_ozm_lut(*lut), 0u);
    // Drops the reference the test got from new. The graph must hold its own by now, because
    // two_parts() reads the table afterwards.
    lut->rm_ref();
    const std::vector<part> parts = two_parts();
    ASSERT_FALSE(parts.empty());
    const ozm_nn_lut_base* taken = static_cast<ozm_nn_graph_base*>(parts[0].graph.get())->ozm_lut(platform);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->lut_size(), 1u);
    EXPECT_EQ(taken->platform(), platform);
    // The unsupported part gets no tuning table, whichever platform is asked for.
    EXPECT_EQ(static_cast<ozm_nn_graph_base*>(parts[1].graph.get())->ozm_lut(OZM_NN_PLATFORM_ANY), nullptr);
  }
}

}  // namespace
