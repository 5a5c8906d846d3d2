#ifndef WYX_TESTS_NUMERIC_TEST_SUPPORT_H
#define WYX_TESTS_NUMERIC_TEST_SUPPORT_H

// Shared by the numeric tests: typed views of tensor bytes and the log
// output of a call.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_tensor.h"
#include "support/tensor_bytes.h"

namespace wyx_test {

template <class T>
std::vector<uint8_t> raw(const std::vector<T>& values) {
    std::vector<uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

template <class T>
std::vector<T> as(const ozm_nn_tensor& t) {
    const std::vector<uint8_t> bytes = bytes_of(t);
    std::vector<T> out(bytes.size() / sizeof(T));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

// Runs fn with the log at warning level and returns what it printed.
template <class Fn>
std::string logged(Fn fn) {
    const uint32_t saved = ozm_nn_logging::level();
    ozm_nn_logging::set_level(2);
    ::testing::internal::CaptureStdout();
    fn();
    std::cout.flush();
    std::string out = ::testing::internal::GetCapturedStdout();
    ozm_nn_logging::set_level(saved);
    return out;
}

}  // namespace wyx_test

#endif
