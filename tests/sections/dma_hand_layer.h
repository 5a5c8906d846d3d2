#pragma once

#include <deque>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/ozm_nn_assembler_file.h"
#include "kernels/npu_bin_obj.h"
#include "sections/npu_cpc_section.h"
#include "sections/npu_dma_section_input.h"
#include "sections/npu_dma_section_output.h"
#include "support/dma_network.h"

// A layer of DMA sections configured by hand from descriptor records, with
// the CPC program a kernel would give it, laid out by the blob assembler
// into a one-layer network for the transfer checks.
namespace dma_test {

// `count` blocks of `block` bytes, `stride` apart.
inline npu_dma_block_movement_11 blocks_of(uint32_t block, uint32_t count, uint32_t stride) {
  npu_dma_block_movement_11 b{};
  b.dimension = 0;
  b.slide_dir_1 = 1;
  b.dims[0] = {block, block, count, stride, stride};
  return b;
}

class hand_layer {
 public:
  explicit hand_layer(uint32_t version) : version_(version) {}

  // The read section of `item` (0, 1, 2, 3 or 5), configured with `block`.
  npu_dma_section& read(uint32_t item, const std::string& symbol, npu_dma_tcm_info tcm,
                        const npu_dma_block_movement_11& block, const npu_dma_pad_11* pad = nullptr) {
    auto s = std::make_unique<npu_dma_section_input>("l_" + std::to_string(item) + "_read_dma_cfg");
    configure(*s, symbol, tcm, block);
    if (pad != nullptr) s->configure(NPU_DMA_PARAM_PAD_11, pad);
    tcm_[item] = tcm.tcm_id;
    dma_[item] = std::move(s);
    return *dma_[item];
  }
  npu_dma_section& write(const std::string& symbol, npu_dma_tcm_info tcm, const npu_dma_block_movement_11& block) {
    auto s = std::make_unique<npu_dma_section_output>("l_output_write_dma_cfg");
    configure(*s, symbol, tcm, block);
    dma_[kDmaOutputItem] = std::move(s);
    return *dma_[kDmaOutputItem];
  }

  // The network of this one layer: its blob, the buffers given and a plan
  // naming the sections that exist.
  wyx_test::dma_network network(const std::map<std::string, uint64_t>& buffers) {
    npu_cpc_section cpc("l_cpc", false);
    static constexpr npu_cpc_configure_type kUnit[] = {NPU_CPC_DMA_INPUT, NPU_CPC_DMA_WEIGHT, NPU_CPC_DMA_BIAS,
                                                       NPU_CPC_DMA_COEFF, NPU_CPC_DMA_OUTPUT, NPU_CPC_DMA_INPUT2};
    npu_bin_obj bin;
    wyx_test::dma_layer_plan plan;
    plan.name = "l";
    for (uint32_t item = 0; item < wyx_test::kDmaItems; ++item) {
      if (!dma_[item]) continue;
      bin.dma[item] = dma_[item].get();
      npu_cpc_config_data d;
      d.valid = true;
      d.channel = item == kDmaOutputItem ? 0 : tcm_[item];
      d.name = dma_[item]->getName().c_str();
      cpc.configure(kUnit[item], d);
      plan.has_image[item] = true;
      plan.section[item] = dma_[item]->getName();
    }
    bin.cpc = &cpc;
    ozm_nn_assembler_file file(version_ == 1 ? 16 : 32);
    file.add_npu_bin_obj(bin);
    file.initialize();
    std::ostringstream os;
    file.generate_aco(os);
    const std::string bytes = os.str();
    wyx_test::dma_network net;
    net.version = version_;
    net.blob.assign(bytes.begin(), bytes.end());
    net.buffers = buffers;
    net.layers.push_back(plan);
    return net;
  }

 private:
  static constexpr uint32_t kDmaOutputItem = wyx_test::kDmaOutputItem;

  // The section keeps the symbol text until its listing is written.
  void configure(npu_dma_section& s, const std::string& symbol, const npu_dma_tcm_info& tcm,
                 const npu_dma_block_movement_11& block) {
    symbols_.push_back(symbol);
    npu_dma_ddr_info ddr;
    ddr.symbol = symbols_.back().c_str();
    npu_dma_general general;
    general.num_cmd_it = 1;
    s.configure(NPU_DMA_PARAM_BLOCK_11, &block);
    s.configure(NPU_DMA_PARAM_GENERAL, &general);
    s.configure(NPU_DMA_PARAM_DDR_INFO, &ddr);
    s.configure(NPU_DMA_PARAM_TCM_INFO, &tcm);
  }

  uint32_t version_;
  std::deque<std::string> symbols_;
  std::unique_ptr<npu_dma_section> dma_[wyx_test::kDmaItems];
  uint32_t tcm_[wyx_test::kDmaItems] = {};
};

}  // namespace dma_test
