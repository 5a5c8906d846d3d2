#pragma once

#include "isa/NLInstruction.h"
#include "graph/ozm_nn_export.h"

// The hardware-2.0 non-linear instruction: word 1 gives alpha_byp bit 23,
// moves the fields from scale_sel upward one bit higher and carries a
// constant 1 above rnd1_val.
class OZM_NN_EXPORT NLInstruction_20 : public NLInstruction {
 public:
  NLInstruction_20(unsigned int rsb, unsigned int rss, unsigned int tag, unsigned int kind,
                   unsigned int op_a_rsb, unsigned int op_a_rss, unsigned int op_a_tag,
                   unsigned int op_b_rsb, unsigned int op_b_rss, unsigned int op_b_tag);

  // The kind: the index into the tables, not the opcode.
  unsigned int GetOpcode() const { return kind; }
};
