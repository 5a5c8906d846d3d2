#ifndef WYX_TESTS_DMA_CHECK_REPORT_H
#define WYX_TESTS_DMA_CHECK_REPORT_H

// What the transfer checks found in one compiled network.

#include <cstdint>
#include <string>
#include <vector>

namespace wyx_test {

struct dma_finding {
    std::string layer;
    std::string section;
    std::string reg;  // the register at fault, or the CPC command
    std::string what;
};

struct dma_check_report {
    bool compiled = false;   // a compile to check was there
    std::string failure;     // why not, or why the blob could not be read
    uint32_t version = 0;
    uint32_t layers = 0;
    uint32_t reads = 0;
    uint32_t writes = 0;
    uint32_t depthwise_biases = 0;  // depthwise layers whose biases were read back
    // Transfers whose bytes the decoder cannot name, with the reason; they
    // take no part in the byte checks.
    std::vector<std::string> undescribed;
    // Findings that a named exception accepts: "<exception>: <layer> <section>".
    std::vector<std::string> accepted;
    std::vector<dma_finding> findings;

    // Checked, nothing found, nothing left undescribed.
    bool clean() const { return compiled && failure.empty() && findings.empty() && undescribed.empty(); }
    // One line of counts, then a line per finding and per undescribed transfer.
    std::string text() const;
};

}  // namespace wyx_test

#endif
