#pragma once

#include "isa/DMIBInstruction.h"
#include "graph/ozm_nn_export.h"

// The hardware-2.0 DMIB instruction: the same fields and payload under the
// hardware-2.0 word header.
class OZM_NN_EXPORT DMIBInstruction_20 : public DMIBInstruction {
 public:
  DMIBInstruction_20(unsigned int rsb, unsigned int rss, unsigned int tag, unsigned int kind,
                     unsigned int op_a_rsb, unsigned int op_a_rss, unsigned int op_a_tag);
};
