// The element-order rule of the transfer checks on the element-wise
// kernels built on their own: inputs handed over in layouts that keep their
// elements in one order pass; an input in the pixel-major order of the
// image-major convolution ([C64 W H]) beside one in 32-channel blocks
// ([C32 W C2 H]) is reported, with the first pair of coordinates that
// differ and how many of the output's elements meet another coordinate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_search_driver.h"
#include "kernels/npu_kernel_eltwise.h"
#include "kernels/npu_kernel_eltwise_mul.h"
#include "kernels/npu_mem_model.h"
#include "sections/npu_hw.h"
#include "sections/npu_hw_scope.h"
#include "support/dma_kernel_view.h"

namespace {

using kernel_test::tensor;

constexpr uint32_t kX = 14, kY = 14, kC = 64;

// A producer's layout, with room behind its data for the last block the
// kernel reads, as the target's storage gives it.
npu_data_layout_descriptor layout(const std::vector<npu_layout_dim>& dims) {
  npu_data_layout_descriptor l;
  for (const npu_layout_dim& d : dims) {
    l.dims[l.dim_count++] = d;
  }
  l.header_size = 4096;
  return l;
}

// All channels of a pixel together, as the image-major convolution writes
// more than 32 of them.
npu_data_layout_descriptor by_pixel() {
  return layout({{NPU_DIM_NI, kC, 0, 0}, {NPU_DIM_X, kX, 0, 0}, {NPU_DIM_Y, kY, 0, 0}});
}

// 32-channel blocks; `rows_after` rows of padding below the last.
npu_data_layout_descriptor blocked(uint32_t rows_after = 0) {
  return layout({{NPU_DIM_NI, 32, 0, 0}, {NPU_DIM_X, kX, 0, 0}, {NPU_DIM_NI, kC / 32, 0, 0},
                 {NPU_DIM_Y, kY, 0, rows_after}});
}

std::unique_ptr<npu_kernel> make(npu_op_type op) {
  std::unique_ptr<npu_kernel> k;
  if (op == NPU_OP_ELEMENTWISE_MUL) {
    k = std::make_unique<npu_kernel_eltwise_mul>("mul1");
  } else {
    auto add = std::make_unique<npu_kernel_eltwise>("add1", op);
    add->config_data(NPU_DATA_INPUT, tensor(kX, kY, kC, 1, NPU_QUANT_TF8, 3, 1.0));
    add->config_data(NPU_DATA_INPUT2, tensor(kX, kY, kC, 1, NPU_QUANT_TF8, -5, 0.5));
    add->set_coeff(1.0f, 1.0f);
    k = std::move(add);
  }
  k->config_data(NPU_DATA_INPUT, tensor(kX, kY, kC, 1, NPU_QUANT_TF8, 3, 0.5));
  k->config_data(NPU_DATA_INPUT2, tensor(kX, kY, kC, 1, NPU_QUANT_TF8, -5, 0.25));
  k->config_data(NPU_DATA_OUTPUT, tensor(kX, kY, kC, 1, NPU_QUANT_TF8, 7, 1.0));
  return k;
}

struct order_case {
  const char* name;
  npu_op_type op;
  // The producers' layouts; null: the kernel's own.
  npu_data_layout_descriptor (*first)();
  npu_data_layout_descriptor (*second)();
  // The finding's section and text, empty when the layer passes.
  const char* section;
  const char* first_mismatch;
};

npu_data_layout_descriptor blocked_rows_after() { return blocked(2); }
npu_data_layout_descriptor blocked_plain() { return blocked(); }

TEST(EltwiseElementOrder, StreamsPairingOtherCoordinatesAreReported) {
  // Pixel (y 0, x 1) starts at element 64 of [C64 W H] and element 32 of
  // [C32 W C2 H]. Of each row's 14 x 64 elements only the first 32 (pixel
  // 0, channels 0 to 31) and the last 32 (pixel 13, channels 32 to 63) lie
  // where the other layout has them: 12544 - 14 x 64 = 11648 of the 14 x
  // 14 x 64 = 12544 meet another coordinate.
  const order_case cases[] = {
      {"multiply, both in blocks", NPU_OP_ELEMENTWISE_MUL, nullptr, nullptr, "", ""},
      {"multiply, both by pixel", NPU_OP_ELEMENTWISE_MUL, by_pixel, by_pixel, "", ""},
      {"multiply, rows of padding below one of them", NPU_OP_ELEMENTWISE_MUL, blocked_plain, blocked_rows_after, "",
       ""},
      {"multiply, by pixel and in blocks", NPU_OP_ELEMENTWISE_MUL, by_pixel, blocked_plain,
       "mul1_input2_read_dma_cfg",
       "element 32 of the stream is the output's (y 0, x 0, depth 32) but (y 0, x 1, depth 0) of input 1"},
      {"addition, by pixel and in blocks", NPU_OP_ELEMENTWISE_ADD, by_pixel, nullptr, "add1_input_read_dma_cfg",
       "element 32 of the stream is the output's (y 0, x 0, depth 32) but (y 0, x 1, depth 0) of input 1"},
      {"subtraction, in blocks and by pixel", NPU_OP_ELEMENTWISE_SUB, blocked_plain, by_pixel,
       "add1_input_read_dma_cfg",
       "element 32 of the stream is the output's (y 0, x 1, depth 0) but (y 0, x 0, depth 32) of input 1"},
  };
  for (npu_version version : {NPU_VERSION_1_1, NPU_VERSION_2_0}) {
    npu_hw_scope hw(version);
    for (const order_case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (version == NPU_VERSION_1_1 ? " on 1.1" : " on 2.0"));
      std::unique_ptr<npu_kernel> k = make(c.op);
      if (c.first != nullptr) {
        ASSERT_EQ(k->config_data_layout(NPU_DATA_INPUT, c.first()), 0);
      }
      if (c.second != nullptr) {
        ASSERT_EQ(k->config_data_layout(NPU_DATA_INPUT2, c.second()), 0);
      }
      npu_mem_model mem;
      ASSERT_EQ(kernel_test::run_search(*k, mem).final_status, 0);
      const wyx_test::dma_check_report report =
          wyx_test::dma_kernel_view::check(*k, version == NPU_VERSION_1_1 ? 1 : 2, kC);
      ASSERT_TRUE(report.compiled) << report.text();
      EXPECT_TRUE(report.undescribed.empty()) << report.text();
      if (std::string(c.section).empty()) {
        EXPECT_TRUE(report.findings.empty()) << report.text();
        continue;
      }
      ASSERT_EQ(report.findings.size(), 1u) << report.text();
      const wyx_test::dma_finding& f = report.findings[0];
      EXPECT_EQ(f.section, c.section);
      EXPECT_EQ(f.reg, "element order");
      EXPECT_NE(f.what.find(c.first_mismatch), std::string::npos) << f.what;
      EXPECT_NE(f.what.find("; 11648 of the 12544 output elements"), std::string::npos) << f.what;
    }
  }
}

}  // namespace
