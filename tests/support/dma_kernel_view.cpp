/*
 * Turns a single kernel into a network of one layer and hands it to `dma_transfer_checker`.
 * `check` lays the kernel's data items out in one buffer, tells the kernel their addresses, builds
 * it, assembles the result into a blob and describes the layer in a plan. The order matters:
 * addresses must be configured before `initialize(true)`, and the images exist for the plan only
 * after `get_npu_obj`. A kernel that does not build or assemble yields a report with `failure` set
 * and no checks run.
 */
#include "support/dma_kernel_view.h"

#include <sstream>

#include "compiler/ozm_nn_assembler_file.h"
#include "kernels/npu_bin_obj.h"
#include "kernels/npu_helper.h"
#include "sections/npu_dma_section.h"
#include "support/dma_element_order.h"
#include "support/dma_transfer_checker.h"

namespace wyx_test {

namespace {

// Items start on whole pages, as memory planning's ranges do.
constexpr uint64_t kItemAlignment = 4096;

// Kernel layout kinds (1 x, 2 y, 3 ni, 4 no) as the graph's dimensions.
uint32_t graph_dim(uint32_t kind) {
    // Whatever is not x, y or ni lands in dimension 0, the batch.
    switch (kind) {
    case NPU_DIM_X:
        return 2;
    case NPU_DIM_Y:
        return 1;
    case NPU_DIM_NI:
        return 3;
    default:
        return 0;
    }
}

}  // namespace

// The same string is the key in `net.buffers`, the symbol in every item's address and the buffer
// of every place; the three have to agree for a transfer to be matched with its tensor.
const char* const dma_kernel_view::kBuffer = "$_4294967294";

// Width and height keep their unlimited defaults, so the layout's valid positions alone decide
// which elements count.
dma_tensor_place dma_kernel_view::place_of(const npu_data_layout_descriptor& layout, uint32_t element_size,
                                           const std::string& buffer, uint64_t offset) {
    dma_tensor_place p;
    p.buffer = buffer;
    p.offset = offset;
    p.element_size = element_size;
    p.size = layout.get_size_info(element_size, true);
    for (int32_t k = 0; k < layout.dim_count && k < npu_data_layout_descriptor::max_dims; ++k) {
        const npu_layout_dim& d = layout.dims[k];
        p.layout.push_back({graph_dim(d.dim), d.pad_before, d.size, d.extent()});
    }
    return p;
}

void dma_kernel_view::needs(const npu_kernel& k, dma_layer_plan& plan) {
    npu_tensor_descriptor in, out, weight;
    // Returning early leaves the plan's axes at their default, which is that the whole input is
    // needed.
    if (k.get_data_tensor_info(NPU_DATA_INPUT, in) != 0 || k.get_data_tensor_info(NPU_DATA_OUTPUT, out) != 0) {
        return;
    }
    // A deconvolution and a scaling read their whole input. A convolution
    // or depthwise layer's windows are its weights'; any other layer's are
    // taken as 1, which can only ask for fewer than the layer needs.
    const npu_op_type op = k.get_op_type();
    if (op == NPU_OP_DECONV || op == NPU_OP_SCALING) {
        return;
    }
    uint32_t sx = 1, sy = 1, px = 0, py = 0;
    k.get_stride(sx, sy);
    k.get_padding(px, py);
    uint32_t wx = 1, wy = 1;
    if ((op == NPU_OP_CONVOLUTION || op == NPU_OP_DEPTHWISE) && k.get_data_tensor_info(NPU_DATA_WEIGHT, weight) == 0) {
        wx = weight.x;
        wy = weight.y;
    }
    // With 5 outputs, stride 2, window 3 and pad 1, the last window covers columns 7 to 9:
    // `needs(9)` gives 10 - 4 * 2 = 2, inside the window, and `needs(10)` gives 3, outside it.
    plan.columns = {false, out.x, sx, wx, px};
    plan.rows = {false, out.y, sy, wy, py};
}

dma_check_report dma_kernel_view::check(npu_kernel& kernel, uint32_t version, uint32_t channels) {
    dma_check_report failed;
    failed.version = version;
    dma_network net;
    net.version = version;
    npu_data_layout_descriptor layouts[kDmaItems];
    uint32_t bpv[kDmaItems] = {};
    bool present[kDmaItems] = {};
    uint64_t offset[kDmaItems] = {};
    uint64_t end = 0;
    for (uint32_t item = 0; item < kDmaItems; ++item) {
        const npu_data_type type = static_cast<npu_data_type>(item);
        npu_tensor_descriptor d;
        // A nonzero status means the kernel has no such item; it takes no room in the buffer and
        // stays out of the plan.
        if (kernel.get_data_tensor_info(type, d) != 0) {
            continue;
        }
        present[item] = true;
        bpv[item] = npu_helper::get_bpv(d.quant);
        if (kernel.get_data_layout(type, layouts[item]) != 0) {
            // No layout: the item's values back to back.
            layouts[item] = {};
            layouts[item].dim_count = 1;
            layouts[item].dims[0] = {NPU_DIM_NI, d.x * d.y * d.ni * d.no, 0, 0};
        }
        offset[item] = end;
        // Rounds the end up to a page: an item of 5000 bytes at 0 puts the next one at 8192, one
        // of exactly 4096 bytes puts it at 4096.
        end = (end + layouts[item].get_size_info(bpv[item], true) + kItemAlignment - 1) / kItemAlignment *
              kItemAlignment;
        npu_mem_info m;
        m.addr = static_cast<uint32_t>(offset[item]);
        m.addr_symbol = std::string(kBuffer) + "+" + std::to_string(offset[item]);
        m.channel_count = item == kDmaOutputItem ? channels : 0;
        kernel.config_data_mem_info(type, m);
    }
    net.buffers[kBuffer] = end;
    if (const int status = kernel.initialize(true); status != 0) {
        failed.failure = "the kernel does not build: " + std::to_string(status);
        return failed;
    }
    npu_bin_obj bin;
    kernel.get_npu_obj(bin);
    ozm_nn_assembler_file file(version == 1 ? 16 : 32);
    std::ostringstream os;
    // The steps build on each other, and the first one that fails keeps the later ones from
    // running.
    if (file.add_npu_bin_obj(bin) != 0 || file.initialize() != 0 || file.generate_aco(os) != 0) {
        failed.failure = "the layer does not assemble";
        return failed;
    }
    const std::string blob = os.str();
    net.blob.assign(blob.begin(), blob.end());
    dma_layer_plan plan;
    plan.name = kernel.get_name();
    for (uint32_t item = 0; item < kDmaItems; ++item) {
        plan.has_image[item] = bin.dma[item] != nullptr;
        plan.section[item] = bin.dma[item] != nullptr ? bin.dma[item]->getName() : "";
    }
    if (present[kDmaOutputItem] && plan.has_image[kDmaOutputItem]) {
        plan.has_output = true;
        plan.output = place_of(layouts[kDmaOutputItem], bpv[kDmaOutputItem], kBuffer, offset[kDmaOutputItem]);
    }
    plan.elementwise = dma_element_order::applies_to(kernel.get_op_type());
    // An element-wise layer may read both inputs with the first read.
    for (uint32_t item : {0u, 5u}) {
        // Item 5 may have no image of its own because item 0's read can carry it, so an image of
        // either one is enough.
        if (present[item] && (plan.has_image[item] || plan.has_image[0])) {
            plan.inputs.push_back(place_of(layouts[item], bpv[item], kBuffer, offset[item]));
        }
        if (present[item] && plan.elementwise) {
            // Item 0 is pushed before item 5, which makes the index in `operands` the input port.
            plan.operands.push_back(place_of(layouts[item], bpv[item], kBuffer, offset[item]));
        }
    }
    needs(kernel, plan);
    net.layers.push_back(plan);
    return dma_transfer_checker::check(net);
}

}  // namespace wyx_test
