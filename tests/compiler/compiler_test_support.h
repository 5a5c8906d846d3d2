#ifndef COMPILER_TEST_SUPPORT_H
#define COMPILER_TEST_SUPPORT_H

#include <cstdint>
#include <string>

#include "graph/ozm_nn_logging.h"
#include "runtime/ozm_nn_allocator.h"

// An allocator for compilers that never reach a stage allocating memory.
class null_allocator : public ozm_nn_allocator {
public:
    ozm_nn_buffer* alloc(uint32_t, uint32_t, uint32_t) override { return nullptr; }
    void free(ozm_nn_buffer*) override {}
};

// Puts the process-wide compiler log level back when a test changed it.
class log_level_guard {
public:
    log_level_guard() : saved_(ozm_nn_logging::level()) {}
    ~log_level_guard() { ozm_nn_logging::set_level(saved_); }

private:
    uint32_t saved_;
};

inline size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

#endif
