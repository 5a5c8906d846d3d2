#ifndef WYX_TESTS_DMA_NETWORK_H
#define WYX_TESTS_DMA_NETWORK_H

// A compiled network as the transfer checks see it: the blob, the buffers
// its symbols name and, per layer in blob order, which data items have a
// DMA image and where memory planning put the tensors the layer writes and
// reads. dma_compile_view fills it from a finished compile; the decoder's
// own tests write it by hand.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graph/ozm_nn_data_storage.h"

namespace wyx_test {

// Where a tensor lives: the buffer its symbol names, the byte offset of its
// first stored position there, the bytes its storage holds from there on
// (slack that a kernel may run into behind its positions included), its
// element size and its stored layout (innermost entry first). A tensor
// placed inside another one's rows (an input of a concatenation) owns only
// its own channel groups of them.
//
// Its valid elements are the layout entries' valid positions, of its width
// and height no more than the tensor's own shape has: a layout may count a
// tile grid's last rows as valid where the tensor has fewer.
struct dma_tensor_place {
    std::string buffer;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t element_size = 1;
    ozm_nn_data_layout layout;
    bool shares_rows = false;
    uint64_t width = UINT64_MAX;
    uint64_t height = UINT64_MAX;
};

// Which columns or rows of its input a windowed layer needs: those under
// one of its windows, output j's covering [j * stride - pad, j * stride -
// pad + window). A stride past the window leaves the ones between unread;
// windows that stop short of the end leave the last ones.
struct dma_axis_need {
    bool whole = true;
    uint64_t outputs = 0;
    uint64_t stride = 1;
    uint64_t window = 1;
    uint64_t pad = 0;

    bool needs(uint64_t index) const {
        if (whole) {
            return true;
        }
        if (outputs == 0 || stride == 0) {
            return false;
        }
        const uint64_t at = index + pad;
        const uint64_t j = std::min(at / stride, outputs - 1);
        return at - j * stride < window;
    }
};

// Data item numbers of a kernel: input, weights, bias, coefficients,
// output, second input.
constexpr uint32_t kDmaItems = 6;
constexpr uint32_t kDmaOutputItem = 4;

struct dma_layer_plan {
    std::string name;
    bool has_image[kDmaItems] = {};
    std::string section[kDmaItems];  // the sections' names, for the findings
    // A two-input element-wise layer whose two inputs are one tensor: its
    // read moves the same bytes twice, at distance 0.
    bool elementwise_one_tensor = false;
    bool has_output = false;
    dma_tensor_place output;
    // The feature maps the layer reads (items 0 and 5), and which of their
    // columns and rows it needs.
    std::vector<dma_tensor_place> inputs;
    dma_axis_need columns;
    dma_axis_need rows;
    // An element-wise layer (add, subtract, multiply) pairs the elements of
    // its inputs by their places in the streams its reads move. `operands`:
    // the tensors those reads carry, by input port; a constant input as the
    // copy its target placed among the network data.
    bool elementwise = false;
    std::vector<dma_tensor_place> operands;
};

struct dma_network {
    uint32_t version = 1;  // 1: hardware 1.1, 2: hardware 2.0
    std::vector<uint8_t> blob;
    std::map<std::string, uint64_t> buffers;  // symbol -> bytes
    std::vector<dma_layer_plan> layers;       // in the blob's order
};

}  // namespace wyx_test

#endif
