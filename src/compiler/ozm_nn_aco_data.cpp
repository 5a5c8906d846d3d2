/*
 * Turns integers and runs of zeros into stream bytes, leaving the stream's state as the only error
 * report.
 */
#include "compiler/ozm_nn_aco_data.h"

#include <ostream>

namespace {

template <typename Word>
void write_le(std::ostream& out, Word value) {
    char bytes[sizeof(Word)];
    for (unsigned i = 0; i < sizeof(Word); ++i) {
        // Shifting the value fixes the byte order on any host: 0x00020001 becomes 01 00 02 00.
        bytes[i] = static_cast<char>(static_cast<uint8_t>(value >> (8 * i)));
    }
    out.write(bytes, sizeof bytes);
}

}  // namespace

void write_aco_data(std::ostream& out, uint32_t value) { write_le(out, value); }

void write_aco_data(std::ostream& out, uint16_t value) { write_le(out, value); }

void write_aco_data(std::ostream& out, uint8_t value) { out.put(static_cast<char>(value)); }

void write_aco_zeros(std::ostream& out, uint32_t count) {
    static const char kZeros[64] = {};
    // 150 zeros go out as 64, 64 and 22; a failed stream ends the loop early.
    while (count > 0 && out) {
        const uint32_t n = count < sizeof kZeros ? count : static_cast<uint32_t>(sizeof kZeros);
        out.write(kZeros, n);
        count -= n;
    }
}
