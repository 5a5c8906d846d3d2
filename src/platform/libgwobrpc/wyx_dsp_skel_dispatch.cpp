#include <cstring>

#include "platform/gwobrpc_api.h"
#include "platform/libgwobrpc/wyx_dsp_skel.h"

namespace {

constexpr int kBadParameter = 0x0E;

struct method_row {
  uint32_t method;
  uint32_t inputs;
  uint32_t outputs;
  size_t primary_in;  // bytes of the first input buffer
};

// Methods 2 to 6, as the interface lists them.
constexpr method_row kMethods[] = {
    {2, 1, 0, 4},
    {3, 4, 4, 44},
    {4, 6, 6, 60},
    {5, 1, 0, 16},
    {6, 6, 6, 68},
};

}  // namespace

int wyx_dsp_skel_dispatch(uint32_t scalars, remote_buf* args, wyx_dsp_skel_call& call) {
  std::memset(&call, 0, sizeof(call));
  call.scalars = scalars;
  const uint32_t method = scalars >> 24, inputs = (scalars >> 16) & 0xFF, outputs = (scalars >> 8) & 0xFF;
  call.method = method;
  const method_row* row = nullptr;
  for (const method_row& r : kMethods)
    if (r.method == method) row = &r;
  if (row == nullptr || row->inputs != inputs || row->outputs != outputs || (scalars & 0xFF) != 0 || args == nullptr)
    return call.status = kBadParameter;
  if (args[0].pv == nullptr || args[0].len != row->primary_in) return call.status = kBadParameter;
  const size_t words = row->primary_in / 4 < 17 ? row->primary_in / 4 : 17;
  std::memcpy(call.words, args[0].pv, words * 4);
  call.num_words = static_cast<uint32_t>(words);
  if (method == 5) call.words[0] &= 0xFF;  // u8 openUnsigned, then 3 zero bytes
  return call.status = 0;
}
