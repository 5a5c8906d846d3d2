#ifndef KERNEL_LAYERS_FIXTURE_H
#define KERNEL_LAYERS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_search_driver.h"
#include "kernels/npu_ti_kernel_depthwise_conv.h"
#include "kernels/ti_layer_fixture.h"
#include "targets/npu_mem_model.h"

// Layers built by the real kernels as a target and memory planning would
// drive them: searched, placed and initialised for code generation, so
// that their sections can go into a blob.
namespace kernel_layers {

// Buffers "$_<first>" (input), "$_<first + 1>" (weights), "$_<first + 2>"
// (bias) and "$_<first + 3>" (output).
inline void place(npu_kernel& k, uint32_t first, uint32_t out_channels) {
    const int slot_buffer[] = {0, 1, 2, -1, 3, -1};
    for (uint32_t i = 0; i < npu_data_type_count; ++i) {
        npu_mem_info m;
        if (slot_buffer[i] >= 0) {
            m.addr = 0x1000u * (i + 1);
            m.addr_symbol = "$_" + std::to_string(first + static_cast<uint32_t>(slot_buffer[i]));
        }
        m.channel_count = i == NPU_DATA_OUTPUT ? out_channels : 0;
        k.config_data_mem_info(static_cast<npu_data_type>(i), m);
    }
}

inline std::unique_ptr<npu_kernel> finish(std::unique_ptr<npu_kernel> k, uint32_t first, uint32_t out_channels) {
    npu_mem_model mem;
    const kernel_test::search_result r = kernel_test::run_search(*k, mem);
    EXPECT_EQ(r.final_status, 0) << k->get_op_name();
    place(*k, first, out_channels);
    EXPECT_EQ(k->initialize(true), 0) << k->get_op_name();
    return k;
}

inline std::unique_ptr<npu_kernel> conv_layer(const kernel_test::conv_layer& l, const std::string& name,
                                              uint32_t first) {
    return finish(kernel_test::make_loopb(l, name), first, l.out_no);
}

inline std::unique_ptr<npu_kernel> depthwise_layer(const kernel_test::ti_layer& l, const std::string& name,
                                                   uint32_t first) {
    return finish(kernel_test::make_ti<npu_ti_kernel_depthwise_conv>(l, name), first, l.ni);
}

}  // namespace kernel_layers

#endif
