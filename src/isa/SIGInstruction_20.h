#pragma once

#include "isa/SIGInstruction.h"
#include "graph/ozm_nn_export.h"

// The hardware-2.0 sequencer instruction: most fields move, five change
// width (init 18, iter_cnt_check_flag_ptr 6, sync_flag_sel 2,
// num_sync_buffer 6, rseserved 41) and sync_mode is added.
class OZM_NN_EXPORT SIGInstruction_20 : public SIGInstruction {
 public:
  SIGInstruction_20(unsigned int rsb, unsigned int rss, unsigned int kind);

  bool SetSyncMode(unsigned int v) { return SetField(sync_mode, v); }
};
