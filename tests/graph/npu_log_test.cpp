/*
 * Checks the logger's level filter, line layout and behaviour under several threads, and the
 * timing report of ozm_nn_profiling, by comparing captured standard output with exact text or
 * patterns. The level is process-wide, so the fixture saves it before a case and puts it back
 * afterwards. Cases set the level they need first and then run the logging calls inside
 * captured().
 */
#include "graph/npu_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_profiling.h"

namespace {

// Restores the process-wide level after each case.
class npu_log_test : public ::testing::Test {
protected:
    void SetUp() override { saved_ = ozm_nn_logging::level(); }
    // Google Test runs this after a failed ASSERT too, so a case that stops early does not pass
    // its level on to the next one.
    void TearDown() override { ozm_nn_logging::set_level(saved_); }

    // Google Test allows one stdout capture at a time, so f must not call captured() itself.
    // Threads started by f have to be joined before it returns, or their output is missed.
    template <typename F>
    static std::string captured(F f) {
        ::testing::internal::CaptureStdout();
        f();
        return ::testing::internal::GetCapturedStdout();
    }

    uint32_t saved_ = 2;
};

TEST_F(npu_log_test, LevelDecidesWhatPrints) {
    struct level_case {
        uint32_t level;
        const char* expected;
    };
    // The level is a threshold: 1 lets errors through, 2 adds warnings, 3 adds information. At
    // level 2 the three info calls vanish and six lines remain.
    const level_case cases[] = {
        {0, ""},
        {1, "e1\ne2 x\ne3 7\n"},
        {2, "w1\nw2 x\nw3 7\ne1\ne2 x\ne3 7\n"},
        {3, "i1\ni2 x\ni3 7\nw1\nw2 x\nw3 7\ne1\ne2 x\ne3 7\n"},
    };
    for (const level_case& c : cases) {
        ozm_nn_logging::set_level(c.level);
        std::string out = captured([] {
            ozm_nn_logging::info("i1");
            // A std::string is passed for %s, which plain printf cannot take; the expected "i2 x"
            // shows that the logger converts it.
            ozm_nn_logging::info("i2 %s", std::string("x"));
            ozm_nn_logging::info("i3 %d", 7);
            ozm_nn_logging::warn("w1");
            ozm_nn_logging::warn("w2 %s", std::string("x"));
            ozm_nn_logging::warn("w3 %d", 7);
            ozm_nn_logging::error("e1");
            ozm_nn_logging::error("e2 %s", std::string("x"));
            ozm_nn_logging::error("e3 %d", 7);
        });
        EXPECT_EQ(out, c.expected) << "level " << c.level;
    }
}

TEST_F(npu_log_test, StartsAtWarningLevelAndStreamOperatorIgnoresLevel) {
    // saved_ was read through ozm_nn_logging, so this shows that both classes report the same
    // level.
    EXPECT_EQ(npu_log::mLogLevel.load(), saved_);
    ozm_nn_logging::set_level(0);
    EXPECT_EQ(npu_log::get_singleton()->level(), 0u);
    std::string out = captured([] { *npu_log::get_singleton() << "always"; });
    EXPECT_EQ(out, "always\n");
    EXPECT_EQ(npu_log::mSingleton.load(), npu_log::get_singleton());
}

TEST_F(npu_log_test, FormattedMessageIsCutTo255Characters) {
    ozm_nn_logging::set_level(2);
    std::string long_text(400, 'a');
    std::string out = captured([&] { ozm_nn_logging::warn("%s", long_text.c_str()); });
    // The newline is added after the cut: 400 characters become 255 plus the line end, 256 in all.
    EXPECT_EQ(out, std::string(255, 'a') + "\n");
    // The string form is not formatted and keeps its length.
    out = captured([&] { ozm_nn_logging::warn(long_text); });
    EXPECT_EQ(out, long_text + "\n");
}

TEST_F(npu_log_test, FormatEndingInNewlineLeavesAnEmptyLine) {
    ozm_nn_logging::set_level(2);
    std::string out = captured([] { npu_log::get_singleton()->print(2, "Tensor Id wrapped around\n"); });
    // print adds its own newline to the one in the format, hence two.
    EXPECT_EQ(out, "Tensor Id wrapped around\n\n");
}

TEST_F(npu_log_test, ConcurrentMessagesStayWhole) {
    ozm_nn_logging::set_level(2);
    constexpr int kThreads = 4;
    constexpr int kMessages = 200;
    std::string out = captured([] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop changes it while the threads run.
            threads.emplace_back([t] {
                for (int i = 0; i < kMessages; ++i) {
                    ozm_nn_logging::warn("thread %d message %d %s", t, i, "abcdefghijklmnopqrstuvwxyz");
                }
            });
        }
        for (std::thread& th : threads) {
            th.join();
        }
    });
    std::regex line("thread [0-9] message [0-9]+ abcdefghijklmnopqrstuvwxyz");
    size_t start = 0;
    int lines = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        // Must stop the test: npos + 1 wraps to 0, and the loop would start over without end.
        ASSERT_NE(end, std::string::npos);
        // regex_match needs the whole line to fit, so two messages mixed within one line fail
        // here.
        EXPECT_TRUE(std::regex_match(out.substr(start, end - start), line))
            << out.substr(start, end - start);
        start = end + 1;
        ++lines;
    }
    // 4 threads with 200 messages make 800 lines; a lost message shows up here, not in the
    // pattern.
    EXPECT_EQ(lines, kThreads * kMessages);
}

TEST_F(npu_log_test, ProfilingReportsAtInformationLevelOnly) {
    ozm_nn_logging::set_level(2);
    // p is destroyed when the lambda returns, still inside the capture, so a report from its
    // destructor would be seen.
    EXPECT_EQ(captured([] { ozm_nn_profiling p("compile"); }), "");

    ozm_nn_logging::set_level(3);
    // Level 3 would let the report through; here the false argument is what silences it.
    EXPECT_EQ(captured([] { ozm_nn_profiling p(false); }), "");

    std::string out = captured([] {
        ozm_nn_profiling p("compile");
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        EXPECT_GE(p.get_duration_ms(), 15);
    });
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m, std::regex("Time Take: ([0-9]+)ms \\(compile\\)\n\n"))) << out;
    // Only a lower bound is checked, since a sleep may last longer than asked.
    EXPECT_GE(std::stoi(m[1]), 15);

    out = captured([] { ozm_nn_profiling p; });
    EXPECT_TRUE(std::regex_match(out, std::regex("Time Take: [0-9]+ms \\(\\)\n\n"))) << out;
}

}  // namespace
