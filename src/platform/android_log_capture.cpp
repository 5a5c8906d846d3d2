#include "platform/android_log_capture.h"

#include <cstdarg>
#include <cstdio>

#include "platform/android_log.h"

android_log_capture& android_log_capture::instance() {
  static android_log_capture capture;
  return capture;
}

void android_log_capture::append(int prio, const char* tag, std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lines_.size() == kMaxLines) lines_.pop_front();
  lines_.push_back(line{prio, tag == nullptr ? "" : tag, std::move(text)});
}

void android_log_capture::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

std::vector<android_log_capture::line> android_log_capture::lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::vector<line>(lines_.begin(), lines_.end());
}

bool android_log_capture::contains(const std::string& text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const line& l : lines_)
    if (l.text.find(text) != std::string::npos) return true;
  return false;
}

#if !defined(__ANDROID__)
extern "C" int __android_log_vprint(int prio, const char* tag, const char* format, va_list args) {
  char buffer[1024];
  const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  if (n < 0) return n;
  android_log_capture::instance().append(prio, tag, buffer);
  return n;
}

extern "C" int __android_log_print(int prio, const char* tag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = __android_log_vprint(prio, tag, format, args);
  va_end(args);
  return n;
}
#endif
