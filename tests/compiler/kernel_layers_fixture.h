#ifndef KERNEL_LAYERS_FIXTURE_H
#define KERNEL_LAYERS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/ozm_nn_assembler_file.h"
#include "kernels/conv_layer_fixture.h"
#include "kernels/kernel_search_driver.h"
#include "kernels/npu_mem_model.h"
#include "kernels/npu_ti_kernel_depthwise_conv.h"
#include "kernels/ti_layer_fixture.h"

// Layers built by the real kernels as a target and memory planning would
// drive them: searched, placed and initialised for code generation, so
// that their sections can go into a blob.
namespace kernel_layers {

// The buffer addresses of a layer's input, weights, bias and output, as
// memory planning writes them ("$_<id>[+<offset>]").
struct buffers {
    std::string input, weight, bias, output;
};

inline buffers numbered(uint32_t first) {
    auto name = [](uint32_t id) { return "$_" + std::to_string(id); };
    return {name(first), name(first + 1), name(first + 2), name(first + 3)};
}

inline void place(npu_kernel& k, const buffers& b, uint32_t out_channels) {
    const std::string* slot_buffer[npu_data_type_count] = {&b.input, &b.weight, &b.bias, nullptr, &b.output, nullptr};
    for (uint32_t i = 0; i < npu_data_type_count; ++i) {
        npu_mem_info m;
        if (slot_buffer[i] != nullptr) {
            m.addr = 0x1000u * (i + 1);
            m.addr_symbol = *slot_buffer[i];
        }
        m.channel_count = i == NPU_DATA_OUTPUT ? out_channels : 0;
        k.config_data_mem_info(static_cast<npu_data_type>(i), m);
    }
}

inline std::unique_ptr<npu_kernel> finish(std::unique_ptr<npu_kernel> k, const buffers& b, uint32_t out_channels) {
    npu_mem_model mem;
    const kernel_test::search_result r = kernel_test::run_search(*k, mem);
    EXPECT_EQ(r.final_status, 0) << k->get_op_name();
    place(*k, b, out_channels);
    EXPECT_EQ(k->initialize(true), 0) << k->get_op_name();
    return k;
}

// Buffers "$_<first>" (input), "$_<first + 1>" (weights), "$_<first + 2>"
// (bias) and "$_<first + 3>" (output), unless given.
inline std::unique_ptr<npu_kernel> conv_layer(const kernel_test::conv_layer& l, const std::string& name,
                                              uint32_t first) {
    return finish(kernel_test::make_loopb(l, name), numbered(first), l.out_no);
}

inline std::unique_ptr<npu_kernel> conv_layer(const kernel_test::conv_layer& l, const std::string& name,
                                              const buffers& b) {
    return finish(kernel_test::make_loopb(l, name), b, l.out_no);
}

inline std::unique_ptr<npu_kernel> depthwise_layer(const kernel_test::ti_layer& l, const std::string& name,
                                                   uint32_t first) {
    return finish(kernel_test::make_ti<npu_ti_kernel_depthwise_conv>(l, name), numbered(first), l.ni);
}

// The layers' sections, in order, written by `file` into a blob.
inline std::string assemble(const std::vector<std::unique_ptr<npu_kernel>>& layers, ozm_nn_assembler_file& file) {
    for (const auto& k : layers) {
        npu_bin_obj obj;
        EXPECT_EQ(k->get_npu_obj(obj), 0);
        EXPECT_EQ(file.add_npu_bin_obj(obj), 0u);
    }
    EXPECT_EQ(file.initialize(), 0u);
    std::ostringstream os;
    EXPECT_EQ(file.generate_aco(os), 0u);
    EXPECT_EQ(os.str().size(), file.get_total_size());
    return os.str();
}

}  // namespace kernel_layers

#endif
