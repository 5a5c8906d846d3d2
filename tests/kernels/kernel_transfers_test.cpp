// Every kernel family built on its own for a small layer, placed and built
// for code generation as memory planning and code generation drive it: the
// DMA images it makes pass the transfer checks on both hardware versions.
// The networks of the other tests reach most families; this reaches them
// all, the ones no target chooses for those networks included.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_search_driver.h"
#include "kernels/layout_convert_fixture.h"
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
#include "sections/npu_hw.h"
#include "sections/npu_hw_scope.h"
#include "support/dma_kernel_view.h"

namespace {

using kernel_test::conv_layer;
using kernel_test::pool_layer;
using kernel_test::tensor;
using kernel_test::ti_layer;

// Both inputs and the output take the same x, y and ni, so one shape describes the whole layer; op
// alone tells an addition from a subtraction.
std::unique_ptr<npu_kernel> eltwise(npu_op_type op, uint32_t x, uint32_t y, uint32_t ni) {
  auto k = std::make_unique<npu_kernel_eltwise>("add1", op);
  k->config_data(NPU_DATA_INPUT, tensor(x, y, ni, 1, NPU_QUANT_TF8, 3, 1.0));
  k->config_data(NPU_DATA_INPUT2, tensor(x, y, ni, 1, NPU_QUANT_TF8, -5, 0.5));
  k->config_data(NPU_DATA_OUTPUT, tensor(x, y, ni, 1, NPU_QUANT_TF8, 7, 1.0));
  // Both operations get the coefficients 1 and 1, so a subtraction's sign has to come from op and
  // not from a negative second coefficient.
  k->set_coeff(1.0f, 1.0f);
  return k;
}

// The counterpart of eltwise for the multiply kernel, whose constructor takes no operation and
// which gets no coefficients here.
std::unique_ptr<npu_kernel> multiply(uint32_t x, uint32_t y, uint32_t ni) {
  auto k = std::make_unique<npu_kernel_eltwise_mul>("mul1");
  k->config_data(NPU_DATA_INPUT, tensor(x, y, ni, 1, NPU_QUANT_TF8, 3, 0.5));
  k->config_data(NPU_DATA_INPUT2, tensor(x, y, ni, 1, NPU_QUANT_TF8, -5, 0.25));
  k->config_data(NPU_DATA_OUTPUT, tensor(x, y, ni, 1, NPU_QUANT_TF8, 7, 1.0));
  return k;
}

// Returns a factory instead of a kernel: the table of families is filled before a hardware version
// is set, and each version needs a kernel of its own. std::function gives the factories of all
// kernel classes one type.
template <class Kernel>
std::function<std::unique_ptr<npu_kernel>()> conv(const conv_layer& l) {
  // The layer is captured by value because the table passes a temporary, which is gone by the time
  // the factory runs.
  return [l] { return kernel_test::make_kernel<Kernel>(l); };
}

// On hardware 2.0 the image-major convolutions write 16-bit output, as
// the graph passes give them.
template <class Kernel>
std::function<std::unique_ptr<npu_kernel>()> image(const conv_layer& l) {
  return [l] {
    auto k = kernel_test::make_kernel<Kernel>(l, "conv0");
    // The version is read when the factory is called, not when image() is. Read outside the
    // lambda, it would be the one in force while the table was being filled, before any
    // npu_hw_scope of the test.
    if (npu_hw::VERSION == NPU_VERSION_2_0) {
      // Comes after make_kernel so that this 16-bit descriptor is the output configuration the
      // search sees.
      k->config_data(NPU_DATA_OUTPUT, tensor(l.out_x, l.out_y, l.out_no, 1, NPU_QUANT_TF16, -7, 1.0));
    }
    return k;
  };
}

template <class Kernel>
std::function<std::unique_ptr<npu_kernel>()> deconv(const conv_layer& l) {
  return [l] { return kernel_test::make_deconv<Kernel>(l); };
}

// The arguments after the layer go on to make_ti unchanged: the section name and, for the average
// pool, the operation. Args is taken by value, so a string literal is held as a pointer and stays
// valid inside the stored factory.
template <class Kernel, typename... Args>
std::function<std::unique_ptr<npu_kernel>()> per_channel(const ti_layer& l, Args... args) {
  return [l, args...] { return kernel_test::make_ti<Kernel>(l, args...); };
}

// No template parameter is needed: the layer's own fields tell max pool, average pool, depthwise
// and PReLU apart.
std::function<std::unique_ptr<npu_kernel>()> pool(const pool_layer& l) {
  return [l] { return kernel_test::make_pool(l); };
}

// One row of the table. make is called once per hardware version, and a kernel is not reused after
// its search and check.
struct family {
  const char* name;
  std::function<std::unique_ptr<npu_kernel>()> make;
  uint32_t channels;  // the output's allocated channels; 0: the kernel's own
};

TEST(KernelTransfers, EveryKernelFamilyPassesTheTransferChecks) {
  // The layer of the first row again with 16-bit data, so the two rows differ in quantization
  // only.
  const conv_layer k16{16, 16, 32, 16, 16, 64, 3, 3, 1, 1, NPU_QUANT_TF16};
  // The last number of a row is the allocated channel count, which can exceed the layer's: the
  // subtraction has 48 channels and gives 64, the next multiple of 32, while the multiply's 96 is
  // already one.
  const family families[] = {
      {"convolution loop B", conv<npu_kernel_conv_loopb_tnti>({16, 16, 32, 16, 16, 64, 3, 3, 1, 1}), 64},
      {"convolution loop B, 16-bit", conv<npu_kernel_conv_loopb_tnti>(k16), 64},
      {"convolution loop C, stride 2", conv<npu_kernel_conv_loopc_tnti_kxky>({33, 33, 64, 17, 17, 32, 3, 3, 2, 1}),
       32},
      {"convolution 1x1, stride 2", conv<npu_kernel_conv_loopb_tnti>({28, 28, 64, 14, 14, 64, 1, 1, 2, 0}), 64},
      {"image convolution", image<npu_kernel_conv_loopc_txtn>({64, 64, 3, 64, 64, 32, 3, 3, 1, 1}), 0},
      {"image convolution, x-tiling", image<npu_kernel_conv_loopc_txtn_xtiling>({64, 64, 3, 64, 64, 32, 3, 3, 1, 1}),
       0},
      {"deconvolution loop B", deconv<npu_kernel_deconv_loopb_tnti>({8, 8, 32, 16, 16, 32, 4, 4, 2, 0}), 32},
      {"deconvolution loop C", deconv<npu_kernel_deconv_loopc_tnti>({8, 8, 32, 16, 16, 32, 4, 4, 2, 0}), 32},
      {"deconvolution loop B by phases",
       deconv<npu_kernel_deconv_loopb_tnti_numkxky>({8, 8, 32, 16, 16, 32, 4, 4, 2, 0}), 32},
      {"deconvolution loop C by phases",
       deconv<npu_kernel_deconv_loopc_tnti_numkxky>({8, 8, 32, 16, 16, 32, 4, 4, 2, 0}), 32},
      {"addition", [] { return eltwise(NPU_OP_ELEMENTWISE_ADD, 10, 10, 32); }, 32},
      {"subtraction", [] { return eltwise(NPU_OP_ELEMENTWISE_SUB, 13, 7, 48); }, 64},
      {"multiply", [] { return multiply(14, 14, 96); }, 96},
      {"per-channel max pool", per_channel<npu_ti_kernel_max_pool>({16, 16, 32, 8, 8, 2, 2, 2, 0}, "mp1"), 32},
      {"per-channel average pool",
       per_channel<npu_ti_kernel_avg_pool>({16, 16, 32, 8, 8, 3, 3, 2, 1}, "ap1", NPU_OP_AVERAGE_POOL), 32},
      {"per-channel depthwise", per_channel<npu_ti_kernel_depthwise_conv>({20, 20, 64, 20, 20, 3, 3, 1, 1,
                                                                          NPU_QUANT_TF8, true}, "dw1"), 64},
      {"per-channel depthwise, stride 2",
       per_channel<npu_ti_kernel_depthwise_conv>({21, 21, 32, 11, 11, 3, 3, 2, 1, NPU_QUANT_TF8, true}, "dw1"), 32},
      {"per-channel resize", per_channel<npu_ti_kernel_resize>({10, 10, 32, 20, 20, 2, 2}, "rs1"), 32},
      {"pool kernel max pool", pool({NPU_OP_MAX_POOL, 16, 16, 32, 8, 8, 2, 2, 2, 0}), 32},
      {"pool kernel average pool", pool({NPU_OP_AVERAGE_POOL, 7, 7, 64, 1, 1, 7, 7, 1, 0}), 64},
      {"pool kernel depthwise", pool({NPU_OP_DEPTHWISE, 8, 8, 32, 8, 8, 5, 5, 1, 2, true}), 32},
      {"pool kernel PReLU", pool({NPU_OP_MAX_POOL, 8, 8, 32, 8, 8, 1, 1, 1, 0, false, true}), 32},
      {"layout conversion", [] { return kernel_test::make_converter(40, 5, 32); }, 0},
  };
  for (npu_version version : {NPU_VERSION_1_1, NPU_VERSION_2_0}) {
    // Has to stand before f.make(), since the image factories choose their output type from the
    // version in force.
    npu_hw_scope hw(version);
    for (const family& f : families) {
      SCOPED_TRACE(std::string(f.name) + (version == NPU_VERSION_1_1 ? " on 1.1" : " on 2.0"));
      std::unique_ptr<npu_kernel> k = f.make();
      npu_mem_model mem;
      // Leaves the kernel set to the best candidate and initialized with false, the state the
      // check starts from.
      const kernel_test::search_result r = kernel_test::run_search(*k, mem);
      // final_status is still -1 when no candidate was viable, so this catches an empty search as
      // well as a winner that fails when set again.
      if (r.final_status != 0) {
        ADD_FAILURE() << "no tiling";
        // The failure is recorded without ending the test, so the remaining families are still
        // checked.
        continue;
      }
      const wyx_test::dma_check_report report =
          wyx_test::dma_kernel_view::check(*k, version == NPU_VERSION_1_1 ? 1 : 2, f.channels);
      EXPECT_TRUE(report.clean()) << report.text();
    }
  }
}

}  // namespace

namespace {

// The image-major convolution cuts its output into row bands and pads
// only the last one below, so every other band must end inside the input.
// Over inputs of 1 to 100 rows and SAME windows 1 to 7 rows tall, every
// read of every tiling the kernel takes stays inside its input: the 8-bit
// 100-column and 16-bit 33-column images, with strides 1 and 2.
TEST(KernelTransfers, ImageMajorBandsReadInsideTheirInput) {
  // One input image: the version it runs on, its fixed width and its element type. Row count,
  // window and stride are varied by the loops below.
  struct picture {
    npu_version version;
    uint32_t width;
    npu_quantization_type quant;
  };
  const picture pictures[] = {{NPU_VERSION_1_1, 100, NPU_QUANT_TF8}, {NPU_VERSION_2_0, 33, NPU_QUANT_TF16}};
  for (const picture& im : pictures) {
    npu_hw_scope hw(im.version);
    // Both counters start again for each picture, so neither picture can hide a shortage of
    // tilings in the other.
    uint32_t built = 0;
    uint32_t layers = 0;
    for (uint32_t stride : {1u, 2u}) {
      for (uint32_t k = 1; k <= 7; ++k) {
        for (uint32_t rows = 1; rows <= 100; ++rows) {
          // Rounds up, as SAME output sizes do: 33 columns at stride 2 give 17, and 100 give 50.
          const uint32_t out_x = (im.width + stride - 1) / stride;
          const uint32_t out_y = (rows + stride - 1) / stride;
          // SAME: the smaller half of the padding above and left.
          const uint32_t total = (out_y - 1) * stride + k > rows ? (out_y - 1) * stride + k - rows : 0;
          // total / 2 rounds down, leaving the odd row of padding below. With 100 rows, window 3
          // and stride 2, out_y is 50 and the windows span 49 x 2 + 3 = 101 rows: total is 1, with
          // 0 above. With 2 rows, window 1 and stride 2 they span 1 row, and the comparison yields
          // 0 where the unsigned subtraction would wrap.
          const conv_layer l{im.width, rows, 1, out_x, out_y, 32, k, k, stride, total / 2, im.quant};
          SCOPED_TRACE(std::to_string(im.width) + "x" + std::to_string(rows) + " image, " + std::to_string(k) +
                       "x" + std::to_string(k) + " stride " + std::to_string(stride) +
                       (im.version == NPU_VERSION_1_1 ? " on 1.1" : " on 2.0"));
          // Counted before the search, so layers without a tiling weigh in the final ratio: 2
          // strides x 7 windows x 100 heights make 1400 per picture, of which 1260 must be built.
          ++layers;
          std::unique_ptr<npu_kernel> kernel = image<npu_kernel_conv_loopc_txtn>(l)();
          npu_mem_model mem;
          // Unlike in the family test, a layer without a tiling is no failure by itself; it is
          // left out of built, and the bound after the loops limits how many may be skipped.
          if (kernel_test::run_search(*kernel, mem).final_status != 0) {
            continue;
          }
          ++built;
          const wyx_test::dma_check_report report =
              wyx_test::dma_kernel_view::check(*kernel, im.version == NPU_VERSION_1_1 ? 1 : 2);
          EXPECT_TRUE(report.clean()) << report.text();
        }
      }
    }
    // Nearly every layer has a tiling: the checks saw the bands.
    EXPECT_GE(built, layers * 9 / 10) << im.width;
  }
}

}  // namespace
