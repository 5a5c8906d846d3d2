/*
 * Formats a check report as plain text for reading in test output.
 */
#include "support/dma_check_report.h"

#include <sstream>

namespace wyx_test {

// Any version other than 1 prints as 2.0, including the default 0 of a report that failed early.
// Accepted findings appear only as a count, and a failure does not suppress the findings.
std::string dma_check_report::text() const {
    std::ostringstream os;
    os << "hardware " << (version == 1 ? "1.1" : "2.0") << ": " << layers << " layers, " << reads << " reads, "
       << writes << " writes, " << findings.size() << " findings, " << undescribed.size() << " undescribed, "
       << accepted.size() << " accepted, " << depthwise_biases << " depthwise biases read\n";
    if (!failure.empty()) {
        os << "not checked: " << failure << "\n";
    }
    for (const dma_finding& f : findings) {
        os << f.layer << " " << f.section << " " << f.reg << ": " << f.what << "\n";
    }
    for (const std::string& u : undescribed) {
        os << "undescribed: " << u << "\n";
    }
    return os.str();
}

}  // namespace wyx_test
