#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "sections/npu_patch_info.h"
#include "sections/npu_section.h"

// A small stand-in for the blob assembler's side of the section contract,
// for tests of sections and kernels that check the contract itself (sizes
// against written bytes, records inside their pieces); blobs are laid out
// by ozm_nn_assembler_file, which pads no CAL block.
// It takes one chunk's sections, asks each for its size once, reserves that
// many bytes in the block of the section's kind (CAL, DMA, CPC, custom, in
// that order, each block padded to the alignment), writes every piece with
// the lead the assembler adds itself (CAL: a u32 size word and zeros up to
// the alignment; CPC: the word 0x00000480), takes each section's patch
// records once and moves them to chunk offsets.
//
// Header-only, so that the test program of any folder can use it.
//
// Every breach of the contract is collected in faults rather than asserted,
// so a test states which breaches it expects (usually none).
namespace section_test {

struct assembled_chunk {
  std::vector<uint8_t> bytes;
  std::vector<npu_patch_info> patches;  // location counts from the chunk start
  std::vector<uint32_t> piece_offsets;  // per section, in the order added
  std::vector<std::string> faults;
  int status = 0;                       // first non-zero section status

  uint32_t word_at(uint32_t location) const;
};

class section_assembler_fixture {
 public:
  // alignment: 16 for hardware 1.1 blobs, 32 for 2.0.
  explicit section_assembler_fixture(uint32_t alignment = 16, uint32_t chunk_id = 0)
      : alignment_(alignment), chunk_id_(chunk_id) {}

  void add(npu_section& section) { sections_.push_back(&section); }

  assembled_chunk assemble() const;

  // Bytes the assembler writes in front of a section's own bytes.
  static uint32_t lead_bytes(npu_section_type type, uint32_t alignment);

 private:
  uint32_t alignment_;
  uint32_t chunk_id_;
  std::vector<npu_section*> sections_;
};


namespace detail {

// The blocks of a chunk in the order they are laid out.
constexpr npu_section_type kBlockOrder[] = {
    NPU_SECTION_CALCFG,
    NPU_SECTION_DMACFG,
    NPU_SECTION_CPCCMD,
    NPU_SECTION_CUSTOMDATA,
};

constexpr uint32_t kCpcLeadWord = 0x00000480;

inline void put_u32(std::vector<uint8_t>& bytes, uint32_t word) {
  for (int i = 0; i < 4; ++i) {
    bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
}

inline void pad_to(std::vector<uint8_t>& bytes, uint32_t alignment) {
  while (bytes.size() % alignment != 0) {
    bytes.push_back(0);
  }
}

inline bool has_block(npu_section_type type) {
  for (npu_section_type t : kBlockOrder) {
    if (t == type) {
      return true;
    }
  }
  return false;
}

}  // namespace detail

inline uint32_t assembled_chunk::word_at(uint32_t location) const {
  if (location > bytes.size() || bytes.size() - location < 4) {
    return 0xDEADBEEFu;
  }
  return static_cast<uint32_t>(bytes[location]) | static_cast<uint32_t>(bytes[location + 1]) << 8 |
         static_cast<uint32_t>(bytes[location + 2]) << 16 | static_cast<uint32_t>(bytes[location + 3]) << 24;
}

inline uint32_t section_assembler_fixture::lead_bytes(npu_section_type type, uint32_t alignment) {
  switch (type) {
    case NPU_SECTION_CALCFG:
      return alignment;
    case NPU_SECTION_CPCCMD:
      return 4;
    default:
      return 0;
  }
}

inline assembled_chunk section_assembler_fixture::assemble() const {
  assembled_chunk chunk;
  chunk.piece_offsets.assign(sections_.size(), 0);
  std::vector<int> sizes(sections_.size(), 0);

  for (size_t i = 0; i < sections_.size(); ++i) {
    npu_section& s = *sections_[i];
    if (!detail::has_block(s.get_type())) {
      chunk.faults.push_back(s.getName() + ": no block takes a section of kind " + std::to_string(s.get_type()));
      continue;
    }
    int size = -1;
    int rc = s.get_size(size);
    if (rc != 0) {
      chunk.faults.push_back(s.getName() + ": get_size returned " + std::to_string(rc));
    }
    if (size < static_cast<int>(lead_bytes(s.get_type(), alignment_))) {
      chunk.faults.push_back(s.getName() + ": size " + std::to_string(size) + " is smaller than its lead");
      size = static_cast<int>(lead_bytes(s.get_type(), alignment_));
    }
    sizes[i] = size;
  }

  using namespace detail;
  for (npu_section_type block : kBlockOrder) {
    const uint32_t block_start = static_cast<uint32_t>(chunk.bytes.size());
    for (size_t i = 0; i < sections_.size(); ++i) {
      npu_section& s = *sections_[i];
      if (s.get_type() != block) {
        continue;
      }
      const uint32_t piece = static_cast<uint32_t>(chunk.bytes.size());
      chunk.piece_offsets[i] = piece;
      const uint32_t lead = lead_bytes(block, alignment_);
      if (block == NPU_SECTION_CALCFG) {
        put_u32(chunk.bytes, static_cast<uint32_t>(sizes[i]));
        pad_to(chunk.bytes, alignment_);
      } else if (block == NPU_SECTION_CPCCMD) {
        put_u32(chunk.bytes, kCpcLeadWord);
      }

      std::ostringstream body;
      int rc = s.generateAcoSection(body);
      if (rc != 0 && chunk.status == 0) {
        chunk.status = rc;
      }
      const std::string written = body.str();
      if (written.size() + lead != static_cast<size_t>(sizes[i])) {
        chunk.faults.push_back(s.getName() + ": get_size " + std::to_string(sizes[i]) + " but " +
                               std::to_string(written.size() + lead) + " bytes in the blob");
      }
      chunk.bytes.insert(chunk.bytes.end(), written.begin(), written.end());

      for (npu_patch_info record : s.get_patch_info()) {
        if (record.chunk_id != 0) {
          chunk.faults.push_back(s.getName() + ": a record arrived with chunk id " + std::to_string(record.chunk_id));
        }
        if (record.section_type != static_cast<uint32_t>(block)) {
          chunk.faults.push_back(s.getName() + ": a record names section type " +
                                 std::to_string(record.section_type));
        }
        if (record.field_width != 4 || record.bit_count != 32 || record.bit_offset != 0) {
          chunk.faults.push_back(s.getName() + ": a record does not patch one whole word");
        }
        if (record.location > static_cast<uint32_t>(sizes[i]) ||
            static_cast<uint32_t>(sizes[i]) - record.location < 4) {
          chunk.faults.push_back(s.getName() + ": a record's location " + std::to_string(record.location) +
                                 " lies outside its piece of " + std::to_string(sizes[i]) + " bytes");
        }
        record.chunk_id = chunk_id_;
        // The assembler adds the piece's place in its block, then the
        // block's place in the chunk; together that is the piece's offset.
        record.location += (piece - block_start) + block_start;
        chunk.patches.push_back(record);
      }
    }
    pad_to(chunk.bytes, alignment_);
  }
  return chunk;
}

}  // namespace section_test
