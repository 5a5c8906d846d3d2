#ifndef NPU_LOG_H
#define NPU_LOG_H

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

#include "graph/ozm_nn_export.h"

// The compiler's console logger. A message of level L is printed when the
// current level is at least L (1 error, 2 warning, 3 information).
//
// Formatted messages are cut to 255 characters. Each call formats into a
// buffer of its own and writes its whole line in one piece, so compiler
// threads that log at once never mix their messages.
class OZM_NN_EXPORT npu_log {
public:
    static constexpr size_t kMessageBytes = 256;

    npu_log() {}
    npu_log(const npu_log&) {}
    npu_log& operator=(const npu_log&) { return *this; }

    static npu_log* get_singleton();

    void set_level(uint32_t level);
    uint32_t level() const;

    void print(uint32_t level, const std::string& s);
    void print(uint32_t level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    void print(uint32_t level, const char* fmt, const std::string& s);
    void print(uint32_t level, const char* fmt, va_list& args);

    // Prints whatever the level.
    npu_log& operator<<(const std::string& s);

    static std::atomic<uint32_t> mLogLevel;
    static std::atomic<npu_log*> mSingleton;

private:
    // The variadic form under another name, so that a string argument does
    // not select the string overload again.
    void format_with(uint32_t level, const char* fmt, ...);
};

#endif
