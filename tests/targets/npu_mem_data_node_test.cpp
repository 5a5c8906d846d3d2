/*
 * Drives the memory model's nodes one at a time and checks the time they return, the link they
 * choose for the next step and the notes they print. A node is built from a name and, for most
 * kinds, an attribute map; the test then attaches links and calls the master or slave pass. A pass
 * reports its way out through the next argument, and a wrong number of links gives -1 and a null
 * next. Printed text is captured from stdout, which depends on the log level the fixture sets.
 */
#include "targets/npu_mem_data_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "graph/npu_log.h"
#include "kernels/npu_mem_model.h"
#include "targets/npu_mem_data_node_converter.h"
#include "targets/npu_mem_data_node_endpoint.h"
#include "targets/npu_mem_data_node_rate_conv.h"

namespace {

// The search resumes one character after a hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// Level 2 lets the nodes' notes and errors reach the captured stdout. The logger is shared by the
// whole process, so the old level is put back in TearDown, which gtest runs even after a failed
// ASSERT.
class MemModel : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = npu_log::get_singleton()->level();
    npu_log::get_singleton()->set_level(2);
  }
  void TearDown() override { npu_log::get_singleton()->set_level(saved_); }
  uint32_t saved_ = 0;
};

TEST_F(MemModel, StubsAnswerOneAndSaySo) {
  npu_mem_model model;
  testing::internal::CaptureStdout();
  EXPECT_EQ(model.get_time(npu_mem_transaction{}), 1.0);
  EXPECT_EQ(npu_mem_tensor_spec{}.get_total_size(), 1u);
  // One note from each of the two calls above. init_model comes after the capture has ended, so
  // nothing it might print is counted.
  EXPECT_EQ(count_of(testing::internal::GetCapturedStdout(), "unexpected call!"), 2u);
  EXPECT_EQ(model.init_model("anything"), 0);
}

TEST_F(MemModel, EndpointReadsItsMemoryIdAndLeavesByItsOnlyLink) {
  std::string id = "7";
  // The map stores the address of the string, not its text, so id has to outlive the use of the
  // map.
  npu_mem_node_attributes attributes{{"mem_id", &id}};
  npu_mem_data_node_endpoint node("ddr", attributes);
  EXPECT_EQ(node.get_type(), NPU_MEM_NODE_ENDPOINT);
  EXPECT_EQ(node.get_name(), "ddr");
  npu_mem_transaction t;
  t.entry_mem_id = 7;
  t.exit_mem_id = 3;
  EXPECT_TRUE(node.is_trans_entry_point(t));
  EXPECT_FALSE(node.is_trans_exit_point(t));

  npu_mem_data_link l1, l2;
  // Starts at a link the node was never given, so the null seen after the call must have been
  // written by it.
  npu_mem_data_link* next = &l2;
  EXPECT_EQ(node.process_mem_trans_master(t, nullptr, next), 0.0);
  EXPECT_EQ(next, nullptr);  // no link: the transfer ends here
  node.set_slave_link(&l1);
  EXPECT_EQ(node.process_mem_trans_master(t, nullptr, next), 0.0);
  EXPECT_EQ(next, &l1);
  node.set_slave_link(&l2);
  testing::internal::CaptureStdout();
  // With two links the way out is ambiguous: the node returns -1 instead of a time and clears
  // next, which still pointed to l1.
  EXPECT_EQ(node.process_mem_trans_master(t, nullptr, next), -1.0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: mSlaveLinkCount > 0"), std::string::npos);
  EXPECT_EQ(next, nullptr);
  EXPECT_EQ(node.slave_link_count(), 2u);
}

TEST_F(MemModel, EndpointWithoutMemoryIdAddsTheAttributeAndReadsZero) {
  // The constructor inserts the absent key into the caller's own map, which is why the count is
  // checked here and not on the node.
  npu_mem_node_attributes attributes;
  npu_mem_data_node_endpoint node("sram", attributes);
  EXPECT_EQ(node.mem_id(), 0u);
  EXPECT_EQ(attributes.count("mem_id"), 1u);
}

// The passes cross over: a slave pass leaves by the master link and a master pass by the slave
// link. Attaching only a master link therefore mends the first and leaves the second failing.
TEST_F(MemModel, SeparatorsNeedExactlyOneLinkOnTheSideAsked) {
  npu_mem_data_node_sep sep("sep");
  EXPECT_EQ(sep.get_type(), NPU_MEM_NODE_SEPARATOR);
  npu_mem_data_link link;
  npu_mem_data_link* next = &link;
  testing::internal::CaptureStdout();
  EXPECT_EQ(sep.process_mem_trans_slave(npu_mem_transaction{}, nullptr, next), -1.0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: MasterLinkCount != 1"), std::string::npos);
  EXPECT_EQ(next, nullptr);
  sep.set_master_link(&link);
  EXPECT_EQ(sep.process_mem_trans_slave(npu_mem_transaction{}, nullptr, next), 0.0);
  EXPECT_EQ(next, &link);
  testing::internal::CaptureStdout();
  EXPECT_EQ(sep.process_mem_trans_master(npu_mem_transaction{}, nullptr, next), -1.0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: SlaveLinkCount != 1"), std::string::npos);
}

TEST_F(MemModel, ConvertersCopyTheirPartOfTheExitSpec) {
  npu_mem_node_attributes none;
  npu_mem_transaction t;
  // In the order checked below: 2 bytes per value, shape word 3, shape 4, compressed 1,
  // compression 5.
  t.exit_spec = {2, 3, 4, 1, 5};
  npu_mem_data_link link;
  npu_mem_data_link* next = nullptr;

  npu_mem_data_node_bpv_conv bpv("bpv", none);
  npu_mem_data_node_shape_conv shape("shape", none);
  npu_mem_data_node_data_comp comp("comp", none);
  EXPECT_EQ(bpv.get_type(), NPU_MEM_NODE_BPV_CONV);
  EXPECT_EQ(shape.get_type(), NPU_MEM_NODE_SHAPE_CONV);
  EXPECT_EQ(comp.get_type(), NPU_MEM_NODE_DATA_COMP);
  for (npu_mem_data_node_sep* node : {static_cast<npu_mem_data_node_sep*>(&bpv),
                                      static_cast<npu_mem_data_node_sep*>(&shape),
                                      static_cast<npu_mem_data_node_sep*>(&comp)}) {
    node->set_slave_link(&link);
  }
  // One zeroed spec goes through the three converters in turn. A field still at 0 after a step
  // shows that the converter left the others' parts alone.
  npu_mem_tensor_spec s{};
  EXPECT_EQ(bpv.process_mem_trans_master(t, &s, next), 0.0);
  EXPECT_EQ(s.bytes_per_value, 2u);
  EXPECT_EQ(s.shape, 0u);
  EXPECT_EQ(shape.process_mem_trans_master(t, &s, next), 0.0);
  EXPECT_EQ(s.shape_word, 3u);
  EXPECT_EQ(s.shape, 4u);
  EXPECT_EQ(s.compressed, 0u);
  EXPECT_EQ(comp.process_mem_trans_master(t, &s, next), 0.0);
  EXPECT_EQ(s.compressed, 1u);
  EXPECT_EQ(s.compression, 5u);
  EXPECT_EQ(comp.process_mem_trans_master(t, nullptr, next), 0.0);  // no spec to change
}

// The result is the largest of the limit times. In the row with one word and three transfers, 1 x
// 4 reads over 1000 gives 1/4000, three transfers give 1/3000, and the slower 1/3000 wins over
// both that and the tiny bandwidth time. With r3 at 0 the outstanding limits are left out and
// bandwidth alone decides.
TEST_F(MemModel, RateConverterTakesTheSlowestOfBandwidthAndOutstandingLimits) {
  std::string rd = "4", wr = "2", bad = "x4";
  npu_mem_data_link link;
  link.r1 = 4;
  link.r2 = 4096;  // bandwidth (4 * 4096 * 15625) >> 14 = 15625
  npu_mem_transaction t;
  t.words_a = 2;

  // The slave flag picks the pass and with it the limit: rd_ot for slave, wr_ot for master. The
  // last column is the number of stub notes expected, which grows as more limits are worked out.
  struct row {
    uint32_t r3, a, b;
    bool slave;
    double time;
    size_t notes;
  } rows[] = {
      {0, 2, 0, true, 1000.0 / (15625.0 * 1048576.0), 1},
      {1000, 2, 0, true, 1.0 / 8000.0, 3},   // 2 words x 4 reads over 1000
      {1000, 2, 0, false, 1.0 / 4000.0, 3},  // 2 words x 2 writes
      {1000, 1, 3, true, 1.0 / 3000.0, 5},   // one word, three transfers
      {1000, 2, 3, true, 0.0, 5},  // b counts only for single-word transfers
  };
  for (const row& c : rows) {
    npu_mem_node_attributes attributes{{"rd_ot", &rd}, {"wr_ot", &wr}};
    npu_mem_data_node_rate_conv node("bus", attributes);
    node.set_master_link(&link);
    node.set_slave_link(&link);
    link.r3 = c.r3;
    t.words_a = c.a;
    t.words_b = c.b;
    npu_mem_data_link* next = nullptr;
    testing::internal::CaptureStdout();
    const double time = c.slave ? node.process_mem_trans_slave(t, nullptr, next)
                                : node.process_mem_trans_master(t, nullptr, next);
    const std::string out = testing::internal::GetCapturedStdout();
    // The time column of this row is not compared, because the result is infinite.
    if (c.a == 2 && c.b == 3) {
      // n = 0 makes the third limit a division by zero: infinite time.
      EXPECT_TRUE(std::isinf(time));
    } else {
      EXPECT_DOUBLE_EQ(time, c.time) << c.r3 << " " << c.a << " " << c.b;
    }
    EXPECT_EQ(count_of(out, "unexpected call!"), c.notes);
    EXPECT_EQ(next, &link);
  }
  // The text "x4" does not start with a digit and is read as 0 outstanding reads.
  npu_mem_node_attributes odd{{"rd_ot", &bad}};
  npu_mem_data_node_rate_conv unnumbered("bus", odd);
  unnumbered.set_master_link(&link);
  link.r3 = 1000;
  t.words_a = 2;
  // The loop leaves this at 3, which with two words makes the third limit infinite by itself.
  // Cleared, the infinite time below can only come from the unreadable rd_ot.
  t.words_b = 0;
  npu_mem_data_link* next = nullptr;
  testing::internal::CaptureStdout();
  // No outstanding reads: both limits are infinite times.
  EXPECT_TRUE(std::isinf(unnumbered.process_mem_trans_slave(t, nullptr, next)));
  testing::internal::GetCapturedStdout();
}

}  // namespace
