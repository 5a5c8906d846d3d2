// The graph API as a caller sees it: only the public header.
#include "zubrant_wyx_nn.h"

#include <gtest/gtest.h>

#include "platform/sim_npu_device.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Everything the process-wide trace callback and the per-graph log callback
// receive, formatted.
struct trace_line {
  uint32_t graph_id;
  std::string api;  // empty for byte-dump lines
  std::string text;
};

struct log_line {
  uint32_t level;
  uint32_t user_word;
  std::string format;
  std::string text;
};

// Guards g_trace and g_log. It is not recursive, so code that holds it must not call clear(),
// logged() or trace_texts(), nor an API call that reaches one of the capture callbacks.
std::mutex g_mutex;
std::vector<trace_line> g_trace;
std::vector<log_line> g_log;

// Text beyond 511 characters is cut off, since vsnprintf keeps the last byte for the terminator.
// The caller still owns args and has to end it.
std::string format_text(const char* format, va_list args) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, format, args);
  return buf;
}

// The text is formatted before the lock is taken, so the mutex covers only the push_back. A null
// api is stored as an empty string, which is how the tests recognise byte-dump lines.
int capture_trace(uint32_t graph_id, const char* api, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_trace.push_back({graph_id, api == nullptr ? "" : api, std::move(text)});
  return 0;
}

// The raw format is kept next to the finished text so that a test can check how the format itself
// ends. It must not be null, because a std::string is built from it.
void capture_log(uint32_t level, uint32_t user_word, uint32_t, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_log.push_back({level, user_word, format, std::move(text)});
}

// A value as the traces print it with "0x%x".
std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}

// The id of the first graph this process made, taken before any test runs.
uint32_t g_first_id = 0;

class first_graph_environment : public ::testing::Environment {
 public:
  // Only the number is kept: the graph is closed at once, so this probe leaves no slot taken when
  // the first test starts.
  void SetUp() override {
    if (zubrant_wyx_nn_init(&g_first_id) == 0) zubrant_wyx_nn_teardown(g_first_id);
  }
};

// The initialiser runs before main, which registers the environment in time for RUN_ALL_TESTS.
// GoogleTest owns the object and deletes it.
const auto* const g_first_graph = ::testing::AddGlobalTestEnvironment(new first_graph_environment);

class GraphApi : public ::testing::Test {
 protected:
  // The captured lines and the simulated device outlive a test, so both are emptied here to keep
  // one test's results out of the next.
  void SetUp() override {
    clear();
    sim_npu_device::instance().reset();
  }
  // Graphs go first, so a device rejection caused by closing them is still counted in the last
  // check. The trace callback is process-wide and has to be removed, or it would go on recording
  // in later tests.
  void TearDown() override {
    for (uint32_t id : open_) zubrant_wyx_nn_teardown(id);
    do_assign_api_log_fn_ptr(nullptr);
    EXPECT_EQ(sim_npu_device::instance().rejections(), expected_rejections_)
        << sim_npu_device::instance().last_rejection();
  }
  // Compared for equality in TearDown, so a test that expects rejections fails on too few as well
  // as on too many.
  uint32_t expected_rejections_ = 0;
  static void clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_trace.clear();
    g_log.clear();
  }
  // EXPECT is used because ASSERT cannot return from a function with a result. After a failed init
  // the id is therefore still recorded and returned.
  uint32_t open_graph() {
    uint32_t id = 0;
    EXPECT_EQ(zubrant_wyx_nn_init(&id), 0);
    open_.push_back(id);
    return id;
  }
  // The id also has to leave open_, otherwise TearDown would close it again, by which time the
  // same id may belong to a newer graph.
  void close_graph(uint32_t id) {
    EXPECT_EQ(zubrant_wyx_nn_teardown(id), 0);
    for (auto it = open_.begin(); it != open_.end(); ++it)
      if (*it == id) {
        // erase invalidates the iterator, so the loop has to stop here.
        open_.erase(it);
        break;
      }
  }
  // A failing ASSERT leaves only this helper, and the calling test runs on. The length 8 is the
  // one the library demands for a function pointer; the config table below has the refusal for 4.
  static void install_log(uint32_t id) {
    ASSERT_EQ(zubrant_wyx_nn_set_config_params(id, ZUBRANT_WYX_NN_CONFIG_LOG_FN, reinterpret_cast<void*>(capture_log), 8),
              0);
  }
  static void install_trace(uint32_t id) {
    ASSERT_EQ(zubrant_wyx_nn_set_config_params(id, ZUBRANT_WYX_NN_CONFIG_API_LOG_FN,
                                               reinterpret_cast<void*>(capture_trace), 8),
              0);
    // Drops whatever was traced up to now, so a test can compare the whole list with the lines of
    // its own calls.
    clear();
  }
  // The level must match exactly, while the text may be any part of the line, so callers can leave
  // out prefixes and the newline.
  static bool logged(uint32_t level, const std::string& text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const log_line& l : g_log)
      if (l.level == level && l.text.find(text) != std::string::npos) return true;
    return false;
  }
  // Returns a copy made under the lock, which the caller can compare without holding it.
  static std::vector<std::string> trace_texts() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<std::string> out;
    for (const trace_line& l : g_trace) out.push_back(l.text);
    return out;
  }
  // Holds the ids from open_graph() that close_graph() has not removed. Tests that call
  // zubrant_wyx_nn_init directly have to close those graphs themselves.
  std::vector<uint32_t> open_;
};

// Uses the id saved by the environment instead of opening a graph, so the result does not depend
// on which tests ran earlier.
TEST_F(GraphApi, FirstGraphOfAProcessIs4096) { EXPECT_EQ(g_first_id, 4096u); }

TEST_F(GraphApi, TableHoldsOneHundredGraphsAndReusesFreedSlots) {
  std::vector<uint32_t> ids;
  for (int i = 0; i < 100; ++i) ids.push_back(open_graph());
  for (size_t i = 1; i < ids.size(); ++i) {
    // Ids run from 4096 to 4195 and then wrap. The start depends on earlier tests: from 4150, the
    // first 46 graphs get 4150 to 4195 and the other 54 get 4096 to 4149.
    const uint32_t expected = ids[i - 1] == 4195 ? 4096 : ids[i - 1] + 1;
    EXPECT_EQ(ids[i], expected);
    EXPECT_GE(ids[i], 4096u);
    EXPECT_LE(ids[i], 4195u);
  }
  uint32_t extra = 0;
  // All 100 slots are taken, so this init is refused. It bypasses open_graph() to keep the failed
  // id out of open_.
  EXPECT_EQ(zubrant_wyx_nn_init(&extra), -7);
  // The refused graph left nothing behind: every open graph still works and
  // a freed slot takes the next graph.
  close_graph(ids[50]);
  const uint32_t again = open_graph();
  EXPECT_NE(again, 0u);
  EXPECT_EQ(zubrant_wyx_nn_set_debug_level(again, 0), 0);
  // The reopened graph filled the one free slot, so the table is full again.
  EXPECT_EQ(zubrant_wyx_nn_init(&extra), -7);
  while (!open_.empty()) close_graph(open_.back());
  // The table went with the last graph.
  EXPECT_EQ(zubrant_wyx_nn_set_debug_level(again, 0), -1);
  EXPECT_EQ(zubrant_wyx_nn_teardown(again), -1);
}

TEST_F(GraphApi, IdsOfOpenGraphsAreNeverHandedOutTwice) {
  const uint32_t kept = open_graph();
  uint32_t last = kept;
  // These 99 short-lived graphs use up every other id. With kept at 4100 they get 4101 to 4195 and
  // then 4096 to 4099, so the counter's next candidate is 4100 itself, which must be skipped in
  // favour of 4101.
  for (int i = 0; i < 99; ++i) {
    uint32_t id = 0;
    ASSERT_EQ(zubrant_wyx_nn_init(&id), 0);
    last = id;
    ASSERT_EQ(zubrant_wyx_nn_teardown(id), 0);
  }
  // The counter is back at the kept graph's id, which is still open.
  const uint32_t next = open_graph();
  EXPECT_NE(next, kept);
  EXPECT_EQ(next, kept == 4195 ? 4096u : kept + 1);
  EXPECT_NE(last, next);
  EXPECT_EQ(zubrant_wyx_nn_set_debug_level(kept, 0), 0);
}

TEST_F(GraphApi, UnknownGraphsAndNullOutPointersReturnMinusOne) {
  const uint32_t id = open_graph();
  // Graph ids stay within 4096 to 4195, so adding 1000 gives at least 5096, which no graph can
  // have.
  const uint32_t unknown = id + 1000;
  input in{0, 0};
  EXPECT_EQ(zubrant_wyx_nn_init(nullptr), -1);
  EXPECT_EQ(zubrant_wyx_nn_append_node(unknown, 1, 2, 0, &in, 1, nullptr, 0), -1);
  EXPECT_EQ(zubrant_wyx_nn_prepare(unknown), -1);
  EXPECT_EQ(zubrant_wyx_nn_set_config_params(unknown, ZUBRANT_WYX_NN_CONFIG_COMPRESSION, nullptr, 4), -1);
  EXPECT_EQ(zubrant_wyx_nn_teardown(unknown), -1);
  uint32_t u = 7;
  uint8_t out[4];
  // Only the first dimension pointer is null. The graph is also unprepared, which on its own gives
  // -5 in the next test, so -1 shows that the pointers are checked before the state.
  EXPECT_EQ(zubrant_wyx_nn_execute(id, 1, 1, 1, 1, out, 4, nullptr, &u, &u, &u, out, 4, &u), -1);
  EXPECT_EQ(zubrant_wyx_nn_get_num_nodes_in_graph(id, nullptr), -1);
  EXPECT_EQ(zubrant_wyx_nn_serialize_size(id, nullptr), -1);
  EXPECT_EQ(zubrant_wyx_nn_deserialize(out, 4, nullptr), -1);
  EXPECT_EQ(zubrant_wyx_nn_version(nullptr), -1);
}

TEST_F(GraphApi, StateChecksReturnTheirCodesAndMessages) {
  const uint32_t id = open_graph();
  install_log(id);
  // Created: nothing to prepare.
  EXPECT_EQ(zubrant_wyx_nn_prepare(id), -6);
  EXPECT_TRUE(logged(0, "Graph is not defined"));
  // Starts non-zero so that the 0 checked below can only have been written by the refused call.
  uint32_t size = 99;
  EXPECT_EQ(zubrant_wyx_nn_serialize_size(id, &size), -6);
  EXPECT_EQ(size, 0u);
  // Not loaded: execution and queries refuse.
  uint32_t b = 9, h = 9, w = 9, d = 9, len = 9;
  uint8_t data[4] = {1, 2, 3, 4};
  uint8_t result[8];
  EXPECT_EQ(zubrant_wyx_nn_execute(id, 1, 1, 1, 4, data, 4, &b, &h, &w, &d, result, 8, &len), -5);
  // All five outputs started at 9; the sum is 0 once the refused call has cleared them.
  EXPECT_EQ(b + h + w + d + len, 0u);
  EXPECT_TRUE(logged(0, "graph not prepared"));
  uint32_t count = 5;
  EXPECT_EQ(zubrant_wyx_nn_get_num_nodes_in_graph(id, &count), -1);
  EXPECT_EQ(count, 0u);
  zubrant_wyx_nn_hw_tensor hw{};
  EXPECT_EQ(zubrant_wyx_nn_get_memory_layout(id, 0, 0, &hw, nullptr), -1);
  EXPECT_TRUE(logged(0, "Graph not prepared"));
  // The same unprepared state gives different codes by call: -9 for registering and deregistering,
  // -1 for the layout query and execute_hw.
  EXPECT_EQ(zubrant_wyx_nn_register_tensor(id, &hw), -9);
  EXPECT_EQ(zubrant_wyx_nn_deregister_tensor(id, &hw), -9);
  EXPECT_EQ(zubrant_wyx_nn_execute_hw(id, &hw, 1, &hw, 1, nullptr, nullptr), -1);

  // Appends build the graph; prepare fails in compilation and keeps it
  // there. A lone float softmax is a CPU tail with no accelerator part in
  // front of it, which the compiler refuses.
  const input graph_in{0x10, 0};
  const input softmax_out{0x12, 0};
  output out{};
  // One record serves both producing nodes: shape 1x1x1x8 with four-byte elements.
  out.rank = 4;
  for (uint32_t& size : out.max_sizes) size = 1;
  out.max_sizes[3] = 8;
  out.elementsize = 4;
  EXPECT_EQ(zubrant_wyx_nn_append_node(id, 0x10, 0, 0, nullptr, 0, &out, 1), 0);
  EXPECT_EQ(zubrant_wyx_nn_append_node(id, 0x12, 46, 0, &graph_in, 1, &out, 1), 0);
  // The chain is 0x10 to 0x12 to 0x11: each node names its source by id, and sources are appended
  // before their users although the ids are not in ascending order.
  EXPECT_EQ(zubrant_wyx_nn_append_node(id, 0x11, 1, 0, &softmax_out, 1, nullptr, 0), 0);
  EXPECT_EQ(zubrant_wyx_nn_prepare(id), -16);
  // The missing first message and the present second one place the failure: the nodes were
  // converted to a graph, and it was the compiler that refused it.
  EXPECT_FALSE(logged(0, "create graph error"));
  EXPECT_TRUE(logged(0, "Compiler call failed"));
  // A repeated prepare compiles again and fails the same way instead of returning a state code, so
  // the graph is still in its building state.
  EXPECT_EQ(zubrant_wyx_nn_prepare(id), -16);
  EXPECT_EQ(zubrant_wyx_nn_serialize_size(id, &size), -16);
  // Id 0x12 already belongs to the softmax node, yet the append returns 0: duplicate ids are not
  // refused at this point.
  EXPECT_EQ(zubrant_wyx_nn_append_const_node(id, 0x12, 1, 1, 1, 4, data, 4), 0);
  EXPECT_EQ(zubrant_wyx_nn_prepare_from_offline_model(id, data, 4), -3);
  // Bad records are refused without being appended.
  EXPECT_EQ(zubrant_wyx_nn_append_node(id, 0x13, 2, 0, nullptr, 1, nullptr, 0), -13);
  EXPECT_EQ(zubrant_wyx_nn_append_const_node(id, 0x14, 1, 1, 1, 4, nullptr, 4), -13);
}

TEST_F(GraphApi, OfflineModelNeedsAFreshGraphAndABuffer) {
  const uint32_t id = open_graph();
  install_log(id);
  EXPECT_EQ(zubrant_wyx_nn_prepare_from_offline_model(id, nullptr, 0), -13);
  EXPECT_TRUE(logged(0, "invalid parameter for offline compile"));
  // The call moved the graph on: it is no longer fresh.
  const uint8_t model[4] = {1, 2, 3, 4};
  EXPECT_EQ(zubrant_wyx_nn_prepare_from_offline_model(id, model, 4), -3);
  const uint32_t other = open_graph();
  // On a fresh graph the same four bytes get past the state and argument checks and fail later,
  // with the code a failed compile gives.
  EXPECT_EQ(zubrant_wyx_nn_prepare_from_offline_model(other, model, 4), -16);
}

struct config_case {
  // Becomes the last part of the GoogleTest name, so it has to be unique in the table and made of
  // letters, digits and underscores.
  const char* name;
  uint32_t config_id;
  uint32_t length;
  bool building;  // appended first (state 2) instead of fresh (state 1)
  int expected;
  const char* message;  // error or info line the graph's callback receives, if any
};

// The test passes the value 3 for each row except config id 8, hence the 3 in several messages.
// The row prealloc_length_before_state is wrong in both length and state; its -13 instead of -9
// shows that the length is checked first.
const config_case kConfigCases[] = {
    {"static_nodes", 0, 0, false, 0, "setting create static nodes mode"},
    {"prealloc", 1, 4, false, 0, "Pre-allocating buffers count [3]"},
    {"prealloc_wrong_length", 1, 8, false, -13, "Invalid param length for prealloc - expecting 4 but got 8"},
    {"prealloc_wrong_state", 1, 4, true, -9, "Invalid state for pre-alloc request"},
    {"prealloc_length_before_state", 1, 8, true, -13, "expecting 4 but got 8"},
    {"dsp_without_flags", 2, 0, false, 0, nullptr},
    {"dsp_flags", 2, 4, false, 0, "GWOB flags are: 0x3"},
    {"dsp_wrong_state", 2, 4, true, -9, "Invalid state for requesting DSP execution"},
    {"compression", 3, 4, true, 0, "Enabling compression"},
    {"compression_wrong_length", 3, 2, false, -13, "Invalid param length for compression - expecting 4 but got 2"},
    {"power_later", 4, 4, true, 0, "Will set initial power param to 3 when network started"},
    {"power_wrong_length", 4, 3, false, -13, "Invalid param length for power - expecting 4 but got 3"},
    {"dcvs_later", 5, 4, false, 0, "Will set initial dcvs param to 3 when network started"},
    {"dcvs_wrong_length", 5, 5, false, -13, "Invalid param length for dcvs - expecting 4 but got 5"},
    {"log_fn_wrong_length", 7, 4, false, -13, "Invalid param length for log function pointer - expecting 8 but got 4"},
    {"log_fn_alt", 8, 8, false, 0, "Set log callback"},
    {"force_signed", 9, 4, true, 0, "Overriding to be SIGNED"},
    {"force_signed_wrong_length", 9, 1, false, -13, "Invalid param length, need to be uint32_t"},
    {"disable_xtiling", 10, 0, true, 0, "disabling x-tiling"},
    {"unknown", 11, 4, false, -8, "unsupported config id 11"},
};

class ConfigIds : public GraphApi, public ::testing::WithParamInterface<config_case> {};

TEST_P(ConfigIds, ReturnTheirCodeAndLogTheirMessage) {
  const config_case& c = GetParam();
  const uint32_t id = open_graph();
  install_log(id);
  // Level 4 lets the info lines through that successful settings log; refusals are logged at level
  // 0.
  ASSERT_EQ(zubrant_wyx_nn_set_debug_level(id, 4), 0);
  if (c.building) {
    const input in{0, 0};
    ASSERT_EQ(zubrant_wyx_nn_append_node(id, 1, 2, 0, &in, 1, nullptr, 0), 0);
  }
  // Forgets the lines of the set-up calls, so that only the call under test can supply the
  // expected message.
  clear();
  // Two words, so that the rows claiming a length of 8 still describe memory that exists.
  uint32_t value[2] = {3, 0};
  // Config id 8 installs its parameter as a callback, so it needs a real function; using
  // capture_log again lets the confirming line arrive in g_log.
  void* param = c.config_id == 8 ? reinterpret_cast<void*>(capture_log) : static_cast<void*>(value);
  EXPECT_EQ(zubrant_wyx_nn_set_config_params(id, c.config_id, param, c.length), c.expected);
  if (c.message != nullptr) {
    EXPECT_TRUE(logged(c.expected == 0 ? 4u : 0u, c.message)) << c.message;
  }
  zubrant_wyx_nn_set_debug_level(id, 0);
}

// The generator replaces the numeric suffix with the row's name, so a failure shows which setting
// broke.
INSTANTIATE_TEST_SUITE_P(Table, ConfigIds, ::testing::ValuesIn(kConfigCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No graph can have the id 12345, so the 0 for the second call shows that this setting is accepted
// without looking a graph up. The first call differs only in its length.
TEST_F(GraphApi, TraceCallbackInstallsWithoutAGraphAndNeedsItsLength) {
  EXPECT_EQ(zubrant_wyx_nn_set_config_params(12345, ZUBRANT_WYX_NN_CONFIG_API_LOG_FN,
                                             reinterpret_cast<void*>(capture_trace), 4),
            -13);
  EXPECT_EQ(zubrant_wyx_nn_set_config_params(12345, ZUBRANT_WYX_NN_CONFIG_API_LOG_FN,
                                             reinterpret_cast<void*>(capture_trace), 8),
            0);
  const uint32_t id = open_graph();
  const auto lines = trace_texts();
  ASSERT_FALSE(lines.empty());
  char expected[64];
  // The line contains the new id, so it can only be traced after init has chosen one.
  std::snprintf(expected, sizeof expected, "zubrant_wyx_nn_init( id=0x%x)\n", id);
  EXPECT_EQ(lines.back(), expected);
}

TEST_F(GraphApi, TraceCallbackReceivesTheLinesOfEachCall) {
  const uint32_t id = open_graph();
  install_trace(id);
  const std::string gid = hex(id);

  const input ins[2] = {{0x10, 0}, {0x11, 2}};
  output outs[1] = {};
  outs[0].rank = 9;  // more than the record holds
  // Sizes 1 to 8 fill all eight entries. The trace is expected to print the rank as given, 9, but
  // to stop after rank[7], so nothing is read past the array.
  for (uint32_t r = 0; r < 8; ++r) outs[0].max_sizes[r] = r + 1;
  outs[0].elementsize = 1;
  outs[0].zero_offset = -3;
  outs[0].stepsize = 0.5f;
  ASSERT_EQ(zubrant_wyx_nn_append_node(id, 0x20, 15, 2, ins, 2, outs, 1), 0);
  std::vector<std::string> expected = {
      "zubrant_wyx_nn_append_node( id=" + gid +
          ", node_id=0x20, operation=QuantizedConv2d_8x8to32 #15, padding=2, num_inputs=2, num_outputs=1)\n",
      "       input[0] : src_id=0x10, x, output_idx=0\n",
      "       input[1] : src_id=0x11, x, output_idx=2\n",
      "       output[0] : rank=9, x, elementsize=1, zero_offset=-3 stepsize=0.500000\n",
  };
  for (int r = 0; r < 8; ++r)
    expected.push_back("          rank[" + std::to_string(r) + "] max_sizes=" + std::to_string(r + 1) + "\n");
  EXPECT_EQ(trace_texts(), expected);

  clear();
  // An operation number without a name is traced as INVALID! with the number, and the append
  // itself still succeeds.
  ASSERT_EQ(zubrant_wyx_nn_append_node(id, 0x21, 500, 0, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(trace_texts(), std::vector<std::string>{"zubrant_wyx_nn_append_node( id=" + gid +
                                                    ", node_id=0x21, operation=INVALID! #500, padding=0, "
                                                    "num_inputs=0, num_outputs=0)\n"});

  clear();
  // A dump is one trace line per byte followed by a lone newline. Bytes are not padded, so 0x01
  // appears as <0x1>.
  const uint8_t data[2] = {0xAB, 0x01};
  ASSERT_EQ(zubrant_wyx_nn_append_const_node(id, 0x22, 1, 1, 1, 2, data, 2), 0);
  // The length 24 is 1 * 2 * 3 * 4. There is no data yet, so no dump follows this line; the
  // populate call below dumps its two bytes.
  ASSERT_EQ(zubrant_wyx_nn_append_empty_const_node(id, 0x23, 1, 2, 3, 4, 24), 0);
  ASSERT_EQ(zubrant_wyx_nn_populate_const_node(id, 0x23, data, 2, 8), 0);
  // Dumped in memory order on a little-endian machine: 1 first, then three zero bytes.
  uint32_t value = 1;
  ASSERT_EQ(zubrant_wyx_nn_set_config_params(id, ZUBRANT_WYX_NN_CONFIG_COMPRESSION, &value, 4), 0);
  EXPECT_EQ(zubrant_wyx_nn_prepare(id), -16);
  EXPECT_EQ(trace_texts(),
            (std::vector<std::string>{
                "zubrant_wyx_nn_append_const_node( id=" + gid +
                    ", node_id=0x22, batches=1, height=1, width=1, depth=2 data_len=2 )\n",
                "<0xab>", "<0x1>", "\n",
                "zubrant_wyx_nn_append_empty_const_node( id=" + gid +
                    ", node_id=0x23, batches=1, height=2, width=3, depth=4 data_len=24 )\n",
                "zubrant_wyx_nn_populate_const_node( id=" + gid + ", node_id=0x23, data_len=2, target_offset=8 )\n",
                "<0xab>", "<0x1>", "\n",
                "zubrant_wyx_nn_set_config_params( id=" + gid + ", config_id=3, param_len=4 )\n",
                "<0x1>", "<0x0>", "<0x0>", "<0x0>", "\n",
                "zubrant_wyx_nn_prepare( id=" + gid + ")\n",
            }));
  {
    // The inner block releases the lock before clear() below takes the same mutex; holding it
    // longer would deadlock.
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const trace_line& l : g_trace) {
      EXPECT_EQ(l.graph_id, id);
      // rfind with position 0 can match only at the start, so this tests for the prefix.
      const bool dump = l.text.rfind("<0x", 0) == 0 || l.text == "\n";
      if (dump) {
        EXPECT_EQ(l.api, "");
      } else {
        EXPECT_EQ(l.api.rfind("zubrant_wyx_nn_", 0), 0u) << l.api;
      }
    }
  }

  clear();
  close_graph(id);
  EXPECT_EQ(trace_texts(), std::vector<std::string>{"zubrant_wyx_nn_teardown( id=" + gid + ")\n"});
}

TEST_F(GraphApi, TraceOfCallbacksOfflineModelsAndSizeQueries) {
  const uint32_t id = open_graph();
  install_trace(id);
  const std::string gid = hex(id);
  // A callback is dumped as the eight bytes of its pointer.
  void* fn = reinterpret_cast<void*>(capture_log);
  ASSERT_EQ(zubrant_wyx_nn_set_config_params(id, ZUBRANT_WYX_NN_CONFIG_LOG_FN, fn, 8), 0);
  std::vector<std::string> expected = {"zubrant_wyx_nn_set_config_params( id=" + gid + ", config_id=7, param_len=8 )\n"};
  uint8_t bytes[sizeof fn];
  // Copying the pointer's bytes gives them in memory order, so the expected dump makes no
  // assumption about byte order.
  std::memcpy(bytes, &fn, sizeof fn);
  for (uint8_t b : bytes) {
    char one[8];
    std::snprintf(one, sizeof one, "<0x%x>", b);
    expected.push_back(one);
  }
  expected.push_back("\n");
  EXPECT_EQ(trace_texts(), expected);

  clear();
  const uint8_t model[3] = {0x57, 0x59, 0x58};
  // The return code does not matter here, only the trace. Further lines may follow the dump, so
  // just the first five are compared: the call, three bytes and the newline.
  zubrant_wyx_nn_prepare_from_offline_model(id, model, 3);
  const auto lines = trace_texts();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "zubrant_wyx_nn_prepare_from_offline_model( id=" + gid + " bin_size 3 )\n");
  EXPECT_EQ((std::vector<std::string>(lines.begin() + 1, lines.begin() + 5)),
            (std::vector<std::string>{"<0x57>", "<0x59>", "<0x58>", "\n"}));

  // A new graph is needed because the offline call has moved the first one on. Its calls are
  // traced without another install, since the callback serves the whole process.
  const uint32_t other = open_graph();
  clear();
  uint32_t size = 0;
  // The code is copied into the expected line, so the test ties the trace to the result without
  // fixing its value.
  const int rc = zubrant_wyx_nn_serialize_size(other, &size);
  EXPECT_EQ(trace_texts(), (std::vector<std::string>{
                               "zubrant_wyx_nn_serialize_size(id=" + hex(other) + ")\n",
                               "     zubrant_wyx_nn_serialize_size returned size 0 rc " + std::to_string(rc),
                           }));
}

TEST_F(GraphApi, LogCallbackGetsVerboseLinesWithTheGraphIdAsUserWord) {
  const uint32_t id = open_graph();
  install_log(id);
  ASSERT_EQ(zubrant_wyx_nn_set_debug_level(id, 5), 0);
  const input in{0, 0};
  ASSERT_EQ(zubrant_wyx_nn_append_node(id, 1, 2, 0, &in, 1, nullptr, 0), 0);
  // Has to come before the lock: capture_log takes the same mutex, so a line logged while the test
  // holds it would block for good.
  zubrant_wyx_nn_set_debug_level(id, 0);
  std::lock_guard<std::mutex> lock(g_mutex);
  bool exit_line = false;
  for (const log_line& l : g_log) {
    EXPECT_EQ(l.user_word, id);
    // Checked on the raw format because the formatted text may have been cut short.
    EXPECT_EQ(l.format.back(), '\n');
    if (l.level == 5 && l.text == "Exit: zubrant_wyx_nn_append_node id: " + std::to_string(id) + " return value: 0\n")
      exit_line = true;
  }
  EXPECT_TRUE(exit_line);
}

// Every call that found its graph logs its Exit line with the result, also
// when the graph's state refuses the call, and the graph's log receives it.
TEST_F(GraphApi, ExitLinesOfRefusedCallsReachTheLogCallback) {
  const uint32_t id = open_graph();
  install_log(id);
  ASSERT_EQ(zubrant_wyx_nn_set_debug_level(id, 5), 0);
  zubrant_wyx_nn_hw_tensor hw{};
  zubrant_wyx_nn_tensordef t{};
  struct exit_case {
    const char* api;
    int rc;
  };
  // The initialisers run in order, so all five calls are made while level 5 is in force and their
  // lines are captured before the loop starts.
  const exit_case cases[] = {
      {"zubrant_wyx_nn_execute_new", zubrant_wyx_nn_execute_new(id, &t, 1, &t, 1)},
      {"zubrant_wyx_nn_get_memory_layout", zubrant_wyx_nn_get_memory_layout(id, 0, 0, &hw, nullptr)},
      {"zubrant_wyx_nn_register_tensor", zubrant_wyx_nn_register_tensor(id, &hw)},
      {"zubrant_wyx_nn_deregister_tensor", zubrant_wyx_nn_deregister_tensor(id, &hw)},
      {"zubrant_wyx_nn_execute_hw", zubrant_wyx_nn_execute_hw(id, &hw, 1, &hw, 1, nullptr, nullptr)},
  };
  zubrant_wyx_nn_set_debug_level(id, 0);
  for (const exit_case& c : cases) {
    SCOPED_TRACE(c.api);
    EXPECT_NE(c.rc, 0);
    // The line must carry the very code the caller got, whatever refusal that was.
    EXPECT_TRUE(logged(5, std::string("Exit: ") + c.api + " id: " + std::to_string(id) +
                              " return value: " + std::to_string(c.rc) + "\n"));
  }
}

TEST_F(GraphApi, VersionAndFixedAnswers) {
  int32_t version = 0;
  EXPECT_EQ(zubrant_wyx_nn_version(&version), 0);
  EXPECT_EQ(version, 0x20100);
  EXPECT_EQ(zubrant_wyx_nn_config(), 0);
  EXPECT_EQ(zubrant_wyx_nn_getlog(), 0);
  EXPECT_EQ(wyx_partition_manager_get_num_partitions(), 1);
  EXPECT_STREQ(wyx_zubrant_nn_op_names[0], "INPUT");
  EXPECT_STREQ(wyx_zubrant_nn_op_names[214], "DequantizeOUTPUT_8tof");
  // The last entry is reached through the count, so an operation added at the end has to be
  // reflected here too.
  EXPECT_STREQ(wyx_zubrant_nn_op_names[ZUBRANT_WYX_NN_OP_COUNT - 1], "Requantize_16_8");
}

}  // namespace
