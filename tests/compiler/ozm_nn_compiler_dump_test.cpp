/*
 * Runs the dump stage over small hand-built compiles and compares the files it writes with exact
 * texts. A dump_graph fills a stage_context with what the stage reads: the node order, the
 * targets, the buffer and tensor records, and the properties. Its dump() runs the stage, and
 * dump_folder then lists and reads back the results. The stage writes relative to the working
 * directory, so a test creates its dump_folder first and checks ready() before it dumps. The last
 * test lets the whole compiler produce the data instead.
 */
#include "compiler/ozm_nn_compiler_dump.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiler_test_support.h"
#include "compiler/ozm_nn_compiler_base.h"
#include "compiler/ozm_nn_compiler_pipeline.h"
#include "compiler/stage8_fixture.h"
#include "graph/graph_test_builder.h"
#include "graph/ozm_nn_tensor_base.h"
#include "support/conv_graph.h"

namespace {

using stage8_test::heap_buffer;
using stage8_test::list_traverser;
using stage8_test::stage_context;

// Each test runs in a folder of its own, which it leaves empty and removes.
class dump_folder {
public:
    // mkdtemp overwrites the X's in place, which is why the template is a local array. The old
    // working directory is read before chdir, because the destructor needs it to get back. path_
    // is set only when all three calls succeed, so an empty path_ stands for a failed setup.
    dump_folder() {
        char path[] = "/tmp/ozm_nn_dump_XXXXXX";
        if (mkdtemp(path) != nullptr && getcwd(previous_, sizeof previous_) != nullptr && chdir(path) == 0) {
            path_ = path;
        }
    }
    // The names from files() are relative, so the folder has to be emptied while it is still the
    // working directory. Only then does the process step back and remove it, as rmdir accepts
    // nothing but an empty directory. After a failed setup it returns at once and deletes nothing
    // in the directory the tests were started from.
    ~dump_folder() {
        if (path_.empty()) return;
        for (const std::string& f : files()) {
            if (std::remove(f.c_str()) != 0) rmdir(f.c_str());
        }
        if (chdir(previous_) == 0) rmdir(path_.c_str());
    }
    bool ready() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

    // The set sorts the names, so comparisons do not depend on the order readdir returns them in.
    // Subdirectories are listed like files, and a folder that cannot be opened gives the same
    // empty set as an empty one.
    static std::set<std::string> files(const std::string& dir = ".") {
        std::set<std::string> names;
        DIR* d = opendir(dir.c_str());
        if (d == nullptr) return names;
        for (dirent* e = readdir(d); e != nullptr; e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        closedir(d);
        return names;
    }
    // Binary mode keeps the bytes unchanged. A missing file reads as an empty string, so whether a
    // file exists has to be asked of files().
    static std::string read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
    char previous_[4096] = {};
};

// A buffer that counts how often its CPU access is ended.
class closing_buffer : public heap_buffer {
public:
    explicit closing_buffer(const std::string& bytes) : heap_buffer(static_cast<uint32_t>(bytes.size())) {
        this->bytes.assign(bytes.begin(), bytes.end());
    }
    int complete() override {
        ++completed;
        return 0;
    }
    int completed = 0;
};

// A target whose assembly listing is one line naming it.
class listing_target : public ozm_nn_target_base {
public:
    listing_target(npu_perf_model& model, ozm_nn_node_base& node, ozm_nn_compiler_internal& context)
        : ozm_nn_target_base(model, node, context) {}
    bool can_generate_code() const override { return generates_code; }
    // Writes no newline of its own, so the line break in the expected files comes from the stage.
    // The text goes out before the status is returned, which is why a failing listing still
    // appears in the file.
    uint32_t generate_code(std::ostream& os) override {
        ++listed;
        os << "; listing of " << name();
        return code_status;
    }
    bool generates_code = true;
    uint32_t code_status = 0;
    int listed = 0;

protected:
    uint32_t do_process() override { return 0; }
};

// input -> n10 -> ... -> output, with a listing target per operation, the
// three buffer records of a compile and one input and one output record.
struct dump_graph {
    // Operation i gets id 10 + i, so three operations are named n10 to n12. The input and output
    // nodes enter the order without a target, and the stage has to pass over them. Index 0 of the
    // order is the input, and operation i sits at index i + 1.
    explicit dump_graph(uint32_t operations) {
        b.graph().set_name("net");
        std::vector<ozm_nn_node_base*> order;
        in = b.input(1);
        order.push_back(in);
        ozm_nn_node_base* prev = in;
        for (uint32_t i = 0; i < operations; ++i) {
            ozm_nn_node_base* op = b.op(10 + i);
            b.connect(prev, op);
            targets.emplace_back(new listing_target(model, *op, context));
            context.targets[op] = targets.back().get();
            order.push_back(op);
            prev = op;
        }
        out = b.output(2);
        b.connect(prev, out);
        order.push_back(out);
        context.order.reset(new list_traverser(order));
        context.set(OZM_NN_COMPILE_PROP_DUMP, 1);
        context.set(OZM_NN_COMPILE_PROP_SINGLE_LAYER, 0xFFFFFFFFu);
        context.set_internal_value(OZM_NN_COMPILE_PROP_LAYER_COUNT, operations);

        // The order memory planning and code generation append them in.
        context.get_bin_info().push_back({OZM_NN_BIN_ITEM_NETWORK, 0xFFFFFFFFu, &network, 0, 0x40});
        // Tests reach these records by position: 0 is the network, 1 the intermediates and 2 the
        // blob.
        context.get_bin_info().push_back({OZM_NN_BIN_ITEM_INTERMEDIATE, 0xFFFFFFFEu, &intermediate, 0, 0x10});
        // Offset 4 and size 0x1c cut the record out of a 36-byte buffer: the 4 bytes of "skip" are
        // passed over, then come "StAr" and 24 B's, 28 bytes in all, and "tail" stays out.
        context.get_bin_info().push_back({OZM_NN_BIN_ITEM_BLOB, 0, &blob, 4, 0x1c});

        ozm_nn_tensor* input_tensor = in->port(OZM_NN_PORT_OUTPUT, 0)->tensor();
        ozm_nn_tensor* output_tensor = prev->port(OZM_NN_PORT_OUTPUT, 0)->tensor();
        // The first and third field of each entry become layout_dims and layout_size in the tensor
        // table, here [3,2,1,0] and [c,2,2,1], since 12 is printed in hexadecimal. The fourth
        // fields show up as Storage in the meta information, [32,2,2,1] for the output tensor.
        place(*input_tensor, 0x20, 0x30, {{3, 0, 12, 32}, {2, 0, 2, 2}, {1, 0, 2, 2}, {0, 0, 1, 1}});
        place(*output_tensor, 0x100, 0xc0, {{3, 0, 3, 32}, {2, 0, 2, 2}, {1, 0, 2, 2}, {0, 0, 1, 1}});
        context.get_io_info().push_back({true, 1, 1, 0x2a, input_tensor, 0, 1});
        context.get_io_info().push_back({false, 2, 2, 0x1c, output_tensor, 0, 1});
    }

    static void place(ozm_nn_tensor& t, uint32_t offset, uint32_t size, ozm_nn_data_layout layout) {
        t.storage().offset = offset;
        t.storage().size = size;
        t.storage().layout = std::move(layout);
    }

    uint32_t dump() {
        ozm_nn_compiler_dump stage(context);
        return stage.compile(b.graph());
    }

    // Declaration order matters. model is built from mem, and the targets refer to model, context
    // and the nodes in b, so they are declared after all of these and destroyed before them.
    graph_test_builder b;
    stage_context context;
    npu_mem_model mem;
    npu_perf_model model{mem};
    std::vector<std::unique_ptr<listing_target>> targets;
    ozm_nn_node_base* in = nullptr;
    ozm_nn_node_base* out = nullptr;
    closing_buffer network{std::string(0x30, 'N') + std::string(0x10, 'I')};
    closing_buffer intermediate{std::string(0x10, 'I')};
    closing_buffer blob{"skipStAr" + std::string(0x18, 'B') + "tail"};
};

struct logged {
    uint32_t status;
    std::string log;
};

// Log level 2 lets the stage's warnings through to standard output. The dump has to finish before
// the captured text is fetched, so its status is kept in a variable first.
logged dump_logged(dump_graph& g) {
    log_level_guard level;
    ozm_nn_logging::set_level(2);
    testing::internal::CaptureStdout();
    const uint32_t status = g.dump();
    return {status, testing::internal::GetCapturedStdout()};
}

// Builds the expected text with the tensor's own dump_meta_info, so comparisons that use it check
// where the stage puts the meta information, not how it is worded.
std::string meta_of(const ozm_nn_node_base& node) {
    std::ostringstream os;
    static_cast<const ozm_nn_tensor_base*>(node.get_port(OZM_NN_PORT_OUTPUT, 0)->tensor())->dump_meta_info(os);
    return os.str();
}

TEST(CompilerDump, TheLastStageOfThePipelineIsTheDumpStage) {
    stage_context context;
    std::unique_ptr<ozm_nn_compiler_stage> stage(ozm_nn_make_compiler_stage(OZM_NN_STAGE_DUMP, context));
    ASSERT_NE(dynamic_cast<ozm_nn_compiler_dump*>(stage.get()), nullptr);
    EXPECT_EQ(stage->name(), "info dump");
}

TEST(CompilerDump, WithoutTheDumpPropertyNoFileIsMade) {
    dump_folder folder;
    ASSERT_TRUE(folder.ready());
    dump_graph g(2);
    g.context.set(OZM_NN_COMPILE_PROP_DUMP, 0);
    g.context.set(OZM_NN_COMPILE_PROP_MACC_INFO, 1);
    EXPECT_EQ(g.dump(), 0u);
    EXPECT_TRUE(dump_folder::files().empty());
    EXPECT_EQ(g.blob.opened, 0);
    EXPECT_EQ(g.targets[0]->listed, 0);
}

TEST(CompilerDump, EveryFileHoldsWhatTheCompileProduced) {
    dump_folder folder;
    ASSERT_TRUE(folder.ready());
    dump_graph g(3);
    // A layer without a kernel is neither listed nor counted.
    g.targets[1]->generates_code = false;
    // The count in the file comes from this property and not from the graph: 0x1a is 26, while
    // there are three operations and two listings.
    g.context.set_internal_value(OZM_NN_COMPILE_PROP_LAYER_COUNT, 0x1a);
    ASSERT_EQ(g.dump(), 0u);
    EXPECT_EQ(dump_folder::files(),
              (std::set<std::string>{"net.aco", "net.acs", "net.bin", "net_io.txt", "net_buf.txt"}));

    // The blob from the record's offset, its size in bytes.
    EXPECT_EQ(dump_folder::read("net.aco"), "StAr" + std::string(0x18, 'B'));
    EXPECT_EQ(dump_folder::read("net.bin"), std::string(0x30, 'N') + std::string(0x10, 'I'));
    // Both buffers' CPU access is ended again.
    EXPECT_EQ(g.blob.opened, g.blob.completed);
    EXPECT_EQ(g.network.opened, g.network.completed);
    EXPECT_EQ(g.blob.opened, 1);

    // Layer ids number the listed layers and not the operations: n11 is passed over, so n12 gets
    // id 1.
    EXPECT_EQ(dump_folder::read("net.acs"),
              "//layer id=0\n; listing of n10\n"
              "//layer id=1\n; listing of n12\n");

    EXPECT_EQ(dump_folder::read("net_io.txt"),
              "op count:0x1a\n"
              "base address: 0x0\n"
              "type\tpatch_id\tsize\n"
              "NETWORK\t0xffffffff\t0x40\n"
              "INTERMEDIATE\t0xfffffffe\t0x10\n"
              "ACO\t0x0\t0x1c\n"
              "input\tref_id\tpatch_id\toffset\tsize\tflag\tlayout_dims\tlayout_size\n"
              "1\t1\t2a\t0x20\t0x30\t1\t[3,2,1,0]\t[c,2,2,1]\n"
              "0\t2\t1c\t0x100\t0xc0\t2\t[3,2,1,0]\t[3,2,2,1]\n");

    // Offsets and sizes in hexadecimal, the meta information in decimal;
    // input and output nodes have no line. The last operation's tensor is
    // the graph output's.
    const std::string buf = dump_folder::read("net_buf.txt");
    // Index 0 is the input, so the operations start at 1. n10 and n11 show zeros because only the
    // graph's input tensor and the last operation's tensor were given a place.
    ozm_nn_graph_traverser_base& order = *g.context.order;
    EXPECT_EQ(buf, "n10 0x0 0x0" + meta_of(*order[1]) + "\n" +  //
                       "n11 0x0 0x0" + meta_of(*order[2]) + "\n" +  //
                       "n12 0x100 0xc0" + meta_of(*order[3]) + "\n");
    const uint32_t last_id = order[3]->port(OZM_NN_PORT_OUTPUT, 0)->tensor()->id();
    EXPECT_NE(buf.find("n12 0x100 0xc0 ID:" + std::to_string(last_id) + " "), std::string::npos) << buf;
    EXPECT_NE(buf.find(" Storage:[32,2,2,1] "), std::string::npos) << buf;
}

TEST(CompilerDump, TheMacCountsGoIntoACsvWithTheirTotal) {
    dump_folder folder;
    ASSERT_TRUE(folder.ready());
    dump_graph g(1);
    ozm_nn_macc_info& macc = g.context.get_macc_info();
    macc.items.push_back({0x2000, OZM_NN_OP_CONV2D, "conv_a", 14450688, 14450688});
    macc.items.push_back({7, 200, "odd", 0, 0});
    macc.items.push_back({9, OZM_NN_OP_RESIZE_BILINEAR, "up", 3200, 4096});
    // The totals are fields of their own, set here to the sums of the rows: 14450688 + 0 + 3200
    // and 14450688 + 0 + 4096.
    macc.total_macc = 14453888;
    macc.total_hw_macc = 14454784;

    ASSERT_EQ(g.dump(), 0u);
    EXPECT_EQ(dump_folder::files().count("net_macc.csv"), 0u);

    g.context.set(OZM_NN_COMPILE_PROP_MACC_INFO, 1);
    ASSERT_EQ(g.dump(), 0u);
    EXPECT_EQ(dump_folder::read("net_macc.csv"),
              "id,op id,op name,layer name,macc,hw macc\n"
              "8192,2,CONV2D,conv_a,14450688,14450688\n"
              "7,200,INVALID,odd,0,0\n"
              "9,13,RESIZE_BILINEAR,up,3200,4096\n"
              "total macc,,,,14453888,14454784\n");
}

// Five code-generating layers behind one without a kernel; layer 2 is the
// fourth operation.
TEST(CompilerDump, ASingleLayerListingCountsEveryCodeGeneratingLayer) {
    dump_folder folder;
    ASSERT_TRUE(folder.ready());
    dump_graph g(6);
    // n10 has no kernel and takes no number, so n11, n12 and n13 are layers 0, 1 and 2.
    g.targets[0]->generates_code = false;
    g.context.set(OZM_NN_COMPILE_PROP_SINGLE_LAYER, 2);
    ASSERT_EQ(g.dump(), 0u);
    EXPECT_EQ(dump_folder::read("net.acs"), "//layer id=2\n; listing of n13\n");
    int listed = 0;
    for (const auto& t : g.targets) listed += t->listed;
    EXPECT_EQ(listed, 1);
}

TEST(CompilerDump, ASingleBufferWritesOnlyTheNetworkPartOfIt) {
    struct bin_case {
        const char* what;
        bool intermediate_record;
        bool intermediate_buffer;
        uint32_t intermediate_size;
        uint32_t status;
        size_t written;  // bytes of "net.bin"; npos: no file
        bool warns;
    };
    // The written length is the network size, 0x40, less the intermediate size: 0x10 leaves 0x30
    // and 0x40 leaves nothing. At 0x41 the unsigned difference would wrap around, and the stage
    // returns 5 without a file. Without the record or its buffer nothing is subtracted, and all
    // 0x40 bytes are written.
    const bin_case cases[] = {
        {"network minus intermediates", true, true, 0x10, 0, 0x30, false},
        {"all of it intermediates", true, true, 0x40, 0, 0, false},
        {"intermediates one past the network", true, true, 0x41, 5, std::string::npos, false},
        {"no intermediate buffer", true, false, 0x10, 0, 0x40, true},
        {"no intermediate record", false, false, 0, 0, 0x40, true},
    };
    for (const bin_case& c : cases) {
        dump_folder folder;
        ASSERT_TRUE(folder.ready());
        dump_graph g(1);
        g.context.set(OZM_NN_COMPILE_PROP_SINGLE_BUFFER, 0x1000);
        ozm_nn_bin_info& bins = g.context.get_bin_info();
        bins[1].size = c.intermediate_size;
        if (!c.intermediate_buffer) bins[1].buffer = nullptr;
        // Erased last, since afterwards index 1 is the blob's record.
        if (!c.intermediate_record) bins.erase(bins.begin() + 1);
        const logged r = dump_logged(g);
        EXPECT_EQ(r.status, c.status) << c.what;
        if (c.written == std::string::npos) {
            EXPECT_EQ(dump_folder::files().count("net.bin"), 0u) << c.what;
        } else {
            EXPECT_EQ(dump_folder::read("net.bin"), std::string(g.network.bytes.begin(), g.network.bytes.end()).substr(0, c.written))
                << c.what;
        }
        EXPECT_EQ(r.log.find("No intermediate buffer!\n") != std::string::npos, c.warns) << c.what << r.log;
        // The base address moves every input and output offset.
        EXPECT_NE(dump_folder::read("net_io.txt").find("base address: 0x1000\n"), std::string::npos) << c.what;
        EXPECT_NE(dump_folder::read("net_io.txt").find("\t0x1020\t0x30\t"), std::string::npos) << c.what;
    }
}

TEST(CompilerDump, AMissingBlobOrNetworkDataIsAWarningAndTheRestIsWritten) {
    dump_folder folder;
    ASSERT_TRUE(folder.ready());
    dump_graph g(2);
    // The blob is reached at index 2 before the network record at the front is erased, which moves
    // the other records down by one.
    g.context.get_bin_info()[2].buffer = nullptr;
    g.context.get_bin_info().erase(g.context.get_bin_info().begin());
    const logged r = dump_logged(g);
    EXPECT_EQ(r.status, 0u);
    EXPECT_NE(r.log.find("No ACO generated!\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("No network bin generated!\n"), std::string::npos) << r.log;
    EXPECT_EQ(dump_folder::files(), (std::set<std::string>{"net.acs", "net_io.txt", "net_buf.txt"}));
}

// Folders in the way of every file: the binary files and the counts fail
// with 3, the text files are silently not written.
TEST(CompilerDump, FilesThatCannotBeOpenedFailOnlyTheBinaryFilesAndTheCounts) {
    dump_folder folder;
    ASSERT_TRUE(folder.ready());
    dump_graph g(1);
    for (const char* name : {"net.aco", "net.acs", "net.bin", "net_io.txt", "net_buf.txt", "net_macc.csv"}) {
        ASSERT_EQ(mkdir(name, 0700), 0) << name;
    }
    ozm_nn_compiler_dump stage(g.context);
    EXPECT_EQ(stage.dump_aco("net"), 3u);
    EXPECT_EQ(stage.dump_netwrok_bin("net"), 3u);
    // Called directly, dump_macc_info tries its file although the property is not set; compile()
    // is what looks at the property.
    EXPECT_EQ(stage.dump_macc_info("net"), 3u);
    EXPECT_EQ(stage.dump_acs(g.b.graph()), 0u);
    EXPECT_EQ(stage.dump_io("net"), 0u);
    EXPECT_EQ(stage.dump_buf_info("net"), 0u);
    g.context.set(OZM_NN_COMPILE_PROP_MACC_INFO, 1);
    EXPECT_EQ(g.dump(), 3u);
    // Opening decides the result even when there is nothing to write: null data of length 0 fails
    // on the directory but makes an empty file under a free name.
    EXPECT_EQ(ozm_nn_compiler_dump::save_to_file("net.aco", nullptr, 0), 3u);
    EXPECT_EQ(ozm_nn_compiler_dump::save_to_file("empty", nullptr, 0), 0u);
    EXPECT_EQ(dump_folder::read("empty"), "");
}

TEST(CompilerDump, MissingOrderTargetsAndTensorsEndTheirFileWithFive) {
    {
        dump_folder folder;
        ASSERT_TRUE(folder.ready());
        dump_graph g(1);
        g.context.order.reset();
        ozm_nn_compiler_dump stage(g.context);
        // The order is checked before a file is opened, so not even an empty file appears.
        EXPECT_EQ(stage.dump_acs(g.b.graph()), 5u);
        EXPECT_EQ(stage.dump_buf_info("net"), 5u);
        EXPECT_TRUE(dump_folder::files().empty());
        // The other files do not need the order.
        EXPECT_EQ(g.dump(), 5u);
        EXPECT_EQ(dump_folder::files(), (std::set<std::string>{"net.aco", "net.bin", "net_io.txt"}));
    }
    {
        // The second of three operations has no target: both walks stop there.
        dump_folder folder;
        ASSERT_TRUE(folder.ready());
        dump_graph g(3);
        // Index 2 is n11. What was written for n10 stays in both files, and n12 behind the gap is
        // never reached.
        g.context.targets.erase((*g.context.order)[2]);
        EXPECT_EQ(g.dump(), 5u);
        EXPECT_EQ(dump_folder::read("net.acs"), "//layer id=0\n; listing of n10\n");
        EXPECT_EQ(dump_folder::read("net_buf.txt"), "n10 0x0 0x0" + meta_of(*(*g.context.order)[1]) + "\n");
        EXPECT_EQ(g.targets[2]->listed, 0);
    }
    {
        // An output port without a tensor ends that node's line.
        dump_folder folder;
        ASSERT_TRUE(folder.ready());
        dump_graph g(1);
        auto* bare = static_cast<ozm_nn_node_base*>(ozm_nn_factory::get().create_node(OZM_NN_NODE_OP, OZM_NN_OP_RELU));
        ASSERT_NE(bare, nullptr);
        bare->set_name("bare");
        g.b.graph().add_node(bare);
        ASSERT_EQ(bare->port_count(OZM_NN_PORT_OUTPUT), 1u);
        listing_target target(g.model, *bare, g.context);
        g.context.targets[bare] = &target;
        ozm_nn_node_base* n10 = (*g.context.order)[1];
        // The bare node comes before n10, so the missing n10 line shows that the walk ended there.
        // The name is written before the tensor is looked up, which leaves "bare" alone on its
        // line.
        g.context.order.reset(new list_traverser({g.in, bare, n10}));
        ozm_nn_compiler_dump stage(g.context);
        EXPECT_EQ(stage.dump_buf_info("net"), 5u);
        EXPECT_EQ(dump_folder::read("net_buf.txt"), "bare\n");
    }
}

TEST(CompilerDump, AFailingListingStopsTheAssemblyFileWithItsStatus) {
    dump_folder folder;
    ASSERT_TRUE(folder.ready());
    dump_graph g(3);
    // n11's own text is already in the file when 8 comes back, so the file ends after layer 1 and
    // n12 is not asked. The dump returns the listing's status unchanged.
    g.targets[1]->code_status = 8;
    EXPECT_EQ(g.dump(), 8u);
    EXPECT_EQ(dump_folder::read("net.acs"), "//layer id=0\n; listing of n10\n//layer id=1\n; listing of n11\n");
    EXPECT_EQ(g.targets[2]->listed, 0);
    // The files after it are still written.
    EXPECT_EQ(dump_folder::files().count("net_buf.txt"), 1u);
}

TEST(CompilerDump, AGraphNameCannotLeadOutOfTheDumpFolder) {
    struct stem_case {
        const char* name;
        const char* stem;
    };
    // Slashes and backslashes become underscores, and so does a dot next to another dot, while a
    // single dot stays. In "../../etc/net" the two pairs of dots and the slash behind each give
    // six underscores, then come "etc", one more for the last slash, and "net".
    const stem_case cases[] = {
        {"net", "net"},
        {"mobilenet_v1.0-224", "mobilenet_v1.0-224"},
        {"../net", "___net"},
        {"../../etc/net", "______etc_net"},
        {"/tmp/net", "_tmp_net"},
        {"dir\\net", "dir_net"},
        {"a..b", "a__b"},
        {"..", "__"},
        {"...", "___"},
        {".", "."},
        {"", ""},
    };
    for (const stem_case& c : cases) {
        EXPECT_EQ(ozm_nn_compiler_dump::file_stem(c.name), c.stem) << c.name;
    }
    // The length is passed because a plain literal would end at the zero byte.
    EXPECT_EQ(ozm_nn_compiler_dump::file_stem(std::string("a\0b", 3)), "a_b");

    // A compile of a graph named to escape writes beside the others.
    dump_folder outer;
    ASSERT_TRUE(outer.ready());
    // The test works one level down, so that a file written to "../escape" would land in the outer
    // folder, where it can be listed and is still cleaned up.
    ASSERT_EQ(mkdir("inner", 0700), 0);
    ASSERT_EQ(chdir("inner"), 0);
    dump_graph g(1);
    g.b.graph().set_name("../escape");
    g.context.set(OZM_NN_COMPILE_PROP_MACC_INFO, 1);
    EXPECT_EQ(g.dump(), 0u);
    EXPECT_EQ(dump_folder::files(),
              (std::set<std::string>{"___escape.aco", "___escape.acs", "___escape.bin", "___escape_io.txt",
                                     "___escape_buf.txt", "___escape_macc.csv"}));
    EXPECT_EQ(dump_folder::files(".."), (std::set<std::string>{"inner"}));
    // The outer folder's destructor does not descend and works on the current directory, so inner
    // is emptied here and left before the test ends.
    for (const std::string& f : dump_folder::files()) std::remove(f.c_str());
    ASSERT_EQ(chdir(".."), 0);
}

// input -> two convolutions -> output through the whole compiler: the
// files hold the compile's own blob, data, listings and counts.
TEST(CompilerDump, ACompileWithTheDumpPropertyWritesItsOwnResults) {
    dump_folder folder;
    ASSERT_TRUE(folder.ready());
    log_level_guard restore;
    wyx_test::two_conv_graph g;
    g.b.graph().set_name("two_conv");
    stage8_test::heap_allocator allocator;
    ozm_nn_compiler_base compiler;
    ASSERT_EQ(compiler.init(allocator), 0u);
    ASSERT_EQ(compiler.set_property(OZM_NN_COMPILE_PROP_DUMP, 1), 0u);
    ASSERT_EQ(compiler.set_property(OZM_NN_COMPILE_PROP_MACC_INFO, 1), 0u);
    ASSERT_EQ(compiler.compile(g.b.graph()), 0u);

    const ozm_nn_bin_info& bins = compiler.get_bin_info();
    ASSERT_EQ(bins.size(), 3u);
    auto bytes_of = [&](const ozm_nn_bin_item_info& item) {
        const auto* buffer = static_cast<const heap_buffer*>(item.buffer);
        return std::string(buffer->bytes.begin(), buffer->bytes.begin() + item.size);
    };
    EXPECT_EQ(dump_folder::read("two_conv.bin"), bytes_of(bins[0]));
    EXPECT_EQ(dump_folder::read("two_conv.aco"), bytes_of(bins[2]));
    EXPECT_EQ(dump_folder::read("two_conv.aco").substr(0, 4), "StAr");

    const std::string listing = dump_folder::read("two_conv.acs");
    EXPECT_EQ(listing.find("//layer id=0\n"), 0u);
    EXPECT_NE(listing.find("\n//layer id=1\n"), std::string::npos);
    EXPECT_EQ(listing.find("//layer id=2"), std::string::npos);

    const std::string io = dump_folder::read("two_conv_io.txt");
    EXPECT_EQ(io.find("op count:0x2\nbase address: 0x0\ntype\tpatch_id\tsize\nNETWORK\t0xffffffff\t"), 0u) << io;
    // Three head lines, three buffer records, the head of the tensor table, and one row each for
    // input and output: nine lines.
    EXPECT_EQ(count_of(io, "\n"), 3u + 3u + 1u + 2u) << io;

    const std::string buf = dump_folder::read("two_conv_buf.txt");
    EXPECT_EQ(buf.find("n10 0x"), 0u) << buf;
    EXPECT_NE(buf.find("\nn20 0x"), std::string::npos) << buf;

    // 3 x 3 x 16 x 32 x 8 x 8 and 3 x 3 x 32 x 32 x 8 x 8.
    const std::string macc = dump_folder::read("two_conv_macc.csv");
    EXPECT_EQ(macc.find("id,op id,op name,layer name,macc,hw macc\n"), 0u) << macc;
    // 294912 for the first and 589824 for the second convolution add up to 884736. The searched
    // text stops at the comma, so the hw counts are left open.
    EXPECT_NE(macc.find("\n10,2,CONV2D,n10,294912,"), std::string::npos) << macc;
    EXPECT_NE(macc.find("\ntotal macc,,,,884736,"), std::string::npos) << macc;
}

}  // namespace
