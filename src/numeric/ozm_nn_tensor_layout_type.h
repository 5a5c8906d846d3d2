#ifndef OZM_NN_TENSOR_LAYOUT_TYPE_H
#define OZM_NN_TENSOR_LAYOUT_TYPE_H

#include <cstdint>

// The storage orders the tensor utilities name. Each name lists the
// dimensions outermost first; the layout itself is written innermost first.
enum ozm_nn_tensor_layout_type : uint32_t {
    OZM_NN_TENSOR_LAYOUT_NHWD = 0,  // [3,2,1,0]: depth innermost
    OZM_NN_TENSOR_LAYOUT_NDHW = 1,  // [2,1,3,0]: planar, width innermost
    OZM_NN_TENSOR_LAYOUT_D32 = 2,   // [3,2,3,1]: depth mod 32, width, depth div 32, height
    OZM_NN_TENSOR_LAYOUT_DWHN = 3,  // [0,1,2,3]: batch innermost
    OZM_NN_TENSOR_LAYOUT_HWND = 4,  // [3,0,2,1]
    OZM_NN_TENSOR_LAYOUT_HWDN = 5,  // [0,3,2,1]
    OZM_NN_TENSOR_LAYOUT_NONE = 6,  // none of the above
};

#endif
