#include "runtime/wyx_io_buffer.h"

#include <cstddef>
#include <cstring>

#include "runtime/os_layer.h"
#include "runtime/wyx_controller_state.h"
#include "runtime/wyx_device_memory.h"
#include "runtime/wyx_log.h"
#include "runtime/wyx_network_context.h"

namespace {

const _wyx_buffer_v2_t* find_network_buffer(const wyx_network_context* ctx, uint32_t buffer_id) {
  for (uint32_t i = 0; i < ctx->num_inputs; ++i)
    if (ctx->inputs[i].desc.buffer_id == buffer_id) return &ctx->inputs[i];
  for (uint32_t i = 0; i < ctx->num_outputs; ++i)
    if (ctx->outputs[i].desc.buffer_id == buffer_id) return &ctx->outputs[i];
  return nullptr;
}

// Times a call at the verbose level, as "profile time for %s".
class verbose_timer {
 public:
  verbose_timer(const wyx_network_context* ctx, const char* name)
      : ctx_(ctx), name_(name), on_(wyx_log_level() >= WYX_LOG_VERBOSE), start_(on_ ? os_get_timestamp() : os_timestamp{}) {}
  ~verbose_timer() {
    if (on_) WYX_LOGV(ctx_, "profile time for %s = %.2f ms\n", name_, os_elapsed_ms(start_, os_get_timestamp()));
  }

 private:
  const wyx_network_context* ctx_;
  const char* name_;
  bool on_;
  os_timestamp start_;
};

uint32_t alloc_buffer(wyx_network_context* ctx, _wyx_buffer_v2_t* record, uint32_t buffer_id, uint32_t flags) {
  if (!(flags & WYX_ALLOC_KEEP_DESC) && ctx != nullptr) {
    if (const _wyx_buffer_v2_t* net = find_network_buffer(ctx, buffer_id)) {
      record->desc = net->desc;
      record->mem.size = net->mem.size;
    }
  }
  if (flags & WYX_ALLOC_CACHED) record->mem.flags = WYX_ION_FLAG_CACHED;
  const uint32_t rounded = static_cast<uint32_t>(wyx_page_round(record->mem.size));
  uint32_t status = wyx_controller_memory_alloc(ctx, &record->mem);
  if (status == 0) {
    uint32_t addr = 0;
    status = wyx_controller_map_ion_buffer(ctx, record->mem.fd, rounded, &addr);
    if (status == 0) record->mem.npu_addr = addr;
  }
  if (status != 0) {
    WYX_LOGE(ctx, "Problem in mapping buffer to NPU, size: %d, ion fd: %d, sts: %d", static_cast<int>(rounded),
             record->mem.fd, static_cast<int>(status));
    wyx_controller_memory_free(ctx, &record->mem);
    return 2;
  }
  if (!ctx->host_mode) {
    uint64_t dsp_addr = 0;
    const int rc = remote_mmap64_fn == nullptr
                       ? -1
                       : remote_mmap64_fn(record->mem.fd, 0, 0, static_cast<int64_t>(rounded), &dsp_addr);
    if (rc != 0) {
      WYX_LOGE(ctx, "Problem in mapping ION buffer to DSP, ret: %d, bufSize %d, ionFD: %d", rc,
               static_cast<int>(rounded), record->mem.fd);
      return 2;
    }
    record->mem.dsp_addr = dsp_addr;
    WYX_LOGV(ctx, "Mapped buffer to DSP VA: 0x%lX size: %d", static_cast<unsigned long>(dsp_addr),
             static_cast<int>(rounded));
  }
  return 0;
}

}  // namespace

extern "C" {

uint32_t wyx_controller_alloc_buffer(wyx_network_context* ctx, _wyx_buffer_v2_t* record, uint32_t buffer_id,
                                     uint32_t flags) {
  wyx_controller_ensure_thread_init(ctx);
  if (record == nullptr) return 0;
  if (ctx == nullptr) return 4;
  verbose_timer timer(ctx, "wyx_alloc_buffer_v2");
  const uint32_t status = alloc_buffer(ctx, record, buffer_id, flags);
  if (status != 0) WYX_LOGE(ctx, "Problem in alloc for id %d status 0x%x\n", static_cast<int>(buffer_id), status);
  return status;
}

uint32_t wyx_controller_free_buffer(wyx_network_context* ctx, _wyx_buffer_v2_t* record) {
  wyx_controller_ensure_thread_init(ctx);
  if (ctx == nullptr || record == nullptr || record->mem.cpu_addr == nullptr) return 1;
  verbose_timer timer(ctx, "wyx_controller_free_buffer");
  const uint32_t status = wyx_controller_memory_free(ctx, &record->mem);
  if (status != 0) WYX_LOGE(ctx, "Problem in free: %d", static_cast<int>(status));
  return status;
}

uint32_t wyx_controller_get_buffer_desc(const wyx_network_context* ctx, uint32_t buffer_id, wyx_buffer_desc* out_desc,
                                        uint32_t* out_size) {
  if (ctx == nullptr || out_desc == nullptr) return 4;
  const _wyx_buffer_v2_t* net = find_network_buffer(ctx, buffer_id);
  if (net == nullptr) return 1;
  *out_desc = net->desc;
  if (out_size != nullptr) *out_size = net->mem.size;
  return 0;
}

uint32_t wyx_controller_get_num_buffers(const wyx_network_context* ctx, uint32_t* num_inputs, uint32_t* num_outputs) {
  if (ctx == nullptr || num_inputs == nullptr || num_outputs == nullptr) return 4;
  *num_inputs = ctx->num_inputs;
  *num_outputs = ctx->num_outputs;
  return 0;
}

uint32_t wyx_controller_get_buffer_ids(const wyx_network_context* ctx, uint32_t* input_ids, uint32_t num_inputs,
                                       uint32_t* output_ids, uint32_t num_outputs) {
  if (ctx == nullptr || (input_ids == nullptr && num_inputs != 0) || (output_ids == nullptr && num_outputs != 0))
    return 4;
  if (num_inputs != ctx->num_inputs || num_outputs != ctx->num_outputs) {
    WYX_LOGE(ctx, "Invalid number of buffer IDs");
    return 1;
  }
  for (uint32_t i = 0; i < num_inputs; ++i) input_ids[i] = ctx->inputs[i].desc.buffer_id;
  for (uint32_t i = 0; i < num_outputs; ++i) output_ids[i] = ctx->outputs[i].desc.buffer_id;
  return 0;
}

uint32_t wyx_controller_buffer_desc_compare_match(const wyx_buffer_desc* a, const wyx_buffer_desc* b) {
  if (a == nullptr || b == nullptr) return 0;
  if (a->word_644 != b->word_644 || a->num_dims != b->num_dims) return 0;
  constexpr size_t quant_begin = offsetof(wyx_buffer_desc, quant_kind);
  constexpr size_t quant_end = offsetof(wyx_buffer_desc, buffer_id);
  const auto* pa = reinterpret_cast<const uint8_t*>(a);
  const auto* pb = reinterpret_cast<const uint8_t*>(b);
  if (std::memcmp(pa + quant_begin, pb + quant_begin, quant_end - quant_begin) != 0) return 0;
  // The dimension records are compared over (dim count x 4) bytes; a count
  // beyond the array is bounded by the array.
  size_t dims_bytes = static_cast<size_t>(a->num_dims) * 4;
  if (dims_bytes > sizeof(a->dims)) dims_bytes = sizeof(a->dims);
  return std::memcmp(a->dims, b->dims, dims_bytes) == 0 ? 1 : 0;
}

const wyx_buffer_dim* wyx_controller_get_buffer_dim(const wyx_buffer_desc* desc, uint32_t dim_type) {
  if (desc == nullptr || desc->num_dims < 1) return nullptr;
  const uint32_t n = desc->num_dims < WYX_MAX_BUFFER_DIMS ? desc->num_dims : WYX_MAX_BUFFER_DIMS;
  for (uint32_t i = 0; i < n; ++i)
    if (desc->dims[i].dim_type == dim_type) return &desc->dims[i];
  return nullptr;
}

uint32_t wyx_controller_calculate_buffer_size(const wyx_buffer_desc* desc) {
  if (desc == nullptr) return 0;
  if (desc->num_dims == 4 && desc->dims[3].dim_type == WYX_DIM_BATCH) return desc->dims[3].stride;
  if (desc->dims[0].dim_type == WYX_DIM_X && desc->dims[0].block_size == 32) {
    const uint32_t depth = (desc->dims[1].stride + 31u) & ~31u;
    return desc->dims[2].stride * desc->dims[0].stride * (depth * desc->dims[1].element_size);
  }
  if (desc->num_dims < 1) return 0;
  const uint32_t n = desc->num_dims < WYX_MAX_BUFFER_DIMS ? desc->num_dims : WYX_MAX_BUFFER_DIMS;
  uint32_t size = 1;
  for (uint32_t i = 0; i < n; ++i) size *= desc->dims[i].stride;
  return size;
}

void wyx_controller_print_buffer_info(const wyx_network_context* ctx, const wyx_buffer_desc* desc) {
  if (desc == nullptr || wyx_log_level() < WYX_LOG_VERBOSE) return;
  WYX_LOGV(ctx, "BufferID: 0x%8x", desc->buffer_id);
  struct quant_name {
    uint32_t kind;
    const char* line;
  };
  static constexpr quant_name kQuantNames[] = {
      {WYX_QUANT_NONE, "Quantization Type:  TFNONE"},
      {WYX_QUANT_TF8, "Quantization Type:  TF8"},
      {WYX_QUANT_FLOAT, "Quantization Type:  FLOAT"},
      {WYX_QUANT_TF32, "Quantization Type:  TF32"},
      {WYX_QUANT_TF16, "Quantization Type:  TF16"},
      {WYX_QUANT_SIGNED_TF8, "Quantization Type:  SIGNED TF8"},
      {WYX_QUANT_SIGNED_TF16, "Quantization Type:  SIGNED TF16"},
  };
  const char* quant_line = nullptr;
  for (const quant_name& q : kQuantNames)
    if (q.kind == desc->quant_kind) quant_line = q.line;
  if (quant_line != nullptr)
    WYX_LOGV(ctx, "%s", quant_line);
  else
    WYX_LOGV(ctx, "OTHER: %d", static_cast<int>(desc->quant_kind));
  const uint32_t k = desc->quant_kind;
  if (k == WYX_QUANT_TF8 || k == WYX_QUANT_TF16 || k == WYX_QUANT_SIGNED_TF8 || k == WYX_QUANT_SIGNED_TF16) {
    WYX_LOGV(ctx, "Quantization min:    %f", static_cast<double>(desc->min));
    WYX_LOGV(ctx, "Quantization max:    %f", static_cast<double>(desc->max));
    WYX_LOGV(ctx, "Quantization offset: %f", static_cast<double>(desc->offset));
    WYX_LOGV(ctx, "Quantization delta:  %f\n", static_cast<double>(desc->delta));
  }
  static constexpr const char* kDimNames[] = {"dimtype: X", "dimtype: Y", "dimtype: I", "dimtype: Batch"};
  const uint32_t n = desc->num_dims < WYX_MAX_BUFFER_DIMS ? desc->num_dims : WYX_MAX_BUFFER_DIMS;
  for (uint32_t i = 0; i < n; ++i) {
    const wyx_buffer_dim& d = desc->dims[i];
    WYX_LOGV(ctx, "Dim Traversal Order[%d]", static_cast<int>(i));
    if (d.dim_type <= WYX_DIM_BATCH)
      WYX_LOGV(ctx, "%s", kDimNames[d.dim_type]);
    else
      WYX_LOGV(ctx, "dimtype: OTHER: %d", static_cast<int>(d.dim_type));
    WYX_LOGV(ctx, "blockSize: %d", static_cast<int>(d.block_size));
    WYX_LOGV(ctx, "alignment: %d", static_cast<int>(d.alignment));
    WYX_LOGV(ctx, "offset: %d", static_cast<int>(d.offset));
    WYX_LOGV(ctx, "num elements: %d", static_cast<int>(d.num_elements));
    WYX_LOGV(ctx, "element size: %d", static_cast<int>(d.element_size));
    WYX_LOGV(ctx, "length: %d", static_cast<int>(d.length));
    WYX_LOGV(ctx, "padding: %d", static_cast<int>(d.padding));
    WYX_LOGV(ctx, "stride: %d", static_cast<int>(d.stride));
    WYX_LOGV(ctx, "flags: %d\n", static_cast<int>(d.flags));
  }
}

uint32_t convert_sts(uint32_t status) { return status != 0 ? 1 : 0; }

}  // extern "C"
