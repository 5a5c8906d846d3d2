#pragma once

#include <cstdint>
#include <vector>

#include "sections/npu_cal_ins_predicate.h"

// The records through which a kernel describes its compute-array program.
// The section copies each one in configure; the kernel may discard its own
// afterwards.

// What configure receives.
enum npu_cal_configure_type : uint32_t {
  NPU_CAL_CONFIGURE_DATA_SOURCE = 0,
  NPU_CAL_CONFIGURE_DATA_LOADER = 1,
  NPU_CAL_CONFIGURE_DATA_STORE = 2,
  NPU_CAL_CONFIGURE_DATA_OPERATOR = 3,
  NPU_CAL_CONFIGURE_ACTIVATION = 4,
};

// The role of a data source; 0 to 4 are read, 5 and 6 written.
enum npu_cal_source_type : uint32_t {
  NPU_CAL_SOURCE_INPUT = 0,
  NPU_CAL_SOURCE_KERNEL = 1,  // weights
  NPU_CAL_SOURCE_BIAS = 2,
  NPU_CAL_SOURCE_PRELU = 3,  // per-channel slope
  NPU_CAL_SOURCE_PSUM_IN = 4,
  NPU_CAL_SOURCE_PSUM_OUT = 5,
  NPU_CAL_SOURCE_OUTPUT = 6,
};

// A store with destination d writes through the data source of type d.
enum npu_cal_dest_type : uint32_t {
  NPU_CAL_DEST_INPUT = 0,
  NPU_CAL_DEST_KERNEL = 1,
  NPU_CAL_DEST_BIAS = 2,
  NPU_CAL_DEST_PRELU = 3,
  NPU_CAL_DEST_PSUM_IN = 4,
  NPU_CAL_DEST_PSUM_OUT = 5,
  NPU_CAL_DEST_OUTPUT = 6,
};

constexpr uint32_t kNpuCalReadSources = 5;   // source types 0 to 4
constexpr uint32_t kNpuCalSourceSlots = 7;   // source and destination types 0 to 6
constexpr uint32_t kNpuCalMaxLoops = 16;
constexpr int32_t kNpuCalMaxEntries = 4;

struct npu_cal_loop {
  uint32_t cnt_max;  // iterations
  uint32_t stride;   // address step
};

// One memory walk (configure type 0); the slot is `type`.
struct npu_cal_data_source {
  int32_t type;  // npu_cal_source_type
  uint32_t mem_sel;  // TCM 0 to 2
  uint32_t init;     // start address in that TCM
  int32_t loop_count;  // 0 to 16
  npu_cal_loop loop[kNpuCalMaxLoops];  // outermost first
  bool lm_en;
  bool sync_en;
  uint32_t sync_buffer_count;  // 1, 2, 4 or 8 on hardware 1.1; at least 1 on 2.0
  uint32_t iter_cnt_max;        // the instruction field plus one
  uint32_t iter_cnt_done_sync;  // the instruction field plus one
  uint32_t iter_cnt_check_sync;
  uint32_t data_width;  // bits per element, 8 or 16
  bool is_signed;
  // Quantisation of the data: an npu_quantization_type value (3 TF8, 4 TF16,
  // 5 TF32 carry a zero point) and the zero point itself; the rest is carried
  // along for the kernel's own use.
  uint32_t quant;
  int32_t offset;
  double delta;
  float min;
  float max;
  bool rollover;
  int32_t iter_reset_loop;  // loop_count or more selects none
  bool alt_sync_flag;
};

struct npu_cal_loader_entry {
  int32_t tag;  // -1 takes the first free tag
  npu_cal_ins_predicate predicate;
  uint32_t op_a_offset;  // set in the instruction when not 0
  uint32_t c_part;       // of a wide operand C: 0 whole, 1 low half, 2 high half
};

// Loads of one read source (configure type 1); the slot is `source`.
struct npu_cal_data_loader {
  uint32_t source;  // read source type 0 to 4
  uint32_t kind;    // load mnemonic index
  uint32_t op_imm;  // the instruction field plus one (kinds 2, 3, 7, 8)
  int32_t entry_count;  // 0 to 4
  npu_cal_loader_entry entry[kNpuCalMaxEntries];
};

// One destination's store (configure type 2); the slot is `dest`.
struct npu_cal_data_store {
  uint32_t dest;    // npu_cal_dest_type
  uint32_t kind;    // store mnemonic index; 0 stands for st128
  uint32_t op_imm;  // the instruction field plus one (not st128)
};

struct npu_cal_operator_entry {
  int32_t tag;  // -1 takes the first free tag
  // 0 maxi, 1 maxl, 2 mult, 3 miac, 4 misub, 5 mar, 6 miar, 7 meac, 8 mesub,
  // 9 mear, 10 nopc, 11 meard (hardware 2.0).
  uint32_t kind;
  uint32_t op_a;  // source types of the operands; 5 or more: none
  uint32_t op_b;
  uint32_t op_c;
  bool op_c_intlv;
  uint8_t rnd_mode;
  uint32_t rnd_val;
  npu_cal_ins_predicate predicate;
  bool save_op_b;   // remember this entry's operand B
  bool reuse_op_b;  // take operand B's signedness and offset from the remembered one
};

// The compute instructions (configure type 3), one record per section.
struct npu_cal_data_operator {
  int32_t entry_count;  // 0 to 4
  npu_cal_operator_entry entry[kNpuCalMaxEntries];
};

struct npu_cal_activation_entry {
  enum : uint32_t {
    kRelu = 2,
    kPrelu = 3,
    kSaturate = 4,
    kNone = 5,  // 0 stands for it too
    kCubic = 6,
  };

  int32_t tag;  // -1 takes the first free tag
  uint32_t type;
  npu_cal_ins_predicate predicate;
  uint32_t prelu_source;  // carried along; the program does not read it
  uint8_t rnd_mode;
  uint32_t rnd1_val;
  uint32_t valid_count;  // valid output elements
  uint8_t out_sgnd_en;
  uint8_t rnd2_mode;
  uint8_t scale_sel;
  uint32_t scale;     // output multiplier; 16 bits for the cubic form
  uint32_t rnd2_val;  // output shift; 8 bits for the cubic form
  // The cubic form only.
  uint16_t alpha;  // 0 bypasses alpha
  uint32_t k_val;
  int32_t out_offset;  // output zero point
  // The cubic approximation's two lookup tables, owned by the kernel's
  // activation descriptor; null when absent.
  const std::vector<uint8_t>* lut0;
  const std::vector<uint8_t>* lut1;
};

// The non-linear instructions of one destination (configure type 4); the
// slot is `index`, the destination whose store consumes the results.
struct npu_cal_activation {
  uint32_t index;
  int32_t entry_count;  // 0 to 4
  npu_cal_activation_entry entry[kNpuCalMaxEntries];
};
