#ifndef OZM_NN_PLATFORM_H
#define OZM_NN_PLATFORM_H

#include <cstdint>

// Accelerator generation a tuning table was made for; the value of the
// compiler's hardware-2.0 property. Asking for ANY accepts a table of
// every platform; a stored platform above ANY is refused when read.
enum ozm_nn_platform : uint32_t {
    OZM_NN_PLATFORM_HW_V11 = 0,
    OZM_NN_PLATFORM_HW_V20 = 1,
    OZM_NN_PLATFORM_ANY = 2,
};

#endif
