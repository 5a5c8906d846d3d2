/*
 * Chooses the conversion routine that fits a source and a destination tensor, and translates
 * between named storage orders and dimension lists. convert() reads both layouts, the element
 * types and the source's quantisation, then returns the status of the first routine whose gate
 * holds, or 2 when none does. One table serves the name lookup in both directions. No state is
 * kept between calls, and the element work is handed on to the chosen routine.
 */
#include "numeric/ozm_nn_tensor_util.h"

#include <cstdint>

#include "numeric/ozm_nn_tensor_convert.h"

namespace {

// The four ids need not be a permutation: the depth-32 row names depth twice and leaves batch out.
struct layout_type_row {
    ozm_nn_tensor_layout_type type;
    ozm_nn_tensor_shape_dim ids[4];
};

// The named storage orders, innermost first.
constexpr layout_type_row kLayoutTypes[] = {
    {OZM_NN_TENSOR_LAYOUT_NHWD, {OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_HEIGHT, OZM_NN_DIM_BATCH}},
    {OZM_NN_TENSOR_LAYOUT_NDHW, {OZM_NN_DIM_WIDTH, OZM_NN_DIM_HEIGHT, OZM_NN_DIM_DEPTH, OZM_NN_DIM_BATCH}},
    {OZM_NN_TENSOR_LAYOUT_D32, {OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_DEPTH, OZM_NN_DIM_HEIGHT}},
    {OZM_NN_TENSOR_LAYOUT_DWHN, {OZM_NN_DIM_BATCH, OZM_NN_DIM_HEIGHT, OZM_NN_DIM_WIDTH, OZM_NN_DIM_DEPTH}},
    {OZM_NN_TENSOR_LAYOUT_HWND, {OZM_NN_DIM_DEPTH, OZM_NN_DIM_BATCH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_HEIGHT}},
    {OZM_NN_TENSOR_LAYOUT_HWDN, {OZM_NN_DIM_BATCH, OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_HEIGHT}},
};

bool is_per_channel(const ozm_nn_quant& q) { return q.is_per_channel_quant(); }

bool is_bias_source_type(ozm_nn_data_type type) {
    return type == OZM_NN_DATA_FLOAT32 || type == OZM_NN_DATA_UINT8 ||
           type == OZM_NN_DATA_UINT16 || type == OZM_NN_DATA_INT32 || type == OZM_NN_DATA_INT8 ||
           type == OZM_NN_DATA_INT16;
}

bool is_small_integer_type(ozm_nn_data_type type) {
    return type == OZM_NN_DATA_UINT8 || type == OZM_NN_DATA_UINT16 || type == OZM_NN_DATA_INT8 ||
           type == OZM_NN_DATA_INT16;
}

}  // namespace

ozm_nn_tensor_layout ozm_nn_tensor_util::get_tensor_layout(const ozm_nn_tensor_layout_type& type) {
    for (const auto& row : kLayoutTypes) {
        if (row.type == type) {
            return ozm_nn_tensor_layout(row.ids, row.ids + 4);
        }
    }
    // A value without a row, OZM_NN_TENSOR_LAYOUT_NONE included, gives a default-constructed
    // layout rather than an error code.
    return {};
}

// Not a full inverse of get_tensor_layout: the ids 3,2,3,1 come back as D32, but the DWHN ids
// 0,1,2,3 come back as NONE, so the round trip fails for that one order.
ozm_nn_tensor_layout_type ozm_nn_tensor_util::get_layout_type(const ozm_nn_tensor& t) {
    const ozm_nn_tensor_layout ids = t.layout();
    if (ids.size() != 4) {
        return OZM_NN_TENSOR_LAYOUT_NONE;
    }
    for (const auto& row : kLayoutTypes) {
        // Batch innermost is a named order but never a conversion's type.
        if (row.type == OZM_NN_TENSOR_LAYOUT_DWHN) {
            continue;
        }
        if (ids[0] == row.ids[0] && ids[1] == row.ids[1] && ids[2] == row.ids[2] &&
            ids[3] == row.ids[3]) {
            return row.type;
        }
    }
    return OZM_NN_TENSOR_LAYOUT_NONE;
}

uint32_t ozm_nn_tensor_util::convert(const ozm_nn_tensor& src, ozm_nn_tensor& dst) {
    using namespace ozm_nn_convert;
    const ozm_nn_data_layout& sl = src.storage().layout;
    const ozm_nn_data_layout& dl = dst.storage().layout;
    const bool same = src.same_tensor(dst);
    const bool per_channel = is_per_channel(src.quantization());
    const ozm_nn_data_type src_type = src.data_type();
    const ozm_nn_data_type dst_type = dst.data_type();

    // Each gate below is tested only when every earlier one failed, which is
    // the whole decision order: no later gate can hold where an earlier
    // step was meant to send the conversion elsewhere.
    if (dst_type == OZM_NN_DATA_INT32 && !per_channel && dl.size() == 1 &&
        is_bias_source_type(src_type)) {
        return bias_to_int32(src, dst);
    }
    // Same test as the int32 gate but for 16-bit bias data; a per-channel source fails both and
    // carries on down the ladder.
    if (dst_type == OZM_NN_DATA_INT16 && dl.size() == 1 && !per_channel &&
        is_bias_source_type(src_type)) {
        return bias_to_int16(src, dst);
    }
    // Per-channel weights are requantised into 8- or 16-bit integers only; a
    // float destination of the same order goes on to dequantisation.
    if (per_channel && src_type == OZM_NN_DATA_INT8 && is_small_integer_type(dst_type) &&
        sl.size() == 4 && dl.size() == 4 &&
        src.layout() == dst.layout() &&
        (ids_are(sl, {0, 3, 2, 1}) || ids_are(sl, {3, 0, 2, 1}) || ids_are(sl, {3, 2, 1, 0}))) {
        return per_channel_to_tensor(src, dst);
    }
    // Cannot compete with the per-channel gate above, which wants a four-entry destination where
    // this one wants nine.
    if ((ids_are(sl, {3, 2, 1, 0}) || ids_are(sl, {0, 3, 2, 1})) && dl.size() == 9 &&
        (per_channel || same)) {
        return tiled_weights_9(src, dst, per_channel);
    }
    // The destination names dimension 0 both innermost and outermost, an order kLayoutTypes has no
    // row for, so the ids are compared directly.
    if (sl.size() == 4 && same && ids_are(dl, {0, 2, 1, 0}) &&
        (ids_are(sl, {3, 0, 2, 1}) || ids_are(sl, {0, 3, 2, 1}))) {
        return channel_tiled(src, dst);
    }
    const ozm_nn_tensor_layout_type src_layout = get_layout_type(src);
    const bool plain_or_planar =
        src_layout == OZM_NN_TENSOR_LAYOUT_NHWD || src_layout == OZM_NN_TENSOR_LAYOUT_NDHW;
    // Neither element types nor quantisation are tested here, so to_depth32 receives whatever pair
    // arrives.
    if (plain_or_planar && get_layout_type(dst) == OZM_NN_TENSOR_LAYOUT_D32) {
        return to_depth32(src, dst);
    }
    if (plain_or_planar && dl.size() == 3) {
        return to_padded_planar(src, dst);
    }
    if (src_layout == OZM_NN_TENSOR_LAYOUT_D32 &&
        get_layout_type(dst) == OZM_NN_TENSOR_LAYOUT_NHWD) {
        return from_depth32(src, dst);
    }
    // The size test has to stay first, because sl[0] and sl[1] are indexed straight after it.
    if (sl.size() == 6 && (per_channel || same) && dl.size() == 11 &&
        ((sl[0].dim == 3 && sl[1].dim == 2) || (sl[0].dim == 0 && sl[1].dim == 3))) {
        return tiled_weights_11(src, dst, per_channel);
    }
    if (sl.size() == 6 && same && sl[0].dim == 3 && sl[1].dim == 2 && sl[2].dim == 2 &&
        (dl.size() == 2 || dl.size() == 4 || dl.size() == 6)) {
        return six_entry_relayout(src, dst);
    }
    // Looks at the destination type alone, so it must follow the layout gates. Placed earlier, it
    // would take a float [3,2,1,0] to depth-32 conversion away from to_depth32.
    if (dst_type == OZM_NN_DATA_FLOAT32) {
        return dequantise(src, dst);
    }
    if (dst_type == OZM_NN_DATA_UINT8 || dst_type == OZM_NN_DATA_UINT16) {
        return quantise_float(src, dst);
    }
    // Integer destinations other than uint8 and uint16 end here when no layout gate took them.
    return 2;
}
