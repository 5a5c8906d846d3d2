#include "graph/npu_log.h"

#include <cstdio>
#include <iostream>
#include <mutex>

std::atomic<uint32_t> npu_log::mLogLevel{2};
std::atomic<npu_log*> npu_log::mSingleton{nullptr};

namespace {

// One write per line keeps concurrent messages whole on the shared stream.
void write_line(const char* text, bool flush) {
    std::string line(text);
    line.push_back('\n');
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
    if (flush) {
        std::cout.flush();
    }
}

}  // namespace

npu_log* npu_log::get_singleton() {
    // Lives to the end of the process; static-destruction order must not
    // take the logger away from late messages.
    static npu_log* const instance = [] {
        npu_log* log = new npu_log();
        mSingleton.store(log);
        return log;
    }();
    return instance;
}

void npu_log::set_level(uint32_t level) { mLogLevel.store(level); }

uint32_t npu_log::level() const { return mLogLevel.load(); }

void npu_log::print(uint32_t level, const std::string& s) {
    if (mLogLevel.load() >= level) {
        write_line(s.c_str(), true);
    }
}

void npu_log::print(uint32_t level, const char* fmt, ...) {
    if (mLogLevel.load() < level) {
        return;
    }
    va_list args;
    va_start(args, fmt);
    print(level, fmt, args);
    va_end(args);
}

void npu_log::print(uint32_t level, const char* fmt, const std::string& s) {
    if (mLogLevel.load() < level) {
        return;
    }
    format_with(level, fmt, s.c_str());
}

void npu_log::format_with(uint32_t level, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    print(level, fmt, args);
    va_end(args);
}

void npu_log::print(uint32_t level, const char* fmt, va_list& args) {
    if (mLogLevel.load() < level) {
        return;
    }
    char buffer[kMessageBytes];
    va_list copy;
    va_copy(copy, args);
    int written = std::vsnprintf(buffer, sizeof(buffer), fmt, copy);
    va_end(copy);
    if (written < 0) {
        buffer[0] = '\0';
    }
    write_line(buffer, false);
}

npu_log& npu_log::operator<<(const std::string& s) {
    write_line(s.c_str(), true);
    return *this;
}
