// Restoring a serialised prepared network from arbitrary bytes: every
// refusal is a code, never a read outside the buffer; a buffer that restores
// is loaded and torn down again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zubrant_wyx_nn.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // One graph stays open for the whole run: the last teardown of a process
  // closes the remote-call library, and libFuzzer would then clear the
  // coverage counters of the unloaded (instrumented) library.
  static uint32_t keeper = 0;
  if (zubrant_wyx_nn_init(&keeper) == 0) {
    std::atexit([] { zubrant_wyx_nn_teardown(keeper); });
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  uint32_t graph_id = 0;
  if (zubrant_wyx_nn_deserialize(data, static_cast<uint32_t>(size), &graph_id) == 0) {
    zubrant_wyx_nn_teardown(graph_id);
  }
  return 0;
}
