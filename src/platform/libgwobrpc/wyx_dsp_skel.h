#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/libgwobrpc/gwobrpc_sim.h"

struct remote_buf;

// Decodes one invocation and answers it; the call record says what was
// decoded, 0 or a remote-call error code.
int wyx_dsp_skel_dispatch(uint32_t scalars, remote_buf* args, wyx_dsp_skel_call& call);
