#ifndef OZM_NN_DATA_TYPE_H
#define OZM_NN_DATA_TYPE_H

#include <cstdint>

// Element type of a tensor.
enum ozm_nn_data_type : uint32_t {
    OZM_NN_DATA_FLOAT32 = 0,
    OZM_NN_DATA_2BYTE = 1,  // 2-byte signed type with no operations of its own
    OZM_NN_DATA_UINT8 = 2,
    OZM_NN_DATA_UINT16 = 3,
    OZM_NN_DATA_INT32 = 4,
    OZM_NN_DATA_INT8 = 5,
    OZM_NN_DATA_INT16 = 6,
    OZM_NN_DATA_UINT32 = 7,
    OZM_NN_DATA_INVALID = 8,
};

struct ozm_nn_data_type_info {
    ozm_nn_data_type type;
    uint32_t bytes;
    bool is_signed;
};

inline constexpr ozm_nn_data_type_info ozm_nn_data_type_table[] = {
    {OZM_NN_DATA_FLOAT32, 4, true},
    {OZM_NN_DATA_2BYTE, 2, true},
    {OZM_NN_DATA_UINT8, 1, false},
    {OZM_NN_DATA_UINT16, 2, false},
    {OZM_NN_DATA_INT32, 4, true},
    {OZM_NN_DATA_INT8, 1, true},
    {OZM_NN_DATA_INT16, 2, true},
    {OZM_NN_DATA_UINT32, 4, false},
    {OZM_NN_DATA_INVALID, 0xFFFFFFFFu, false},
};

// Bytes of one element; 0xFFFFFFFF for the invalid type and anything past it.
inline constexpr uint32_t ozm_nn_data_type_size(ozm_nn_data_type type) {
    return type <= OZM_NN_DATA_INVALID ? ozm_nn_data_type_table[type].bytes : 0xFFFFFFFFu;
}

// The signedness a quantisation derives from an element type.
inline constexpr bool ozm_nn_data_type_signed(ozm_nn_data_type type) {
    return type <= OZM_NN_DATA_INVALID ? ozm_nn_data_type_table[type].is_signed : false;
}

#endif
