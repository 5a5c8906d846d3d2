#include "graph/ozm_nn_port_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_tensor_base.h"

namespace {

// A tensor that reports its own destruction.
class watched_tensor : public ozm_nn_tensor_base {
public:
    explicit watched_tensor(bool* deleted)
        : ozm_nn_tensor_base("t", OZM_NN_DATA_UINT8, {1, 1, 1, 1}, ozm_nn_quant()), deleted_(deleted) {}
    ~watched_tensor() override { *deleted_ = true; }

private:
    bool* deleted_;
};

TEST(ozm_nn_port_base, NewPortDefaults) {
    ozm_nn_port_base in(OZM_NN_PORT_INPUT, nullptr);
    ozm_nn_port_base out(OZM_NN_PORT_OUTPUT, nullptr);
    ozm_nn_port_base odd(OZM_NN_PORT_INVALID, nullptr);
    EXPECT_EQ(in.name(), "Input");
    EXPECT_EQ(out.name(), "Output");
    EXPECT_EQ(odd.name(), "Output");
    EXPECT_EQ(in.type(), OZM_NN_PORT_INPUT);
    EXPECT_EQ(in.tensor(), nullptr);
    EXPECT_EQ(in.pair_count(), 0u);
    EXPECT_EQ(in.owner(), nullptr);
    EXPECT_EQ(in.set_name("x"), 0u);
    EXPECT_EQ(in.name(), "x");
}

TEST(ozm_nn_port_base, SharedTensorLivesUntilTheLastPortReleasesIt) {
    bool deleted = false;
    auto* t = new watched_tensor(&deleted);
    auto out = std::make_unique<ozm_nn_port_base>(OZM_NN_PORT_OUTPUT, nullptr);
    auto in1 = std::make_unique<ozm_nn_port_base>(OZM_NN_PORT_INPUT, nullptr);
    auto in2 = std::make_unique<ozm_nn_port_base>(OZM_NN_PORT_INPUT, nullptr);
    EXPECT_EQ(out->set_tensor(t), 0u);
    EXPECT_EQ(in1->set_tensor(t), 0u);
    EXPECT_EQ(in2->set_tensor(t), 0u);
    EXPECT_EQ(t->ref_count(), 3u);
    // Attaching the held tensor again changes nothing; null is refused.
    EXPECT_EQ(in2->set_tensor(t), 0u);
    EXPECT_EQ(in2->set_tensor(nullptr), 5u);
    EXPECT_EQ(in2->tensor(), t);
    EXPECT_EQ(t->ref_count(), 3u);
    in1.reset();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(t->ref_count(), 2u);
    out.reset();
    EXPECT_FALSE(deleted);
    in2.reset();
    EXPECT_TRUE(deleted);
}

TEST(ozm_nn_port_base, ReplacingTheTensorReleasesTheOldOne) {
    bool first_deleted = false;
    bool second_deleted = false;
    auto* first = new watched_tensor(&first_deleted);
    auto* second = new watched_tensor(&second_deleted);
    {
        ozm_nn_port_base p(OZM_NN_PORT_OUTPUT, nullptr);
        p.set_tensor(first);
        p.set_tensor(second);
        EXPECT_TRUE(first_deleted);
        EXPECT_FALSE(second_deleted);
        EXPECT_EQ(second->ref_count(), 1u);
    }
    EXPECT_TRUE(second_deleted);
}

TEST(ozm_nn_port_base, OwnerTypeSetsTheTensorFlag) {
    struct flag_case {
        ozm_nn_node_type owner_type;
        bool has_owner;
        uint32_t flag;
    };
    const flag_case cases[] = {
        {OZM_NN_NODE_INPUT, true, OZM_NN_TENSOR_GRAPH_INPUT},
        {OZM_NN_NODE_OUTPUT, true, OZM_NN_TENSOR_GRAPH_OUTPUT},
        {OZM_NN_NODE_OP, true, OZM_NN_TENSOR_WEIGHTS},
        {OZM_NN_NODE_CONSTANT_DATA, true, OZM_NN_TENSOR_WEIGHTS},
        {OZM_NN_NODE_INPUT, false, OZM_NN_TENSOR_WEIGHTS},
    };
    for (const flag_case& c : cases) {
        ozm_nn_node_base node(c.owner_type, OZM_NN_OP_NOP);
        ozm_nn_port_base p(OZM_NN_PORT_OUTPUT, c.has_owner ? &node : nullptr);
        auto* t = new ozm_nn_tensor_base("t", OZM_NN_DATA_UINT8, {1}, ozm_nn_quant());
        t->set_flag(OZM_NN_TENSOR_WEIGHTS);
        p.set_tensor(t);
        EXPECT_EQ(t->flag(), c.flag) << c.owner_type << " owner " << c.has_owner;
    }
}

TEST(ozm_nn_port_base, PeerListKeepsInsertionOrderAndDuplicates) {
    ozm_nn_port_base p(OZM_NN_PORT_OUTPUT, nullptr);
    ozm_nn_port_base a(OZM_NN_PORT_INPUT, nullptr);
    ozm_nn_port_base b(OZM_NN_PORT_INPUT, nullptr);
    ozm_nn_port_base stranger(OZM_NN_PORT_INPUT, nullptr);
    p.add_pair_port(&a);
    p.add_pair_port(&b);
    p.add_pair_port(&a);
    EXPECT_EQ(p.pair_count(), 3u);
    EXPECT_EQ(p.pair_port(0), &a);
    EXPECT_EQ(p.pair_port(-1), nullptr);
    EXPECT_EQ(p.pair_port(3), nullptr);
    EXPECT_EQ(p.remove_pair_port(&stranger), 5u);
    EXPECT_EQ(p.pair_count(), 3u);
    EXPECT_EQ(p.remove_pair_port(&a), 0u);
    ASSERT_EQ(p.pair_count(), 2u);
    EXPECT_EQ(p.pair_port(0), &b);
    EXPECT_EQ(p.pair_port(1), &a);
}

TEST(ozm_nn_port_base, RecordNeitherWritesNorReads) {
    ozm_nn_port_base p(OZM_NN_PORT_OUTPUT, nullptr);
    std::ostringstream os;
    std::istringstream is("abc");
    EXPECT_EQ(p.serialize(os), 0u);
    EXPECT_EQ(p.deserialize(is), 0u);
    EXPECT_TRUE(os.str().empty());
    EXPECT_EQ(is.tellg(), 0);
}

}  // namespace
