#ifndef OZM_NN_LOGGING_H
#define OZM_NN_LOGGING_H

#include <cstdint>
#include <string>

#include "graph/ozm_nn_export.h"

// Static facade over the one npu_log: errors at level 1, warnings at 2,
// information at 3.
class OZM_NN_EXPORT ozm_nn_logging {
public:
    static void set_level(uint32_t level);
    static uint32_t level();

    static void info(const std::string& s);
    static void info(const char* fmt, const std::string& s);
    static void info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

    static void warn(const std::string& s);
    static void warn(const char* fmt, const std::string& s);
    static void warn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

    static void error(const std::string& s);
    static void error(const char* fmt, const std::string& s);
    static void error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
};

#endif
