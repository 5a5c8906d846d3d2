#pragma once

#include "isa/StoreInstruction.h"
#include "graph/ozm_nn_export.h"

// The hardware-2.0 store instruction: op_a_offset narrows to 18 bits,
// sync_en moves one bit lower, the reserved bits widen, and op_a_hold keeps
// its field but takes no part in word or listing.
class OZM_NN_EXPORT StoreInstruction_20 : public StoreInstruction {
 public:
  StoreInstruction_20(unsigned int rsb, unsigned int rss, unsigned int tag, unsigned int kind,
                      unsigned int op_a_rsb, unsigned int op_a_rss, unsigned int op_a_tag,
                      unsigned int op_b_rsb, unsigned int op_b_rss, unsigned int op_b_tag);
};
