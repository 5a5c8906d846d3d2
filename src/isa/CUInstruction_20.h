#pragma once

#include "isa/CUInstruction.h"
#include "graph/ozm_nn_export.h"

// The hardware-2.0 compute-unit instruction: one operand C (given in the
// C-low arguments) with op_c_vld, op_c_tag and acc_wr_mode in place of the
// two halves and the interleave flag, whose fields stay but take no part in
// word or listing; the fields above lie three bits lower. The C-high operand
// is stored and printed but not encoded.
class OZM_NN_EXPORT CUInstruction_20 : public CUInstruction {
 public:
  CUInstruction_20(unsigned int rsb, unsigned int rss, unsigned int tag, unsigned int kind,
                   unsigned int op_a_rsb, unsigned int op_a_rss, unsigned int op_a_tag,
                   unsigned int op_b_rsb, unsigned int op_b_rss, unsigned int op_b_tag,
                   unsigned int op_clo_rsb, unsigned int op_clo_rss, unsigned int op_clo_tag,
                   unsigned int op_chi_rsb, unsigned int op_chi_rss, unsigned int op_chi_tag);

  bool SetOpCVld(unsigned int v) { return SetField(op_c_vld, v); }
  bool SetOpCTag(unsigned int v) { return SetField(op_c_tag, v); }
  bool SetAccWrMode(unsigned int v) { return SetField(acc_wr_mode, v); }
};
