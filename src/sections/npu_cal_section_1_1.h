#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "sections/npu_cal_hw_block.h"
#include "sections/npu_cal_records.h"
#include "sections/npu_section.h"

class Instruction;
class npu_cal_node;
class npu_cal_rsb_mgr;
class npu_ccmb_section;
struct npu_cal_hw_traits;

// The compute-array program of one layer. The kernel describes it in
// configuration records; the first output call turns them, once, into the
// instructions of the six hardware blocks with their resources, consumer
// counts and predicates, and the output calls print or encode those. This
// class generates and writes the hardware-1.1 form; npu_cal_section, which
// the kernels create, picks the form of the hardware in use.
class OZM_NN_EXPORT npu_cal_section_1_1 : public npu_section {
 public:
  static constexpr int32_t kNoSource = 5;  // no operand source, no main source
  static constexpr int32_t kNoDest = 7;
  static constexpr int kBlocks = 6;
  static constexpr int kColumns = 7;

  explicit npu_cal_section_1_1(const std::string& name);
  ~npu_cal_section_1_1() override;

  // Output (text listing, binary program, its size in the blob).
  int generate(std::ostream& out) override;
  int generateAcoSection(std::ostream& out) override;
  int get_size(int& size) override;

  // Back to the state of construction: no record, no instruction, no
  // resource taken. A kernel that builds again for new parameters describes
  // the new program to the same object.
  void clear();

  // Copies the record of that type; 0, or -1 (nothing stored) for an unknown
  // type, a null record, a slot outside its table, an entry count above 4, a
  // loop count above 16 or a predicate of more than 16 conditions.
  virtual int configure(npu_cal_configure_type type, const void* record);

  // Generators: one record each into the instructions of one block. 0, or
  // -1 a value did not fit its field, -2 no resource, -4 a record or node
  // is missing or a count is not accepted, -5 a node lacks an instruction,
  // -9 a kind outside its table.
  virtual int generate_sigb(npu_cal_data_source& source);
  virtual int generate_load(npu_cal_data_loader& loader);
  virtual int generate_cub(npu_cal_data_operator& op);
  virtual int generate_store(npu_cal_data_store& store);
  virtual int generate_nonlb(npu_cal_activation& activation);
  virtual int generate_dmib();
  virtual int generate_ccmb();

  // Block writers of the listing and the binary program.
  virtual int generate_sigb_acs(std::ostream& out);
  virtual int generate_load_acs(std::ostream& out);
  virtual int generate_cub_acs(std::ostream& out);
  virtual int generate_store_acs(std::ostream& out);
  virtual int generate_dmib_acs(std::ostream& out);
  virtual int generate_nonlb_acs(std::ostream& out);
  virtual int generate_ccmb_ref_acs(std::ostream& out);
  virtual int generate_lut_acs(std::ostream& out);
  virtual int generate_lut_ref_acs(std::ostream& out);
  virtual int generate_sigb_aco(std::ostream& out);
  virtual int generate_load_aco(std::ostream& out);
  virtual int generate_cub_aco(std::ostream& out);
  virtual int generate_store_aco(std::ostream& out);
  virtual int generate_dmib_aco(std::ostream& out);
  virtual int generate_nonlb_aco(std::ostream& out);

  int set_main_data_source(npu_cal_source_type source);
  int set_final_data_dest(npu_cal_dest_type dest);
  // Copies the loader with its entries in the order configure keeps them:
  // high halves of operand C first, then low halves, then whole operands.
  static int save_data_loader(npu_cal_data_loader* destination,
                              const npu_cal_data_loader* source);
  // The first instruction with that tag in the block of the RSB; null for
  // none or an RSB above 10.
  Instruction* get_instruction(int rsb, uint32_t tag) const;

  // Scheduling. Builds every instruction once; a later call answers the
  // first call's status.
  int generate_inst_obj();
  CAL_OPERAND_TYPE get_operand_type(int source_type) const;
  // Sets Ns on the instructions of the RSB's block that carry that RSB and
  // tag; 0, -4 for an RSB outside 0 to 10.
  int set_ns(int rsb, int tag, int ns);
  // The predicates with conditions of activation slots 5 and 6, in order.
  std::vector<npu_cal_ins_predicate> gather_all_nonlb_predicates() const;
  // One merging pass; true when at least one pair merged.
  static bool combine_predicates(const std::vector<npu_cal_ins_predicate>& list,
                                 std::vector<npu_cal_ins_predicate>& out);
  // 1 with the predicate under which no final non-linear instruction runs,
  // 0 when the program needs no DMIB instruction, -1 when the final
  // predicates do not merge into one.
  int derive_dmib_predicate(npu_cal_ins_predicate& out) const;

  // What the program holds.
  const npu_cal_node* node(CAL_HW_BLOCK block, int column) const;
  const npu_ccmb_section* ccmb() const { return ccmb_.get(); }
  const npu_cal_data_source* data_source(int type) const;
  const npu_cal_data_loader* data_loader(int source) const;
  const npu_cal_data_store* data_store(int dest) const;
  const npu_cal_data_operator* data_operator() const;
  const npu_cal_activation* activation(int index) const;
  int32_t op_a_source() const { return op_a_source_; }
  int32_t op_b_source() const { return op_b_source_; }
  int32_t op_c_source() const { return op_c_source_; }
  int32_t main_source() const { return main_source_; }
  int32_t final_dest() const { return final_dest_; }
  bool double_width_acc() const { return double_width_acc_; }
  bool generated() const { return generated_; }
  const std::vector<uint8_t>* lut0() const { return lut0_; }
  const std::vector<uint8_t>* lut1() const { return lut1_; }
  uint16_t sigb_mask() const { return sigb_mask_; }
  bool full_valid_mask() const { return full_valid_mask_; }
  uint32_t nonlb_valid_val() const { return nonlb_valid_val_; }

 protected:
  // The generators and writers, shared by both hardware versions.
  int sigb_body(const npu_cal_hw_traits& hw, npu_cal_data_source& source);
  int load_body(const npu_cal_hw_traits& hw, npu_cal_data_loader& loader);
  int cub_body(const npu_cal_hw_traits& hw, npu_cal_data_operator& op);
  int nonlb_body(const npu_cal_hw_traits& hw, npu_cal_activation& activation);
  int store_body(const npu_cal_hw_traits& hw, npu_cal_data_store& store);
  int dmib_body(const npu_cal_hw_traits& hw);
  int aco_program(const npu_cal_hw_traits& hw, std::ostream& out, uint32_t pad_bytes);
  int sigb_aco_body(std::ostream& out);
  int cub_aco_body(const npu_cal_hw_traits& hw, std::ostream& out);
  int nonlb_aco_body(std::ostream& out);
  // The size counted from the records, the blob header of 16 bytes included.
  int record_size() const;
  // Bytes of the lookup-table words: one word per LUT0 entry and per LUT1
  // entry.
  int lut_size() const;

 private:
  npu_cal_node& new_node(CAL_HW_BLOCK block, int column);
  // The in_source record of a read source type; null when absent.
  const npu_cal_data_source* read_source(uint32_t type) const;
  const npu_cal_data_source* main_data_source() const;
  // Writes the predicate into the instruction's three control fields; 0,
  // -4 without a main source or for a predicate it cannot place, -1 when a
  // value did not fit.
  int apply_predicate(Instruction& ins, uint32_t mask_field, uint32_t code_field,
                      uint32_t neg_field, const npu_cal_ins_predicate& predicate) const;
  // The entry's tag on the RSB: the first free one for -1, else the given
  // one, shared when already taken; all ones when none is free.
  uint32_t take_tag(int rsb, int32_t requested);
  int write_block(CAL_HW_BLOCK block, std::ostream& out, bool binary, bool last_to_first);

  std::unique_ptr<npu_cal_rsb_mgr> rsb_mgr_;
  std::optional<npu_cal_data_source> in_source_[kNpuCalReadSources];
  std::optional<npu_cal_data_source> out_source_[kNpuCalSourceSlots];
  std::optional<npu_cal_data_loader> loader_[kNpuCalReadSources];
  std::optional<npu_cal_data_store> store_[kNpuCalSourceSlots];
  std::optional<npu_cal_data_operator> op_;
  std::optional<npu_cal_activation> activation_[kNpuCalSourceSlots];
  std::unique_ptr<npu_cal_node> node_[kBlocks][kColumns];
  std::unique_ptr<npu_ccmb_section> ccmb_;
  const std::vector<uint8_t>* lut0_;
  const std::vector<uint8_t>* lut1_;
  int32_t op_a_source_;
  int32_t op_b_source_;
  int32_t op_c_source_;
  int32_t final_dest_;
  int32_t main_source_;
  bool double_width_acc_;
  bool generated_;
  int generate_status_;
  uint16_t sigb_mask_;
  bool full_valid_mask_;
  uint32_t nonlb_valid_val_;
};
