/*
 * Each test puts node records into the builder b, converts them, and checks the resulting graph,
 * the status or the captured log lines. The fixture supplies a base list with two graph inputs and
 * a few constants, so a test appends just the records it is about. Failures are checked from two
 * sides: run_records() gives the numeric status, while convert() gives no more than a null graph.
 * Tests that need a second list build a separate converter_harness, because b still holds the
 * records appended before. The lists are also written out as fuzz seeds.
 */
#include "api/zubrant_2_ozm.h"

#include <gtest/gtest.h>

#include <vector>

#include "api/converter_fixture.h"
#include "api/fuzz_seed_writer.h"
#include "platform/android_log_capture.h"
#include "runtime/wyx_log.h"

namespace {

using nlb = node_list_builder;

class zubrant_2_ozm_test : public converter_fixture {
protected:
    // The old level is read before it is raised, so that TearDown can put it back. Clearing the
    // capture keeps a line logged by an earlier test from satisfying logged() in this one.
    void SetUp() override {
        saved_level_ = wyx_log_level();
        wyx_set_log_level(5);
        android_log_capture::instance().clear();
    }
    // Runs after a failed ASSERT too, so b is written as a seed in whatever state the test left
    // it. Records in a harness of the test's own are not covered here.
    void TearDown() override {
        wyx_set_log_level(saved_level_);
        write_fuzz_seed(b, ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    static bool logged(const std::string& text) { return android_log_capture::instance().contains(text); }

    // Reads graph, so call it only once convert() has returned one.
    std::vector<ozm_nn_node*> graph_inputs() {
        std::vector<ozm_nn_node*> nodes;
        graph->get_input_nodes(nodes);
        return nodes;
    }

    input mn = in(kMinusOne), mx = in(kOne);
    std::vector<output> q = nlb::quantized_out({1, 4, 4, 8});

private:
    uint32_t saved_level_ = 0;
};

TEST_F(zubrant_2_ozm_test, AnInputRecordMakesOneGraphInputPerOutputAndEdgesPickThemByIndex) {
    b.op(2, 0, {}, {nlb::out({1, 2, 2, 3}), nlb::out({1, 2, 2, 3}, 2), nlb::out({1, 2, 2, 3}, 4)});
    b.op(kOp, 21, {in(2, 2), mn, mx}, q);
    ASSERT_NE(convert(), nullptr);
    std::vector<ozm_nn_node*> inputs = graph_inputs();
    ASSERT_EQ(inputs.size(), 5u);  // two of the fixture, then three of record 2
    for (size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(inputs[i]->id(), 2u);
        EXPECT_EQ(inputs[i]->prop_container().io_info().kind, 0u);
    }
    // The position counts within the record: this is the fourth input of the graph but the second
    // of record 2, hence 1.
    EXPECT_EQ(inputs[3]->prop_container().io_info().position, 1u);
    // The tensor type follows the element size given to nlb::out: 2 bytes give UINT16 and 4 give
    // FLOAT32.
    EXPECT_EQ(out_tensor(inputs[3])->data_type(), OZM_NN_DATA_UINT16);
    EXPECT_EQ(out_tensor(inputs[4])->data_type(), OZM_NN_DATA_FLOAT32);
    // The edge in(2, 2) means the third output of record 2, which is entry 2 + 2 = 4 of the list.
    EXPECT_EQ(in_tensor(op_node(), 0), out_tensor(inputs[4]));
}

TEST_F(zubrant_2_ozm_test, AQuantizingInputRecordMakesOneGraphInputPerThreeOutputs) {
    std::vector<output> outs(6, nlb::out({1, 2, 2, 3}, 4));
    b.op(2, 205, {}, outs);
    // Outputs 3, 4 and 5 form the second group of three (3 / 3 = 5 / 3 = 1), so all three edges
    // must lead to the same graph input, entry 2 + 1 = 3.
    b.op(kOp, 21, {in(2, 3), mn, mx}, q);
    b.op(kOp + 1, 21, {in(2, 4), mn, mx}, q);
    b.op(kOp + 2, 21, {in(2, 5), mn, mx}, q);
    ASSERT_NE(convert(), nullptr);
    std::vector<ozm_nn_node*> inputs = graph_inputs();
    ASSERT_EQ(inputs.size(), 4u);  // two of the fixture, then two of record 2
    EXPECT_EQ(inputs[3]->prop_container().io_info().kind, 3u);
    EXPECT_EQ(inputs[3]->prop_container().io_info().position, 1u);
    // The outputs were declared with 4-byte elements, yet the graph input is UINT8: the operation
    // decides the type here, not the element size.
    EXPECT_EQ(out_tensor(inputs[3])->data_type(), OZM_NN_DATA_UINT8) << "the row's output type";
    for (uint32_t id = kOp; id < kOp + 3; ++id) {
        EXPECT_EQ(in_tensor(op_node(id), 0), out_tensor(inputs[3])) << id;
    }
}

TEST_F(zubrant_2_ozm_test, AnOutputRecordNamingAnOperationsRangeOutputsFails) {
    // An operation's minimum and maximum (outputs 1 and 2) are no ports of
    // its node but the quantisation of output 0, so the graph outputs the
    // record asks for them cannot be joined. A graph output that carries a
    // range is made by DequantizeOUTPUT_8tof, whose inputs come in threes.
    b.op(kOp, 21, {data(), mn, mx}, q);
    b.op(kOp + 1, 1, {in(kOp, 0), in(kOp, 1), in(kOp, 2)}, {});
    EXPECT_EQ(convert(), nullptr);
    converter_harness h;
    h.b.op(kOp, 21, {data(), mn, mx}, q);
    // With operation 214 the same three edges give a single graph output, joined to the tensor of
    // the operation's output 0.
    h.b.op(kOp + 1, 214, {in(kOp, 0), in(kOp, 1), in(kOp, 2)}, {});
    ASSERT_NE(h.convert(), nullptr);
    std::vector<ozm_nn_node*> outputs;
    h.graph->get_output_nodes(outputs);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0]->prop_container().io_info().kind, 3u);
    EXPECT_EQ(in_tensor(outputs[0], 0), out_tensor(h.op_node()));
}

TEST_F(zubrant_2_ozm_test, AnEdgeFromPastAnInputRecordsOwnInputsFails) {
    b.op(2, 0, {}, {nlb::out({1, 2, 2, 3})});
    // The fixture's inputs are entries 0 and 1 of the graph and record 2 adds entry 2, so an index
    // checked against the whole graph would wrongly succeed.
    b.op(kOp, 21, {in(kInputRecord, 2), mn, mx}, q);  // would be record 2's input by global position
    EXPECT_EQ(convert(), nullptr);
}

TEST_F(zubrant_2_ozm_test, AnUnknownOperationKeepsItsDataInputsAndOutputZero) {
    b.op(kOp, 500, {data(), mn, mx, in(kInputRecord, 1), in(kInputRecord, 2)},
         {nlb::out({1, 4, 4, 8}, 4), nlb::out({1}, 4), nlb::out({1}, 4)});
    ASSERT_NE(convert(), nullptr);
    ozm_nn_node* node = op_node();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->op_type(), OZM_NN_OP_UNKNOWN);
    EXPECT_EQ(node->port_count(OZM_NN_PORT_INPUT), 1u) << "constants and outputs 1 and 2 are left out";
    EXPECT_NE(in_tensor(node, 0), nullptr);
    EXPECT_EQ(out_tensor(node)->data_type(), OZM_NN_DATA_FLOAT32);
    // The log prints ids and operations in hexadecimal: 0x1f4 is 500.
    EXPECT_TRUE(logged("handle unsupported op node id=0x32 op=0x1f4\n"));
}

TEST_F(zubrant_2_ozm_test, TheLastConstantRecordOfAnIdIsUsed) {
    b.scalar(77, 2.0f);
    b.scalar(77, 3.0f);
    b.op(kOp, 21, {data(), mn, mx, in(kZero), in(77)}, q);
    ASSERT_NE(convert(), nullptr);
    // A search that stopped at the first record with id 77 would give 2.0 here.
    EXPECT_EQ(out_tensor(op_node())->quantization().max, 3.0f);
}

TEST_F(zubrant_2_ozm_test, ConstantsAppendedAfterTheirConsumerAreFound) {
    b.op(kOp, 21, {data(), mn, mx, in(kZero), in(78)}, q);
    // The constant follows the record that uses it, so a lookup limited to records already walked
    // would miss it.
    b.scalar(78, 4.0f);
    ASSERT_NE(convert(), nullptr);
    EXPECT_EQ(out_tensor(op_node())->quantization().max, 4.0f);
}

TEST_F(zubrant_2_ozm_test, AnEdgeFromNothingFailsTheConversionWithItsReason) {
    b.op(kOp, 21, {in(4242), mn, mx}, q);
    EXPECT_EQ(convert(), nullptr);
    // 4242 is 0x1092. The same status, 5, is logged again at each level as the failure travels up.
    EXPECT_TRUE(logged("cannot make edge from node id=0x1092 output=0 ret=5\n"));
    EXPECT_TRUE(logged("create edge ret=5\n"));
    EXPECT_TRUE(logged("graph construction failed ret=5\n"));
}

TEST_F(zubrant_2_ozm_test, AConstantOneByteShortIsRefused) {
    // The dimensions ask for 1 * 1 * 1 * 8 = 8 bytes and 7 are supplied.
    b.constant(79, 1, 1, 1, 8, std::vector<uint8_t>(7, 0));
    b.op(kOp, 140, {data(), in(79), mn, mx, mn, mx}, q);
    EXPECT_EQ(run_records(), 5u);
    EXPECT_TRUE(logged("incorrect data size supplied id=4f\n"));
    EXPECT_TRUE(logged("handle node failed node id=0x32 op=0x8c\n"));
    EXPECT_EQ(convert(), nullptr);
}

// The text names both the trace and the fuzz seed of a case. A plain function pointer takes only
// lambdas without captures, so the cases spell out nlb:: calls instead of using the fixture's
// members.
struct bad_record_case {
    const char* what;
    void (*append)(node_list_builder& b);
    uint32_t status;
};

// Records straight from a caller: sizes and counts that cannot be trusted.
const bad_record_case kBadRecords[] = {
    {"constant whose element count overflows 32 bits",
     [](node_list_builder& b) {
         // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits; compared with a wrapped size, the
         // 16 bytes would look sufficient.
         b.constant(80, 65536, 65536, 1, 1, std::vector<uint8_t>(16, 0));
         b.op(kOp, 140, {nlb::in(kInputRecord), nlb::in(80), nlb::in(kMinusOne), nlb::in(kOne), nlb::in(kMinusOne), nlb::in(kOne)},
              nlb::quantized_out({1, 4, 4, 8}));
     },
     5},
    {"constant whose dimension is no shape value",
     [](node_list_builder& b) {
         // 0x80000000 is one more than a signed 32-bit integer holds. The zero beside it makes the
         // product 0, matching the empty data, so a size comparison alone would not notice.
         b.constant(80, 0x80000000u, 0, 1, 1, {});
         b.op(kOp, 140, {nlb::in(kInputRecord), nlb::in(80), nlb::in(kMinusOne), nlb::in(kOne), nlb::in(kMinusOne), nlb::in(kOne)},
              nlb::quantized_out({1, 4, 4, 8}));
     },
     5},
    {"output of rank nine",
     [](node_list_builder& b) {
         std::vector<output> outs = nlb::quantized_out({1, 4, 4, 8});
         // The record has room for eight sizes; a ninth would be read from the fields behind them.
         outs[0].rank = 9;
         b.op(kOp, 21, {nlb::in(kInputRecord), nlb::in(kMinusOne), nlb::in(kOne)}, outs);
     },
     5},
    {"output of rank zero",
     [](node_list_builder& b) {
         std::vector<output> outs = nlb::quantized_out({1, 4, 4, 8});
         outs[0].rank = 0;
         b.op(kOp, 21, {nlb::in(kInputRecord), nlb::in(kMinusOne), nlb::in(kOne)}, outs);
     },
     5},
    {"output size that is no shape value",
     [](node_list_builder& b) {
         b.op(kOp, 21, {nlb::in(kInputRecord), nlb::in(kMinusOne), nlb::in(kOne)}, nlb::quantized_out({1, 0x80000000u, 4, 8}));
     },
     5},
    {"inputs claimed without an array",
     [](node_list_builder& b) {
         _node& n = b.op(kOp, 21, {}, nlb::quantized_out({1, 4, 4, 8}));
         // Raises the input count after the record was built with no inputs, so the count no
         // longer matches the array.
         n.words[2] = 3;
     },
     5},
    {"outputs claimed without an array",
     [](node_list_builder& b) {
         _node& n = b.op(kOp, 21, {nlb::in(kInputRecord), nlb::in(kMinusOne), nlb::in(kOne)}, {});
         n.words[3] = 3;
     },
     5},
    {"range that is not a number",
     [](node_list_builder& b) {
         // Ordered comparisons with NaN are false, so a check such as minimum > maximum does not
         // catch it.
         b.scalar(81, std::numeric_limits<float>::quiet_NaN());
         b.op(kOp, 23, {nlb::in(kInputRecord), nlb::in(kMinusOne), nlb::in(kOne), nlb::in(81)}, nlb::quantized_out({1, 4, 4, 8}));
     },
     5},
    {"axis below -4",
     [](node_list_builder& b) {
         // The one case whose status is 2 instead of 5.
         b.scalar_int(82, -5);
         b.op(kOp, 317, {nlb::in(kInputRecord), nlb::in(82), nlb::in(kMinusOne), nlb::in(kOne)}, nlb::quantized_out({1, 4, 4, 8}));
     },
     2},
};

TEST_F(zubrant_2_ozm_test, BadRecordsFailWithAStatusAndNoGraph) {
    for (const bad_record_case& c : kBadRecords) {
        SCOPED_TRACE(c.what);
        // A new harness per case keeps the bad records of one case out of the next.
        converter_harness h;
        c.append(h.b);
        EXPECT_EQ(h.run_records(), c.status);
        EXPECT_EQ(h.convert(), nullptr);
        write_fuzz_seed(h.b, c.what);
    }
}

TEST_F(zubrant_2_ozm_test, ARecordOfAnUnknownKindFailsTheConversion) {
    // The record is otherwise one that converts, so the kind alone causes the failure.
    b.op(kOp, 21, {data(), mn, mx}, q).kind = 3;
    EXPECT_EQ(convert(), nullptr);
    EXPECT_TRUE(logged("graph construction failed ret=5\n"));
}

TEST_F(zubrant_2_ozm_test, TheWalkTakesNoMoreRecordsThanTheListCounts) {
    b.op(kOp, 21, {in(4242), mn, mx}, q);  // would fail if it were read
    // The record stays in place and just the count shrinks; a null op_node() then shows that it
    // was not read.
    b.list()->count -= 1;
    ASSERT_NE(convert(), nullptr);
    EXPECT_EQ(op_node(), nullptr);
}

TEST_F(zubrant_2_ozm_test, NullArgumentsGiveNoGraph) {
    // Each call passes one null among otherwise usable arguments, so each check is tested by
    // itself.
    EXPECT_EQ(create_graph(nullptr, "test-graph", b.list()), nullptr);
    EXPECT_EQ(create_graph(&ozm_nn_factory::get(), nullptr, b.list()), nullptr);
    EXPECT_EQ(create_graph(&ozm_nn_factory::get(), "test-graph", nullptr), nullptr);
}

TEST_F(zubrant_2_ozm_test, TheGraphCarriesTheNameItWasAskedFor) {
    ASSERT_NE(convert(), nullptr);
    EXPECT_EQ(graph->name(), "test-graph");
}

}  // namespace
