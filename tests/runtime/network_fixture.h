#pragma once

#include <cstring>
#include <vector>

#include "platform/sim_npu_device.h"
#include "aco_blob_builder.h"
#include "runtime/ozm_nn_allocator_android.h"
#include "runtime/ozm_nn_buffer_android.h"
#include "runtime/wyx_network_info.h"

// A compiled network as the compiler leaves it: blob, network data and
// intermediates in the graph's allocator, and one input (id 3) and one
// output (id 5) of `bytes` unsigned 8-bit elements in depth order.
struct test_network {
  static constexpr uint32_t kInput = 3;
  static constexpr uint32_t kOutput = 5;
  static constexpr uint32_t kData = 0xFFFFFFFFu;
  static constexpr uint32_t kInter = 0xFFFFFFFEu;

  explicit test_network(wyx_network_context* ctx, uint32_t bytes = 64, uint32_t version = 0x00020001,
                        uint32_t layers = 3)
      : builder(aco_blob_builder::typical(version)) {
    builder.symbols.push_back({"$_5", 0, {{9, 4, 32, 0, 80, 0}}});
    blob_bytes = builder.build();
    allocator.set_network_context(ctx);
    blob = alloc_copy(blob_bytes.size());
    std::memcpy(blob->native(), blob_bytes.data(), blob_bytes.size());
    blob->complete();
    data = alloc_copy(8192);
    inter = alloc_copy(4096);
    info.network_data_id = kData;
    info.network_data = *data->get_memory_object();
    info.intermediates_id = kInter;
    info.intermediates = *inter->get_memory_object();
    info.blob = *blob->get_memory_object();
    info.blob.size = static_cast<uint32_t>(blob_bytes.size());
    io[0] = record(kInput, bytes);
    io[1] = record(kOutput, bytes);
    info.num_inputs = 1;
    info.inputs = &io[0];
    info.num_outputs = 1;
    info.outputs = &io[1];
    info.num_layers = layers;
  }

  static _wyx_buffer_v2_t record(uint32_t id, uint32_t bytes) {
    _wyx_buffer_v2_t r{};
    r.mem.size = bytes;
    r.desc.buffer_id = id;
    r.desc.num_dims = 4;
    r.desc.quant_kind = WYX_QUANT_TF8;
    r.desc.min = 0.0f;
    r.desc.max = 255.0f;
    r.desc.dims[0] = {WYX_DIM_I, bytes, 0, 1, bytes, 1, 1, 0, bytes, 0};
    r.desc.dims[1] = {WYX_DIM_X, 1, 0, 1, 1, 1, 1, 0, 1, 0};
    r.desc.dims[2] = {WYX_DIM_Y, 1, 0, 1, 1, 1, 1, 0, 1, 0};
    r.desc.dims[3] = {WYX_DIM_BATCH, 1, 0, 1, 1, 1, 1, 0, bytes, 0};
    return r;
  }

  ozm_nn_buffer_android* alloc_copy(size_t size) {
    return static_cast<ozm_nn_buffer_android*>(allocator.alloc(static_cast<uint32_t>(size), 4096, 3));
  }

  // Device function: every output byte is its input byte plus one.
  static sim_exec_hook plus_one() {
    return [](const sim_exec_request& r) {
      const uint32_t per_batch = r.batch_count;
      const size_t n = r.buffers.size();
      if (n < 2) return -1;
      const uint32_t bytes = r.flags == 0x10 ? r.buffers[0].word / per_batch : 0;
      const sim_exec_buffer& in = r.buffers[0];
      const sim_exec_buffer& out = r.buffers[n - 1];
      const uint32_t size = bytes != 0 ? bytes * per_batch : (in.available < out.available ? in.available : out.available);
      for (uint32_t i = 0; i < size; ++i) out.memory[i] = static_cast<uint8_t>(in.memory[i] + 1);
      return 0;
    };
  }

  aco_blob_builder builder;
  std::vector<uint8_t> blob_bytes;
  ozm_nn_allocator_android allocator;
  ozm_nn_buffer_android* blob = nullptr;
  ozm_nn_buffer_android* data = nullptr;
  ozm_nn_buffer_android* inter = nullptr;
  _wyx_buffer_v2_t io[2];
  wyx_network_info info{};
};
