#include "kernels/npu_eltwise_stream.h"

#include "kernels/npu_cal_record_builder.h"
#include "kernels/npu_kernel.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_dma_section.h"

uint32_t npu_eltwise_stream::element_count(const npu_data_layout_descriptor& l,
                                           const npu_tensor_descriptor& d) {
  uint32_t x = 1;
  uint32_t ni = 1;
  if (l.dim_count == 0) {
    x = d.x;
    ni = d.ni;
  } else if (l.dim_count_valid()) {
    for (int32_t i = 0; i < l.dim_count; ++i) {
      if (l.dims[i].dim == NPU_DIM_X) {
        x *= l.dims[i].extent();
      } else if (l.dims[i].dim == NPU_DIM_NI) {
        ni *= l.dims[i].extent();
      }
    }
  }
  return x * d.y * ni;
}

uint64_t npu_eltwise_stream::extent_product(const npu_data_layout_descriptor& l) {
  uint64_t e = 1;
  if (!l.dim_count_valid()) {
    return e;
  }
  for (int32_t i = 0; i < l.dim_count; ++i) {
    e *= l.dims[i].extent();
  }
  return e;
}

uint64_t npu_eltwise_stream::read_bytes(uint32_t block_size, uint32_t blocks, uint32_t bpv) {
  return uint64_t{block_size} * blocks * bpv;
}

uint32_t npu_eltwise_stream::slack_bytes(uint64_t covered, uint64_t elements, uint32_t bpv) {
  if (covered <= elements) {
    return 0;
  }
  const uint64_t bytes = (covered - elements) * bpv;
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

npu_dma_block_movement_11 npu_eltwise_stream::block(uint32_t bytes, uint32_t inner,
                                                    uint32_t outer, bool first_strides,
                                                    bool always_stride) {
  npu_dma_block_movement_11 b{};
  b.dimension = 2;
  b.slide_dir_0 = 0;
  b.slide_dir_1 = 1;
  b.dims[0] = {bytes, bytes, inner, 0, 0};
  b.dims[1] = {1, 1, outer, 0, 0};
  b.dims[2] = {1, 1, 1, 0, 0};
  if (inner >= 2 || always_stride) {
    b.dims[0].stride = bytes;
    b.dims[0].stride_first = first_strides ? bytes : 0;
  }
  if (outer >= 2 || always_stride) {
    b.dims[1].stride = inner * bytes;
    b.dims[1].stride_first = first_strides ? inner * bytes : 0;
  }
  return b;
}

npu_dma_general_20 npu_eltwise_stream::general(const npu_data_descriptor_i& d, bool is_signed) {
  npu_dma_general_20 g{};
  g.extend16_en = d.ddr_bpv == 1 && d.tcm_bpv == 2;
  g.sign_ext_en = is_signed;
  g.pixel_size = d.ddr_bpv == 1 ? 0 : 3;
  g.num_cmd_it = 1;
  return g;
}

npu_dma_tcm_info npu_eltwise_stream::tcm(const npu_data_descriptor_i& d) {
  npu_dma_tcm_info t{};
  t.tcm_id = static_cast<uint32_t>(d.tcm);
  t.client_start_addr = d.tcm_addr;
  t.num_buffers = d.sync_buf_count;
  t.sync = d.enable_sync;
  return t;
}

npu_param_value_set npu_eltwise_stream::candidate(uint32_t block, uint32_t granule,
                                                  uint32_t i_buf, uint32_t o_buf) {
  npu_param_value_set set;
  set.add_value(NPU_PARAM_KERNEL_2, block);
  set.add_value(NPU_PARAM_KERNEL_1, granule);
  set.add_value(NPU_PARAM_I_BUF, i_buf);
  set.add_value(NPU_PARAM_O_BUF, o_buf);
  return set;
}

int npu_eltwise_stream::configure_read(npu_dma_section& section, const npu_dma_ddr_info& ddr,
                                       const npu_dma_tcm_info& tcm,
                                       const npu_dma_block_movement_11& block,
                                       const npu_dma_general_20& general) {
  int status = section.configure(NPU_DMA_PARAM_DDR_INFO, &ddr);
  status |= section.configure(NPU_DMA_PARAM_TCM_INFO, &tcm);
  status |= section.configure(NPU_DMA_PARAM_BLOCK_11, &block);
  status |= section.configure(NPU_DMA_PARAM_GENERAL_20, &general);
  return status;
}

int npu_eltwise_stream::configure_write(npu_dma_section& section,
                                        const npu_dma_block_movement_11& block,
                                        const npu_dma_general_20& general,
                                        const npu_dma_kwyf* kwyf, const npu_dma_ddr_info& ddr,
                                        const npu_dma_tcm_info& tcm) {
  int status = section.configure(NPU_DMA_PARAM_BLOCK_11, &block);
  status |= section.configure(NPU_DMA_PARAM_GENERAL_20, &general);
  if (kwyf != nullptr) {
    status |= section.configure(NPU_DMA_PARAM_KWYF, kwyf);
  }
  status |= section.configure(NPU_DMA_PARAM_DDR_INFO, &ddr);
  status |= section.configure(NPU_DMA_PARAM_TCM_INFO, &tcm);
  return status;
}

int npu_eltwise_stream::output_stage(npu_cal_section& cal, const npu_activation_descriptor& act,
                                     bool round, uint32_t granule, bool out_signed,
                                     uint32_t loop, uint32_t prelu_source,
                                     uint32_t store_bytes) {
  const int code = npu_kernel::get_cal_activation_type(act.type);
  if (code < 0) {
    return -4;
  }
  npu_cal_activation out{};
  out.index = NPU_CAL_DEST_OUTPUT;
  out.entry_count = 1;
  npu_cal_activation_entry& e = out.entry[0];
  e = npu_cal_record_builder::activation_entry(static_cast<uint32_t>(code), act, 0);
  e.predicate = npu_cal_record_builder::predicate(false, npu_cal_loop_condition::kLast, {loop});
  e.prelu_source = prelu_source;
  e.rnd_mode = round ? 1 : 0;
  e.rnd2_mode = e.rnd_mode;
  e.valid_count = granule;
  e.out_sgnd_en = out_signed ? 1 : 0;
  int status = cal.configure(NPU_CAL_CONFIGURE_ACTIVATION, &out);
  npu_cal_data_store store{NPU_CAL_DEST_OUTPUT, 4, store_bytes >> 5};
  status |= cal.configure(NPU_CAL_CONFIGURE_DATA_STORE, &store);
  status |= cal.set_final_data_dest(NPU_CAL_DEST_OUTPUT);
  return status;
}
