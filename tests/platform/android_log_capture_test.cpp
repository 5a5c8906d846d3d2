/*
 * Checks both sides of the Android log functions: what a call prints on standard error and what
 * the capture keeps in memory. A table of single calls is compared with the expected output and
 * with the record read back from the capture. Two more tests go through the graph API: a refused
 * restore has to print its reason, and a full build, run, serialize and restore has to print
 * nothing. The capture is one shared instance, so each table case clears it before it logs.
 */
#include "platform/android_log_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../tools/bundled_network.h"
#include "platform/android_log.h"
#include "platform/sim_npu_device.h"
#include "zubrant_wyx_nn.h"

namespace {

// The text with every "{pid}" replaced by this process's id, right-aligned
// in five columns as logcat prints it.
std::string with_pid(std::string text) {
  // An id of 42 becomes "   42", while one of five digits or more is used as it is.
  std::string pid = std::to_string(::getpid());
  // The size is tested first because 5 minus a larger size would wrap around, being unsigned.
  if (pid.size() < 5) pid.insert(0, 5 - pid.size(), ' ');
  // The search resumes after the inserted id, so text already replaced is not scanned again.
  for (size_t at = text.find("{pid}"); at != std::string::npos; at = text.find("{pid}", at + pid.size()))
    text.replace(at, 5, pid);
  return text;
}

// An empty on_stderr means that nothing may be printed; the id is left as "{pid}" since it is
// known only at run time.
struct log_case {
  const char* name;
  int prio;
  const char* tag;
  const char* text;
  const char* on_stderr;
};

// Printing starts at ERROR; WARN and below are only kept. "a\n\nb" prints three prefixed lines,
// the empty one included, but the newline that ends "done\n" adds no fourth kind of line.
const log_case kCases[] = {
    {"verbose stays in memory", ANDROID_LOG_VERBOSE, "wyx-runtime", "value 5", ""},
    {"debug stays in memory", ANDROID_LOG_DEBUG, "wyx-runtime", "value 5", ""},
    {"information stays in memory", ANDROID_LOG_INFO, "wyx-runtime", "value 5", ""},
    {"a warning stays in memory", ANDROID_LOG_WARN, "wyx-runtime", "value 5", ""},
    {"an error", ANDROID_LOG_ERROR, "wyx-runtime", "value 5", "E/wyx-runtime({pid}): value 5\n"},
    {"a fatal line", ANDROID_LOG_FATAL, "wyx-runtime", "value 5", "F/wyx-runtime({pid}): value 5\n"},
    {"a short tag is padded to eight", ANDROID_LOG_ERROR, "t", "x", "E/t       ({pid}): x\n"},
    {"a final newline ends the line", ANDROID_LOG_ERROR, "wyx-runtime", "done\n", "E/wyx-runtime({pid}): done\n"},
    {"every line gets the prefix", ANDROID_LOG_ERROR, "wyx-runtime", "a\n\nb",
     "E/wyx-runtime({pid}): a\nE/wyx-runtime({pid}): \nE/wyx-runtime({pid}): b\n"},
};

TEST(AndroidLogTest, ErrorsReachStandardErrorAndEveryLineIsKept) {
  for (const log_case& c : kCases) {
    SCOPED_TRACE(c.name);
    android_log_capture::instance().clear();
    testing::internal::CaptureStderr();
    __android_log_print(c.prio, c.tag, "%s", c.text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), with_pid(c.on_stderr));
    const auto lines = android_log_capture::instance().lines();
    // One call makes one record even when it prints three lines. The assertion also stops the test
    // before lines[0] is read from an empty list.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].prio, c.prio);
    EXPECT_EQ(lines[0].tag, c.tag);
    EXPECT_EQ(lines[0].text, c.text);
  }
}

TEST(AndroidLogTest, AFailedRestorePrintsItsReason) {
  // Only the first four bytes are set, the fourth being the terminator of "WYZ"; the rest stay
  // zero.
  std::vector<uint8_t> forged(52, 0);
  std::memcpy(forged.data(), "WYZ", 4);
  uint32_t graph = 0;
  testing::internal::CaptureStderr();
  const int rc = zubrant_wyx_nn_deserialize(forged.data(), static_cast<uint32_t>(forged.size()), &graph);
  // The inner step reports its reason first, then the entry point adds the code that it also
  // returns.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            with_pid("E/wyx-runtime({pid}): do_graph_deserialize: Invalid signature\n"
                     "E/wyx-runtime({pid}): zubrant_wyx_nn_deserialize: do_graph_deserialize error:-14\n"));
  EXPECT_EQ(rc, -14);
}

TEST(AndroidLogTest, ASuccessfulRunPrintsNothing) {
  sim_npu_device::instance().reset();
  using namespace bundled;
  std::vector<uint8_t> image = pattern(size_t{kInputHeight} * kInputWidth * kInputDepth, 3);
  const shape s = output_shape();
  std::vector<uint8_t> result(size_t{s.h} * s.w * s.d);
  const auto execute = [&](uint32_t graph) {
    zubrant_wyx_nn_tensordef in{1, kInputHeight, kInputWidth, kInputDepth, image.data(),
                                static_cast<uint32_t>(image.size()), static_cast<uint32_t>(image.size()), 0};
    zubrant_wyx_nn_tensordef out{1, s.h, s.w, s.d, result.data(), static_cast<uint32_t>(result.size()),
                                 static_cast<uint32_t>(result.size()), 0};
    return zubrant_wyx_nn_execute_new(graph, &in, 1, &out, 1);
  };
  // No result is checked until the capture has ended; the codes are collected and compared
  // afterwards by step, so step 4 is the first execution.
  testing::internal::CaptureStderr();
  uint32_t built = 0, restored = 0, size = 0;
  const int init = zubrant_wyx_nn_init(&built);
  const int config = zubrant_wyx_nn_set_config_params(built, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0);
  const int appended = append_bundled_network(built, [](const char*, int rc) { return rc; });
  const int prepared = zubrant_wyx_nn_prepare(built);
  const int executed = execute(built);
  const int sized = zubrant_wyx_nn_serialize_size(built, &size);
  // The buffer takes its length from the size call above, so it can only be made between the two
  // calls.
  std::vector<uint8_t> network(size);
  const int serialized = zubrant_wyx_nn_serialize(built, network.data(), size);
  const int deserialized = zubrant_wyx_nn_deserialize(network.data(), size, &restored);
  const int executed_again = execute(restored);
  // Either nonzero code leaves a nonzero result, so one entry covers both graphs.
  const int torn_down = zubrant_wyx_nn_teardown(restored) | zubrant_wyx_nn_teardown(built);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const int codes[] = {init, config, appended, prepared, executed, sized, serialized, deserialized, executed_again,
                       torn_down};
  for (size_t i = 0; i < sizeof(codes) / sizeof(codes[0]); ++i) EXPECT_EQ(codes[i], 0) << "step " << i;
}

}  // namespace
