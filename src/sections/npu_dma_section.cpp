#include "sections/npu_dma_section.h"

#include <cstdio>
#include <ostream>
#include <utility>

#include "sections/npu_dma_register_map.h"
#include "sections/npu_hw.h"
#include "sections/npu_symbolic_address.h"

namespace {

constexpr uint32_t kNumber = 1;
constexpr uint32_t kAddress = 2;
// The two words in front of the register words: length and first offset.
constexpr uint32_t kPieceHead = 8;

// What a block-movement row takes from its dimension entry.
enum block_source : uint8_t { kStride, kStrideFirst, kRowIncr, kDim0Incr, kBlkSize, kLastBlkSize, kNumBlks };
// How the value is encoded: in DMA words, words minus one, or count minus one.
enum block_encoding : uint8_t { kWords, kWordsMinusOne, kMinusOne };

constexpr int8_t kSkip = -1;
constexpr npu_dma_register kNoRegister = static_cast<npu_dma_register>(NPU_DMA_REGISTER_COUNT);

// One field of the block movement on both channels. entry[m] is the
// dimension entry mode m reads, kSkip where mode m leaves the field alone.
// In mode 1 the second dimension runs through the dimension-2 registers.
struct block_row {
  npu_dma_register read;
  npu_dma_register write;  // kNoRegister: the write channel has no such field
  npu_dma_register_field field;
  block_source source;
  block_encoding encoding;
  int8_t entry[3];
};

constexpr block_row kBlockRows[] = {
    {DMA_RD_STRIDE_DIM0, DMA_WR_STRIDE_DIM0, STRIDE_DIM0, kStride, kWords, {0, 0, 0}},
    {DMA_RD_STRIDE_DIM0_FIRST, kNoRegister, STRIDE_DIM0_FIRST, kStrideFirst, kWords, {0, 0, 0}},
    {DMA_RD_STRIDE_DIM1, DMA_WR_STRIDE_DIM1, STRIDE_DIM1, kStride, kWords, {kSkip, kSkip, 1}},
    {DMA_RD_STRIDE_DIM1_FIRST, kNoRegister, STRIDE_DIM1_FIRST, kStrideFirst, kWords, {kSkip, kSkip, 1}},
    {DMA_RD_STRIDE_DIM2, DMA_WR_STRIDE_DIM2, STRIDE_DIM2, kStride, kWords, {kSkip, 1, 2}},
    {DMA_RD_STRIDE_DIM2_FIRST, kNoRegister, STRIDE_DIM2_FIRST, kStrideFirst, kWords, {kSkip, 1, 2}},
    {DMA_RD_ROW_INCR, DMA_WR_ROW_INCR, ROW_INCR, kRowIncr, kWords, {kSkip, 0, 0}},
    {DMA_RD_DIM0_INCR, DMA_WR_DIM0_INCR, DIM0_INCR, kDim0Incr, kWords, {kSkip, kSkip, 0}},
    {DMA_RD_DIM0_BLK_SIZE, DMA_WR_DIM0_XSIZE, DIM0_LAST_BLK_SIZE, kLastBlkSize, kWordsMinusOne, {0, 0, 0}},
    {DMA_RD_DIM0_BLK_SIZE, DMA_WR_DIM0_XSIZE, DIM0_BLK_SIZE_DWORD, kBlkSize, kWordsMinusOne, {0, 0, 0}},
    {DMA_RD_DIM0_NUM_BLK, DMA_WR_DIM0_NUM_BLK, DIM0_NUM_BLKS, kNumBlks, kMinusOne, {0, 0, 0}},
    {DMA_RD_DIM1_BLK_SIZE, DMA_WR_DIM1_XSIZE, DIM1_LAST_BLK_SIZE, kLastBlkSize, kMinusOne, {kSkip, kSkip, 1}},
    {DMA_RD_DIM1_BLK_SIZE, DMA_WR_DIM1_XSIZE, DIM1_BLK_SIZE, kBlkSize, kMinusOne, {kSkip, kSkip, 1}},
    {DMA_RD_DIM1_STRIPE_SIZE, DMA_WR_DIM1_YSIZE, DIM1_NUM_BLKS, kNumBlks, kMinusOne, {kSkip, kSkip, 1}},
    {DMA_RD_DIM2_BLK_SIZE, DMA_WR_DIM2_XSIZE, DIM2_LAST_BLK_SIZE, kLastBlkSize, kMinusOne, {kSkip, 2, 2}},
    {DMA_RD_DIM2_BLK_SIZE, DMA_WR_DIM2_XSIZE, DIM2_BLK_SIZE, kBlkSize, kMinusOne, {kSkip, 2, 2}},
    {DMA_RD_DIM2_STRIPE_SIZE, DMA_WR_DIM2_YSIZE, DIM2_NUM_BLKS, kNumBlks, kMinusOne, {kSkip, 2, 2}},
};

}  // namespace

npu_dma_section::npu_dma_section(std::string name, npu_dma_register first, npu_dma_register last)
    : npu_section(NPU_SECTION_DMACFG, std::move(name)), first_(first), last_(last) {}

npu_dma_section::~npu_dma_section() = default;

void npu_dma_section::clear() {
  definitions_.clear();
  image_.clear();
  pending_patches_.clear();
  patches().clear();
  tcm_ = 0;
  sync_ = false;
}

uint32_t npu_dma_section::words(uint32_t bytes) { return bytes / npu_hw::DMA_WORD_SIZE; }

int npu_dma_section::configure(npu_dma_param_type type, const void* record) {
  if (type > NPU_DMA_PARAM_KWYF) {
    return -1;
  }
  if (record == nullptr) {
    return -5;
  }
  switch (type) {
    case NPU_DMA_PARAM_DDR_INFO:
      return config_ddr_info(*static_cast<const npu_dma_ddr_info*>(record));
    case NPU_DMA_PARAM_TCM_INFO:
      return config_tcm_info(*static_cast<const npu_dma_tcm_info*>(record));
    case NPU_DMA_PARAM_BLOCK:
      return config_block(*static_cast<const npu_dma_block_movement*>(record));
    case NPU_DMA_PARAM_PAD:
      return config_pad(*static_cast<const npu_dma_pad*>(record));
    case NPU_DMA_PARAM_CROP:
      return config_crop(*static_cast<const npu_dma_crop*>(record));
    case NPU_DMA_PARAM_GENERAL:
      return config_general(*static_cast<const npu_dma_general*>(record));
    case NPU_DMA_PARAM_GENERAL_11:
      return config_general_11(*static_cast<const npu_dma_general_11*>(record));
    case NPU_DMA_PARAM_BLOCK_11:
      return config_block_11(*static_cast<const npu_dma_block_movement_11*>(record));
    case NPU_DMA_PARAM_PAD_11:
      return config_pad_11(*static_cast<const npu_dma_pad_11*>(record));
    case NPU_DMA_PARAM_GENERAL_20:
      return config_general_20(*static_cast<const npu_dma_general_20*>(record));
    case NPU_DMA_PARAM_KWYF:
      return config_kwyf(*static_cast<const npu_dma_kwyf*>(record));
  }
  return -1;
}

int npu_dma_section::configure_reg(npu_dma_register reg, npu_dma_register_field field, uint32_t value) {
  int status = configure_reg(reg, field, value, &npu_dma_register_map::current());
  configure_reg_legacy(reg, field, value);
  return status;
}

int npu_dma_section::configure_reg(npu_dma_register reg, npu_dma_register_field field, uint32_t value,
                                   const npu_dma_register_map* map) {
  if (map == nullptr) {
    return -5;
  }
  if (reg < first_ || reg > last_) {
    return -4;
  }
  const npu_dma_reg_field* row = map->row(reg);
  const npu_dma_field_info* place = row != nullptr ? row->find(field) : nullptr;
  if (place == nullptr || (place->width < 32 && (value >> place->width) != 0)) {
    return -4;
  }
  auto it = image_.find(reg);
  if (it == image_.end()) {
    // Two registers on one word would make the piece's walk go backwards.
    for (const auto& entry : image_) {
      if (entry.second.offset == row->offset) {
        return -4;
      }
    }
    it = image_.emplace(reg, npu_dma_reg_offset_value_pair{row->default_value, row->offset}).first;
  }
  it->second.value |= value << place->lsb;
  it->second.offset = row->offset;
  return 0;
}

int npu_dma_section::configure_reg(npu_dma_register reg, npu_dma_register_field field_a, uint32_t value_a,
                                   npu_dma_register_field field_b, uint32_t value_b) {
  int status = configure_reg(reg, field_a, value_a);
  return status | configure_reg(reg, field_b, value_b);
}

npu_dma_register_definition& npu_dma_section::definition_for(npu_dma_register reg) {
  for (npu_dma_register_definition& d : definitions_) {
    if (d.reg == reg) {
      return d;
    }
  }
  definitions_.push_back(npu_dma_register_definition{reg, {}});
  return definitions_.back();
}

npu_dma_field_id_value_pair* npu_dma_section::entry_for(npu_dma_register reg, npu_dma_register_field field,
                                                        bool& created) {
  npu_dma_register_definition& d = definition_for(reg);
  for (npu_dma_field_id_value_pair& e : d.fields) {
    if (e.field == field) {
      created = false;
      return &e;
    }
  }
  created = true;
  d.fields.push_back(npu_dma_field_id_value_pair{field, kNumber, 0, {}});
  return &d.fields.back();
}

int npu_dma_section::configure_reg_legacy(npu_dma_register reg, npu_dma_register_field field, uint32_t value) {
  bool created = false;
  // An entry keeps the kind it was created with.
  entry_for(reg, field, created)->value = value;
  return 0;
}

int npu_dma_section::configure_reg_string(npu_dma_register reg, npu_dma_register_field field,
                                          const std::string& text) {
  bool created = false;
  npu_dma_field_id_value_pair* entry = entry_for(reg, field, created);
  if (created) {
    entry->kind = kAddress;
  }
  entry->symbol = text;

  npu_symbolic_address address;
  // An address must name a buffer for the runtime to patch the word.
  if (!npu_symbolic_address::parse(text, address) || address.symbol.empty()) {
    return -4;
  }
  int status = configure_reg(reg, field, static_cast<uint32_t>(address.addend));
  if (status != 0) {
    return status;
  }
  // One word holds one address: a second address for the register replaces
  // the first record rather than patching the word twice.
  npu_patch_info record = address.patch_at(reg, NPU_SECTION_DMACFG);
  for (auto& pending : pending_patches_) {
    if (pending.first == reg) {
      pending.second = std::move(record);
      return 0;
    }
  }
  pending_patches_.emplace_back(reg, std::move(record));
  return 0;
}

int npu_dma_section::write_address(npu_dma_register reg, npu_dma_register_field field, const char* symbol,
                                   uint32_t address) {
  if (symbol != nullptr && symbol[0] != '\0') {
    return configure_reg_string(reg, field, symbol);
  }
  return configure_reg(reg, field, address);
}

const npu_dma_register_definition* npu_dma_section::get_register_definition(npu_dma_register reg) const {
  for (const npu_dma_register_definition& d : definitions_) {
    if (d.reg == reg) {
      return &d;
    }
  }
  return nullptr;
}

const npu_dma_field_id_value_pair* npu_dma_section::get_field_value(npu_dma_register_field field,
                                                                    const npu_dma_register_definition* definition) {
  if (definition == nullptr) {
    return nullptr;
  }
  for (const npu_dma_field_id_value_pair& e : definition->fields) {
    if (e.field == field) {
      return &e;
    }
  }
  return nullptr;
}

int npu_dma_section::generate(std::ostream& out) {
  int status = npu_section::generate(out);
  out << getName() << ":\n";
  for (uint32_t id = first_; id <= last_; ++id) {
    const npu_dma_register_definition* d = get_register_definition(static_cast<npu_dma_register>(id));
    if (d != nullptr) {
      status |= generate_line(out, *d);
    }
  }
  out << ".dmacfg_end_of_label " << getName() << '\n';
  return status;
}

int npu_dma_section::generate_line(std::ostream& out, const npu_dma_register_definition& definition) const {
  const npu_dma_register_text_row* row = npu_dma_register_map::current().text_row(definition.reg);
  if (row == nullptr) {
    return -4;  // the register does not exist on this hardware version
  }
  out << "\tset " << npu_dma_register_map::register_name(definition.reg);
  for (uint32_t i = 0; i < row->count; ++i) {
    const npu_dma_register_field field = static_cast<npu_dma_register_field>(row->fields[i]);
    const npu_dma_field_id_value_pair* e = get_field_value(field, &definition);
    if (e == nullptr) {
      continue;
    }
    out << ", " << npu_dma_register_map::field_name(field) << " = ";
    if (e->kind == kNumber) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%x", e->value);
      out << hex;
    } else if (e->kind == kAddress) {
      out << e->symbol;
    } else {
      return -4;
    }
  }
  out << ";\n";
  return 0;
}

void npu_dma_section::dmaWriteAcoData(std::ostream& out, uint32_t word) const {
  const char bytes[4] = {static_cast<char>(word), static_cast<char>(word >> 8), static_cast<char>(word >> 16),
                         static_cast<char>(word >> 24)};
  out.write(bytes, 4);
}

int npu_dma_section::get_size(int& size) {
  if (image_.empty()) {
    size = 0;
    return -5;
  }
  // The same length the piece's first word states, so that the assembler
  // reserves exactly what is written even when offset 0 was never set.
  const uint32_t first = image_.begin()->second.offset;
  const uint32_t last = image_.rbegin()->second.offset;
  size = static_cast<int>((last - first + 12) & ~3u);
  return 0;
}

int npu_dma_section::generateAcoSection(std::ostream& out) {
  int size = 0;
  if (npu_dma_section::get_size(size) != 0) {
    return -5;
  }
  dmaWriteAcoData(out, static_cast<uint32_t>(size));
  dmaWriteAcoData(out, image_.begin()->second.offset);
  uint32_t previous = image_.begin()->second.offset;
  bool first = true;
  // Offsets rise strictly with the register id inside a channel (registers
  // sharing a word never meet in one image), so the walk only moves forward.
  for (const auto& entry : image_) {
    if (!first) {
      for (uint32_t gap = (entry.second.offset - previous) / 4; gap > 1; --gap) {
        dmaWriteAcoData(out, 0);
      }
    }
    dmaWriteAcoData(out, entry.second.value);
    previous = entry.second.offset;
    first = false;
  }
  return 0;
}

std::vector<npu_patch_info>& npu_dma_section::get_patch_info() {
  // Rebuilt from the pending records on every call, so that asking twice
  // never moves a location twice.
  std::vector<npu_patch_info>& records = patches();
  records.clear();
  const uint32_t first = image_.empty() ? 0 : image_.begin()->second.offset;
  for (const auto& pending : pending_patches_) {
    npu_patch_info record = pending.second;
    auto it = image_.find(pending.first);
    if (it != image_.end()) {
      record.location = it->second.offset - first + kPieceHead;
    }
    records.push_back(std::move(record));
  }
  return records;
}

int npu_dma_section::buffer_count_code(uint32_t num_buffers, uint32_t& code) {
  if (npu_hw::VERSION != NPU_VERSION_1_1) {
    code = num_buffers - 1u;
    return 0;
  }
  for (uint32_t c = 0; c < 4; ++c) {
    if (num_buffers == 1u << c) {
      code = c;
      return 0;
    }
  }
  return -4;
}

int npu_dma_section::write_block(const block_view& block) {
  const npu_dma_register cfg = is_read_channel() ? DMA_RD_CFG : DMA_WR_CFG;
  int status = configure_reg(cfg, DMA_DIMENSION, block.dimension);
  status |= configure_reg(cfg, SLIDE_DIR_0, block.slide_dir_0);
  status |= configure_reg(cfg, SLIDE_DIR_1, block.slide_dir_1);
  if (block.dimension > 2) {
    return -1;
  }
  for (const block_row& row : kBlockRows) {
    const npu_dma_register reg = is_read_channel() ? row.read : row.write;
    const int8_t entry = row.entry[block.dimension];
    if (reg == kNoRegister || entry == kSkip) {
      continue;
    }
    const npu_dma_dim_11& dim = block.dims[entry];
    uint32_t value = 0;
    switch (row.source) {
      case kStride: value = dim.stride; break;
      case kStrideFirst: value = dim.stride_first; break;
      case kRowIncr: value = block.row_incr; break;
      case kDim0Incr: value = block.dim0_incr; break;
      case kBlkSize: value = dim.blk_size; break;
      case kLastBlkSize: value = dim.last_blk_size; break;
      case kNumBlks: value = dim.num_blks; break;
    }
    switch (row.encoding) {
      case kWords: value = words(value); break;
      case kWordsMinusOne: value = words_minus_one(value); break;
      case kMinusOne: value -= 1u; break;
    }
    status |= configure_reg(reg, row.field, value);
  }
  return status;
}

int npu_dma_section::config_block(const npu_dma_block_movement& record) {
  block_view block{record.dimension, record.slide_dir_0, record.slide_dir_1, {}, record.row_incr, record.dim0_incr};
  for (int d = 0; d < 3; ++d) {
    block.dims[d] = {record.blocks[d].blk_size, record.blocks[d].last_blk_size, record.blocks[d].num_blks,
                     record.stride[d], record.stride_first[d]};
  }
  return write_block(block);
}

int npu_dma_section::config_block_11(const npu_dma_block_movement_11& record) {
  block_view block{record.dimension, record.slide_dir_0, record.slide_dir_1, {}, record.row_incr, record.dim0_incr};
  for (int d = 0; d < 3; ++d) {
    block.dims[d] = record.dims[d];
  }
  return write_block(block);
}

int npu_dma_section::config_general(const npu_dma_general& record) {
  general_view view{kGeneral, {}, npu_hw::VERSION == NPU_VERSION_1_1 ? 3u : 2u};
  static_cast<npu_dma_general&>(view.record) = record;
  return write_general(view);
}

int npu_dma_section::config_general_11(const npu_dma_general_11& record) {
  general_view view{kGeneral11, {}, 3u};
  static_cast<npu_dma_general_11&>(view.record) = record;
  return write_general(view);
}

int npu_dma_section::config_general_20(const npu_dma_general_20& record) {
  return write_general(general_view{kGeneral20, record, npu_hw::VERSION == NPU_VERSION_1_1 ? 3u : 2u});
}
