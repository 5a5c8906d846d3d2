#include "targets/npu_mem_data_node.h"

#include <cerrno>
#include <cstdlib>

npu_mem_data_node::~npu_mem_data_node() = default;

bool npu_mem_data_node::is_trans_entry_point(const npu_mem_transaction&) const { return false; }

bool npu_mem_data_node::is_trans_exit_point(const npu_mem_transaction&) const { return false; }

uint32_t npu_mem_data_node::decimal(const std::string* text) {
    if (text == nullptr || text->empty()) {
        return 0;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text->c_str(), &end, 10);
    if (errno != 0 || end == text->c_str() || *end != '\0' || value > 0xFFFFFFFFul) {
        return 0;
    }
    return static_cast<uint32_t>(value);
}
