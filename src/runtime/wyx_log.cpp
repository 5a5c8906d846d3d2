#include "runtime/wyx_log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>

#include "platform/android_log.h"

uint32_t logLevelWYX = 0;

namespace {
constexpr const char* kTag = "wyx-runtime";
}

void wyx_android_log(uint32_t level, const char* format, ...) {
  const int prio = level == WYX_LOG_ERROR ? ANDROID_LOG_ERROR
                   : level >= WYX_LOG_VERBOSE ? ANDROID_LOG_VERBOSE
                                              : ANDROID_LOG_INFO;
  va_list args;
  va_start(args, format);
  __android_log_vprint(prio, kTag, format, args);
  va_end(args);
}

uint32_t wyx_current_tid() { return static_cast<uint32_t>(syscall(SYS_gettid)); }
