#include <fcntl.h>

#include <cstring>
#include <vector>

#include "platform/gwobrpc_api.h"
#include "platform/libgwobrpc/wyx_dsp_skel.h"
#include "platform/wyx_buffer_desc.h"
#include "platform/ykm_npu_uapi.h"

namespace {

constexpr int kBadParameter = 0x0E;
constexpr size_t kRecord = sizeof(_wyx_buffer_v2_t);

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

// One decoded execution: record sequences of all batches.
struct run_plan {
  uint32_t network;
  uint32_t batches;
  uint32_t in_per_batch;
  uint32_t out_per_batch;
  _wyx_buffer_v2_t* caller_in;  // null for the execute method
  _wyx_buffer_v2_t* net_in;
  _wyx_buffer_v2_t* net_out;
  _wyx_buffer_v2_t* caller_out;
  uint32_t stats_flags;
  uint8_t* stats;
  uint32_t stats_len;
};

// The record the accelerator uses: the network's, or the caller's own
// device buffer when the network record was sent zeroed.
const _wyx_buffer_v2_t& used(const _wyx_buffer_v2_t* caller, const _wyx_buffer_v2_t& net) {
  return net.mem.npu_addr != 0 || caller == nullptr ? net : *caller;
}

void copy_between(const _wyx_buffer_v2_t& from, const _wyx_buffer_v2_t& to) {
  if (from.mem.fd == to.mem.fd || from.mem.cpu_addr == nullptr || to.mem.cpu_addr == nullptr) return;
  std::memcpy(to.mem.cpu_addr, from.mem.cpu_addr, from.mem.size < to.mem.size ? from.mem.size : to.mem.size);
}

uint32_t run(const run_plan& p) {
  const gwobrpc_npu_ops ops = gwobrpc_npu();
  if (ops.open == nullptr || ops.ioctl == nullptr || ops.close == nullptr) return 1;
  const int fd = ops.open(YKM_NPU_DEVICE_PATH, O_RDONLY);
  if (fd < 0) return 1;
  uint32_t status = 0;
  std::vector<ykm_npu_buffer_entry> entries;
  for (uint32_t b = 0; b < p.batches; ++b) {
    entries.clear();
    for (uint32_t i = 0; i < p.in_per_batch; ++i) {
      const size_t k = static_cast<size_t>(b) * p.in_per_batch + i;
      const _wyx_buffer_v2_t* caller = p.caller_in == nullptr ? nullptr : &p.caller_in[k];
      const _wyx_buffer_v2_t& rec = used(caller, p.net_in[k]);
      if (caller != nullptr && &rec != caller) copy_between(*caller, rec);
      entries.push_back(ykm_npu_buffer_entry{rec.mem.npu_addr, rec.desc.buffer_id, 0});
    }
    for (uint32_t i = 0; i < p.out_per_batch; ++i) {
      const size_t k = static_cast<size_t>(b) * p.out_per_batch + i;
      const _wyx_buffer_v2_t* caller = p.caller_out == nullptr ? nullptr : &p.caller_out[k];
      const _wyx_buffer_v2_t& rec = used(caller, p.net_out[k]);
      entries.push_back(ykm_npu_buffer_entry{rec.mem.npu_addr, rec.desc.buffer_id, 0});
    }
    ykm_npu_exec_network_v2 request{};
    // The statistics buffer serves the last batch.
    const bool stats = p.stats != nullptr && b + 1 == p.batches && (p.stats_flags & 3) != 0;
    if (stats) {
      request.flags = (p.stats_flags & 2) ? YKM_NPU_EXEC_STATS_LAYERS : YKM_NPU_EXEC_STATS_OVERALL;
      request.stats_buffer = reinterpret_cast<uintptr_t>(p.stats);
      request.stats_size = p.stats_len;
    }
    request.buffer_entries = reinterpret_cast<uintptr_t>(entries.data());
    request.network_handle = p.network;
    request.num_buffer_entries = static_cast<uint32_t>(entries.size());
    if (ops.ioctl(fd, YKM_NPU_EXEC_NETWORK_V2, &request) != 0) {
      status = 1;
      continue;
    }
    for (uint32_t i = 0; i < p.out_per_batch && p.caller_out != nullptr; ++i) {
      const size_t k = static_cast<size_t>(b) * p.out_per_batch + i;
      const _wyx_buffer_v2_t& rec = used(&p.caller_out[k], p.net_out[k]);
      if (&rec != &p.caller_out[k]) copy_between(rec, p.caller_out[k]);
    }
  }
  ops.close(fd);
  const uint32_t forced = gwobrpc_config().execute_status;
  return forced != 0 ? forced : status;
}

// A sequence passed both ways: its count twice in the primary input, the
// same buffer among inputs and outputs, count x record bytes long.
bool sequence_ok(const remote_buf* args, uint32_t inputs, uint32_t index, const uint32_t* words, uint32_t word,
                 size_t unit) {
  if (words[word] != words[word + 1]) return false;
  const remote_buf& in = args[index];
  const remote_buf& out = args[inputs + index];
  return in.len == static_cast<size_t>(words[word]) * unit && out.pv == in.pv && out.len == in.len &&
         (in.len == 0 || in.pv != nullptr);
}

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
  const uint32_t* w = call.words;
  if (method == 5) {
    // u8 openUnsigned, then three zero bytes.
    if ((w[0] & 0xFFFFFF00u) != 0) return call.status = kBadParameter;
    return call.status = 0;
  }
  if (method == 2) return call.status = 0;
  if (args[inputs].pv == nullptr || args[inputs].len != 4) return call.status = kBadParameter;
  run_plan plan{};
  plan.network = w[0];
  bool ok = true;
  if (method == 3) {
    ok = sequence_ok(args, inputs, 1, w, 2, kRecord) && sequence_ok(args, inputs, 2, w, 4, kRecord) &&
         sequence_ok(args, inputs, 3, w, 7, 1);
    plan.batches = 1;
    plan.in_per_batch = w[2];
    plan.out_per_batch = w[4];
    plan.net_in = static_cast<_wyx_buffer_v2_t*>(args[1].pv);
    plan.net_out = static_cast<_wyx_buffer_v2_t*>(args[2].pv);
    plan.stats_flags = w[6];
    plan.stats = static_cast<uint8_t*>(args[3].pv);
    plan.stats_len = w[7];
  } else {
    const uint32_t base = method == 4 ? 2 : 5;
    ok = sequence_ok(args, inputs, 1, w, base, kRecord) && sequence_ok(args, inputs, 2, w, base + 2, kRecord) &&
         sequence_ok(args, inputs, 3, w, base + 4, kRecord) && sequence_ok(args, inputs, 4, w, base + 6, kRecord) &&
         sequence_ok(args, inputs, 5, w, base + 9, 1) && w[base] == w[base + 2] && w[base + 4] == w[base + 6];
    if (method == 4) {
      plan.batches = 1;
      plan.in_per_batch = w[base];
      plan.out_per_batch = w[base + 4];
    } else {
      plan.batches = w[2];
      plan.in_per_batch = w[3];
      plan.out_per_batch = w[4];
      ok = ok && static_cast<uint64_t>(w[2]) * w[3] == w[base] && static_cast<uint64_t>(w[2]) * w[4] == w[base + 4];
    }
    plan.caller_in = static_cast<_wyx_buffer_v2_t*>(args[1].pv);
    plan.net_in = static_cast<_wyx_buffer_v2_t*>(args[2].pv);
    plan.net_out = static_cast<_wyx_buffer_v2_t*>(args[3].pv);
    plan.caller_out = static_cast<_wyx_buffer_v2_t*>(args[4].pv);
    plan.stats_flags = w[base + 8];
    plan.stats = static_cast<uint8_t*>(args[5].pv);
    plan.stats_len = w[base + 9];
  }
  if (!ok) return call.status = kBadParameter;
  const uint32_t status = run(plan);
  std::memcpy(args[inputs].pv, &status, 4);
  call.exec_status = status;
  return call.status = 0;
}
