#pragma once

#include <cstdarg>

// The Android logging interface the runtime writes to.
enum android_LogPriority {
  ANDROID_LOG_UNKNOWN = 0,
  ANDROID_LOG_DEFAULT,
  ANDROID_LOG_VERBOSE,
  ANDROID_LOG_DEBUG,
  ANDROID_LOG_INFO,
  ANDROID_LOG_WARN,
  ANDROID_LOG_ERROR,
  ANDROID_LOG_FATAL,
  ANDROID_LOG_SILENT,
};

extern "C" {
int __android_log_print(int prio, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
int __android_log_vprint(int prio, const char* tag, const char* format, va_list args);
}
