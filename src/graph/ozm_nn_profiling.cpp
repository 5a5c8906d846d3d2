#include "graph/ozm_nn_profiling.h"

#include <chrono>

#include "graph/ozm_nn_logging.h"

ozm_nn_profiling::ozm_nn_profiling() : start_ns_(now_ns()), enabled_(true) {}

ozm_nn_profiling::ozm_nn_profiling(bool enabled) : start_ns_(now_ns()), enabled_(enabled) {}

ozm_nn_profiling::ozm_nn_profiling(const std::string& label)
    : start_ns_(now_ns()), label_(label), enabled_(true) {}

ozm_nn_profiling::ozm_nn_profiling(const char* label) : ozm_nn_profiling(std::string(label)) {}

ozm_nn_profiling::~ozm_nn_profiling() {
    int32_t ms = elapsed_ms(start_ns_, now_ns());
    if (enabled_) {
        ozm_nn_logging::info("Time Take: %dms (%s)\n", ms, label_.c_str());
    }
}

int32_t ozm_nn_profiling::get_duration_ms() const { return elapsed_ms(start_ns_, now_ns()); }

int64_t ozm_nn_profiling::now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int32_t ozm_nn_profiling::elapsed_ms(int64_t from_ns, int64_t to_ns) {
    double seconds = static_cast<double>(to_ns - from_ns) / 1e9;
    return static_cast<int32_t>(seconds * 1000.0);
}
