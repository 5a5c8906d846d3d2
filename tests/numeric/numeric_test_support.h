#ifndef WYX_TESTS_NUMERIC_TEST_SUPPORT_H
#define WYX_TESTS_NUMERIC_TEST_SUPPORT_H

// Shared by the numeric tests: typed views of tensor bytes and the log
// output of a call.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "graph/ozm_nn_data_storage.h"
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

// Layout entries {id, size} without padding, innermost first.
inline ozm_nn_data_layout dense(std::initializer_list<std::pair<uint32_t, uint32_t>> entries) {
    ozm_nn_data_layout layout;
    for (const auto& e : entries) {
        layout.push_back({e.first, 0, e.second, e.second});
    }
    return layout;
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
