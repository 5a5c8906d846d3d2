/*
 * Drives the compiler base class through its public calls: properties and custom op flags, then
 * init, compile, results, cleanup and deinit, with status codes checked as plain numbers. The
 * first half uses the compiler the factory makes, with its real ten stage pipeline, and reads what
 * ran from captured stdout. The second half replaces the pipeline with scripted stages that write
 * into a shared journal, so order and early stops can be compared exactly. Init has to come before
 * compile. The log level belongs to the process rather than to a compiler, so tests that change it
 * hold a guard.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "compiler/compiler_test_support.h"
#include "compiler/ozm_nn_compiler_base.h"
#include "compiler/ozm_nn_compiler_pipeline.h"
#include "graph/graph_test_builder.h"
#include "graph/ozm_nn_graph_traverser_top.h"
#include "passes/ozm_nn_compiler_stage.h"

namespace {

// The factory hands back a raw pointer to the interface; the returned unique_ptr takes ownership
// through the base class, which is the type that exposes stages() and the setters used here.
std::unique_ptr<ozm_nn_compiler_base> new_compiler() {
    ozm_nn_compiler* compiler = ozm_nn_factory::get().create_compiler();
    auto* base = dynamic_cast<ozm_nn_compiler_base*>(compiler);
    // EXPECT rather than ASSERT, because an ASSERT macro returns without a value and so cannot be
    // used in a function that returns one.
    EXPECT_NE(base, nullptr);
    return std::unique_ptr<ozm_nn_compiler_base>(base);
}

// An input wired straight to an output: every stage up to the first one
// that does real lowering accepts it.
void input_to_output(graph_test_builder& b) { b.connect(b.input(1), b.output(2)); }

TEST(ozm_nn_compiler_base, NewCompilerReportsVersionAndPropertyDefaults) {
    auto compiler = new_compiler();
    EXPECT_EQ(compiler->version(), 100u);
    // The index is the property id, so the order of the values matters. Ids 0, 16 and 17 start at
    // 1, ids 8 and 10 start at 0xFFFFFFFF, and the rest start at 0. A new property needs its
    // default added here and the bound of 21 raised.
    const uint32_t expected[21] = {1, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu,
                                   0, 0, 0, 0, 0, 1, 1, 0, 0, 0};
    for (uint32_t id = 0; id < 21; ++id) {
        EXPECT_EQ(compiler->get_property(static_cast<ozm_nn_compile_prop>(id)), expected[id]) << "property " << id;
        EXPECT_EQ(compiler->get_compiling_option(static_cast<ozm_nn_compile_prop>(id)), expected[id]);
    }
    EXPECT_EQ(compiler->get_allocator(), nullptr);
    EXPECT_EQ(compiler->get_graph_traverser(), nullptr);
    EXPECT_TRUE(compiler->stages().empty());
    for (uint32_t op = 0; op < OZM_NN_OP_INVALID; ++op) {
        EXPECT_FALSE(compiler->get_custom_op_status(static_cast<ozm_nn_op_type>(op)));
    }
}

TEST(ozm_nn_compiler_base, PropertySettersReturnTheirCodes) {
    struct set_case {
        const char* what;
        uint32_t id;
        uint32_t status;
        uint32_t stored;  // get_property(id) afterwards
    };
    // Each row writes 5 and reads the property back. A refused write returns 2 and leaves 0
    // behind; for ids from 21 up, that 0 is what the getter answers for an id outside the table.
    const set_case cases[] = {
        {"layer count is internal", 2, 2, 0},
        {"max candidates is internal", 9, 2, 0},
        {"last property", 20, 0, 5},
        {"one past the last", 21, 2, 0},
        {"far past the last", 0xFFFFFFFFu, 2, 0},
        {"ordinary property", 6, 0, 5},
    };
    for (const set_case& c : cases) {
        // A compiler per row keeps a value stored by one case from showing up in the next.
        auto compiler = new_compiler();
        const auto id = static_cast<ozm_nn_compile_prop>(c.id);
        EXPECT_EQ(compiler->set_property(id, 5), c.status) << c.what;
        EXPECT_EQ(compiler->get_property(id), c.stored) << c.what;
    }

    auto compiler = new_compiler();
    // The internal setter is the counterpart of the public one: it takes the layer count and max
    // candidates, which set_property refuses with 2, and refuses an ordinary property or an id
    // past the end with 5.
    EXPECT_EQ(compiler->set_internal_value(OZM_NN_COMPILE_PROP_LAYER_COUNT, 7), 0u);
    EXPECT_EQ(compiler->get_property(OZM_NN_COMPILE_PROP_LAYER_COUNT), 7u);
    EXPECT_EQ(compiler->set_internal_value(OZM_NN_COMPILE_PROP_MAX_CANDIDATES, 4), 0u);
    EXPECT_EQ(compiler->get_compiling_option(OZM_NN_COMPILE_PROP_MAX_CANDIDATES), 4u);
    EXPECT_EQ(compiler->set_internal_value(OZM_NN_COMPILE_PROP_IO_IN_INTERMEDIATE, 7), 5u);
    EXPECT_EQ(compiler->get_property(OZM_NN_COMPILE_PROP_IO_IN_INTERMEDIATE), 0u);
    EXPECT_EQ(compiler->set_internal_value(static_cast<ozm_nn_compile_prop>(21), 7), 5u);
}

// The property is more than a stored number: the write goes through to the logging class
// immediately, without waiting for init or compile. Going back to 0 shows that the level can be
// lowered as well as raised.
TEST(ozm_nn_compiler_base, LogLevelPropertySetsTheProcessLevelAtOnce) {
    log_level_guard guard;
    auto compiler = new_compiler();
    EXPECT_EQ(compiler->set_property(OZM_NN_COMPILE_PROP_LOG_LEVEL, 3), 0u);
    EXPECT_EQ(ozm_nn_logging::level(), 3u);
    EXPECT_EQ(compiler->set_property(OZM_NN_COMPILE_PROP_LOG_LEVEL, 0), 0u);
    EXPECT_EQ(ozm_nn_logging::level(), 0u);
}

TEST(ozm_nn_compiler_base, CustomOperationFlagsFollowTheirSetterWithinTheOpTypes) {
    auto compiler = new_compiler();
    EXPECT_EQ(compiler->set_custom_op(OZM_NN_OP_RESHAPE, true), 0u);
    EXPECT_TRUE(compiler->get_custom_op_status(OZM_NN_OP_RESHAPE));
    EXPECT_FALSE(compiler->get_custom_op_status(OZM_NN_OP_PAD));
    EXPECT_EQ(compiler->set_custom_op(OZM_NN_OP_RESHAPE, false), 0u);
    EXPECT_FALSE(compiler->get_custom_op_status(OZM_NN_OP_RESHAPE));

    // 77 is still a valid op type, so its flag can be set, while OZM_NN_OP_INVALID is refused with
    // 5. The getter has no status to return, so it answers false for types out of range, even one
    // as large as 0xFFFFFFFF.
    const auto last = static_cast<ozm_nn_op_type>(77);
    EXPECT_EQ(compiler->set_custom_op(last, true), 0u);
    EXPECT_TRUE(compiler->get_custom_op_status(last));
    EXPECT_EQ(compiler->set_custom_op(OZM_NN_OP_INVALID, true), 5u);
    EXPECT_FALSE(compiler->get_custom_op_status(OZM_NN_OP_INVALID));
    EXPECT_FALSE(compiler->get_custom_op_status(static_cast<ozm_nn_op_type>(0xFFFFFFFFu)));

    // Resets the flags in one call; op 77 was still set from above, so a false afterwards can only
    // come from the reset.
    EXPECT_EQ(compiler->init_custom_op_status(), 0u);
    EXPECT_FALSE(compiler->get_custom_op_status(last));
}

TEST(ozm_nn_compiler_base, ResultsAreRefusedWithoutAMetadataStage) {
    auto compiler = new_compiler();
    // The list starts with one item, and the config below with one string, so that a refused call
    // can be seen to leave the caller's data alone.
    ozm_nn_bin_info bins{{OZM_NN_BIN_ITEM_BLOB, 0, nullptr, 0, 16}};
    for (uint32_t kind = 0; kind <= 4; ++kind) {
        EXPECT_EQ(compiler->get_object(static_cast<ozm_nn_obj_type>(kind), &bins), 5u) << "kind " << kind;
    }
    EXPECT_EQ(compiler->get_object(OZM_NN_OBJ_BIN, nullptr), 5u);
    EXPECT_EQ(bins.size(), 1u);
    ozm_nn_config_info config{"kept"};
    EXPECT_EQ(compiler->get_model_config(config), 5u);
    EXPECT_EQ(config, ozm_nn_config_info{"kept"});

    // Initialised, the compiler hands out the metadata stage's lists, empty
    // before a compile.
    null_allocator allocator;
    ASSERT_EQ(compiler->init(allocator), 0u);
    // A successful call replaces what the caller passed in: the list goes from one item to none.
    // Kind 4 is still refused after init, so its 5 does not depend on the stages being there.
    EXPECT_EQ(compiler->get_object(OZM_NN_OBJ_BIN, &bins), 0u);
    EXPECT_TRUE(bins.empty());
    EXPECT_EQ(compiler->get_object(static_cast<ozm_nn_obj_type>(4), &bins), 5u);
    EXPECT_EQ(compiler->get_model_config(config), 0u);
    EXPECT_TRUE(config.empty());
    EXPECT_EQ(compiler->get_target(nullptr), nullptr);
}

TEST(ozm_nn_compiler_base, InitBuildsTheTenStagesOnce) {
    auto compiler = new_compiler();
    null_allocator allocator;
    ASSERT_EQ(compiler->init(allocator), 0u);
    EXPECT_EQ(compiler->get_allocator(), &allocator);
    const char* const names[] = {"inference shape",     "graph transformation", "graph sorting",
                                 "graph validation",    "kwyf planning",        "target optimization",
                                 "memory planning",     "data & code combined", "meta data generation",
                                 "info dump"};
    ASSERT_EQ(compiler->stages().size(), 10u);
    // Addresses are kept because equal names would not show whether the second init had built new
    // stages.
    std::vector<const ozm_nn_compiler_stage*> first;
    for (size_t i = 0; i < 10; ++i) {
        ASSERT_NE(compiler->stages()[i], nullptr);
        EXPECT_EQ(compiler->stages()[i]->name(), names[i]);
        first.push_back(compiler->stages()[i].get());
    }

    null_allocator other;
    // A repeated init succeeds but does nothing: the first allocator stays and the second one is
    // ignored. Only after deinit, which drops the stages and the allocator, does init take the
    // other one.
    EXPECT_EQ(compiler->init(other), 0u);
    EXPECT_EQ(compiler->get_allocator(), &allocator);
    ASSERT_EQ(compiler->stages().size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(compiler->stages()[i].get(), first[i]);
    }

    EXPECT_EQ(compiler->deinit(), 0u);
    EXPECT_TRUE(compiler->stages().empty());
    EXPECT_EQ(compiler->get_allocator(), nullptr);
    ASSERT_EQ(compiler->init(other), 0u);
    EXPECT_EQ(compiler->get_allocator(), &other);
    EXPECT_EQ(compiler->stages().size(), 10u);
}

TEST(ozm_nn_compiler_base, CompileBeforeInitIsTheWrongState) {
    auto compiler = new_compiler();
    graph_test_builder b;
    input_to_output(b);
    EXPECT_EQ(compiler->compile(b.graph()), 7u);
}

// The pipeline stops at the first stage that fails: at the latest the first
// one this build does not have (a present stage may refuse this bare graph
// before it), and no compile passes for a finished one until every stage is
// there.
TEST(ozm_nn_compiler_base, CompileLogsEachStageThatRanAndStopsAtTheFirstFailure) {
    // Index of the first pipeline entry without a make function, or OZM_NN_STAGE_COUNT when all of
    // them have one. It is the furthest point a compile can reach, which lets the test hold as
    // stages are added.
    size_t first_absent = 0;
    while (first_absent < OZM_NN_STAGE_COUNT && ozm_nn_compiler_pipeline[first_absent].make != nullptr) {
        ++first_absent;
    }

    log_level_guard guard;
    auto compiler = new_compiler();
    null_allocator allocator;
    ASSERT_EQ(compiler->init(allocator), 0u);
    ASSERT_EQ(compiler->set_property(OZM_NN_COMPILE_PROP_LOG_LEVEL, 3), 0u);
    graph_test_builder b;
    input_to_output(b);

    testing::internal::CaptureStdout();
    const uint32_t status = compiler->compile(b.graph());
    const std::string out = testing::internal::GetCapturedStdout();
    // input -> output (given a pool by the graph transformation) stops at
    // the first stage that cannot take it, or an absent stage.
    EXPECT_NE(status, 0u);
    // Counts the leading stages that logged ret = 0. If the first two did and the third failed,
    // stop is 2, three "Compiling " lines are expected, and pipeline[2] is the stage whose line
    // must carry the status compile returned.
    size_t stop = 0;
    while (stop < first_absent &&
           out.find(std::string("Compiling ") + ozm_nn_compiler_pipeline[stop].name + " ret = 0\n") !=
               std::string::npos) {
        ++stop;
    }
    // Fatal, because stop indexes the pipeline table just below and would be one past its end if
    // every stage had passed.
    ASSERT_LT(stop, static_cast<size_t>(OZM_NN_STAGE_COUNT)) << out;
    // The combined stage logs its two parallel parts as well.
    EXPECT_EQ(count_of(out, "Compiling "), stop + 1) << out;
    EXPECT_NE(out.find(std::string("Compiling ") + ozm_nn_compiler_pipeline[stop].name + " ret = " +
                       std::to_string(status) + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("(======Total Compilation======)"), std::string::npos);
    // Timer lines of the parallel parts are taken out first. What remains is one line per stage
    // that ran, the failing one included, plus one for the whole compilation: with stop at 2, that
    // is 3 + 1 = 4.
    EXPECT_EQ(count_of(out, "Time Take: ") - count_of(out, ", paralleled)"), stop + 2);

    // A second compile cleans up and runs the same way.
    testing::internal::CaptureStdout();
    EXPECT_EQ(compiler->compile(b.graph()), status);
    EXPECT_EQ(count_of(testing::internal::GetCapturedStdout(), "Compiling "), stop + 1);
}

TEST(ozm_nn_compiler_base, ReplacingTheTraverserDeletesTheOldOne) {
    auto compiler = new_compiler();
    graph_test_builder b;
    input_to_output(b);
    // Allocated with new because the compiler takes ownership. Passing the pointer it already
    // holds must not delete it, or the getter would return a dangling pointer.
    auto* first = new ozm_nn_graph_traverser_top(b.graph(), TRAVERSE_OP);
    compiler->set_graph_traverser(first);
    compiler->set_graph_traverser(first);  // the same one again stays
    EXPECT_EQ(compiler->get_graph_traverser(), first);
    auto* second = new ozm_nn_graph_traverser_top(b.graph(), TRAVERSE_OP);
    compiler->set_graph_traverser(second);  // the first is freed here
    EXPECT_EQ(compiler->get_graph_traverser(), second);
    // Cleanup also lets go of the traverser, so a pointer obtained from the getter is not to be
    // used after it, nor after the next compile, which cleans up first.
    EXPECT_EQ(compiler->cleanup(), 0u);
    EXPECT_EQ(compiler->get_graph_traverser(), nullptr);
}

TEST(ozm_nn_compiler_base, ConversionPropertySavesAConvertedCopyBesideTheGraph) {
    char dir_template[] = "/tmp/ozm_nn_compiler_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::string saved = dir + "/net_16_16.ozm";

    null_allocator allocator;
    graph_test_builder plain;
    input_to_output(plain);
    // The pipeline may stop at a stage that refuses this bare graph, so the status to expect is
    // measured on an identical graph without conversion instead of being assumed to be 0. A second
    // builder is used because compiling changes the graph.
    auto reference = new_compiler();
    ASSERT_EQ(reference->init(allocator), 0u);
    const uint32_t expected = reference->compile(plain.graph());

    graph_test_builder b;
    input_to_output(b);
    // The output path is built from the graph's name, so putting the directory into the name makes
    // the copy land in the temporary directory as net_16_16.ozm.
    b.graph().set_name(dir + "/net");
    auto compiler = new_compiler();
    ASSERT_EQ(compiler->init(allocator), 0u);
    ASSERT_EQ(compiler->set_property(OZM_NN_COMPILE_PROP_QUANT_CONVERSION, 1), 0u);
    EXPECT_EQ(compiler->compile(b.graph()), expected);
    // The name of the caller's graph must come through the save unchanged, while the saved copy
    // carries only "net", without the directory.
    EXPECT_EQ(b.graph().name(), dir + "/net");

    std::ifstream in(saved, std::ios::binary);
    ASSERT_TRUE(in.good()) << saved;
    std::unique_ptr<ozm_nn_graph_base> copy(
        static_cast<ozm_nn_graph_base*>(ozm_nn_factory::get().create_graph("")));
    ASSERT_EQ(copy->deserialize(in), 0u);
    EXPECT_EQ(copy->name(), "net");
    std::vector<ozm_nn_node*> inputs;
    ASSERT_EQ(copy->get_input_nodes(inputs), 0u);
    ASSERT_EQ(inputs.size(), 1u);
    // Mode 1 widens the 8-bit activations to 16 bits.
    EXPECT_EQ(inputs[0]->port(OZM_NN_PORT_OUTPUT, 0)->tensor()->data_type(), OZM_NN_DATA_UINT16);
    // The file goes first, since std::remove deletes a directory only when it is empty.
    std::remove(saved.c_str());
    std::remove(dir.c_str());
}

}  // namespace

namespace {

// What the scripted stages did, in order.
struct stage_journal {
    std::vector<std::string> calls;
    // Written by the helper thread in scripted_stage::compile and read by the test later. The join
    // there orders the two, so no lock is needed.
    bool other_compile_could_start = false;
};

// A stage that records its calls and answers with a given status.
class scripted_stage : public ozm_nn_compiler_stage {
public:
    // The journal is held by reference and must outlive the stage; the tests declare it before the
    // compiler, so it is destroyed after it.
    scripted_stage(ozm_nn_compiler_internal& context, const std::string& name, stage_journal& journal,
                   uint32_t init_status, uint32_t compile_status)
        : ozm_nn_compiler_stage(context, name),
          journal_(journal),
          init_status_(init_status),
          compile_status_(compile_status) {}

    uint32_t init() override {
        journal_.calls.push_back("init " + name());
        return init_status_;
    }
    uint32_t cleanup() override {
        journal_.calls.push_back("cleanup " + name());
        return 9;  // not looked at
    }
    uint32_t compile(ozm_nn_graph_base&) override {
        journal_.calls.push_back("compile " + name());
        // Another compile cannot start while this one runs.
        std::thread other([this] {
            // The attempt is made from a second thread because calling try_lock on a std::mutex
            // the calling thread already owns is undefined behaviour. Compile is expected to hold
            // the mutex while its stages run, so getting the lock here means that two compiles
            // could overlap.
            std::unique_lock<std::mutex> lock(ozm_nn_compiler_base::compile_mutex(), std::try_to_lock);
            if (lock.owns_lock()) {
                journal_.other_compile_could_start = true;
            }
        });
        other.join();
        return compile_status_;
    }

private:
    stage_journal& journal_;
    uint32_t init_status_;
    uint32_t compile_status_;
};

struct stage_script {
    const char* name;
    uint32_t init_status;
    uint32_t compile_status;
};

// A compiler whose pipeline is a script of stages.
class scripted_compiler : public ozm_nn_compiler_base {
public:
    scripted_compiler(std::vector<stage_script> script, stage_journal& journal)
        : script_(std::move(script)), journal_(journal) {}
    // The stages refer to this compiler as their context and to its journal, so they are destroyed
    // here, while the derived object still exists.
    ~scripted_compiler() override { destroy_stage_pipline(); }

    // Stages are all created before the first one is initialised. A failing init therefore ends
    // the loop with the later stages present but not initialised, and its status becomes the
    // result of the compiler's init.
    uint32_t create_stage_pipline() override {
        for (const stage_script& s : script_) {
            stage_list().emplace_back(new scripted_stage(*this, s.name, journal_, s.init_status, s.compile_status));
        }
        for (auto& stage : stage_list()) {
            const uint32_t status = stage->init();
            if (status != 0) {
                return status;
            }
        }
        return 0;
    }

private:
    std::vector<stage_script> script_;
    stage_journal& journal_;
};

TEST(ozm_nn_compiler_base, CompileCleansUpEveryStageThenRunsThemUntilOneFails) {
    stage_journal journal;
    scripted_compiler compiler({{"a", 0, 0}, {"b", 0, 0}, {"c", 0, 0}, {"d", 0, 8}, {"e", 0, 0}}, journal);
    null_allocator allocator;
    ASSERT_EQ(compiler.init(allocator), 0u);
    // Drops the five init entries, leaving only what compile does.
    journal.calls.clear();

    log_level_guard guard;
    ASSERT_EQ(compiler.set_property(OZM_NN_COMPILE_PROP_LOG_LEVEL, 3), 0u);
    graph_test_builder b;
    input_to_output(b);
    testing::internal::CaptureStdout();
    EXPECT_EQ(compiler.compile(b.graph()), 8u);
    const std::string out = testing::internal::GetCapturedStdout();

    // Stage e is cleaned up although it is never compiled: cleanup covers the whole list before
    // the first stage runs, and d's 8 then ends the run. The 9 that each cleanup returns does not
    // reach the result.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"cleanup a", "cleanup b", "cleanup c", "cleanup d",
                                                       "cleanup e", "compile a", "compile b", "compile c",
                                                       "compile d"}));
    // Compiles in one process run one at a time.
    EXPECT_FALSE(journal.other_compile_could_start);
    EXPECT_EQ(count_of(out, "Compiling "), 4u);
    EXPECT_NE(out.find("Compiling c ret = 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Compiling d ret = 8\n"), std::string::npos) << out;
    // The stage's timer ends after its line: "Time Take" follows it.
    EXPECT_LT(out.find("Compiling d ret = 8"), out.find("ms (d)"));
}

TEST(ozm_nn_compiler_base, AFailingStageInitStopsTheInitsAndLeavesTheCompilerInitialised) {
    stage_journal journal;
    scripted_compiler compiler({{"a", 0, 0}, {"b", 4, 0}, {"c", 0, 0}}, journal);
    null_allocator allocator;
    EXPECT_EQ(compiler.init(allocator), 4u);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"init a", "init b"}));
    EXPECT_EQ(compiler.stages().size(), 3u);
    // The failed init still counts as done, so the second call returns 0 and leaves three stages
    // instead of adding three more.
    EXPECT_EQ(compiler.init(allocator), 0u);
    EXPECT_EQ(compiler.stages().size(), 3u);
}

}  // namespace
