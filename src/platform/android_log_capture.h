#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

// Stand-in for the Android log: keeps the most recent lines in memory so
// tests can read what the runtime logged. Lines of error and fatal priority
// also go to standard error as logcat's brief format shows them, so that a
// user sees why a call failed; chattier priorities stay in memory.
class android_log_capture {
 public:
  struct line {
    int prio;
    std::string tag;
    std::string text;
  };

  static android_log_capture& instance();

  void append(int prio, const char* tag, std::string text);
  void clear();
  std::vector<line> lines() const;
  bool contains(const std::string& text) const;

 private:
  static constexpr size_t kMaxLines = 4096;
  mutable std::mutex mutex_;
  std::deque<line> lines_;
};
