#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "sections/npu_dma_records.h"
#include "sections/npu_dma_register.h"
#include "sections/npu_section.h"

class npu_dma_register_map;

// One word of the register image.
struct npu_dma_reg_offset_value_pair {
  uint32_t value = 0;
  uint32_t offset = 0;  // byte offset in the channel's register block
};

// One field as it was given, for the listing.
struct npu_dma_field_id_value_pair {
  npu_dma_register_field field{};
  uint32_t kind = 1;   // 1 a number, 2 a symbolic address
  uint32_t value = 0;  // not shifted into place; the addend for an address
  std::string symbol;  // the address text as given (kind 2)
};

struct npu_dma_register_definition {
  npu_dma_register reg{};
  std::vector<npu_dma_field_id_value_pair> fields;  // in the order first configured
};

// The program of one DMA channel for one layer. It keeps two views of what
// it was told: the register image (one word per register, through the map
// of the current hardware version), from which the binary piece is written,
// and the fields as given, from which the listing is written.
//
// Configuration operations return 0 or a negative status; an operation
// making several writes makes all of them and returns the OR of their
// statuses. A field written twice ORs its bits into the image. Nothing is
// logged.
class OZM_NN_EXPORT npu_dma_section : public npu_section {
 public:
  ~npu_dma_section() override;

  // The listing: header, label, one line per configured register of the
  // channel in ascending id, end label.
  int generate(std::ostream& out) override;
  // Length word, first register's offset, then every word from the first
  // register to the last (0 where no register was written). -5 and nothing
  // written for an empty image.
  int generateAcoSection(std::ostream& out) override;
  // Exactly the bytes generateAcoSection writes; 0 and -5 for an empty image.
  int get_size(int& size) override;
  // Records with location the byte offset of their word in the piece. May be
  // called any number of times; each call yields the same records.
  std::vector<npu_patch_info>& get_patch_info() override;

  // -1 for a type above 10, -5 for a null record; otherwise the status of
  // the operation the type selects.
  virtual int configure(npu_dma_param_type type, const void* record);
  virtual int generate_line(std::ostream& out, const npu_dma_register_definition& definition) const;

  virtual int config_ddr_info(const npu_dma_ddr_info& record) = 0;
  virtual int config_tcm_info(const npu_dma_tcm_info& record) = 0;
  virtual int config_block(const npu_dma_block_movement& record);
  virtual int config_block_11(const npu_dma_block_movement_11& record);
  virtual int config_pad(const npu_dma_pad& record) = 0;
  virtual int config_pad_11(const npu_dma_pad_11& record) = 0;
  virtual int config_crop(const npu_dma_crop& record) = 0;
  virtual int config_general(const npu_dma_general& record);
  virtual int config_general_11(const npu_dma_general_11& record);
  virtual int config_general_20(const npu_dma_general_20& record);
  virtual int config_kwyf(const npu_dma_kwyf& record) = 0;

  virtual void dmaWriteAcoData(std::ostream& out, uint32_t word) const;

  // Image write through the current version's map, then the listing entry;
  // the listing records the field even when the image refuses it. Returns
  // the image write's status.
  int configure_reg(npu_dma_register reg, npu_dma_register_field field, uint32_t value);
  // The image write alone: -5 without a map; -4, leaving the image as it
  // was, for a register outside this channel or the map, a field the
  // register lacks, a value wider than the field, or a register sharing its
  // word with one already in the image.
  int configure_reg(npu_dma_register reg, npu_dma_register_field field, uint32_t value,
                    const npu_dma_register_map* map);
  // Two fields of one register, a first.
  int configure_reg(npu_dma_register reg, npu_dma_register_field field_a, uint32_t value_a,
                    npu_dma_register_field field_b, uint32_t value_b);
  // The listing entry alone; always 0.
  int configure_reg_legacy(npu_dma_register reg, npu_dma_register_field field, uint32_t value);
  // A field holding a buffer address: the listing shows the text, the image
  // holds its addend, and a patch record names the buffer. -4 (no image
  // write, no record) when the text names no buffer or the text after its
  // sign is not a decimal number.
  int configure_reg_string(npu_dma_register reg, npu_dma_register_field field, const std::string& text);

  const npu_dma_register_definition* get_register_definition(npu_dma_register reg) const;
  static const npu_dma_field_id_value_pair* get_field_value(npu_dma_register_field field,
                                                            const npu_dma_register_definition* definition);

  uint32_t get_tcm() const { return tcm_; }
  bool get_sync() const { return sync_; }

  // Back to the state of construction: no register written, no field
  // listed, no patch record. A kernel that builds again for new parameters
  // writes the new program into the same object, from cleared words.
  void clear();

 protected:
  // The channel's registers are first to last; writes to others are refused.
  npu_dma_section(std::string name, npu_dma_register first, npu_dma_register last);

  // One record form of the block movement, as both forms describe it.
  struct block_view {
    uint32_t dimension, slide_dir_0, slide_dir_1;
    npu_dma_dim_11 dims[3];
    uint32_t row_incr, dim0_incr;
  };
  // The general record of any form; what a form lacks is 0.
  enum general_form { kGeneral, kGeneral11, kGeneral20 };
  struct general_view {
    general_form form;
    npu_dma_general_20 record;
    uint32_t burst_len;
  };

  bool is_read_channel() const { return first_ == NPU_DMA_FIRST_READ_REGISTER; }
  int write_block(const block_view& block);
  virtual int write_general(const general_view& general) = 0;
  // START_ADDR-like fields: the symbolic address when text is given, else
  // the number.
  int write_address(npu_dma_register reg, npu_dma_register_field field, const char* symbol, uint32_t address);
  // The CLT_NUM_BUF code of a buffer count; -4 for a count 1.1 cannot take.
  static int buffer_count_code(uint32_t num_buffers, uint32_t& code);
  // Bytes to DMA words, and the minus-one encodings, in 32 bits.
  static uint32_t words(uint32_t bytes);
  static uint32_t words_minus_one(uint32_t bytes) { return words(bytes) - 1u; }
  void set_tcm(uint32_t tcm, bool sync) {
    tcm_ = tcm;
    sync_ = sync;
  }

 private:
  npu_dma_register_definition& definition_for(npu_dma_register reg);
  npu_dma_field_id_value_pair* entry_for(npu_dma_register reg, npu_dma_register_field field, bool& created);

  npu_dma_register first_;
  npu_dma_register last_;
  std::vector<npu_dma_register_definition> definitions_;
  uint32_t tcm_ = 0;
  bool sync_ = false;
  std::map<npu_dma_register, npu_dma_reg_offset_value_pair> image_;
  // Patch records by register; their locations are filled in when handed out.
  std::vector<std::pair<npu_dma_register, npu_patch_info>> pending_patches_;
};
