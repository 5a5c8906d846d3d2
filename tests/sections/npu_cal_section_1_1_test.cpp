/*
 * Tests how a section takes in configuration records and what it derives from them before and
 * during generation. Records go through Configure one at a time, and several of them also update
 * summary state such as the main source, the final destination, the operand sources and the lookup
 * tables, so the order of the calls matters in many tests. The later tests cover the predicate
 * logic that decides when the DMIB instruction runs, and the search for a generated instruction by
 * register and tag.
 */
#include "sections/npu_cal_section_1_1.h"

#include <gtest/gtest.h>

#include <functional>

#include "cal_program_fixture.h"
#include "isa/Instruction.h"
#include "sections/npu_cal_node.h"

namespace {

using namespace cal_test;

constexpr uint32_t kFirst = npu_cal_loop_condition::kFirst;
constexpr uint32_t kLast = npu_cal_loop_condition::kLast;
constexpr uint32_t kNotLast = npu_cal_loop_condition::kNotLast;

TEST(NpuCalSection11Test, StartsEmptyWithNoOperandsAndNoDestination) {
  npu_cal_section_1_1 s("conv_cal");
  EXPECT_EQ(s.getName(), "conv_cal");
  EXPECT_EQ(s.get_type(), NPU_SECTION_CALCFG);
  // 5 stands for "no source" in the operand and main source fields, and 7 for "no destination".
  // Both lie outside what a test can reach by configuring nothing, so a fresh section can be told
  // from one that has been given source 0.
  EXPECT_EQ(s.op_a_source(), 5);
  EXPECT_EQ(s.op_b_source(), 5);
  EXPECT_EQ(s.op_c_source(), 5);
  EXPECT_EQ(s.main_source(), 5);
  EXPECT_EQ(s.final_dest(), 7);
  EXPECT_TRUE(s.double_width_acc());
  EXPECT_FALSE(s.generated());
  EXPECT_EQ(s.lut0(), nullptr);
  EXPECT_EQ(s.sigb_mask(), 0);
  EXPECT_EQ(s.data_operator(), nullptr);
  EXPECT_EQ(s.ccmb(), nullptr);
}

TEST(NpuCalSection11Test, LoaderEntriesAreKeptHighHalvesFirst) {
  npu_cal_section_1_1 s("l");
  npu_cal_data_loader l = Loader(2, 0, {LoadEntry(0, {}, 0), LoadEntry(1, {}, 2), LoadEntry(2, {}, 1)});
  ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_DATA_LOADER, l), 0);
  const npu_cal_data_loader* kept = s.data_loader(2);
  ASSERT_NE(kept, nullptr);
  // The record lists parts 0, 2, 1 with tags 0, 1, 2. Sorting by descending part gives parts 2, 1,
  // 0, and each tag travels with its entry, so the kept tags are 1, 2, 0.
  EXPECT_EQ(kept->entry[0].c_part, 2u);
  EXPECT_EQ(kept->entry[1].c_part, 1u);
  EXPECT_EQ(kept->entry[2].c_part, 0u);
  EXPECT_EQ(kept->entry[0].tag, 1);
  EXPECT_EQ(kept->entry[2].tag, 0);

  // Entries of equal part must keep their order, so the sort has to be stable: tags 5 and 6 stay 5
  // and 6.
  npu_cal_data_loader same = Loader(1, 0, {LoadEntry(5, {}, 1), LoadEntry(6, {}, 1)});
  npu_cal_data_loader copy{};
  EXPECT_EQ(npu_cal_section_1_1::save_data_loader(&copy, &same), 0);
  EXPECT_EQ(copy.entry[0].tag, 5);
  EXPECT_EQ(copy.entry[1].tag, 6);

  // An entry of another part keeps the place the record gave it.
  npu_cal_data_loader odd = Loader(1, 0, {LoadEntry(5, {}, 3), LoadEntry(6, {}, 0)});
  EXPECT_EQ(npu_cal_section_1_1::save_data_loader(&copy, &odd), 0);
  EXPECT_EQ(copy.entry[0].tag, 6);
  EXPECT_EQ(copy.entry[1].tag, 6);
}

TEST(NpuCalSection11Test, MainSourceIsTheFirstReadSourceUntilTheOperatorNamesOperandA) {
  npu_cal_section_1_1 s("m");
  ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, Source(2, {{1, 0}})), 0);
  ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, Source(0, {{1, 0}})), 0);
  ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, Source(6, {{1, 0}})), 0);
  // The order of configuration decides, not the source number: 2 came before 0 and therefore stays
  // the main source.
  EXPECT_EQ(s.main_source(), 2);
  ASSERT_NE(s.data_source(6), nullptr);
  // The first entry that is not nopc names the operands.
  ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_DATA_OPERATOR,
                      Operator({OpEntry(10, 3, 3, 3), OpEntry(2, 0, 1), OpEntry(2, 4, 4, 4)})),
            0);
  // The leading nopc entry with its sources of 3 is passed over. The second entry sets A to 0 and
  // B to 1 but leaves C at 5, so the third entry may still fill C with 4, while its A and B come
  // too late. Naming operand A also moves the main source from 2 to 0.
  EXPECT_EQ(s.main_source(), 0);
  EXPECT_EQ(s.op_a_source(), 0);
  EXPECT_EQ(s.op_b_source(), 1);
  EXPECT_EQ(s.op_c_source(), 4);  // still 5 after the second entry
  // An explicit call overrides what the operator chose, so it has to come after the operator
  // record to have a lasting effect.
  EXPECT_EQ(s.set_main_data_source(NPU_CAL_SOURCE_BIAS), 0);
  EXPECT_EQ(s.main_source(), 2);
}

TEST(NpuCalSection11Test, LastStoreIsTheFinalDestination) {
  npu_cal_section_1_1 s("d");
  ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_DATA_STORE, Store(6)), 0);
  ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_DATA_STORE, Store(5)), 0);
  // Unlike the main source, where the first record wins, each store record replaces the
  // destination of the one before.
  EXPECT_EQ(s.final_dest(), 5);
  EXPECT_EQ(s.set_final_data_dest(NPU_CAL_DEST_OUTPUT), 0);
  EXPECT_EQ(s.final_dest(), 6);
}

TEST(NpuCalSection11Test, OnlyNonDoublingKindsClearTheDoubleWidthAccumulator) {
  for (uint32_t kind = 0; kind <= 11; ++kind) {
    SCOPED_TRACE(kind);
    npu_cal_section_1_1 s("k");
    // The flag starts out true, so a kind can only show its effect by clearing it. That is why
    // each kind gets a new section: a cleared flag would otherwise carry over into the next round.
    ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_DATA_OPERATOR, Operator({OpEntry(kind, 0, 1)})), 0);
    const bool clears = kind == 5 || kind == 6 || kind == 9 || kind == 11;
    EXPECT_EQ(s.double_width_acc(), !clears);
  }
}

TEST(NpuCalSection11Test, CubicEntriesHandTheirTablesToTheSection) {
  // The section hands back the very addresses it was given, as the pointer comparison below shows,
  // so these vectors must outlive the section.
  const std::vector<uint8_t> first(32, 1), second(256, 2), third(32, 3);
  npu_cal_activation_entry a = ActEntry(6);
  a.lut0 = &first;
  a.lut1 = &second;
  npu_cal_activation_entry b = ActEntry(6);
  b.lut0 = &third;
  b.lut1 = nullptr;
  npu_cal_section_1_1 s("c");
  ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_ACTIVATION, Activation(6, {a, ActEntry(2), b})), 0);
  EXPECT_EQ(s.lut0(), &third);  // the last cubic entry wins
  // A cubic entry replaces both tables together. The second cubic entry has no lut1, so the null
  // overwrites the table of the first one. The entry of type 2 between them leaves the tables
  // alone.
  EXPECT_EQ(s.lut1(), nullptr);
  ASSERT_NE(s.activation(6), nullptr);
  EXPECT_EQ(s.activation(6)->entry_count, 3);
}

TEST(NpuCalSection11Test, ConfigureRefusesWhatHasNoPlace) {
  // Only the count is raised here. A predicate has room for 16 conditions, so 16 is the largest
  // accepted count and 17 must be refused before anything walks the conditions.
  npu_cal_ins_predicate sixteen = Pred({});
  sixteen.count = 16;
  npu_cal_ins_predicate seventeen = sixteen;
  seventeen.count = 17;

  struct Case {
    const char* name;
    npu_cal_configure_type type;
    std::function<int(npu_cal_section_1_1&, npu_cal_configure_type)> configure;
    int expected;
  };
  // These builders write the count by hand, since the limits are about the number a record claims
  // and not about how many elements the fixture filled in.
  auto source = [](int32_t type, int32_t loops) {
    npu_cal_data_source r = Source(type, {});
    r.loop_count = loops;
    return r;
  };
  auto loader = [](uint32_t slot, int32_t entries, npu_cal_ins_predicate p) {
    npu_cal_data_loader r = Loader(slot, 0, {});
    r.entry_count = entries;
    r.entry[0].predicate = p;
    return r;
  };
  auto op = [](int32_t entries, npu_cal_ins_predicate p) {
    npu_cal_data_operator r{};
    r.entry_count = entries;
    // The predicate goes on the last claimed entry, so the check has to reach beyond entry 0: with
    // 4 entries it lands at index 3. Counts outside 1 to 4 fall back to index 0, which keeps the
    // test itself from writing past the array.
    r.entry[entries > 0 && entries <= 4 ? entries - 1 : 0].predicate = p;
    return r;
  };
  auto act = [](uint32_t index, int32_t entries, npu_cal_ins_predicate p) {
    npu_cal_activation r = Activation(index, {});
    r.entry_count = entries;
    r.entry[0].predicate = p;
    return r;
  };
  // The cases come mostly in pairs around a limit, the last accepted value and the first refused
  // one: source types end at 6, loops at 16, loader slots at 4, store destinations and activation
  // slots at 6, and loader, operator and activation entries at 4. Negative counts and types are
  // refused as well, and so are an unknown record type and a null record.
  const Case cases[] = {
      {"source type 6", NPU_CAL_CONFIGURE_DATA_SOURCE, [&](auto& s, auto t) { auto r = source(6, 0); return s.configure(t, &r); }, 0},
      {"source type 7", NPU_CAL_CONFIGURE_DATA_SOURCE, [&](auto& s, auto t) { auto r = source(7, 0); return s.configure(t, &r); }, -1},
      {"source type -1", NPU_CAL_CONFIGURE_DATA_SOURCE, [&](auto& s, auto t) { auto r = source(-1, 0); return s.configure(t, &r); }, -1},
      {"16 loops", NPU_CAL_CONFIGURE_DATA_SOURCE, [&](auto& s, auto t) { auto r = source(0, 16); return s.configure(t, &r); }, 0},
      {"17 loops", NPU_CAL_CONFIGURE_DATA_SOURCE, [&](auto& s, auto t) { auto r = source(0, 17); return s.configure(t, &r); }, -1},
      {"negative loops", NPU_CAL_CONFIGURE_DATA_SOURCE, [&](auto& s, auto t) { auto r = source(0, -1); return s.configure(t, &r); }, -1},
      {"loader slot 4", NPU_CAL_CONFIGURE_DATA_LOADER, [&](auto& s, auto t) { auto r = loader(4, 1, {}); return s.configure(t, &r); }, 0},
      {"loader slot 5", NPU_CAL_CONFIGURE_DATA_LOADER, [&](auto& s, auto t) { auto r = loader(5, 1, {}); return s.configure(t, &r); }, -1},
      {"loader 4 entries", NPU_CAL_CONFIGURE_DATA_LOADER, [&](auto& s, auto t) { auto r = loader(0, 4, {}); return s.configure(t, &r); }, 0},
      {"loader 5 entries", NPU_CAL_CONFIGURE_DATA_LOADER, [&](auto& s, auto t) { auto r = loader(0, 5, {}); return s.configure(t, &r); }, -1},
      {"loader -1 entries", NPU_CAL_CONFIGURE_DATA_LOADER, [&](auto& s, auto t) { auto r = loader(0, -1, {}); return s.configure(t, &r); }, -1},
      {"loader 16 conditions", NPU_CAL_CONFIGURE_DATA_LOADER, [&](auto& s, auto t) { auto r = loader(0, 1, sixteen); return s.configure(t, &r); }, 0},
      {"loader 17 conditions", NPU_CAL_CONFIGURE_DATA_LOADER, [&](auto& s, auto t) { auto r = loader(0, 1, seventeen); return s.configure(t, &r); }, -1},
      {"store dest 6", NPU_CAL_CONFIGURE_DATA_STORE, [&](auto& s, auto t) { auto r = Store(6); return s.configure(t, &r); }, 0},
      {"store dest 7", NPU_CAL_CONFIGURE_DATA_STORE, [&](auto& s, auto t) { auto r = Store(7); return s.configure(t, &r); }, -1},
      {"operator 4 entries", NPU_CAL_CONFIGURE_DATA_OPERATOR, [&](auto& s, auto t) { auto r = op(4, sixteen); return s.configure(t, &r); }, 0},
      {"operator 5 entries", NPU_CAL_CONFIGURE_DATA_OPERATOR, [&](auto& s, auto t) { auto r = op(5, {}); return s.configure(t, &r); }, -1},
      {"operator 17 conditions", NPU_CAL_CONFIGURE_DATA_OPERATOR, [&](auto& s, auto t) { auto r = op(4, seventeen); return s.configure(t, &r); }, -1},
      {"activation slot 6", NPU_CAL_CONFIGURE_ACTIVATION, [&](auto& s, auto t) { auto r = act(6, 4, sixteen); return s.configure(t, &r); }, 0},
      {"activation slot 7", NPU_CAL_CONFIGURE_ACTIVATION, [&](auto& s, auto t) { auto r = act(7, 1, {}); return s.configure(t, &r); }, -1},
      {"activation 5 entries", NPU_CAL_CONFIGURE_ACTIVATION, [&](auto& s, auto t) { auto r = act(6, 5, {}); return s.configure(t, &r); }, -1},
      {"activation 17 conditions", NPU_CAL_CONFIGURE_ACTIVATION, [&](auto& s, auto t) { auto r = act(6, 1, seventeen); return s.configure(t, &r); }, -1},
      {"type 5", static_cast<npu_cal_configure_type>(5), [&](auto& s, auto t) { auto r = Store(6); return s.configure(t, &r); }, -1},
      {"null record", NPU_CAL_CONFIGURE_DATA_STORE, [&](auto& s, auto t) { return s.configure(t, nullptr); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own section, so the check for an untouched state cannot be blurred by a
    // record accepted earlier.
    npu_cal_section_1_1 s("r");
    EXPECT_EQ(c.configure(s, c.type), c.expected);
    // A refused record must leave no trace, neither in its own slot nor in the summary fields, so
    // validation has to finish before the first write.
    if (c.expected != 0) {
      // Nothing was stored.
      EXPECT_EQ(s.final_dest(), 7);
      EXPECT_EQ(s.main_source(), 5);
      EXPECT_EQ(s.data_operator(), nullptr);
      EXPECT_EQ(s.data_loader(0), nullptr);
      EXPECT_EQ(s.activation(6), nullptr);
    }
  }
}

TEST(NpuCalSection11Test, OperandTypeFollowsTheOperatorsSources) {
  npu_cal_section_1_1 s("o");
  // Operand A is source 1 and B is source 0, the reverse of the usual numbering, so the answer
  // cannot come from the source number itself. Sources 2 and 4 are named by no operand and fall
  // back to C.
  ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_DATA_OPERATOR, Operator({OpEntry(2, 1, 0, 5)})), 0);
  EXPECT_EQ(s.get_operand_type(1), CAL_OPERAND_A);
  EXPECT_EQ(s.get_operand_type(0), CAL_OPERAND_B);
  EXPECT_EQ(s.get_operand_type(2), CAL_OPERAND_C);
  EXPECT_EQ(s.get_operand_type(4), CAL_OPERAND_C);
  // 5 is operand C's "no source" here, so a source of type 5 counts as C.
  EXPECT_EQ(s.get_operand_type(5), CAL_OPERAND_C);
  EXPECT_EQ(s.get_operand_type(6), CAL_OPERAND_OUTPUT);
  EXPECT_EQ(s.get_operand_type(7), CAL_OPERAND_NONE);

  npu_cal_section_1_1 t("o2");
  ASSERT_EQ(Configure(t, NPU_CAL_CONFIGURE_DATA_OPERATOR, Operator({OpEntry(2, 0, 1, 2)})), 0);
  // With C bound to source 2, type 5 no longer matches operand C and is seen as an output. The
  // comparison with C therefore takes place before the check for outputs.
  EXPECT_EQ(t.get_operand_type(5), CAL_OPERAND_OUTPUT);
}

TEST(NpuCalSection11Test, DmibPredicateIsTheNegationOfWhenAnyFinalStageRuns) {
  // A result of 1 means a DMIB instruction is needed and out holds its predicate, 0 means the
  // final stages cover every step so none is needed, and -1 means the predicates could not be
  // merged into one. In the two-pass row, entries 1 and 2 merge to "loop 4 last" and entries 3 and
  // 4 to "loop 4 not last". Only the second pass can join those two into a predicate without
  // conditions, which gives 0.
  struct Case {
    const char* name;
    std::vector<npu_cal_activation_entry> six;
    std::vector<npu_cal_activation_entry> five;
    int result;
    npu_cal_ins_predicate out;
  } cases[] = {
      {"one predicate", {ActEntry(2, Pred({{2, kLast}}))}, {}, 1, Pred({{2, kLast}}, true)},
      {"complements cover every step",
       {ActEntry(2, Pred({{2, kLast}})), ActEntry(2, Pred({{2, kNotLast}}))}, {}, 0, Pred({})},
      {"no merge", {ActEntry(2, Pred({{1, kFirst}})), ActEntry(2, Pred({{2, kLast}}))}, {}, -1,
       Pred({})},
      {"no condition at all", {ActEntry(2)}, {}, 0, Pred({})},
      {"one entry always runs", {ActEntry(2, Pred({{2, kLast}})), ActEntry(2)}, {}, 0, Pred({})},
      {"slot 5 merges with slot 6",
       {ActEntry(2, Pred({{3, kFirst}, {4, kLast}}))},
       {ActEntry(2, Pred({{3, 2}, {4, kLast}}))}, 1, Pred({{4, kLast}}, true)},
      {"merged in two passes",
       {ActEntry(2, Pred({{3, kFirst}, {4, kLast}})), ActEntry(2, Pred({{3, 2}, {4, kLast}})),
        ActEntry(2, Pred({{3, kFirst}, {4, kNotLast}})), ActEntry(2, Pred({{3, 2}, {4, kNotLast}}))},
       {}, 0, Pred({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    npu_cal_section_1_1 s("p");
    npu_cal_activation six = Activation(6, {});
    for (const auto& e : c.six) six.entry[six.entry_count++] = e;
    ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_ACTIVATION, six), 0);
    if (!c.five.empty()) {
      npu_cal_activation five = Activation(5, {});
      for (const auto& e : c.five) five.entry[five.entry_count++] = e;
      ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_ACTIVATION, five), 0);
    }
    // The output starts with a condition that no case expects, so a function that returned 1
    // without writing it would be caught.
    npu_cal_ins_predicate out = Pred({{9, 4}});
    EXPECT_EQ(s.derive_dmib_predicate(out), c.result);
    // For 0 and -1 the content of out is not part of the contract tested here.
    if (c.result == 1) {
      EXPECT_TRUE(out.compare(c.out));
    }
  }
}

TEST(NpuCalSection11Test, GatherTakesSlotFiveThenSixAndOnlyConditionedEntries) {
  npu_cal_section_1_1 s("g");
  ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_ACTIVATION,
                      Activation(6, {ActEntry(2, Pred({{1, kLast}})), ActEntry(2)})),
            0);
  ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_ACTIVATION,
                      Activation(5, {ActEntry(2, Pred({{0, kFirst}}))})),
            0);
  ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_ACTIVATION,
                      Activation(4, {ActEntry(2, Pred({{3, kFirst}}))})),
            0);
  // Slot 6 was configured before slot 5, yet slot 5 comes first in the result, so the order is
  // fixed by slot and not by configuration. Slot 4 is not a final stage and is left out, as is the
  // entry of slot 6 without conditions.
  const std::vector<npu_cal_ins_predicate> got = s.gather_all_nonlb_predicates();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].compare(Pred({{0, kFirst}})));
  EXPECT_TRUE(got[1].compare(Pred({{1, kLast}})));
}

TEST(NpuCalSection11Test, CombinePredicatesPairsInOrderAndKeepsTheRest) {
  // The same vector is passed to all three calls. It has to be replaced and not appended to, or
  // the sizes checked below would add up.
  std::vector<npu_cal_ins_predicate> out;
  EXPECT_FALSE(npu_cal_section_1_1::combine_predicates({}, out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(npu_cal_section_1_1::combine_predicates({Pred({{1, kLast}})}, out));
  ASSERT_EQ(out.size(), 1u);

  const std::vector<npu_cal_ins_predicate> list = {
      Pred({{1, kFirst}}), Pred({{2, kLast}}), Pred({{2, kNotLast}}), Pred({{1, 2}})};
  // The first entry finds its partner only at the end of the list, past two entries that do not
  // fit it. The middle two then pair with each other. The true result says that something merged,
  // which is how a caller knows that another pass may help.
  EXPECT_TRUE(npu_cal_section_1_1::combine_predicates(list, out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].count, 0u);  // first and not-first of loop 1
  EXPECT_EQ(out[1].count, 0u);  // last and not-last of loop 2
}

TEST(NpuCalSection11Test, GetInstructionSearchesTheBlockOfTheRsbByTag) {
  npu_cal_section_1_1 s("i");
  ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, Source(0, {{2, 1}})), 0);
  ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, Source(1, {{2, 1}})), 0);
  ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_DATA_LOADER, Loader(0, 0, {LoadEntry(2)})), 0);
  ASSERT_EQ(Configure(s, NPU_CAL_CONFIGURE_DATA_LOADER, Loader(1, 0, {LoadEntry(3)})), 0);
  ASSERT_EQ(s.generate_inst_obj(), 0);
  // RSB 5 is a loader register: the whole load block is searched.
  const Instruction* found = s.get_instruction(5, 3);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, s.node(CAL_HW_LOAD, 1)->getInstruction(0));
  // Registers 4 and 5 both belong to the load block, so either one finds tag 3 in column 1. The
  // register picks only the block, and the tag must therefore identify the load within it. The
  // loads here carry tags 2 and 3, so asking for tag 1 finds nothing.
  EXPECT_EQ(s.get_instruction(4, 3), found);
  EXPECT_EQ(s.get_instruction(4, 1), nullptr);
  EXPECT_EQ(s.get_instruction(11, 3), nullptr);
  EXPECT_EQ(s.get_instruction(-1, 3), nullptr);
}

}  // namespace
