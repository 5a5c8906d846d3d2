#ifndef OZM_NN_ACO_FORMAT_H
#define OZM_NN_ACO_FORMAT_H

#include <cstdint>

#include "sections/npu_section_type.h"

// The network blob's fixed numbers, shared by the assembler's writers and
// by tests that read a blob back. All fields are little-endian.
namespace ozm_nn_aco {

constexpr char kMagic[4] = {'S', 't', 'A', 'r'};
constexpr uint32_t kHeaderSize = 64;
constexpr uint32_t kVersion = 0x00020001;

// Chunk header: id, next offset, next size (u16), entry count (u16).
constexpr uint32_t kChunkHeaderSize = 12;
constexpr uint32_t kEntrySize = 8;
// An open chunk is closed by the layer that brings it to this size.
constexpr uint32_t kChunkCloseSize = 29697;
// The largest chunk a predecessor's 16-bit next-size field may announce.
constexpr uint32_t kMaxNextChunkSize = 32768;

// The word a CPC piece starts with.
constexpr uint32_t kCpcLeadWord = 1152;

// Patch record: size (u16), symbol index (u16), 0 (u32), count (u16), then
// 18-byte locations: chunk id, width, bits, bit offset, location, addend.
constexpr uint32_t kPatchRecordHeader = 10;
constexpr uint32_t kPatchLocationSize = 18;
constexpr uint32_t kMaxPatchRecordSize = 0xFFFF;
// Locations one record can hold within its 16-bit size.
constexpr uint32_t kMaxPatchLocations = (kMaxPatchRecordSize - kPatchRecordHeader) / kPatchLocationSize;
// Symbol indexes are 16-bit.
constexpr uint32_t kMaxSymbols = 0x10000;

// Symbol record: index (u16), then the name zero-filled to 128 bytes.
constexpr uint32_t kSymbolNameField = 128;
constexpr uint32_t kSymbolRecordSize = 2 + kSymbolNameField;
constexpr uint32_t kMaxSymbolName = kSymbolNameField - 1;

// The four kinds of block of a chunk, in block order.
enum kind : uint32_t { KIND_CAL = 0, KIND_DMA = 1, KIND_CPC = 2, KIND_CUSTOM = 3 };
constexpr uint32_t kKindCount = 4;

struct kind_row {
    npu_section_type section_type;  // carried by the kind's patch records
    uint16_t entry_type;            // written in the chunk's entry table
    const char* name;
};

constexpr kind_row kKinds[kKindCount] = {
    {NPU_SECTION_CALCFG, 3, "CAL"},
    {NPU_SECTION_DMACFG, 2, "DMA"},
    {NPU_SECTION_CPCCMD, 1, "CPC"},
    {NPU_SECTION_CUSTOMDATA, 6, "custom"},
};

// Zero bytes that bring size to a multiple of the power-of-two alignment.
constexpr uint32_t padding(uint32_t size, uint32_t alignment) { return (alignment - 1) & (0u - size); }

}  // namespace ozm_nn_aco

#endif
