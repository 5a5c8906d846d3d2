#pragma once

#include "isa/LoadInstruction.h"
#include "graph/ozm_nn_export.h"

// The hardware-2.0 loader instruction: a narrower op_a_offset, sync_en one bit
// lower, kmean_en added; zero_insert and op_a_hold keep their fields but take
// no part in word or listing.
class OZM_NN_EXPORT LoadInstruction_20 : public LoadInstruction {
 public:
  LoadInstruction_20(unsigned int rsb, unsigned int rss, unsigned int tag, unsigned int kind,
                     unsigned int op_a_rsb, unsigned int op_a_rss, unsigned int op_a_tag);

  bool SetKmeanEn(unsigned int v) { return SetField(kmean_en, v); }
};
