/*
 * Computes the padding of convolutions and deconvolutions and the output shape of a convolution.
 * The padding functions turn a padding type into four (before, after) pairs in pad.custom.pads,
 * and compute_conv_output_shape reads only those pairs, so the padding has to be resolved first.
 * Entries 1 and 2 of each shape are height and width. Status 0 is success, 5 an unusable argument
 * and 2 a form the shape rule does not cover.
 */
#include "numeric/ozm_nn_builder_helper.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

typedef std::pair<int32_t, int32_t> pad_pair;

bool four(const std::vector<int32_t>& v) { return v.size() == 4; }

int32_t narrow(int64_t v) {
    // Sizes are computed in 64 bits and clamped here, so an extreme value ends at the int32_t
    // limit instead of wrapping to the other sign.
    if (v > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (v < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(v);
}

// The shared prologue: four values everywhere and strides that can be
// divided by.
bool usable(const ozm_nn_tensor_shape& in, const ozm_nn_tensor_shape& filter,
            const ozm_nn_dims_info& stride, const ozm_nn_dims_info& dilation) {
    // The size checks come first because the strides are indexed right after them.
    return four(in) && four(filter) && four(stride) && four(dilation) && stride[1] > 0 &&
           stride[2] > 0;
}

// NONE, VALID and CUSTOM need no arithmetic: 0 with `done` set, 5 for the
// types that have no padding rule; SAME and CAFFE_SAME leave `done` clear.
uint32_t fixed_padding(ozm_nn_padding& pad, bool& done) {
    done = true;
    switch (pad.type) {
        case OZM_NN_PADDING_NONE:
        case OZM_NN_PADDING_VALID:
            pad.custom.pads.assign(4, pad_pair(0, 0));
            return 0;
        case OZM_NN_PADDING_CUSTOM:
            // Custom pairs are left as given; only their number is checked.
            return pad.custom.pads.size() == 4 ? 0 : 5;
        case OZM_NN_PADDING_SAME:
        case OZM_NN_PADDING_CAFFE_SAME:
            done = false;
            return 0;
        default:
            return 5;
    }
}

// SAME and CAFFE_SAME: the total of height and width split into halves,
// the odd unit after (SAME) or before (CAFFE_SAME).
template <class Total>
uint32_t split_padding(ozm_nn_padding& pad, const Total& total_of) {
    bool done = false;
    const uint32_t status = fixed_padding(pad, done);
    if (done) {
        return status;
    }
    pad_pair pairs[2];
    for (int k = 1; k <= 2; ++k) {
        // The remainder is taken by subtraction, so both parts always add up to the total. A total
        // of 3 gives (1, 2) for SAME and (2, 1) for CAFFE_SAME. Division truncates toward zero, so
        // -3 splits into -1 and -2.
        const int64_t total = total_of(k);
        const int32_t half = narrow(total / 2);
        const int32_t rest = narrow(total - total / 2);
        pairs[k - 1] = pad.type == OZM_NN_PADDING_SAME ? pad_pair(half, rest) : pad_pair(rest, half);
    }
    pad.custom.pads = {pad_pair(0, 0), pairs[0], pairs[1], pad_pair(0, 0)};
    return 0;
}

}  // namespace

uint32_t ozm_nn_builder_helper::compute_conv_padding(const ozm_nn_tensor_shape& in,
                                                     const ozm_nn_tensor_shape& filter,
                                                     const ozm_nn_dims_info& stride,
                                                     const ozm_nn_dims_info& dilation,
                                                     ozm_nn_padding& pad) {
    if (!usable(in, filter, stride, dilation)) {
        return 5;
    }
    return split_padding(pad, [&](int k) {
        // The output extent is the input divided by the stride, rounded up; the total is what the
        // last window needs beyond the input. Input 224, filter 3, stride 2 and dilation 1 give
        // 112 outputs and 111 * 2 + 2 + 1 - 224 = 1.
        const int64_t out = static_cast<int64_t>(
            std::ceil(static_cast<float>(in[k]) / static_cast<float>(stride[k])));
        const int64_t total = (out - 1) * stride[k] +
                              (static_cast<int64_t>(filter[k]) - 1) * dilation[k] + 1 - in[k];
        // A stride larger than the window can leave input unused: filter 1 with stride 2 on 224
        // gives -1, which becomes no padding.
        return total < 0 ? int64_t{0} : total;
    });
}

uint32_t ozm_nn_builder_helper::compute_deconv_padding(const ozm_nn_tensor_shape& in,
                                                       const ozm_nn_tensor_shape& filter,
                                                       const ozm_nn_dims_info& stride,
                                                       const ozm_nn_dims_info& dilation,
                                                       const ozm_nn_tensor_shape& out,
                                                       ozm_nn_padding& pad) {
    if (!usable(in, filter, stride, dilation) || !four(out)) {
        return 5;
    }
    // Not clamped: an output larger than the input covers gives a
    // negative total.
    return split_padding(pad, [&](int k) {
        // The full extent the deconvolution produces, less the one wanted. Input 112, filter 3 and
        // stride 2 cover 225, so an output of 224 leaves a total of 1 and an output of 226 a total
        // of -1.
        return (static_cast<int64_t>(in[k]) - 1) * stride[k] +
               (static_cast<int64_t>(filter[k]) - 1) * dilation[k] + 1 - out[k];
    });
}

uint32_t ozm_nn_builder_helper::compute_conv_output_shape(const ozm_nn_tensor_shape& in,
                                                          const ozm_nn_tensor_shape& filter,
                                                          const ozm_nn_dims_info& stride,
                                                          const ozm_nn_dims_info& dilation,
                                                          const ozm_nn_padding& pad,
                                                          ozm_nn_tensor_shape& out) {
    const auto& pads = pad.custom.pads;
    if (!usable(in, filter, stride, dilation) || pads.size() != 4) {
        return 5;
    }
    // Only a batch of 1 is accepted, with no stride, dilation or padding along batch or channels.
    if (in[0] != 1 || stride[0] != 1 || stride[3] != 1 || dilation[0] != 1 || dilation[3] != 1 ||
        pads[0] != pad_pair(0, 0) || pads[3] != pad_pair(0, 0)) {
        return 2;
    }
    int32_t size[2];
    for (int k = 1; k <= 2; ++k) {
        // Room left for the window to move. Input 224 padded by (0, 1) with filter 3 leaves 222,
        // and stride 2 gives 222 / 2 + 1 = 112.
        const int64_t span = static_cast<int64_t>(in[k]) + pads[k].first + pads[k].second -
                             static_cast<int64_t>(dilation[k]) * (static_cast<int64_t>(filter[k]) - 1) - 1;
        size[k - 1] = narrow(span / stride[k] + 1);
    }
    // The channel count comes from filter[0]. The shape is stored before the extents are checked,
    // so `out` is overwritten even when 5 is returned here.
    out = {1, size[0], size[1], filter[0]};
    return size[0] >= 1 && size[1] >= 1 ? 0 : 5;
}
