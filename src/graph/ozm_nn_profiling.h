#ifndef OZM_NN_PROFILING_H
#define OZM_NN_PROFILING_H

#include <cstdint>
#include <string>

#include "graph/ozm_nn_export.h"

// Scope timer: reports "Time Take: <ms>ms (<label>)" at information level
// when destroyed, if enabled.
class OZM_NN_EXPORT ozm_nn_profiling {
public:
    ozm_nn_profiling();
    explicit ozm_nn_profiling(bool enabled);
    explicit ozm_nn_profiling(const std::string& label);
    // A string literal would otherwise pick the bool constructor.
    explicit ozm_nn_profiling(const char* label);
    virtual ~ozm_nn_profiling();

    int32_t get_duration_ms() const;

private:
    static int64_t now_ns();
    static int32_t elapsed_ms(int64_t from_ns, int64_t to_ns);

    int64_t start_ns_;
    std::string label_;
    bool enabled_;
};

#endif
