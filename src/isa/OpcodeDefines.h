#pragma once

#include <cstdint>

#include "graph/ozm_nn_export.h"

// Mnemonics and opcodes of the instruction kinds, indexed by kind. An opcode
// of 0xFFFFFFFF marks a kind that has none.
extern OZM_NN_EXPORT const char* const sigb_inst_name[1];
extern OZM_NN_EXPORT const char* const load_inst_name[9];
extern OZM_NN_EXPORT const char* const load_inst_name_20[13];
extern OZM_NN_EXPORT const char* const cu_inst_name[22];
extern OZM_NN_EXPORT const char* const nl_inst_name[9];
extern OZM_NN_EXPORT const char* const store_inst_name[5];
extern OZM_NN_EXPORT const char* const dmib_inst_name[1];

extern OZM_NN_EXPORT const uint32_t load_opcode_bits[9];
extern OZM_NN_EXPORT const uint32_t load_opcode_bits_20[13];
extern OZM_NN_EXPORT const uint32_t cu_opcode_bits[23];
extern OZM_NN_EXPORT const uint32_t cu_opcode_bits_20[23];
extern OZM_NN_EXPORT const uint32_t nl_opcode_bits[9];
extern OZM_NN_EXPORT const uint32_t store_opcode_bits[5];
