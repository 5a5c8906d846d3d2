/*
 * Generates whole instruction programs from configured sections and compares their text with
 * expected lines, on hardware versions 1.1 and 2.0. A scope object selects the version, small
 * builder functions fill a section with records, and generate_inst_obj then runs the blocks in the
 * order sequencer, load, compute, non-linear, store and DMIB. Later blocks refer to earlier ones
 * by register and tag, so an error ends the pass and leaves the instructions made so far in their
 * nodes. The table-driven tests therefore check the status together with what one node holds. The
 * constant block is tested on its own through generate_ccmb.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cal_program_fixture.h"
#include "npu_hw_scope.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_ccmb_section.h"

namespace {

using namespace cal_test;

constexpr uint32_t kFirst = npu_cal_loop_condition::kFirst;
constexpr uint32_t kLast = npu_cal_loop_condition::kLast;
constexpr uint32_t kNotLast = npu_cal_loop_condition::kNotLast;

// Indexed by the value of CAL_HW_BLOCK, so the names must stay in the order of that enum.
const char* const kBlockNames[] = {"sigb", "load", "cub", "nonlb", "store", "dmib"};

// Every instruction of the program, "<block><column>: " and its description.
std::vector<std::string> Program(const npu_cal_section_1_1& s) {
  // The walk goes by block and then by column, which gives the order of the expected tables: the
  // sequencers of all columns come before the first load. Columns that describe no instruction add
  // no line, so the number in a prefix such as "sigb6" is the real column and not a running count.
  std::vector<std::string> lines;
  for (int b = 0; b < npu_cal_section_1_1::kBlocks; ++b) {
    for (int c = 0; c < npu_cal_section_1_1::kColumns; ++c) {
      for (const std::string& line : DescribeNode(s.node(static_cast<CAL_HW_BLOCK>(b), c))) {
        lines.push_back(kBlockNames[b] + std::to_string(c) + ": " + line);
      }
    }
  }
  return lines;
}

// In a line, "R5.0 t2" is register 5, slot 0, tag 2; k is the kind and ns the count that consumers
// raise. The groups before the bar name the inputs as register, slot and tag, with 255 where no
// slot is given. The compute input "5.255.2" is thus the load "R5.0 t2", and the store inputs
// "3.0.0 8.0.0" are the output sequencer and the non-linear result. Changing a tag in one line
// means changing its readers too.
const char* const kConv11[] = {
    "sigb0: R0.1 t1 k0 ns1 | lm_en=1 loop0_stride=16 loop1_stride=8 loop2_stride=2 loop3_stride=1 mem_sel=1 sync_en=1 num_sync_buffer=1 sync_flag_sel=16 loop0_iter_reset=1 iter_cnt_max=3 iter_cnt_done_sync=1 iter_cnt_check_sync=1 rollover=1 parent_vld=1 loop0_cnt_max=4 loop1_cnt_max=2 loop2_cnt_max=3 loop3_cnt_max=3 init=256",
    "sigb0: R0.0 t0 k0 ns0 | loop0_stride=0 loop1_stride=0 loop2_stride=64 loop3_stride=32 mem_sel=1 child_vld=1 loop0_cnt_max=1 loop1_cnt_max=1 loop2_cnt_max=2 loop3_cnt_max=3 init=256",
    "sigb1: R1.0 t0 k0 ns1 | lm_en=0 loop0_stride=0 loop1_stride=0 loop2_stride=16 loop3_stride=1 mem_sel=2 sync_en=0 loop0_cnt_max=1 loop1_cnt_max=1 loop2_cnt_max=8 loop3_cnt_max=9 init=0",
    "sigb2: R2.0 t0 k0 ns2 | lm_en=0 loop0_stride=0 loop1_stride=0 loop2_stride=0 loop3_stride=4 mem_sel=0 sync_en=0 loop0_cnt_max=1 loop1_cnt_max=1 loop2_cnt_max=1 loop3_cnt_max=8 init=0",
    "sigb6: R3.0 t0 k0 ns1 | lm_en=0 loop0_stride=0 loop1_stride=0 loop2_stride=128 loop3_stride=16 mem_sel=0 sync_en=1 num_sync_buffer=2 sync_flag_sel=0 iter_cnt_max=7 iter_cnt_done_sync=7 iter_cnt_check_sync=0 producer=1 loop0_cnt_max=1 loop1_cnt_max=1 loop2_cnt_max=4 loop3_cnt_max=8 init=0",
    "load0: R4.0 t0 k0 ns1 0.1.1 | sync_en=1",
    "load1: R5.0 t2 k4 ns1 1.0.0 | sync_en=0",
    "load2: R6.0 t0 k0 ns1 2.0.0 | sync_en=0 op_a_hold=1 op_ctrl_mask=0xffffeaff op_ctrl_code=5376 op_ctrl_neg=0",
    "load2: R6.1 t1 k0 ns1 2.0.0 | sync_en=0 op_a_hold=1 op_ctrl_mask=0xffffeaff op_ctrl_code=5376 op_ctrl_neg=0",
    "cub0: R7.0 t0 k14 ns1 4.255.0 5.255.2 6.255.1 6.255.0 | rnd_val=3 rnd_mode=1 op_a_sgnd_en=1 op_a_ofst_en=1 op_b_sgnd_en=0 op_b_ofst_en=1 op_c_intlv=0 op_ctrl_mask=0xffffeaff op_ctrl_code=5376 op_ctrl_neg=0",
    "cub0: R7.1 t0 k6 ns1 4.255.0 5.255.2 | rnd_val=3 rnd_mode=0 op_a_sgnd_en=1 op_a_ofst_en=1 op_b_sgnd_en=0 op_b_ofst_en=1 op_ctrl_mask=0xffffeaff op_ctrl_code=5376 op_ctrl_neg=1",
    "nonlb6: R8.0 t0 k2 ns1 7.255.0 | rnd_mode=1 rnd2_mode=1 rnd1_val=5 rnd2_val=14 reduce_mode=2 op_ofst_en=1 out_sgnd_en=1 scale_sel=1 valid_val=15 scale_mode=0 op_ctrl_mask=0xffffd5ff op_ctrl_code=10752 op_ctrl_neg=0",
    "store6: R9.0 t0 k4 ns0 3.0.0 8.0.0 | sync_en=1 op_a_hold=1 op_ctrl_mask=0xffffd5ff op_ctrl_code=10752 op_ctrl_neg=0",
    "dmib0: R10.0 t0 k0 ns1 7.255.0 | op_ctrl_mask=0xffffd5ff op_ctrl_code=10752 op_ctrl_neg=1",
};
// The same program differs on 2.0 in its encoding. The buffer count is written as count minus one,
// not as an exponent, so four buffers on sigb6 give 3 here and 2 on 1.1. The sync flag of source 0
// is 2 in place of 16. The fields op_a_hold and op_c_intlv are absent, and so is reduce_mode on
// this non-linear instruction.
const char* const kConv20[] = {
    "sigb0: R0.1 t1 k0 ns1 | lm_en=1 loop0_stride=16 loop1_stride=8 loop2_stride=2 loop3_stride=1 mem_sel=1 sync_en=1 num_sync_buffer=1 sync_flag_sel=2 loop0_iter_reset=1 iter_cnt_max=3 iter_cnt_done_sync=1 iter_cnt_check_sync=1 rollover=1 parent_vld=1 loop0_cnt_max=4 loop1_cnt_max=2 loop2_cnt_max=3 loop3_cnt_max=3 init=256",
    "sigb0: R0.0 t0 k0 ns0 | loop0_stride=0 loop1_stride=0 loop2_stride=64 loop3_stride=32 mem_sel=1 child_vld=1 loop0_cnt_max=1 loop1_cnt_max=1 loop2_cnt_max=2 loop3_cnt_max=3 init=256",
    "sigb1: R1.0 t0 k0 ns1 | lm_en=0 loop0_stride=0 loop1_stride=0 loop2_stride=16 loop3_stride=1 mem_sel=2 sync_en=0 loop0_cnt_max=1 loop1_cnt_max=1 loop2_cnt_max=8 loop3_cnt_max=9 init=0",
    "sigb2: R2.0 t0 k0 ns2 | lm_en=0 loop0_stride=0 loop1_stride=0 loop2_stride=0 loop3_stride=4 mem_sel=0 sync_en=0 loop0_cnt_max=1 loop1_cnt_max=1 loop2_cnt_max=1 loop3_cnt_max=8 init=0",
    "sigb6: R3.0 t0 k0 ns1 | lm_en=0 loop0_stride=0 loop1_stride=0 loop2_stride=128 loop3_stride=16 mem_sel=0 sync_en=1 num_sync_buffer=3 sync_flag_sel=0 iter_cnt_max=7 iter_cnt_done_sync=7 iter_cnt_check_sync=0 producer=1 loop0_cnt_max=1 loop1_cnt_max=1 loop2_cnt_max=4 loop3_cnt_max=8 init=0",
    "load0: R4.0 t0 k0 ns1 0.1.1 | sync_en=1",
    "load1: R5.0 t2 k4 ns1 1.0.0 | sync_en=0",
    "load2: R6.0 t0 k0 ns1 2.0.0 | sync_en=0 op_ctrl_mask=0xffffeaff op_ctrl_code=5376 op_ctrl_neg=0",
    "load2: R6.1 t1 k0 ns1 2.0.0 | sync_en=0 op_ctrl_mask=0xffffeaff op_ctrl_code=5376 op_ctrl_neg=0",
    "cub0: R7.0 t0 k14 ns1 4.255.0 5.255.2 6.255.1 6.255.0 | rnd_val=3 rnd_mode=1 op_a_sgnd_en=1 op_a_ofst_en=1 op_b_sgnd_en=0 op_b_ofst_en=1 op_ctrl_mask=0xffffeaff op_ctrl_code=5376 op_ctrl_neg=0",
    "cub0: R7.1 t0 k6 ns1 4.255.0 5.255.2 | rnd_val=3 rnd_mode=0 op_a_sgnd_en=1 op_a_ofst_en=1 op_b_sgnd_en=0 op_b_ofst_en=1 op_ctrl_mask=0xffffeaff op_ctrl_code=5376 op_ctrl_neg=1",
    "nonlb6: R8.0 t0 k2 ns1 7.255.0 | rnd_mode=1 rnd2_mode=1 rnd1_val=5 rnd2_val=14 op_ofst_en=1 out_sgnd_en=1 scale_sel=1 valid_val=15 scale_mode=0 op_ctrl_mask=0xffffd5ff op_ctrl_code=10752 op_ctrl_neg=0",
    "store6: R9.0 t0 k4 ns0 3.0.0 8.0.0 | sync_en=1 op_ctrl_mask=0xffffd5ff op_ctrl_code=10752 op_ctrl_neg=0",
    "dmib0: R10.0 t0 k0 ns1 7.255.0 | op_ctrl_mask=0xffffd5ff op_ctrl_code=10752 op_ctrl_neg=1",
};

// In the predicates of both tables, op_ctrl_mask has a 0 for each bit that is compared and
// op_ctrl_code holds the wanted values. 5376 is 0x1500, so bits 8, 10 and 12 must be set, and the
// mask 0xffffeaff is its complement. 10752 is 0x2a00, bits 9, 11 and 13. The DMIB line repeats the
// mask and code of the final stages with op_ctrl_neg=1, so it runs on the steps they skip.
TEST(NpuCalSectionGenerateTest, ConvolutionProgramOnBothVersions) {
  struct Case {
    npu_version version;
    const char* const* lines;
    size_t count;
  } cases[] = {
      {NPU_VERSION_1_1, kConv11, std::size(kConv11)},
      {NPU_VERSION_2_0, kConv20, std::size(kConv20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // The scope lives for one round of the loop and covers both configuration and generation, so
    // each version sees its own program from start to end.
    npu_hw_scope hw(c.version);
    npu_cal_section s("conv_cal");
    ConfigureConv(s);
    EXPECT_EQ(s.generate_inst_obj(), 0);
    EXPECT_TRUE(s.generated());
    EXPECT_EQ(Program(s), std::vector<std::string>(c.lines, c.lines + c.count));
  }
}

// One case: a program built by `build`, generated on `version`; the status
// and the instructions of one node.
struct NodeCase {
  const char* name;
  npu_version version;
  std::function<void(npu_cal_section&)> build;
  // In these tables, -9 goes with a kind or width that has no instruction on the version, -4 with
  // a record that is missing or cannot be used, -5 with a missing second compute result, and -1
  // with a value that does not fit, an unknown activation type or predicates that do not merge.
  int status;
  CAL_HW_BLOCK block;
  int column;
  std::vector<std::string> lines;
};

void RunNodeCases(const std::vector<NodeCase>& cases) {
  for (const NodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    npu_hw_scope hw(c.version);
    npu_cal_section s("t_cal");
    c.build(s);
    // Generation has to run before the node is read. The node is compared on failure too, because
    // the failing cases also fix which half-built instruction stays behind.
    EXPECT_EQ(s.generate_inst_obj(), c.status);
    EXPECT_EQ(DescribeNode(s.node(c.block, c.column)), c.lines);
  }
}

// A source of one loop with the given changes.
std::function<void(npu_cal_section&)> OneSource(std::function<void(npu_cal_data_source&)> edit,
                                                int32_t type = 0) {
  // Both captures are copies, since the returned function runs after the parameters of OneSource
  // are gone.
  return [edit, type](npu_cal_section& s) {
    npu_cal_data_source src = Source(type, {{5, 1}});
    edit(src);
    Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, src);
  };
}

TEST(NpuCalSectionGenerateTest, SequencerInstructions) {
  // The iteration counts are set to 1 here and appear as 0 in the expected text, because the
  // encoded fields hold one less than the record.
  auto sync = [](uint32_t buffers, uint32_t mem, bool alt) {
    return [=](npu_cal_data_source& r) {
      r.sync_en = true;
      r.sync_buffer_count = buffers;
      r.mem_sel = mem;
      r.alt_sync_flag = alt;
      r.iter_cnt_max = 1;
      r.iter_cnt_done_sync = 1;
    };
  };
  const std::string loops = "loop0_stride=0 loop1_stride=0 loop2_stride=0 loop3_stride=1";
  // A source of one loop with count 5 and stride 1 fills loop3, the last of the four places. The
  // unused places before it get count 1 and stride 0, so they run once and do not move the
  // address.
  const std::string counts = "loop0_cnt_max=1 loop1_cnt_max=1 loop2_cnt_max=1 loop3_cnt_max=5";
  // A lone read source is in no operand role: operand C's register, RSB 2.
  auto line = [&](const std::string& rsb, const std::string& sync, const std::string& tail) {
    return rsb + " t0 k0 ns0 | lm_en=0 " + loops + " mem_sel=" + sync + " " + counts + " init=" +
           tail;
  };
  const std::string iter = " iter_cnt_max=0 iter_cnt_done_sync=0 iter_cnt_check_sync=0";
  // On 1.1 the buffer count is stored as a power of two: 8 buffers give 3 and 1 gives 0, so 3
  // buffers have no encoding and end with -4. On 2.0 it is count minus one: 3 gives 2 and 64 gives
  // 63, while 0 is refused. The count is looked at only with sync on, so 3 buffers without sync
  // pass on 1.1. In the failing rows the instruction stays in the node with the fields set before
  // the error, which makes the order of field writes part of the expected text.
  RunNodeCases({
      {"1.1 read source in TCM 2", NPU_VERSION_1_1, OneSource(sync(8, 2, false)), 0, CAL_HW_SIGB, 0,
       {line("R2.0", "2 sync_en=1 num_sync_buffer=3 sync_flag_sel=24" + iter, "0")}},
      {"1.1 alternative flag", NPU_VERSION_1_1, OneSource(sync(1, 2, true)), 0, CAL_HW_SIGB, 0,
       {line("R2.0", "2 sync_en=1 num_sync_buffer=0 sync_flag_sel=4" + iter, "0")}},
      {"1.1 destination", NPU_VERSION_1_1, OneSource(sync(1, 2, false), 6), 0, CAL_HW_SIGB, 6,
       {line("R3.0", "2 sync_en=1 num_sync_buffer=0 sync_flag_sel=0" + iter + " producer=1", "0")}},
      {"1.1 three buffers", NPU_VERSION_1_1, OneSource(sync(3, 1, false)), -4, CAL_HW_SIGB, 0,
       {line("R2.0", "1 sync_en=1", "0")}},
      {"1.1 three buffers without sync", NPU_VERSION_1_1,
       OneSource([](npu_cal_data_source& r) { r.sync_buffer_count = 3; }), 0, CAL_HW_SIGB, 0,
       {line("R2.0", "0 sync_en=0", "0")}},
      {"2.0 three buffers", NPU_VERSION_2_0, OneSource(sync(3, 1, false)), 0, CAL_HW_SIGB, 0,
       {line("R2.0", "1 sync_en=1 num_sync_buffer=2 sync_flag_sel=2" + iter, "0")}},
      {"2.0 no buffer", NPU_VERSION_2_0, OneSource(sync(0, 1, false)), -4, CAL_HW_SIGB, 0,
       {line("R2.0", "1 sync_en=1", "0")}},
      {"2.0 alternative flag", NPU_VERSION_2_0, OneSource(sync(64, 0, true)), 0, CAL_HW_SIGB, 0,
       {line("R2.0", "0 sync_en=1 num_sync_buffer=63" + iter, "0 sync_mode=1")}},
      {"2.0 destination", NPU_VERSION_2_0, OneSource(sync(2, 2, false), 6), 0, CAL_HW_SIGB, 6,
       {line("R3.0", "2 sync_en=1 num_sync_buffer=1 sync_flag_sel=0" + iter + " producer=1", "0")}},
      {"1.1 nineteen-bit init", NPU_VERSION_1_1,
       OneSource([](npu_cal_data_source& r) { r.init = 0x40000; }), 0, CAL_HW_SIGB, 0,
       {line("R2.0", "0 sync_en=0", "0x40000")}},
      {"2.0 nineteen-bit init does not fit", NPU_VERSION_2_0,
       OneSource([](npu_cal_data_source& r) { r.init = 0x40000; }), -1, CAL_HW_SIGB, 0,
       {"R2.0 t0 k0 ns0 | lm_en=0 " + loops + " mem_sel=0 sync_en=0 " + counts}},
      {"rollover and reset of the only loop", NPU_VERSION_1_1,
       OneSource([](npu_cal_data_source& r) {
         r.rollover = true;
         r.iter_reset_loop = 0;
       }),
       0, CAL_HW_SIGB, 0,
       {"R2.0 t0 k0 ns0 | lm_en=0 " + loops + " mem_sel=0 sync_en=0 loop3_iter_reset=1 rollover=1 " +
        counts + " init=0"}},
      {"no loops: a node without instructions", NPU_VERSION_1_1,
       OneSource([](npu_cal_data_source& r) { r.loop_count = 0; }), 0, CAL_HW_SIGB, 0, {}},
  });
}

// generate_sigb is called directly here, past the checks of configure, so the function has to hold
// its own limits on loops and operand roles.
TEST(NpuCalSectionGenerateTest, SequencerLimits) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  npu_cal_section s("limits_cal");
  npu_cal_data_source sixteen = Source(0, {});
  sixteen.loop_count = 16;
  for (auto& l : sixteen.loop) l = {2, 1};
  EXPECT_EQ(s.generate_sigb(sixteen), 0);
  const npu_cal_node* n = s.node(CAL_HW_SIGB, 0);
  // Each instruction takes four loops, so 16 loops need exactly the four slots that one register
  // has.
  ASSERT_EQ(n->instructionCount(), 4);
  // The list starts with the highest slot, the one with the last-listed loops, just as R0.1 comes
  // before R0.0 in the program tables.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(n->getInstruction(t)->RSS, 3u - t);
  // The four slots of operand C's register are taken now.
  npu_cal_data_source another = Source(1, {{2, 1}});
  // Without an operator record, source 1 has no role of its own and falls back to the same
  // register of operand C, where no slot is left.
  EXPECT_EQ(s.generate_sigb(another), -2);

  // A new section brings new slots, so the -2 below comes from the 17 loops and not from the
  // register used up above.
  npu_cal_section t("limits_cal");
  npu_cal_data_source seventeen = sixteen;
  seventeen.loop_count = 17;
  EXPECT_EQ(t.generate_sigb(seventeen), -2);
  // Type 7 maps to no operand at all, so there is no register to allocate from.
  npu_cal_data_source no_role = Source(7, {{2, 1}});
  EXPECT_EQ(t.generate_sigb(no_role), -2);
}

// Source 0 (operand A, 8-bit, six loops) and source 1 (operand B) with the
// given loader on source 0.
std::function<void(npu_cal_section&)> Loads(npu_cal_data_loader loader) {
  // Six loops need two sequencer instructions: slot 0 takes loops 0 and 1, and slot 1 takes loops
  // 2 to 5. The loads of source 0 read the one with the inner loops, which is why their input is
  // "0.1.1", slot 1 with tag 1.
  return [loader](npu_cal_section& s) {
    Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, Source(0, {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {2, 1}}));
    Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, Source(1, {{2, 1}}));
    Configure(s, NPU_CAL_CONFIGURE_DATA_OPERATOR, Operator({OpEntry(2, 0, 1)}));
    Configure(s, NPU_CAL_CONFIGURE_DATA_LOADER, loader);
    Configure(s, NPU_CAL_CONFIGURE_DATA_LOADER, Loader(1, 0, {LoadEntry()}));
  };
}

TEST(NpuCalSectionGenerateTest, LoadInstructions) {
  // Loop 5 is the last of six and sits in loop3 of slot 1, whose bits start at 8. Each loop has a
  // pair of bits, the upper one for "last", so this predicate tests bit 9: the code is 512 and the
  // mask 0xfffffdff. The "not last" form keeps that mask and asks for code 0.
  const npu_cal_ins_predicate last5 = Pred({{5, kLast}});
  npu_cal_data_loader imm = Loader(0, 7, {LoadEntry(-1, {}, 0)});
  // The immediate is encoded as one less than the record's value, so 3 appears as op_imm=2.
  imm.op_imm = 3;
  imm.entry[0].op_a_offset = 0x40;
  npu_cal_data_loader wide_offset = Loader(0, 0, {LoadEntry()});
  // 0x40000 is 1 shifted left by 18, the smallest value that needs nineteen bits. It separates the
  // two versions: 1.1 has room for it and 2.0 does not.
  wide_offset.entry[0].op_a_offset = 0x40000;
  // Three loads with one predicate hang on the same sequencer step, so its ns is 3. Loads that
  // succeed have ns1 from the compute instruction that reads them, whereas rows that fail in the
  // load block show ns0, as the pass ended before any reader existed. A kind the version lacks
  // leaves no instruction. A bad offset or predicate is found only after the load was created, so
  // the load stays without the field. Predicate loops count from 0, so loop 6 lies beyond a main
  // source of six loops.
  RunNodeCases({
      {"equal predicates share the sequencer step", NPU_VERSION_1_1,
       Loads(Loader(0, 0, {LoadEntry(-1, last5), LoadEntry(-1, last5), LoadEntry(-1, last5)})), 0,
       CAL_HW_SIGB, 0,
       {"R0.1 t1 k0 ns3 | lm_en=0 loop0_stride=0 loop1_stride=0 loop2_stride=0 loop3_stride=1 "
        "mem_sel=0 sync_en=0 rollover=1 parent_vld=1 loop0_cnt_max=1 loop1_cnt_max=1 "
        "loop2_cnt_max=1 loop3_cnt_max=2 init=0",
        "R0.0 t0 k0 ns0 | loop0_stride=0 loop1_stride=0 loop2_stride=0 loop3_stride=0 mem_sel=0 "
        "child_vld=1 loop0_cnt_max=1 loop1_cnt_max=1 loop2_cnt_max=1 loop3_cnt_max=1 init=0"}},
      {"predicated loads hold operand A on 1.1", NPU_VERSION_1_1,
       Loads(Loader(0, 0, {LoadEntry(-1, last5), LoadEntry(3, Pred({{5, kNotLast}}))})), 0,
       CAL_HW_LOAD, 0,
       {"R4.0 t0 k0 ns1 0.1.1 | sync_en=0 op_a_hold=1 op_ctrl_mask=0xfffffdff op_ctrl_code=512 "
        "op_ctrl_neg=0",
        "R4.1 t3 k0 ns0 0.1.1 | sync_en=0 op_a_hold=1 op_ctrl_mask=0xfffffdff op_ctrl_code=0 "
        "op_ctrl_neg=0"}},
      {"and not on 2.0", NPU_VERSION_2_0, Loads(Loader(0, 0, {LoadEntry(-1, last5)})), 0,
       CAL_HW_LOAD, 0,
       {"R4.0 t0 k0 ns1 0.1.1 | sync_en=0 op_ctrl_mask=0xfffffdff op_ctrl_code=512 op_ctrl_neg=0"}},
      {"immediate and offset", NPU_VERSION_1_1, Loads(imm), 0, CAL_HW_LOAD, 0,
       {"R4.0 t0 k7 ns1 0.1.1 | op_imm=2 op_a_offset=64 sync_en=0"}},
      {"2.0 ldwided", NPU_VERSION_2_0, Loads(Loader(0, 11, {LoadEntry()})), 0, CAL_HW_LOAD, 0,
       {"R4.0 t0 k11 ns1 0.1.1 | sync_en=0"}},
      {"1.1 has no kind 9", NPU_VERSION_1_1, Loads(Loader(0, 9, {LoadEntry()})), -9, CAL_HW_LOAD, 0,
       {}},
      {"2.0 has no kind 13", NPU_VERSION_2_0, Loads(Loader(0, 13, {LoadEntry()})), -9, CAL_HW_LOAD,
       0, {}},
      // The pass stops there: no compute unit consumes the load.
      {"2.0 offset of 19 bits does not fit", NPU_VERSION_2_0, Loads(wide_offset), -1, CAL_HW_LOAD,
       0, {"R4.0 t0 k0 ns0 0.1.1 | sync_en=0"}},
      {"1.1 offset of 19 bits fits", NPU_VERSION_1_1, Loads(wide_offset), 0, CAL_HW_LOAD, 0,
       {"R4.0 t0 k0 ns1 0.1.1 | op_a_offset=0x40000 sync_en=0"}},
      {"a loader of an unconfigured source", NPU_VERSION_1_1,
       [](npu_cal_section& s) { Configure(s, NPU_CAL_CONFIGURE_DATA_LOADER, Loader(3, 0, {LoadEntry()})); },
       -4, CAL_HW_LOAD, 3, {}},
      {"a predicate beyond the main loops", NPU_VERSION_1_1,
       Loads(Loader(0, 0, {LoadEntry(-1, Pred({{6, kLast}}))})), -4, CAL_HW_LOAD, 0,
       {"R4.0 t0 k0 ns0 0.1.1 | sync_en=0"}},
  });
}

TEST(NpuCalSectionGenerateTest, ComputeUnitInstructions) {
  // The width applies to source 0 only. It is made signed and source 1 is left unsigned, so
  // op_a_sgnd_en=1 and op_b_sgnd_en=0 show which source each field was taken from. Source 2 has a
  // sequencer but no loader, which the row about missing loads depends on.
  auto program = [](std::initializer_list<npu_cal_operator_entry> entries, uint32_t width = 8) {
    const npu_cal_data_operator op = Operator(entries);
    return [op, width](npu_cal_section& s) {
      npu_cal_data_source a = Source(0, {{2, 1}}, width);
      a.is_signed = true;
      npu_cal_data_source b = Source(1, {{2, 1}});
      b.quant = 5;
      Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, a);
      Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, b);
      Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, Source(2, {{2, 1}}));
      Configure(s, NPU_CAL_CONFIGURE_DATA_LOADER, Loader(0, 0, {LoadEntry()}));
      Configure(s, NPU_CAL_CONFIGURE_DATA_LOADER, Loader(1, 0, {LoadEntry()}));
      Configure(s, NPU_CAL_CONFIGURE_DATA_OPERATOR, op);
    };
  };
  npu_cal_operator_entry mult = OpEntry(2, 0, 1);
  mult.rnd_val = 2;
  npu_cal_operator_entry nopc = OpEntry(10, 0, 5);
  nopc.rnd_val = 2;
  npu_cal_operator_entry meard = OpEntry(11, 0, 1);
  meard.rnd_val = 1;
  // These two entries work as a pair: the first keeps its operand B and the second names source 5,
  // "no source", and uses the kept one.
  npu_cal_operator_entry save = OpEntry(3, 0, 1);
  save.save_op_b = true;
  npu_cal_operator_entry reuse = OpEntry(3, 0, 5);
  reuse.reuse_op_b = true;
  const std::string a_fields = "op_a_sgnd_en=1 op_a_ofst_en=1";
  const std::string b_fields = "op_b_sgnd_en=0 op_b_ofst_en=1";
  // The width of operand A selects the instruction: a multiply is kind 4 at 8 bits and kind 5 at
  // 16, and 12 bits match nothing, which gives -9. The reusing entry has only "4.255.0" as input,
  // yet it still needs the sign and offset fields of operand B, so the section must remember
  // source 1 from the entry before. An entry whose operand A is 5 is skipped without taking a slot
  // or a tag, so the multiply after it is still R7.0 with tag 0.
  RunNodeCases({
      {"8-bit mult", NPU_VERSION_1_1, program({mult}), 0, CAL_HW_CUB, 0,
       {"R7.0 t0 k4 ns0 4.255.0 5.255.0 | rnd_val=2 rnd_mode=0 " + a_fields + " " + b_fields}},
      {"16-bit mult", NPU_VERSION_2_0, program({mult}, 16), 0, CAL_HW_CUB, 0,
       {"R7.0 t0 k5 ns0 4.255.0 5.255.0 | rnd_val=2 rnd_mode=0 " + a_fields + " " + b_fields}},
      // A lone nopc names no operand sources: source 0 loads as operand C.
      {"nopc has one form and no rounding value", NPU_VERSION_1_1, program({nopc}, 16), 0,
       CAL_HW_CUB, 0, {"R7.0 t0 k20 ns0 6.255.0 | rnd_mode=0 " + a_fields}},
      {"meard8 on 2.0", NPU_VERSION_2_0, program({meard}, 16), 0, CAL_HW_CUB, 0,
       {"R7.0 t0 k21 ns0 4.255.0 5.255.0 | rnd_val=1 rnd_mode=0 " + a_fields + " " + b_fields}},
      {"no meard on 1.1", NPU_VERSION_1_1, program({meard}), -9, CAL_HW_CUB, 0, {}},
      {"reused operand B takes the remembered source's signedness", NPU_VERSION_1_1,
       program({save, reuse}), 0, CAL_HW_CUB, 0,
       {"R7.0 t0 k6 ns0 4.255.0 5.255.0 | rnd_val=0 save_op_b=1 rnd_mode=0 " + a_fields + " " +
            b_fields,
        "R7.1 t1 k6 ns0 4.255.0 | rnd_val=0 reuse_op_b=1 rnd_mode=0 " + a_fields + " " + b_fields}},
      {"an entry without operand A makes nothing", NPU_VERSION_1_1,
       program({OpEntry(2, 5, 1), mult}), 0, CAL_HW_CUB, 0,
       {"R7.0 t0 k4 ns0 4.255.0 5.255.0 | rnd_val=2 rnd_mode=0 " + a_fields + " " + b_fields}},
      // 6 is no source either: nothing indexes the source table with it.
      {"operand index 6 is no operand", NPU_VERSION_1_1, program({mult, OpEntry(10, 6, 6, 6)}), 0,
       CAL_HW_CUB, 0,
       {"R7.0 t0 k4 ns0 4.255.0 5.255.0 | rnd_val=2 rnd_mode=0 " + a_fields + " " + b_fields,
        "R7.1 t1 k20 ns0 | rnd_mode=0"}},
      {"a multiply without operand A has no width", NPU_VERSION_1_1,
       program({mult, OpEntry(2, 6, 1)}), -4, CAL_HW_CUB, 0,
       {"R7.0 t0 k4 ns0 4.255.0 5.255.0 | rnd_val=2 rnd_mode=0 " + a_fields + " " + b_fields}},
      {"an operand whose loads are missing", NPU_VERSION_1_1, program({OpEntry(2, 0, 2)}), -4,
       CAL_HW_CUB, 0, {}},
      {"a width without a mnemonic", NPU_VERSION_1_1, program({mult}, 12), -9, CAL_HW_CUB, 0, {}},
  });
}


// Input 0 (main, two loops, `width` bits), weights 1, output 6 (8 bits) with
// loads and one multiply; then the activation and a store on 6.
std::function<void(npu_cal_section&)> Activated(npu_cal_activation activation,
                                                uint32_t op_kind = 2, uint32_t width = 8,
                                                npu_cal_data_store store = Store(6)) {
  // The operator gets two equal entries, so there are compute results with tags 0 and 1, and prelu
  // needs both. Source 0 has two loops and so fits one sequencer instruction. The activation and
  // the store come last and may name a destination other than 6, which is how the rows on missing
  // partners are made.
  return [=](npu_cal_section& s) {
    npu_cal_data_source in = Source(0, {{2, 1}, {3, 1}}, width);
    Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, in);
    Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, Source(1, {{2, 1}}));
    Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, Source(6, {{2, 1}}));
    Configure(s, NPU_CAL_CONFIGURE_DATA_LOADER, Loader(0, 0, {LoadEntry()}));
    Configure(s, NPU_CAL_CONFIGURE_DATA_LOADER, Loader(1, 0, {LoadEntry()}));
    Configure(s, NPU_CAL_CONFIGURE_DATA_OPERATOR,
              Operator({OpEntry(op_kind, 0, 1), OpEntry(op_kind, 0, 1)}));
    Configure(s, NPU_CAL_CONFIGURE_ACTIVATION, activation);
    Configure(s, NPU_CAL_CONFIGURE_DATA_STORE, store);
  };
}

TEST(NpuCalSectionGenerateTest, NonLinearInstructions) {
  npu_cal_activation_entry relu = ActEntry(2);
  relu.rnd1_val = 4;
  relu.scale_sel = 1;
  relu.rnd2_val = 3;
  npu_cal_activation_entry prelu = ActEntry(3);
  npu_cal_activation_entry cubic = ActEntry(6, {}, 256);
  cubic.alpha = 0;
  cubic.k_val = 0x12345;
  // Only the low 8 bits survive in the cubic form: 0x107 comes out as rnd2_val=7.
  cubic.rnd2_val = 0x107;  // 8 bits in the cubic form
  npu_cal_activation_entry cubic_alpha = cubic;
  cubic_alpha.alpha = 9;
  const std::string common = "rnd_mode=0 rnd2_mode=0 rnd1_val=4 rnd2_val=3 ";
  // The accumulator width decides between the kinds. An 8-bit source doubles to 16 bits and gives
  // k2 with valid_val=15. After operator kind 5, which does not double, or with a 16-bit source,
  // the lanes are 32 bits wide and give k3 with valid_val=31. On 1.1 both forms carry reduce_mode,
  // on 2.0 only the 32-bit one does. An alpha of 0 sets alpha_byp=1, and an alpha of 9 clears it
  // and is written as the value. In the failing rows the instruction stays with ns0, since no
  // store came to read it.
  RunNodeCases({
      {"relu on a doubled 8-bit accumulator", NPU_VERSION_1_1, Activated(Activation(6, {relu})), 0,
       CAL_HW_NONLB, 6,
       {"R8.0 t0 k2 ns1 7.255.0 | " + common +
        "relu_en=1 reduce_mode=2 op_ofst_en=1 out_sgnd_en=0 scale_sel=1 valid_val=15 scale_mode=0"}},
      {"relu after mar: 32-bit lanes", NPU_VERSION_1_1, Activated(Activation(6, {relu}), 5), 0,
       CAL_HW_NONLB, 6,
       {"R8.0 t0 k3 ns1 7.255.0 | " + common +
        "relu_en=1 reduce_mode=2 op_ofst_en=1 out_sgnd_en=0 scale_sel=1 valid_val=31 scale_mode=0"}},
      {"2.0 nlsat16 does not reduce", NPU_VERSION_2_0, Activated(Activation(6, {relu})), 0,
       CAL_HW_NONLB, 6,
       {"R8.0 t0 k2 ns1 7.255.0 | " + common +
        "relu_en=1 op_ofst_en=1 out_sgnd_en=0 scale_sel=1 valid_val=15 scale_mode=0"}},
      {"2.0 nlsat32 reduces", NPU_VERSION_2_0, Activated(Activation(6, {relu}), 5), 0,
       CAL_HW_NONLB, 6,
       {"R8.0 t0 k3 ns1 7.255.0 | " + common +
        "relu_en=1 reduce_mode=2 op_ofst_en=1 out_sgnd_en=0 scale_sel=1 valid_val=31 scale_mode=0"}},
      {"16-bit main source doubles to 32", NPU_VERSION_1_1, Activated(Activation(6, {relu}), 2, 16),
       0, CAL_HW_NONLB, 6,
       {"R8.0 t0 k3 ns1 7.255.0 | " + common +
        "relu_en=1 reduce_mode=2 op_ofst_en=1 out_sgnd_en=0 scale_sel=1 valid_val=31 scale_mode=0"}},
      {"prelu reads the second compute result", NPU_VERSION_1_1, Activated(Activation(6, {prelu})),
       0, CAL_HW_NONLB, 6,
       {"R8.0 t0 k2 ns1 7.255.1 7.255.0 | rnd_mode=0 rnd2_mode=0 rnd1_val=0 rnd2_val=0 "
        "reduce_mode=2 op_ofst_en=1 out_sgnd_en=0 scale_sel=0 valid_val=15 scale_mode=1"}},
      {"none, and 0 stands for none", NPU_VERSION_1_1,
       Activated(Activation(6, {ActEntry(5), ActEntry(0)})), 0, CAL_HW_NONLB, 6,
       {"R8.0 t0 k8 ns1 7.255.0 | valid_val=1", "R8.1 t1 k8 ns1 7.255.0 | valid_val=1"}},
      {"cubic bypasses alpha when it is 0", NPU_VERSION_1_1, Activated(Activation(6, {cubic})), 0,
       CAL_HW_NONLB, 6,
       {"R8.0 t0 k5 ns1 7.255.0 | rnd_mode=0 rnd2_mode=0 rnd1_val=0 rnd2_val=7 relu_en=0 "
        "reduce_mode=2 op_ofst_en=1 out_sgnd_en=0 drn_byp=1 cdrn_byp=1 scale_sel=0 alpha_byp=1 "
        "alpha_val=0 k_val=0x12345 valid_val=7 scale_mode=0"}},
      {"2.0 cubic16 with alpha", NPU_VERSION_2_0, Activated(Activation(6, {cubic_alpha})), 0,
       CAL_HW_NONLB, 6,
       {"R8.0 t0 k5 ns1 7.255.0 | rnd_mode=0 rnd2_mode=0 rnd1_val=0 rnd2_val=7 relu_en=0 "
        "op_ofst_en=1 out_sgnd_en=0 drn_byp=1 cdrn_byp=1 scale_sel=0 alpha_byp=0 "
        "alpha_val=9 k_val=0x12345 valid_val=7 scale_mode=0"}},
      {"an unknown type keeps its nlnop", NPU_VERSION_1_1, Activated(Activation(6, {ActEntry(1)})),
       -1, CAL_HW_NONLB, 6, {"R8.0 t0 k8 ns0 7.255.0 |"}},
      {"too few valid elements do not fit", NPU_VERSION_1_1,
       Activated(Activation(6, {ActEntry(4, {}, 16)})), -1, CAL_HW_NONLB, 6,
       {"R8.0 t0 k2 ns0 7.255.0 | rnd_mode=0 rnd2_mode=0 rnd1_val=0 rnd2_val=0 reduce_mode=2 "
        "op_ofst_en=1 out_sgnd_en=0 scale_sel=0"}},
      {"an activation of an unconfigured destination", NPU_VERSION_1_1,
       Activated(Activation(5, {relu})), -4, CAL_HW_NONLB, 5, {"R8.0 t0 k2 ns0 7.255.0 |"}},
      {"prelu without a second compute result", NPU_VERSION_1_1,
       [&](npu_cal_section& s) {
         Activated(Activation(6, {prelu}))(s);
         // A second operator record replaces the first, so only one compute result is left. Prelu
         // then fails before its instruction is created, which is why the node is empty.
         Configure(s, NPU_CAL_CONFIGURE_DATA_OPERATOR, Operator({OpEntry(2, 0, 1)}));
       },
       -5, CAL_HW_NONLB, 6, {}},
  });
}

TEST(NpuCalSectionGenerateTest, MissingMainSourceIsRefusedNotDividedBy) {
  for (npu_version v : {NPU_VERSION_1_1, NPU_VERSION_2_0}) {
    SCOPED_TRACE(v);
    npu_hw_scope hw(v);
    npu_cal_section s("nomain_cal");
    Activated(Activation(6, {ActEntry(2)}))(s);
    // The operator named source 0; point the main source at a slot nobody
    // configured.
    s.set_main_data_source(NPU_CAL_SOURCE_PRELU);
    EXPECT_EQ(s.generate_inst_obj(), -4);
    // The node itself already exists when the error is found, so it can be read, but no
    // instruction has been added to it.
    EXPECT_EQ(s.node(CAL_HW_NONLB, 6)->instructionCount(), 0);
  }
}

TEST(NpuCalSectionGenerateTest, StoreAndDmibInstructions) {
  // The main source has two loops: loop 1 owns bits 0 and 1.
  const npu_cal_ins_predicate last = Pred({{1, kLast}});
  const npu_cal_ins_predicate not_last = Pred({{1, kNotLast}});
  // There is one store for each activation entry, and it takes over that entry's predicate and
  // reads that entry's result: "8.0.0" for the first and "8.1.1" for the second. With two main
  // loops, "last" of loop 1 is bit 1, so the code is 2 and the mask 0xfffffffd. The immediate 4 is
  // encoded as 3, and the st128 form drops it. The DMIB rows follow from the same predicates: one
  // alone is negated, a complementary pair covers every step and needs none, and two conditions on
  // different loops cannot be merged.
  RunNodeCases({
      {"st128 in place of 0, no immediate", NPU_VERSION_1_1,
       Activated(Activation(6, {ActEntry(2, last)}), 2, 8, Store(6, 0, 4)), 0, CAL_HW_STORE, 6,
       {"R9.0 t0 k4 ns0 3.0.0 8.0.0 | sync_en=0 op_a_hold=1 op_ctrl_mask=0xfffffffd "
        "op_ctrl_code=2 op_ctrl_neg=0"}},
      {"st16 with its immediate on 2.0", NPU_VERSION_2_0,
       Activated(Activation(6, {ActEntry(2, last), ActEntry(2)}), 2, 8, Store(6, 2, 4)), 0,
       CAL_HW_STORE, 6,
       {"R9.0 t0 k2 ns0 3.0.0 8.0.0 | op_imm=3 sync_en=0 op_ctrl_mask=0xfffffffd op_ctrl_code=2 "
        "op_ctrl_neg=0",
        "R9.1 t1 k2 ns0 3.0.0 8.1.1 | op_imm=3 sync_en=0"}},
      {"store kind 5 on 1.1", NPU_VERSION_1_1,
       Activated(Activation(6, {ActEntry(2)}), 2, 8, Store(6, 5)), -9, CAL_HW_STORE, 6, {}},
      {"store kind 5 on 2.0", NPU_VERSION_2_0,
       Activated(Activation(6, {ActEntry(2)}), 2, 8, Store(6, 5)), -9, CAL_HW_STORE, 6, {}},
      {"a store without its non-linear stage", NPU_VERSION_1_1,
       Activated(Activation(6, {ActEntry(2)}), 2, 8, Store(5)), -4, CAL_HW_STORE, 5, {}},
      {"one final predicate: DMIB runs on its negation", NPU_VERSION_1_1,
       Activated(Activation(6, {ActEntry(2, last)})), 0, CAL_HW_DMIB, 0,
       {"R10.0 t0 k0 ns1 7.255.0 | op_ctrl_mask=0xfffffffd op_ctrl_code=2 op_ctrl_neg=1"}},
      {"complementary final predicates: no DMIB", NPU_VERSION_2_0,
       Activated(Activation(6, {ActEntry(2, last), ActEntry(2, not_last)})), 0, CAL_HW_DMIB, 0,
       {}},
      {"final predicates that do not merge", NPU_VERSION_1_1,
       Activated(Activation(6, {ActEntry(2, Pred({{0, kFirst}})), ActEntry(2, last)})), -1,
       CAL_HW_DMIB, 0, {}},
  });
}

TEST(NpuCalSectionGenerateTest, FailedGenerationStaysFailed) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  npu_cal_section s("fail_cal");
  // Store kind 7 has no instruction, so generation fails late, after the non-linear stage, when
  // most nodes are already filled.
  Activated(Activation(6, {ActEntry(2)}), 2, 8, Store(6, 7))(s);
  EXPECT_EQ(s.generate_inst_obj(), -9);
  const int stores = s.node(CAL_HW_STORE, 6)->instructionCount();
  // The second call must return the first error without starting over, or it would add the same
  // instructions again and take further slots.
  EXPECT_EQ(s.generate_inst_obj(), -9);
  EXPECT_EQ(s.node(CAL_HW_STORE, 6)->instructionCount(), stores);
  // The pass ended at the store, so the DMIB node was never created.
  EXPECT_EQ(s.node(CAL_HW_DMIB, 0), nullptr);
}

// generate_ccmb needs only the records and not the instructions, so it runs here without
// generate_inst_obj. Offsets are stored as 32-bit two's complement: -3 on operand A becomes
// 0xFFFFFFFD and 5 on operand B stays 5. The output offset is stored negated, so 7 becomes
// 0xFFFFFFF9.
TEST(NpuCalSectionGenerateTest, ConstantBlock) {
  struct Case {
    const char* name;
    npu_version version;
    uint32_t a_quant;
    uint32_t out_quant;
    npu_cal_activation_entry entry;
    bool made;
    uint32_t op_a, op_b, output, scale;
  };
  npu_cal_activation_entry sat = ActEntry(4);
  sat.scale = 0x1234;
  npu_cal_activation_entry cubic = ActEntry(6);
  cubic.scale = 0x2345;
  // A cubic entry brings its own output offset, which is used in place of the one on source 6: 16
  // is negated to 0xFFFFFFF0, and the 7 set below plays no part.
  cubic.out_offset = 16;
  // An entry of type 5 has no scaling of its own and gets scale 1. On 2.0 the scale also has bit
  // 16 set, so 0x1234 becomes 0x11234. A quant of 5 on operand A or on the output means that no
  // block is made at all.
  const Case cases[] = {
      {"TF8 in and out", NPU_VERSION_1_1, 3, 3, ActEntry(5), true, 0xFFFFFFFD, 5, 0xFFFFFFF9, 1},
      {"saturate scale", NPU_VERSION_1_1, 4, 3, sat, true, 0xFFFFFFFD, 5, 0xFFFFFFF9, 0x1234},
      {"cubic scale and offset", NPU_VERSION_1_1, 3, 4, cubic, true, 0xFFFFFFFD, 5, 0xFFFFFFF0,
       0x2345},
      {"2.0 scale carries bit 16", NPU_VERSION_2_0, 3, 3, sat, true, 0xFFFFFFFD, 5, 0xFFFFFFF9,
       0x11234},
      {"TF32 operand A", NPU_VERSION_1_1, 5, 3, sat, false, 0, 0, 0, 0},
      {"TF32 output", NPU_VERSION_1_1, 3, 5, sat, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    npu_hw_scope hw(c.version);
    npu_cal_section s("k_cal");
    npu_cal_data_source a = Source(0, {{2, 1}});
    a.quant = c.a_quant;
    a.offset = -3;
    npu_cal_data_source b = Source(1, {{2, 1}});
    b.offset = 5;
    npu_cal_data_source out = Source(6, {{2, 1}});
    out.quant = c.out_quant;
    out.offset = 7;
    Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, a);
    Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, b);
    Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, out);
    Configure(s, NPU_CAL_CONFIGURE_DATA_OPERATOR, Operator({OpEntry(2, 0, 1)}));
    Configure(s, NPU_CAL_CONFIGURE_ACTIVATION, Activation(6, {c.entry}));
    Configure(s, NPU_CAL_CONFIGURE_DATA_STORE, Store(6));
    // The result is 0 in the rows without a block too: having no constants to write is a normal
    // outcome, and a caller has to look at ccmb() to tell the two apart.
    EXPECT_EQ(s.generate_ccmb(), 0);
    ASSERT_EQ(s.ccmb() != nullptr, c.made);
    // Without a block, ccmb() is null and must not be read through.
    if (!c.made) continue;
    // The name is the section's own name with a fixed suffix, so it follows the "k_cal" given
    // above.
    EXPECT_EQ(s.ccmb()->getName(), "k_cal_ccmb_info_sec");
    EXPECT_EQ(s.ccmb()->op_a_offset(), c.op_a);
    EXPECT_EQ(s.ccmb()->op_b_offset(), c.op_b);
    EXPECT_EQ(s.ccmb()->output_offset(), c.output);
    EXPECT_EQ(s.ccmb()->scale(), c.scale);
  }
}

}  // namespace
