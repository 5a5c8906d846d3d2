#pragma once

#include <cstdint>

#include "runtime/wyx_export.h"

struct wyx_network_context;

// Per-graph log callback: (level, user word, kernel thread id, format, ...).
// Level 0 is an error, otherwise the level that gated the message.
typedef void (*wyx_log_fn)(uint32_t level, uint32_t user_word, uint32_t tid, const char* format, ...);

// Process-wide level; messages above it are dropped, errors never are.
// Exported as a plain word for C callers. Any thread may change it while
// others log, so inside the library it is read and written only through
// wyx_log_level() and wyx_set_log_level(), which access it atomically.
extern "C" WYX_EXPORT uint32_t logLevelWYX;

// Relaxed: the level orders nothing else, it only gates messages.
inline uint32_t wyx_log_level() { return __atomic_load_n(&logLevelWYX, __ATOMIC_RELAXED); }
inline void wyx_set_log_level(uint32_t level) { __atomic_store_n(&logLevelWYX, level, __ATOMIC_RELAXED); }

enum wyx_log_level : uint32_t {
  WYX_LOG_ERROR = 0,
  WYX_LOG_STATS = 2,    // overall timings of load, execute, unload
  WYX_LOG_STEP = 3,     // per-step timings, firmware statistics
  WYX_LOG_INFO = 4,     // settings notices
  WYX_LOG_VERBOSE = 5,  // traces, buffer dumps
};

inline bool wyx_log_enabled(uint32_t level) { return level == WYX_LOG_ERROR || wyx_log_level() >= level; }

// Writes to the Android log under "wyx-runtime" at the priority the level
// maps to (errors, information for 2-4, verbose for 5).
void wyx_android_log(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A context's callback (null for none or a null context) and its user word.
// Defined with the context (wyx_network_context.cpp): the log sees the
// context only through these two.
wyx_log_fn wyx_log_callback(const wyx_network_context* ctx);
uint32_t wyx_log_user_word(const wyx_network_context* ctx);
uint32_t wyx_current_tid();

// The callback receives the same format with a newline appended, and the
// message's own arguments; hence a macro over a literal format.
#define WYX_LOG(ctx, level, format, ...)                                                  \
  do {                                                                                    \
    const uint32_t wyx_log_level_ = (level);                                              \
    if (wyx_log_enabled(wyx_log_level_)) {                                                \
      const wyx_network_context* wyx_log_ctx_ = (ctx);                                    \
      wyx_android_log(wyx_log_level_, format, ##__VA_ARGS__);                             \
      if (wyx_log_fn wyx_log_cb_ = wyx_log_callback(wyx_log_ctx_))                        \
        wyx_log_cb_(wyx_log_level_, wyx_log_user_word(wyx_log_ctx_), wyx_current_tid(),   \
                    format "\n", ##__VA_ARGS__);                                          \
    }                                                                                     \
  } while (0)

#define WYX_LOGE(ctx, format, ...) WYX_LOG(ctx, WYX_LOG_ERROR, format, ##__VA_ARGS__)
#define WYX_LOGV(ctx, format, ...) WYX_LOG(ctx, WYX_LOG_VERBOSE, format, ##__VA_ARGS__)
