/*
 * Runs network executions either on host execute threads or through one DSP call, as
 * ctx->host_mode selects in wyx_controller_execute_network_batch. On the host, execute_host queues
 * one job per batch; a pool thread borrows a buffer group, converts inputs where needed, submits
 * to the NPU by ioctl and produces the caller's outputs. On the DSP path, execute_dsp gathers the
 * records of all batches and sends them together. wyx_controller_execute_network_hw queues a
 * prepared job, whose records go to the NPU without conversion. The in_flight semaphore in
 * g_wyx_exec bounds how many threads submit at once.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/wyx_platform.h"
#include "platform/ykm_npu_uapi.h"
#include "runtime/os_layer.h"
#include "runtime/wyx_buffer_group.h"
#include "runtime/wyx_checked.h"
#include "runtime/wyx_convert_module.h"
#include "runtime/wyx_cpu_tail.h"
#include "runtime/wyx_controller_state.h"
#include "runtime/wyx_device_memory.h"
#include "runtime/wyx_dsp.h"
#include "runtime/wyx_execute.h"
#include "runtime/wyx_execute_pool.h"
#include "runtime/wyx_io_buffer.h"
#include "runtime/wyx_log.h"
#include "runtime/wyx_network_context.h"
#include "runtime/wyx_stats.h"

namespace {

float since_ms(const os_timestamp& start) { return os_elapsed_ms(start, os_get_timestamp()); }

// The execute request's buffer entries, kept per execute thread so that
// nothing is allocated per execution once a thread has run.
thread_local std::vector<ykm_npu_buffer_entry> t_entries;
// Per-thread copies of a group's records: matching caller records replace
// entries of the copy, never of the pooled group itself.
thread_local std::vector<_wyx_buffer_v2_t> t_records;
// Input ids come first and output ids start at index n_in, the same layout as t_records, so one
// offset serves both.
thread_local std::vector<uint32_t> t_ids;

// Submits the network-side records in a single ioctl while holding one in_flight count. Each
// return after the semaphore is taken has to give that count back, or later submissions would run
// out of slots.
uint32_t run_on_npu(wyx_execute_job* job, wyx_network_context* ctx) {
  // Taken before the semaphore, so the logged time includes any wait for an in-flight slot.
  const os_timestamp start = os_get_timestamp();
  os_sem_down(g_wyx_exec.in_flight);
  if (job->num_inputs == 0 || job->num_outputs == 0) {
    os_sem_up(g_wyx_exec.in_flight);
    WYX_LOGE(ctx, "Invalid number of input/output buffers, num input: %d num output %d, must be at least 1",
             static_cast<int>(job->num_inputs), static_cast<int>(job->num_outputs));
    return 1;
  }
  // A count of 0 or 1 is an ordinary execution. Jobs built by execute_host leave the field at zero
  // and so always take the ordinary form.
  const bool batched = job->batch_count >= 2;
  try {
    // A batched request needs one more entry for the batch count: 2 inputs, 1 output and a batch
    // count of 4 make 4 entries. Resizing to the exact number matters because t_entries.size() is
    // what the request reports.
    t_entries.resize(static_cast<size_t>(job->num_inputs) + job->num_outputs + (batched ? 1 : 0));
  } catch (const std::bad_alloc&) {
    os_sem_up(g_wyx_exec.in_flight);
    return 2;
  }
  size_t n = 0;
  // The second field changes meaning with the mode: the memory size for a batched request, the
  // buffer id otherwise.
  const auto add = [&](const _wyx_buffer_v2_t& b) {
    t_entries[n++] = ykm_npu_buffer_entry{b.mem.npu_addr, batched ? b.mem.size : b.desc.buffer_id, 0};
  };
  for (uint32_t i = 0; i < job->num_inputs; ++i) add(job->net_inputs[i]);
  for (uint32_t i = 0; i < job->num_outputs; ++i) add(job->net_outputs[i]);
  ykm_npu_exec_network_v2 request{};
  // The batched form is tested first, so such a request carries no statistics buffer even if the
  // job has statistics flags. Otherwise per-layer statistics win over overall ones when both flags
  // are set, as they are at step level.
  if (batched) {
    t_entries[n++] = ykm_npu_buffer_entry{job->net_inputs[0].mem.npu_addr, job->batch_count, 0};
    request.flags = YKM_NPU_EXEC_MULTI_BATCH;
  } else if (job->stats_flags & WYX_STATS_LAYERS) {
    request.flags = YKM_NPU_EXEC_STATS_LAYERS;
  } else if (job->stats_flags & WYX_STATS_OVERALL) {
    request.flags = YKM_NPU_EXEC_STATS_OVERALL;
  }
  if (request.flags == YKM_NPU_EXEC_STATS_LAYERS || request.flags == YKM_NPU_EXEC_STATS_OVERALL) {
    request.stats_buffer = reinterpret_cast<uintptr_t>(job->stats);
    request.stats_size = job->stats_size;
  }
  // The request holds the raw address of the entries, so t_entries must not be resized between
  // here and the ioctl.
  request.buffer_entries = reinterpret_cast<uintptr_t>(t_entries.data());
  request.network_handle = ctx->network_handle;
  request.num_buffer_entries = static_cast<uint32_t>(t_entries.size());
  uint32_t status = 0;
  if (wyx_platform::ioctl(ctx->npu_fd, YKM_NPU_EXEC_NETWORK_V2, &request) != 0) {
    os_sem_up(g_wyx_exec.in_flight);
    WYX_LOGE(ctx, "ioctl YKM_NPU_EXEC_NETWORK_V2 failed");
    return 1;
  }
  os_sem_up(g_wyx_exec.in_flight);
  WYX_LOG(ctx, WYX_LOG_STEP, "Stats: [execute network] - LA kernel and HW: [%f] ms",
          static_cast<double>(since_ms(start)));
  return status;
}

// Runs after a successful NPU submission and does at most one step per output; argmax wins if both
// tail flags are set. Without a flag, equal fds are taken to mean the NPU already wrote into the
// caller's buffer, so there is nothing to convert. Statuses are combined with OR, so one failing
// output does not keep the others from being produced.
uint32_t produce_outputs(wyx_execute_job* job, wyx_network_context* ctx) {
  uint32_t status = 0;
  for (uint32_t i = 0; i < job->num_outputs; ++i) {
    _wyx_buffer_v2_t* caller = &job->caller_outputs[i];
    _wyx_buffer_v2_t* net = &job->net_outputs[i];
    const os_timestamp start = os_get_timestamp();
    if (caller->flags & WYX_BUFFER_FLAG_CPU_ARGMAX) {
      status |= wyx_controller_argmax(net, caller);
      WYX_LOG(ctx, WYX_LOG_STEP, "Stats: [execute network] - argmax output [%d]: [%.3f] ms", static_cast<int>(i),
              since_ms(start));
    } else if (caller->flags & WYX_BUFFER_FLAG_CPU_SOFTMAX) {
      status |= wyx_controller_softmax(net, caller);
      WYX_LOG(ctx, WYX_LOG_STEP, "Stats: [execute network] - softmax output [%d]: [%.3f] ms", static_cast<int>(i),
              since_ms(start));
    } else if (caller->mem.fd != net->mem.fd) {
      status |= wyx_controller_convert_buffer(net, caller);
      WYX_LOG(ctx, WYX_LOG_STEP, "Stats: [execute network] - convert output [%d]: [%.3f] ms", static_cast<int>(i),
              since_ms(start));
    }
  }
  return status;
}

// Runs one unprepared job on the calling execute thread and leaves the outcome in job->status. The
// counts must equal the context's, because they decide how many records are copied out of the
// group and how many ids are requested.
void run_host_job(wyx_execute_job* job) {
  wyx_network_context* ctx = job->ctx;
  if (job->num_inputs == 0 || job->num_outputs == 0 || job->num_inputs != ctx->num_inputs ||
      job->num_outputs != ctx->num_outputs) {
    job->status = 1;
    return;
  }
  os_timestamp t = os_get_timestamp();
  wyx_buffer_group* group = nullptr;
  if (wyx_buffer_group_acquire(ctx->groups, &group) != 0 || group == nullptr) {
    job->status = 1;
    return;
  }
  WYX_LOG(ctx, WYX_LOG_STEP, "Stats: [execute network] - buffer group alloc: [%.3f] ms", since_ms(t));
  t = os_get_timestamp();
  const uint32_t n_in = job->num_inputs, n_out = job->num_outputs;
  uint32_t status = 0;
  // An allocation failure becomes a status instead of leaving the function, so control still
  // reaches the release of the group below.
  try {
    t_records.assign(group->inputs, group->inputs + n_in);
    t_records.insert(t_records.end(), group->outputs, group->outputs + n_out);
    t_ids.resize(n_in + n_out);
  } catch (const std::bad_alloc&) {
    status = 1;
  }
  if (status == 0) status = wyx_controller_get_buffer_ids(ctx, t_ids.data(), n_in, t_ids.data() + n_in, n_out) != 0;
  if (status == 0)
    status = fill_in_buffers(ctx, job->caller_inputs, t_records.data(), n_in, t_ids.data()) |
             fill_in_buffers(ctx, job->caller_outputs, t_records.data() + n_in, n_out, t_ids.data() + n_in);
  WYX_LOG(ctx, WYX_LOG_STEP, "Stats: [execute network] - preparing buffer descriptors: [%.3f] ms", since_ms(t));
  if (status == 0) {
    // These pointers lead into this thread's t_records and hold only until its next job refills
    // the vector. That is enough, because the execution finishes before this function returns.
    job->net_inputs = t_records.data();
    job->net_outputs = t_records.data() + n_in;
    status = wyx_controller_full_execution_cpu(job, ctx);
  }
  t = os_get_timestamp();
  wyx_buffer_group_release(ctx->groups, group);
  WYX_LOG(ctx, WYX_LOG_STEP, "Stats: [execute network] - buffer group free: [%.3f] ms", since_ms(t));
  job->status = status;
}

// The statistics an execute asks for at the current level, and the raw
// buffer size per batch. Per-layer statistics stop at WYX_MAX_STATS_LAYERS
// layers, so no buffer exceeds its documented bound whatever layer count a
// network carries.
uint32_t stats_flags_for_level(wyx_network_context* ctx, uint32_t num_layers, uint32_t& raw_size) {
  const uint32_t level = wyx_log_level();
  uint32_t flags = 0;
  if (level >= WYX_LOG_STEP && num_layers <= WYX_MAX_STATS_LAYERS) {
    flags = WYX_STATS_OVERALL | WYX_STATS_LAYERS;
  } else if (level >= WYX_LOG_STATS) {
    if (level >= WYX_LOG_STEP)
      WYX_LOG(ctx, WYX_LOG_STEP, "Stats: [execute network] - no per-layer statistics for %u layers, at most %u",
              num_layers, WYX_MAX_STATS_LAYERS);
    flags = WYX_STATS_OVERALL;
  }
  // A zero raw_size tells the callers to set up no statistics buffer at all.
  raw_size = flags == 0 ? 0 : static_cast<uint32_t>(wyx_raw_stats_size(num_layers, flags));
  return flags;
}

// The caller's block: jobs, a raw statistics buffer per batch and one parsed
// area, sized in 64 bits; false when it cannot be had.
bool host_block_size(uint32_t num_batches, uint32_t raw_size, uint64_t& jobs_bytes, uint64_t& total) {
  // One parsed area is enough because execute_host parses the batches one after another. With 3
  // batches and a raw size of 1000, the block has 3000 raw bytes but parsed space for only 1000.
  const uint64_t parsed_bytes = raw_size == 0 ? 0 : wyx_parsed_stats_entries(raw_size) * sizeof(wyx_stats_entry);
  uint64_t raw_bytes = 0;
  // The final comparison keeps the later cast to size_t from cutting the total short where size_t
  // is narrower than 64 bits.
  return wyx_checked::mul(sizeof(wyx_execute_job), num_batches, jobs_bytes) &&
         wyx_checked::mul(raw_size, num_batches, raw_bytes) && wyx_checked::add(jobs_bytes, raw_bytes, total) &&
         wyx_checked::add(total, parsed_bytes, total) && total <= SIZE_MAX;
}

// Queues a job per batch and then waits for them in order. The jobs and their statistics share one
// block that pool threads write into, so it is freed only after the last wait. Returns 2 if the
// block cannot be had, otherwise the OR of the job statuses, so differing error codes can merge: 1
// and 2 give 3.
uint32_t execute_host(wyx_network_context* ctx, uint32_t num_layers, uint32_t num_batches, uint32_t num_inputs,
                      uint32_t num_outputs, const wyx_batch_buffers* batches) {
  uint32_t raw_size = 0;
  const uint32_t stats_flags = stats_flags_for_level(ctx, num_layers, raw_size);
  // The parse writes one entry per layer the firmware reports, which the
  // raw size bounds, not the layer count of this request.
  uint64_t jobs_bytes = 0, total = 0;
  if (!host_block_size(num_batches, raw_size, jobs_bytes, total)) return 2;
  // The zero fill is relied on: prepared stays 0, which selects run_host_job, and callback stays
  // null, which makes the pool thread signal done and leave the job's memory alone.
  auto* block = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(total)));
  if (block == nullptr) return 2;
  auto* jobs = reinterpret_cast<wyx_execute_job*>(block);
  uint8_t* raw = block + jobs_bytes;
  auto* parsed = reinterpret_cast<wyx_stats_entry*>(raw + static_cast<size_t>(raw_size) * num_batches);
  uint32_t result = 0;
  for (uint32_t b = 0; b < num_batches; ++b) {
    wyx_execute_job& job = jobs[b];
    job.ctx = ctx;
    job.num_inputs = num_inputs;
    job.num_outputs = num_outputs;
    job.caller_inputs = batches[b].inputs;
    job.caller_outputs = batches[b].outputs;
    job.num_layers = num_layers;
    job.stats_flags = stats_flags;
    job.stats = raw_size == 0 ? nullptr : raw + static_cast<size_t>(raw_size) * b;
    job.stats_size = raw_size;
    // A job without a signal is never queued. Its null done pointer makes the second loop count it
    // as failed instead of waiting for it.
    if (os_signal_create(&job.done) != 0) {
      job.done = nullptr;
      job.status = 1;
      continue;
    }
    // This blocks while no execute thread is free, so with more batches than threads the rest are
    // handed over as earlier ones finish.
    wyx_controller_execute_network_async(&job);
  }
  for (uint32_t b = 0; b < num_batches; ++b) {
    wyx_execute_job& job = jobs[b];
    if (job.done == nullptr) {
      result |= 1;
      continue;
    }
    os_signal_wait(job.done);
    result |= job.status;
    // The test uses the accumulated result, so statistics stop at the first failure: if batch 1 of
    // 3 fails, only batch 0 is printed, though batch 2 is still waited for.
    if (stats_flags != 0 && result == 0) {
      WYX_LOG(ctx, WYX_LOG_STEP, "Stats: [execute network] - firmware stats for batch %d execution:",
              static_cast<int>(b));
      wyx_parse_stats(stats_flags, job.stats, job.stats_size, 0, parsed, ctx);
    }
    os_signal_destroy(job.done);
  }
  std::free(block);
  return result;
}

// Gives a caller record of plain memory a device buffer of its own, holding
// its bytes for inputs.
uint32_t stage_plain_record(wyx_network_context* ctx, _wyx_buffer_v2_t& copy, const _wyx_buffer_v2_t& caller,
                            bool input) {
  copy = caller;
  // The copy keeps the caller's description and size but drops its addresses. The null cpu_addr
  // left here is how execute_dsp recognises an entry whose allocation failed.
  copy.mem = wyx_memory_record{};
  copy.mem.size = caller.mem.size;
  if (wyx_controller_alloc_buffer(ctx, &copy, copy.desc.buffer_id, WYX_ALLOC_KEEP_DESC | WYX_ALLOC_CACHED) != 0) {
    WYX_LOGE(ctx, input ? "Couldn't allocate input buffer" : "Couldn't allocate output buffer");
    return 1;
  }
  // Only inputs are filled beforehand; outputs are copied back by execute_dsp after the DSP call.
  if (input) wyx_controller_ion_write(copy.mem.cpu_addr, copy.mem.fd, caller.mem.cpu_addr, caller.mem.size, 1);
  return 0;
}

// Runs all batches in one DSP call. Once the block exists, errors are only recorded in result and
// later steps check it, so every path reaches the shared cleanup that frees staged buffers,
// returns groups and frees the block. An early return added in between would leak them.
uint32_t execute_dsp(wyx_network_context* ctx, uint32_t num_layers, uint32_t num_batches, uint32_t num_inputs,
                     uint32_t num_outputs, const wyx_batch_buffers* batches, uint64_t* out_time_us) {
  if (num_inputs == 0 || num_outputs == 0 || num_inputs != ctx->num_inputs || num_outputs != ctx->num_outputs)
    return 1;
  uint32_t raw_size = 0;
  const uint32_t stats_flags = stats_flags_for_level(ctx, num_layers, raw_size);
  // Widened before multiplying, so that the products do not wrap at 32 bits where size_t is 64
  // bits.
  const size_t n_in = static_cast<size_t>(num_batches) * num_inputs, n_out = static_cast<size_t>(num_batches) * num_outputs;
  const size_t rec = sizeof(_wyx_buffer_v2_t);
  uint64_t records = 0, bytes = 0;
  // The factor 2 covers a caller-side and a network-side set of records. With 2 batches, 1 input
  // and 3 outputs, n_in is 2, n_out is 6 and the block holds 16 records.
  if (!wyx_checked::mul(rec * 2, uint64_t{n_in} + n_out, records) ||
      !wyx_checked::add(records, sizeof(wyx_buffer_group*) * uint64_t{num_batches} + raw_size, bytes) ||
      !wyx_checked::add(bytes, sizeof(uint32_t) * (uint64_t{num_inputs} + num_outputs), bytes) || bytes > SIZE_MAX)
    return 2;
  auto* block = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(bytes)));
  if (block == nullptr) return 2;
  // The parts follow one another as group pointers, caller inputs, caller outputs, network inputs,
  // network outputs, ids and raw statistics. Each address is derived from the part before it, so a
  // new part has to be added both here and in the size sum. The zeroed group pointers mark batches
  // that hold no group yet.
  auto** groups = reinterpret_cast<wyx_buffer_group**>(block);
  auto* caller_in = reinterpret_cast<_wyx_buffer_v2_t*>(block + sizeof(wyx_buffer_group*) * num_batches);
  _wyx_buffer_v2_t* caller_out = caller_in + n_in;
  _wyx_buffer_v2_t* net_in = caller_out + n_out;
  _wyx_buffer_v2_t* net_out = net_in + n_in;
  auto* in_ids = reinterpret_cast<uint32_t*>(net_out + n_out);
  uint32_t* out_ids = in_ids + num_inputs;
  uint8_t* stats = raw_size == 0 ? nullptr : reinterpret_cast<uint8_t*>(out_ids + num_outputs);
  uint32_t result = 0;
  {
    // A request takes all its groups at once: two callers that each took
    // part of a pool would otherwise wait for each other for ever. Releases
    // never take this lock, so its holder always gets its groups back.
    static std::mutex acquire_mutex;
    // The mutex is static, so it also serialises requests that come from different contexts.
    std::unique_lock<std::mutex> lock(acquire_mutex, std::defer_lock);
    if (ctx->groups != nullptr && ctx->groups->group_count != 0) lock.lock();
    for (uint32_t b = 0; b < num_batches && result == 0; ++b)
      if (wyx_buffer_group_acquire(ctx->groups, &groups[b]) != 0 || groups[b] == nullptr) result = 1;
  }
  // The first input and first output of batch 0 decide for the whole request: a nonzero fd in
  // either passes the caller's records on as they are, and otherwise every record is staged. One
  // request must therefore not mix the two kinds.
  const bool device_memory = batches[0].inputs[0].mem.fd != 0 || batches[0].outputs[0].mem.fd != 0;
  uint32_t staged_in = 0, staged_out = 0;
  if (result == 0 && device_memory) {
    for (uint32_t b = 0; b < num_batches; ++b) {
      // Batches lie back to back: with 3 inputs each, the inputs of batch 2 start at index 6.
      std::memcpy(caller_in + b * num_inputs, batches[b].inputs, rec * num_inputs);
      std::memcpy(caller_out + b * num_outputs, batches[b].outputs, rec * num_outputs);
      std::memcpy(net_in + b * num_inputs, groups[b]->inputs, rec * num_inputs);
      std::memcpy(net_out + b * num_outputs, groups[b]->outputs, rec * num_outputs);
    }
    result = wyx_controller_get_buffer_ids(ctx, in_ids, num_inputs, out_ids, num_outputs);
    for (uint32_t b = 0; b < num_batches && result == 0; ++b)
      result = fill_in_buffers(ctx, caller_in + b * num_inputs, net_in + b * num_inputs, num_inputs, in_ids) |
               fill_in_buffers(ctx, caller_out + b * num_outputs, net_out + b * num_outputs, num_outputs, out_ids);
    result = result != 0 ? 1 : 0;
  } else if (result == 0) {
    // The loop increments also run after a failing call, so the counters at first include the
    // entry that failed, and the null checks below take it out again. If the second output fails,
    // staged_out reaches 2 and is set back to 1, which is the number of buffers to free.
    for (uint32_t b = 0; b < num_batches && result == 0; ++b) {
      for (uint32_t i = 0; i < num_inputs && result == 0; ++i, ++staged_in)
        result = stage_plain_record(ctx, caller_in[b * num_inputs + i], batches[b].inputs[i], true);
      for (uint32_t i = 0; i < num_outputs && result == 0; ++i, ++staged_out)
        result = stage_plain_record(ctx, caller_out[b * num_outputs + i], batches[b].outputs[i], false);
    }
    // A failed staging did not allocate the entry it stopped at.
    if (result != 0 && staged_out > 0 && caller_out[staged_out - 1].mem.cpu_addr == nullptr) --staged_out;
    if (result != 0 && staged_in > 0 && caller_in[staged_in - 1].mem.cpu_addr == nullptr) --staged_in;
  }
  if (result == 0) {
    uint32_t dsp_status = 0;
    const os_timestamp start = os_get_timestamp();
    const int rc = wyx_dsp_full_execute_batch(ctx->dsp_handle, ctx->network_handle, num_layers, num_batches, num_inputs,
                                              num_outputs, caller_in, net_in, net_out, caller_out, stats_flags, stats,
                                              raw_size, wyx_log_level(), &dsp_status);
    const os_timestamp end = os_get_timestamp();
    // The time is stored even when the call fails. If an earlier step fails, the caller keeps the
    // 0 written by wyx_controller_execute_network_batch.
    if (out_time_us != nullptr)
      *out_time_us = static_cast<uint64_t>(os_get_timestamp_diff_us(start.sec, start.nsec, end.sec, end.nsec));
    // rc covers the call itself and dsp_status the execution it carried out. A failed call is
    // reported as 1, while a status from the DSP is passed on unchanged.
    if (rc != 0) {
      WYX_LOGE(ctx, "Error in DSP RPC execute call: [%d]", rc);
      result = 1;
    } else if (dsp_status != 0) {
      WYX_LOGE(ctx, "Execute on DSP returned an error: [%d]", static_cast<int>(dsp_status));
      result = dsp_status;
    }
  }
  if (!device_memory) {
    // Staged buffers are freed in any case, but outputs are copied back only on success, so a
    // failed request leaves the caller's plain output memory unwritten. The flat index is split
    // again here: with 3 outputs per batch, k = 4 is output 1 of batch 1.
    for (uint32_t k = 0; k < staged_out; ++k) {
      const size_t b = k / num_outputs, i = k % num_outputs;
      if (result == 0)
        wyx_controller_ion_read(caller_out[k].mem.cpu_addr, caller_out[k].mem.fd, batches[b].outputs[i].mem.cpu_addr,
                                batches[b].outputs[i].mem.size, 1);
      wyx_controller_free_buffer(ctx, &caller_out[k]);
    }
    for (uint32_t k = 0; k < staged_in; ++k) wyx_controller_free_buffer(ctx, &caller_in[k]);
  }
  // Acquisition stops at the first failure, so later batches may still have a null entry.
  for (uint32_t b = 0; b < num_batches; ++b)
    if (groups[b] != nullptr) wyx_buffer_group_release(ctx->groups, groups[b]);
  std::free(block);
  return result;
}

}  // namespace

// Entry point for the pool threads. A prepared job with a callback is freed here once the callback
// returns, so the thread must not touch it afterwards; a job without one stays with the caller
// that waits on its done signal.
void wyx_execute_run_job(wyx_execute_job* job) {
  if (job->prepared) {
    job->status = wyx_controller_full_execution_cpu(job, job->ctx);
    if (job->callback != nullptr) {
      job->callback(job->user_data, job->status);
      std::free(job);
    }
    return;
  }
  run_host_job(job);
}

extern "C" {

// Converts the inputs, submits to the NPU and produces the outputs, each step running only if the
// ones before it succeeded. A prepared job does just the submission, as it has no caller records
// to convert from or to.
uint32_t wyx_controller_full_execution_cpu(wyx_execute_job* job, wyx_network_context* ctx) {
  if (job == nullptr || ctx == nullptr) return 1;
  uint32_t status = 0;
  if (!job->prepared) {
    // Every input's conversion counts, not only the last one's.
    for (uint32_t i = 0; i < job->num_inputs; ++i) {
      // Equal fds mean fill_in_buffers put the caller's own record in place, so the NPU reads that
      // buffer directly.
      if (job->caller_inputs[i].mem.fd == job->net_inputs[i].mem.fd) continue;
      const os_timestamp start = os_get_timestamp();
      status |= wyx_controller_convert_buffer(&job->caller_inputs[i], &job->net_inputs[i]);
      WYX_LOG(ctx, WYX_LOG_STEP, "Stats: [execute network] - convert input [%d]: [%.3f] ms", static_cast<int>(i),
              since_ms(start));
    }
  }
  if (status == 0) status = run_on_npu(job, ctx);
  if (status == 0 && !job->prepared) status = produce_outputs(job, ctx);
  if (status != 0) WYX_LOGE(ctx, "Could not execute network");
  return status;
}

// Puts the caller's record in place of the network's wherever id, description and size agree,
// which spares a conversion. Other records stay as they were and go through conversion later. A
// record that agrees in id and description but not in size fails the whole call.
uint32_t fill_in_buffers(wyx_network_context* ctx, const _wyx_buffer_v2_t* caller, _wyx_buffer_v2_t* network,
                         uint32_t count, const uint32_t* buffer_ids) {
  for (uint32_t n = 0; n < count; ++n) {
    wyx_buffer_desc desc;
    uint32_t size = 0;
    // An id whose description cannot be fetched is passed over, not reported; its network record
    // stays in use.
    if (wyx_controller_get_buffer_desc(ctx, buffer_ids[n], &desc, &size) != 0) continue;
    for (uint32_t k = 0; k < count; ++k) {
      if (caller[k].desc.buffer_id != buffer_ids[n] || !wyx_controller_buffer_desc_compare_match(&caller[k].desc, &desc))
        continue;
      if (caller[k].mem.size != size) {
        WYX_LOGE(ctx, "error: IDs are the same: 0x%x but the size and network expected sizes are different [%d, %d]",
                 buffer_ids[n], static_cast<int>(size), static_cast<int>(caller[k].mem.size));
        return 1;
      }
      // The match is stored at the caller's index k, since input conversion and produce_outputs
      // pair caller and network records by position.
      network[k] = caller[k];
    }
  }
  return 0;
}

// Checks the request and chooses the host or DSP path. The time output is cleared first and only
// the DSP path writes it, so it stays 0 in host mode.
uint32_t wyx_controller_execute_network_batch(wyx_network_context* ctx, uint32_t num_layers, uint32_t num_batches,
                                              uint32_t num_inputs, uint32_t num_outputs,
                                              const wyx_batch_buffers* batches, uint64_t* out_dsp_time_us) {
  if (out_dsp_time_us != nullptr) *out_dsp_time_us = 0;
  if (ctx == nullptr || batches == nullptr || num_batches == 0) return 1;
  wyx_controller_ensure_thread_init(ctx);
  // execute_dsp holds one group per batch at the same time, so 2 preallocated groups cannot serve
  // 3 batches. The check applies in host mode too, and a count of 0 switches it off.
  if (ctx->num_prealloc_groups != 0 && ctx->num_prealloc_groups < num_batches) {
    WYX_LOGE(ctx, "Number of pre-alloc groups is less than number of batches for this execute");
    return 2;
  }
  const os_timestamp start = os_get_timestamp();
  const uint32_t result = ctx->host_mode
                              ? execute_host(ctx, num_layers, num_batches, num_inputs, num_outputs, batches)
                              : execute_dsp(ctx, num_layers, num_batches, num_inputs, num_outputs, batches,
                                            out_dsp_time_us);
  WYX_LOG(ctx, WYX_LOG_STATS, "Stats: [execute network] - overall: [%.3f] ms", since_ms(start));
  return result;
}

// Queues one prepared job. Without a callback it waits and returns the job's status; with one it
// returns 0 once the job is handed over, and the callback delivers the outcome. A null context
// gives 4, a failed allocation or signal creation 2.
uint32_t wyx_controller_execute_network_hw(wyx_network_context* ctx, uint32_t num_layers, uint32_t num_inputs,
                                           _wyx_buffer_v2_t* inputs, uint32_t num_outputs, _wyx_buffer_v2_t* outputs,
                                           wyx_execute_callback callback, void* user_data) {
  if (ctx == nullptr) return 4;
  // With a completion callback the caller may free its records as soon as
  // this returns, so the job carries its own copies of them, in the same
  // allocation (freed with the job after the callback).
  const size_t copies = callback != nullptr ? static_cast<size_t>(num_inputs) + num_outputs : 0;
  // Rounds the job size up to the alignment of a record: a size of 100 with alignment 8 would put
  // the records at offset 104.
  constexpr size_t records_at =
      (sizeof(wyx_execute_job) + alignof(_wyx_buffer_v2_t) - 1) / alignof(_wyx_buffer_v2_t) * alignof(_wyx_buffer_v2_t);
  auto* job = static_cast<wyx_execute_job*>(std::calloc(1, records_at + copies * sizeof(_wyx_buffer_v2_t)));
  if (job == nullptr) return 2;
  if (copies != 0) {
    auto* records = reinterpret_cast<_wyx_buffer_v2_t*>(reinterpret_cast<unsigned char*>(job) + records_at);
    if (inputs != nullptr) std::copy(inputs, inputs + num_inputs, records);
    if (outputs != nullptr) std::copy(outputs, outputs + num_outputs, records + num_inputs);
    inputs = inputs != nullptr ? records : nullptr;
    outputs = outputs != nullptr ? records + num_inputs : nullptr;
  }
  job->ctx = ctx;
  job->num_layers = num_layers;
  job->num_inputs = num_inputs;
  job->num_outputs = num_outputs;
  job->net_inputs = inputs;
  job->net_outputs = outputs;
  job->prepared = 1;
  // The batch count is read from the first input's dims[3]; run_on_npu submits a multi-batch
  // request only from 2 upwards.
  job->batch_count = (num_inputs != 0 && inputs != nullptr) ? inputs[0].desc.dims[3].num_elements : 0;
  job->callback = callback;
  job->user_data = user_data;
  if (callback != nullptr) {
    // From this call on the job belongs to the pool and may already be freed when it returns, so
    // nothing may read it here.
    wyx_controller_execute_network_async(job);
    return 0;
  }
  if (os_signal_create(&job->done) != 0) {
    std::free(job);
    return 2;
  }
  wyx_controller_execute_network_async(job);
  os_signal_wait(job->done);
  const uint32_t status = job->status;
  os_signal_destroy(job->done);
  std::free(job);
  return status;
}

}  // extern "C"
