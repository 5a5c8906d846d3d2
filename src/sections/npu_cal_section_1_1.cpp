#include "sections/npu_cal_section_1_1.h"

#include "isa/Instruction.h"
#include "sections/npu_cal_node.h"
#include "sections/npu_cal_rsb_mgr.h"
#include "sections/npu_ccmb_section.h"

namespace {

bool PredicateFits(const npu_cal_ins_predicate& p) {
  return p.count <= npu_cal_ins_predicate::kMaxConditions;
}

bool EntryCountFits(int32_t count) { return count >= 0 && count <= kNpuCalMaxEntries; }

template <class Entry>
bool EntriesFit(int32_t count, const Entry* entries) {
  if (!EntryCountFits(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!PredicateFits(entries[i].predicate)) return false;
  }
  return true;
}

bool ValidSource(const npu_cal_data_source& r) {
  return r.type >= 0 && r.type < static_cast<int32_t>(kNpuCalSourceSlots) && r.loop_count >= 0 &&
         r.loop_count <= static_cast<int32_t>(kNpuCalMaxLoops);
}

bool ValidLoader(const npu_cal_data_loader& r) {
  return r.source < kNpuCalReadSources && EntriesFit(r.entry_count, r.entry);
}

bool ValidOperator(const npu_cal_data_operator& r) { return EntriesFit(r.entry_count, r.entry); }

bool ValidActivation(const npu_cal_activation& r) {
  return r.index < kNpuCalSourceSlots && EntriesFit(r.entry_count, r.entry);
}

bool ClearsDoubleWidth(uint32_t kind) { return kind == 5 || kind == 6 || kind == 9 || kind == 11; }

constexpr uint32_t kNopcKind = 10;

}  // namespace

// A new section and a cleared one are in the same state.
npu_cal_section_1_1::npu_cal_section_1_1(const std::string& name)
    : npu_section(NPU_SECTION_CALCFG, name) {
  clear();
}

npu_cal_section_1_1::~npu_cal_section_1_1() = default;

void npu_cal_section_1_1::clear() {
  rsb_mgr_ = std::make_unique<npu_cal_rsb_mgr>();
  for (auto& r : in_source_) r.reset();
  for (auto& r : out_source_) r.reset();
  for (auto& r : loader_) r.reset();
  for (auto& r : store_) r.reset();
  op_.reset();
  for (auto& r : activation_) r.reset();
  for (auto& row : node_) {
    for (auto& n : row) n.reset();
  }
  ccmb_.reset();
  lut0_ = nullptr;
  lut1_ = nullptr;
  op_a_source_ = kNoSource;
  op_b_source_ = kNoSource;
  op_c_source_ = kNoSource;
  final_dest_ = kNoDest;
  main_source_ = kNoSource;
  double_width_acc_ = true;
  generated_ = false;
  generate_status_ = 0;
  sigb_mask_ = 0;
  full_valid_mask_ = false;
  nonlb_valid_val_ = 0;
  patches().clear();
}

int npu_cal_section_1_1::configure(npu_cal_configure_type type, const void* record) {
  if (record == nullptr) return -1;
  switch (type) {
    case NPU_CAL_CONFIGURE_DATA_SOURCE: {
      const auto& r = *static_cast<const npu_cal_data_source*>(record);
      if (!ValidSource(r)) return -1;
      if (r.type < static_cast<int32_t>(kNpuCalReadSources)) {
        in_source_[r.type] = r;
        // The first read source is the main one until the operator says
        // otherwise.
        if (main_source_ >= kNoSource) main_source_ = r.type;
      } else {
        out_source_[r.type] = r;
      }
      return 0;
    }
    case NPU_CAL_CONFIGURE_DATA_LOADER: {
      const auto& r = *static_cast<const npu_cal_data_loader*>(record);
      if (!ValidLoader(r)) return -1;
      npu_cal_data_loader copy;
      save_data_loader(&copy, &r);
      loader_[r.source] = copy;
      return 0;
    }
    case NPU_CAL_CONFIGURE_DATA_STORE: {
      const auto& r = *static_cast<const npu_cal_data_store*>(record);
      if (r.dest >= kNpuCalSourceSlots) return -1;
      store_[r.dest] = r;
      final_dest_ = static_cast<int32_t>(r.dest);
      return 0;
    }
    case NPU_CAL_CONFIGURE_DATA_OPERATOR: {
      const auto& r = *static_cast<const npu_cal_data_operator*>(record);
      if (!ValidOperator(r)) return -1;
      op_ = r;
      for (int32_t i = 0; i < r.entry_count; ++i) {
        const npu_cal_operator_entry& e = r.entry[i];
        if (e.kind == kNopcKind) continue;
        if (op_a_source_ == kNoSource) op_a_source_ = static_cast<int32_t>(e.op_a);
        if (op_b_source_ == kNoSource) op_b_source_ = static_cast<int32_t>(e.op_b);
        if (op_c_source_ == kNoSource) op_c_source_ = static_cast<int32_t>(e.op_c);
        main_source_ = op_a_source_;
        if (ClearsDoubleWidth(e.kind)) double_width_acc_ = false;
      }
      return 0;
    }
    case NPU_CAL_CONFIGURE_ACTIVATION: {
      const auto& r = *static_cast<const npu_cal_activation*>(record);
      if (!ValidActivation(r)) return -1;
      for (int32_t i = 0; i < r.entry_count; ++i) {
        if (r.entry[i].type != npu_cal_activation_entry::kCubic) continue;
        lut0_ = r.entry[i].lut0;
        lut1_ = r.entry[i].lut1;
      }
      activation_[r.index] = r;
      return 0;
    }
  }
  return -1;
}

int npu_cal_section_1_1::set_main_data_source(npu_cal_source_type source) {
  main_source_ = static_cast<int32_t>(source);
  return 0;
}

int npu_cal_section_1_1::set_final_data_dest(npu_cal_dest_type dest) {
  final_dest_ = static_cast<int32_t>(dest);
  return 0;
}

int npu_cal_section_1_1::save_data_loader(npu_cal_data_loader* destination,
                                          const npu_cal_data_loader* source) {
  *destination = *source;
  const int32_t count = EntryCountFits(source->entry_count) ? source->entry_count : 0;
  // High halves, low halves, then whole operands, each group in record
  // order; an entry of another part keeps the place the record gave it.
  int32_t next = 0;
  for (uint32_t part : {2u, 1u, 0u}) {
    for (int32_t i = 0; i < count; ++i) {
      if (source->entry[i].c_part == part) destination->entry[next++] = source->entry[i];
    }
  }
  return 0;
}

Instruction* npu_cal_section_1_1::get_instruction(int rsb, uint32_t tag) const {
  const int block = rsb_mgr_->getHw(rsb);
  if (block >= kBlocks) return nullptr;
  for (int column = 0; column < kColumns; ++column) {
    const npu_cal_node* n = node_[block][column].get();
    if (n == nullptr) continue;
    if (Instruction* found = n->getInstructionByTag(tag)) return found;
  }
  return nullptr;
}

const npu_cal_node* npu_cal_section_1_1::node(CAL_HW_BLOCK block, int column) const {
  if (block >= kBlocks || column < 0 || column >= kColumns) return nullptr;
  return node_[block][column].get();
}

npu_cal_node& npu_cal_section_1_1::new_node(CAL_HW_BLOCK block, int column) {
  node_[block][column] = std::make_unique<npu_cal_node>(block);
  return *node_[block][column];
}

const npu_cal_data_source* npu_cal_section_1_1::data_source(int type) const {
  if (type >= 0 && type < static_cast<int>(kNpuCalReadSources)) {
    return in_source_[type] ? &*in_source_[type] : nullptr;
  }
  if (type >= 0 && type < static_cast<int>(kNpuCalSourceSlots)) {
    return out_source_[type] ? &*out_source_[type] : nullptr;
  }
  return nullptr;
}

const npu_cal_data_source* npu_cal_section_1_1::read_source(uint32_t type) const {
  return type < kNpuCalReadSources && in_source_[type] ? &*in_source_[type] : nullptr;
}

const npu_cal_data_source* npu_cal_section_1_1::main_data_source() const {
  return main_source_ >= 0 ? read_source(static_cast<uint32_t>(main_source_)) : nullptr;
}

const npu_cal_data_loader* npu_cal_section_1_1::data_loader(int source) const {
  return source >= 0 && source < static_cast<int>(kNpuCalReadSources) && loader_[source]
             ? &*loader_[source]
             : nullptr;
}

const npu_cal_data_store* npu_cal_section_1_1::data_store(int dest) const {
  return dest >= 0 && dest < static_cast<int>(kNpuCalSourceSlots) && store_[dest]
             ? &*store_[dest]
             : nullptr;
}

const npu_cal_data_operator* npu_cal_section_1_1::data_operator() const {
  return op_ ? &*op_ : nullptr;
}

const npu_cal_activation* npu_cal_section_1_1::activation(int index) const {
  return index >= 0 && index < static_cast<int>(kNpuCalSourceSlots) && activation_[index]
             ? &*activation_[index]
             : nullptr;
}
