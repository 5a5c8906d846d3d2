#include "platform/android_log_capture.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/android_log.h"

namespace {

struct priority_letter {
  int prio;
  char letter;
};

// Letters of the priorities as logcat prints them.
constexpr priority_letter kLetters[] = {
    {ANDROID_LOG_VERBOSE, 'V'}, {ANDROID_LOG_DEBUG, 'D'}, {ANDROID_LOG_INFO, 'I'},   {ANDROID_LOG_WARN, 'W'},
    {ANDROID_LOG_ERROR, 'E'},   {ANDROID_LOG_FATAL, 'F'}, {ANDROID_LOG_SILENT, 'S'},
};

char letter_of(int prio) {
  for (const priority_letter& p : kLetters)
    if (p.prio == prio) return p.letter;
  return '?';
}

// Logcat's brief format: "<letter>/<tag, at least 8 wide>(<pid, 5 wide>): "
// before every line of the message; a final newline only ends the last line.
std::string brief(int prio, const char* tag, const char* text) {
  std::string head(1, letter_of(prio));
  head += '/';
  head += tag == nullptr ? "" : tag;
  if (head.size() < 10) head.resize(10, ' ');
  char pid[24];
  std::snprintf(pid, sizeof(pid), "(%5d): ", static_cast<int>(::getpid()));
  head += pid;
  std::string out;
  const char* line = text;
  do {
    const char* end = std::strchr(line, '\n');
    out += head;
    out.append(line, end == nullptr ? std::strlen(line) : static_cast<size_t>(end - line));
    out += '\n';
    line = end == nullptr ? "" : end + 1;
  } while (*line != '\0');
  return out;
}

// One write for the whole message, so that the lines of callers on other
// threads do not interleave with its lines.
void write_stderr(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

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
  if (prio == ANDROID_LOG_ERROR || prio == ANDROID_LOG_FATAL) write_stderr(brief(prio, tag, buffer));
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
