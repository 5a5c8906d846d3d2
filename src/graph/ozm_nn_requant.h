#ifndef OZM_NN_REQUANT_H
#define OZM_NN_REQUANT_H

#include "graph/ozm_nn_export.h"

class ozm_nn_quant;
class ozm_nn_tensor;

// Rewriting a tensor's stored integers in another quantisation, as the
// tensor's own width conversions need it; numeric support's
// ozm_nn_helper::requant_data is this one.
class OZM_NN_EXPORT ozm_nn_requant {
public:
    // Rewrites t's S-typed data as D-typed data of quantisation `target`
    // (t's own quantisation and type stay). 5 when either quantisation is
    // incomplete, the shape is not 4-D with elements, or the storage holds
    // fewer than the shape's elements. S and D: u8 and u16 either way, and
    // each of u8, u16, u32, s8, s16 and s32 to itself.
    template <typename S, typename D>
    static int requant_data(ozm_nn_tensor& t, ozm_nn_quant& target);
};

#endif
