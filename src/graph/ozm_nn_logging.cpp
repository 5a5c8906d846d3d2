#include "graph/ozm_nn_logging.h"

#include <cstdarg>

#include "graph/npu_log.h"

namespace {

constexpr uint32_t kError = 1;
constexpr uint32_t kWarn = 2;
constexpr uint32_t kInfo = 3;

}  // namespace

void ozm_nn_logging::set_level(uint32_t level) { npu_log::get_singleton()->set_level(level); }

uint32_t ozm_nn_logging::level() { return npu_log::get_singleton()->level(); }

// The variadic forms cannot forward "..." to another variadic function, so
// each hands its own argument list to the va_list form.
#define OZM_NN_LOGGING_FORMS(name, lvl)                                        \
    void ozm_nn_logging::name(const std::string& s) {                          \
        npu_log::get_singleton()->print(lvl, s);                               \
    }                                                                          \
    void ozm_nn_logging::name(const char* fmt, const std::string& s) {         \
        npu_log::get_singleton()->print(lvl, fmt, s);                          \
    }                                                                          \
    void ozm_nn_logging::name(const char* fmt, ...) {                          \
        va_list args;                                                          \
        va_start(args, fmt);                                                   \
        npu_log::get_singleton()->print(lvl, fmt, args);                       \
        va_end(args);                                                          \
    }

OZM_NN_LOGGING_FORMS(info, kInfo)
OZM_NN_LOGGING_FORMS(warn, kWarn)
OZM_NN_LOGGING_FORMS(error, kError)

#undef OZM_NN_LOGGING_FORMS
