// A tuning row from a caller's table reaches a kernel as 17 arbitrary
// values, and the build of the chosen tiling runs after memory planning,
// when the search can no longer choose another: whatever tiling the
// selection takes from such a row must build. Every kernel family is given
// rows made of some of its own candidates and of candidates with one key
// changed to each of a set of values (small counts, odd and even sizes,
// unset); the selection either takes the row or searches, and the tiling
// it chooses is built. The search's own choice, handed back as a row, is
// always taken.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_search_driver.h"
#include "kernels/npu_bin_obj.h"
#include "kernels/npu_kernel_conv_loopc_txtn.h"
#include "kernels/npu_kernel_conv_loopc_txtn_xtiling.h"
#include "kernels/npu_kernel_deconv_loopb_tnti.h"
#include "kernels/npu_kernel_deconv_loopb_tnti_numkxky.h"
#include "kernels/npu_kernel_deconv_loopc_tnti.h"
#include "kernels/npu_kernel_deconv_loopc_tnti_numkxky.h"
#include "kernels/npu_kernel_eltwise.h"
#include "kernels/npu_kernel_eltwise_mul.h"
#include "kernels/npu_mem_model.h"
#include "kernels/npu_ti_kernel_avg_pool.h"
#include "kernels/npu_ti_kernel_depthwise_conv.h"
#include "kernels/npu_ti_kernel_max_pool.h"
#include "kernels/npu_ti_kernel_resize.h"
#include "kernels/pool_layer_fixture.h"
#include "kernels/ti_layer_fixture.h"
#include "sections/npu_hw_scope.h"
#include "targets/npu_lut_param.h"
#include "targets/npu_perf_model_lut.h"

namespace {

using kernel_test::conv_layer;
using kernel_test::pool_layer;
using kernel_test::ti_layer;

struct family {
  std::string name;
  std::function<std::unique_ptr<npu_kernel>()> make;
  std::function<void(npu_kernel&)> place;
  bool xtiling;
};

// Both inputs and the output of an element-wise layer, the second input
// placed below the first, so that the addition reads it first.
void place_eltwise(npu_kernel& k) {
  const struct {
    npu_data_type item;
    uint32_t addr;
    const char* symbol;
  } places[] = {{NPU_DATA_INPUT, 0x20000, "$_1"},  {NPU_DATA_INPUT2, 0x1000, "$_2"},
                {NPU_DATA_BIAS, 0x30000, "$_3"},   {NPU_DATA_COEFF, 0x30100, "$_3"},
                {NPU_DATA_OUTPUT, 0x40000, "$_4"}};
  for (const auto& p : places) {
    npu_mem_info m;
    m.addr = p.addr;
    m.addr_symbol = p.symbol;
    k.config_data_mem_info(p.item, m);
  }
}

struct eltwise_layer {
  npu_op_type op;
  uint32_t x, y, ni;
  npu_quantization_type quant;
};

std::unique_ptr<npu_kernel> make_eltwise(const eltwise_layer& l) {
  using kernel_test::tensor;
  std::unique_ptr<npu_kernel> k;
  if (l.op == NPU_OP_ELEMENTWISE_MUL) {
    k = std::make_unique<npu_kernel_eltwise_mul>("mul1");
  } else {
    k = std::make_unique<npu_kernel_eltwise>("add1", l.op);
  }
  k->config_data(NPU_DATA_INPUT, tensor(l.x, l.y, l.ni, 1, l.quant, 3, 0.5));
  k->config_data(NPU_DATA_INPUT2, tensor(l.x, l.y, l.ni, 1, l.quant, -5, 0.25));
  k->config_data(NPU_DATA_OUTPUT, tensor(l.x, l.y, l.ni, 1, l.quant, 7, 1.0));
  if (l.op != NPU_OP_ELEMENTWISE_MUL) {
    static_cast<npu_kernel_eltwise&>(*k).set_coeff(1.0f, 1.0f);
  }
  return k;
}

std::vector<family> families() {
  std::vector<family> out;
  // 14 x 14 x 32 and 10 x 10 x 48 are no multiple of a block.
  const eltwise_layer eltwise[] = {
      {NPU_OP_ELEMENTWISE_ADD, 14, 14, 32, NPU_QUANT_TF8},
      {NPU_OP_ELEMENTWISE_ADD, 10, 10, 48, NPU_QUANT_TF16},
      {NPU_OP_ELEMENTWISE_SUB, 14, 14, 32, NPU_QUANT_TF8},
      {NPU_OP_ELEMENTWISE_MUL, 14, 14, 32, NPU_QUANT_TF8},
      {NPU_OP_ELEMENTWISE_MUL, 10, 10, 48, NPU_QUANT_TF16},
  };
  for (const eltwise_layer& e : eltwise) {
    out.push_back({"element-wise op " + std::to_string(e.op) + " " + std::to_string(e.x) + "x" +
                       std::to_string(e.ni) + " q" + std::to_string(e.quant),
                   [e] { return make_eltwise(e); }, place_eltwise, false});
  }
  const auto conv_place = [](uint32_t channels) {
    return [channels](npu_kernel& k) { kernel_test::place(k, channels); };
  };
  const auto pool_place = [](npu_kernel& k) { kernel_test::place_pool(k); };
  const conv_layer convs[] = {
      {16, 16, 32, 16, 16, 32, 3, 3, 1, 1},
      {12, 12, 64, 6, 6, 96, 3, 3, 2, 1},
      {10, 6, 48, 10, 6, 64, 1, 1, 1, 0, NPU_QUANT_TF16},
  };
  for (const conv_layer& c : convs) {
    const std::string shape = std::to_string(c.in_x) + "x" + std::to_string(c.in_ni);
    out.push_back({"conv loop-B " + shape, [c] { return kernel_test::make_loopb(c); }, conv_place(c.out_no), false});
    out.push_back({"conv loop-C " + shape, [c] { return kernel_test::make_loopc(c); }, conv_place(c.out_no), true});
  }
  const conv_layer images[] = {
      {64, 64, 3, 64, 64, 32, 3, 3, 1, 1},
      {64, 64, 3, 64, 64, 32, 3, 3, 1, 1, NPU_QUANT_TF16},
      {100, 50, 3, 50, 25, 32, 3, 3, 2, 1},
  };
  for (const conv_layer& c : images) {
    const std::string shape = std::to_string(c.in_x) + " q" + std::to_string(c.quant);
    out.push_back({"conv txtn " + shape,
                   [c] { return kernel_test::make_kernel<npu_kernel_conv_loopc_txtn>(c); },
                   conv_place(c.out_no), false});
    out.push_back({"conv x-tiling " + shape,
                   [c] { return kernel_test::make_kernel<npu_kernel_conv_loopc_txtn_xtiling>(c); },
                   conv_place(c.out_no), true});
  }
  const conv_layer ups[] = {
      {8, 8, 32, 16, 16, 32, 4, 4, 2, 0},
      {10, 10, 64, 20, 20, 32, 2, 2, 2, 0},
  };
  for (const conv_layer& c : ups) {
    const std::string shape = std::to_string(c.in_x) + "x" + std::to_string(c.in_ni);
    out.push_back({"deconv loop-B " + shape,
                   [c] { return kernel_test::make_deconv<npu_kernel_deconv_loopb_tnti>(c); },
                   conv_place(c.out_no), false});
    out.push_back({"deconv loop-B sliced " + shape,
                   [c] { return kernel_test::make_deconv<npu_kernel_deconv_loopb_tnti_numkxky>(c); },
                   conv_place(c.out_no), false});
    out.push_back({"deconv loop-C " + shape,
                   [c] { return kernel_test::make_deconv<npu_kernel_deconv_loopc_tnti>(c); },
                   conv_place(c.out_no), false});
    out.push_back({"deconv loop-C sliced " + shape,
                   [c] { return kernel_test::make_deconv<npu_kernel_deconv_loopc_tnti_numkxky>(c); },
                   conv_place(c.out_no), false});
  }
  const pool_layer pools[] = {
      {NPU_OP_MAX_POOL, 16, 16, 32, 8, 8, 2, 2, 2, 0},
      {NPU_OP_DEPTHWISE, 14, 14, 64, 14, 14, 3, 3, 1, 1, true},
      {NPU_OP_SCALING, 8, 8, 32, 16, 16, 1, 1, 1, 0},
      {NPU_OP_SCALING, 8, 8, 32, 8, 8, 3, 3, 1, 1, false, false, NPU_QUANT_TF8, true},
  };
  for (const pool_layer& p : pools) {
    out.push_back({"pool op " + std::to_string(p.op) + (p.avg_mode ? " average" : ""),
                   [p] { return kernel_test::make_pool(p); }, pool_place, false});
  }
  const ti_layer tis[] = {
      {12, 12, 40, 6, 6, 2, 2, 2},
      {10, 10, 64, 10, 10, 3, 3, 1, 1, NPU_QUANT_TF8, true},
      {8, 8, 32, 4, 4, 3, 3, 2, 1, NPU_QUANT_TF16, true},
  };
  for (const ti_layer& t : tis) {
    const std::string shape = std::to_string(t.in_x) + "x" + std::to_string(t.ni);
    out.push_back({"per-channel max " + shape,
                   [t] { return kernel_test::make_ti<npu_ti_kernel_max_pool>(t, "p1"); }, conv_place(t.ni),
                   true});
    out.push_back({"per-channel average " + shape,
                   [t] { return kernel_test::make_ti<npu_ti_kernel_avg_pool>(t, "p1", NPU_OP_AVERAGE_POOL); },
                   conv_place(t.ni), true});
    out.push_back({"per-channel depthwise " + shape,
                   [t] { return kernel_test::make_ti<npu_ti_kernel_depthwise_conv>(t, "dw1"); },
                   conv_place(t.ni), true});
  }
  const ti_layer up{5, 4, 32, 10, 8, 2, 2};
  out.push_back({"per-channel resize", [up] { return kernel_test::make_ti<npu_ti_kernel_resize>(up, "rs1"); },
                 conv_place(up.ni), false});
  return out;
}

// The values a row may carry in any key.
constexpr uint32_t kValues[] = {0, 1, 3, 5, 7, 24, 48, npu_param_unset};

npu_param_value_set full_row(const npu_param_value_set& set) {
  npu_param_value_set row;
  for (uint32_t key = 0; key < npu_param_key_count; ++key) {
    uint32_t value = npu_param_unset;
    for (const npu_param_value& p : set) {
      if (p.key == key) value = p.value;
    }
    row.add_value(key, value);
  }
  return row;
}

// Up to 8 candidates of the space spread over it, then the first with each
// key changed to each value.
std::vector<npu_param_value_set> rows_for(const npu_param_space& space) {
  std::vector<npu_param_value_set> rows;
  const size_t step = space.size() / 8 + 1;
  for (size_t i = 0; i < space.size(); i += step) {
    rows.push_back(full_row(space[i]));
  }
  const npu_param_value_set base = full_row(space[0]);
  for (uint32_t key = 0; key < npu_param_key_count; ++key) {
    for (uint32_t value : kValues) {
      npu_param_value_set row;
      for (const npu_param_value& p : base) {
        row.add_value(p.key, p.key == key ? value : p.value);
      }
      rows.push_back(row);
    }
  }
  return rows;
}

std::string describe(const npu_param_value_set& row) {
  std::string s;
  for (const npu_param_value& p : row) {
    s += std::to_string(static_cast<int32_t>(p.value)) + ",";
  }
  return s;
}

// The selection of a fresh kernel of the family with `row` (all 17 keys)
// as the only row of a caller's table for the layer; the run's status.
int select_with_row(const family& f, const npu_op_info& info, const npu_param_value_set& row,
                    npu_perf_model_lut& model, std::unique_ptr<npu_kernel>& k) {
  k = f.make();
  k->enable_xtiling(f.xtiling);
  npu_lut_param lut{};
  lut.op_info = info;
  lut.implementation_id = static_cast<uint32_t>(k->get_implementation_id());
  for (const npu_param_value& p : row) {
    lut.values[p.key] = p.value;
  }
  if (model.update_local_lut(&lut, 1) != 0 || model.enable_lut(npu_perf_model_lut::lut_local_only) != 0) {
    return -1;
  }
  model.register_kernel(*k);
  return model.run(false, -1);
}

TEST(NpuKernelAcceptedRowsBuildTest, EveryTilingTheSelectionTakesFromACallersRowBuilds) {
  for (npu_version version : {NPU_VERSION_1_1, NPU_VERSION_2_0}) {
    npu_hw_scope hw(version);
    for (const family& f : families()) {
      SCOPED_TRACE(f.name + " on " + std::to_string(version));
      std::unique_ptr<npu_kernel> search = f.make();
      search->enable_xtiling(f.xtiling);
      const npu_param_space space = search->get_param_space();
      if (space.empty()) {
        continue;
      }
      // A family without any tiling that builds (16 one-byte output
      // channels are half a DMA word of hardware 2.0) takes no row.
      npu_mem_model mem;
      const kernel_test::search_result searched = kernel_test::run_search(*search, mem);
      const bool viable = searched.viable != 0;
      npu_op_info info;
      ASSERT_EQ(search->get_op_info(info), 0);
      // The search's own choice, handed back as a caller's row, is taken.
      if (viable) {
        const npu_param_value_set own = full_row(space[static_cast<uint32_t>(searched.best)]);
        npu_perf_model_lut model(mem);
        std::unique_ptr<npu_kernel> k;
        ASSERT_EQ(select_with_row(f, info, own, model, k), 0);
        EXPECT_EQ(model.get_candidate_count(), 1u) << "the search's row {" << describe(own) << "}";
        model.reset();
      }
      uint32_t taken = 0;
      uint32_t failures = 0;
      for (const npu_param_value_set& row : rows_for(space)) {
        npu_perf_model_lut model(mem);
        std::unique_ptr<npu_kernel> k;
        if (select_with_row(f, info, row, model, k) != 0) {
          continue;
        }
        const npu_perf_result* best = model.get_best(-1);
        if (best == nullptr) {
          continue;  // neither the row nor any candidate fits
        }
        taken += model.get_candidate_count() == 1 ? 1 : 0;
        const npu_param_value_set chosen = best->params;
        model.reset();
        kernel_test::apply(*k, chosen);
        ASSERT_EQ(k->initialize(false), 0) << describe(row);
        f.place(*k);
        const int built = k->initialize(true);
        if (built != 0 && failures++ < 5) {
          ADD_FAILURE() << "row {" << describe(row) << "} chose {" << describe(chosen)
                        << "}, whose build returns " << built;
        }
      }
      EXPECT_EQ(failures, 0u);
      EXPECT_EQ(taken > 0, viable);
    }
  }
}

}  // namespace
