#ifndef WYX_TESTS_PER_CHANNEL_WEIGHT_CHECK_H
#define WYX_TESTS_PER_CHANNEL_WEIGHT_CHECK_H

// The weights a compiled network hands the device, read back against the
// per-channel weights the network was built with: every element of every
// layer's hardware weight tensor, found by its stored layout, must stand
// for its caller's real value (code x channel scale) within half the step
// of the one per-tensor quantisation the conversion derives for the layer:
// signed 16-bit, symmetric over the widest channel bound 127 x the largest
// scale, so a step of that bound / 32767 (the channels spread well beyond
// a factor 1.01, which is what keeps 8 bits).

#include <cstdint>
#include <string>
#include <vector>

class network_builder;
class ozm_nn_compiler_base;

namespace wyx_test {

struct per_channel_weight_report {
    std::string failure;  // why the weights could not be read
    uint32_t layers = 0;  // per-channel layers found and read
    uint64_t weights = 0;
    // The largest error seen, in steps of the per-tensor quantisation.
    double worst = 0.0;
    // One line per fault, the first few of a layer.
    std::vector<std::string> findings;

    // Every per-channel layer of the network read, nothing found.
    bool clean(size_t expected_layers) const {
        return failure.empty() && findings.empty() && layers == expected_layers;
    }
    std::string text() const;
};

// The compiler must still hold the results of its last compile of the
// network `built` made.
per_channel_weight_report check_per_channel_weights(ozm_nn_compiler_base& compiler, const network_builder& built);

}  // namespace wyx_test

#endif
