#include "isa/OpcodeDefines.h"

const char* const sigb_inst_name[1] = {
    "sigb",        // 0
};

const char* const load_inst_name[9] = {
    "ldwide",      // 0
    "ldmcast",     // 1
    "ldsmcast8",   // 2
    "ldsmcast16",  // 3
    "ldrpt8",      // 4
    "ldrpt16",     // 5
    "ldrpt32",     // 6
    "ldsrpt8",     // 7
    "ldsrpt16",    // 8
};

// The hardware-1.1 kinds keep their places; 2.0 adds four.
const char* const load_inst_name_20[13] = {
    "ldwide",      // 0
    "ldmcast",     // 1
    "ldsmcast8",   // 2
    "ldsmcast16",  // 3
    "ldrpt8",      // 4
    "ldrpt16",     // 5
    "ldrpt32",     // 6
    "ldsrpt8",     // 7
    "ldsrpt16",    // 8
    "ldmcastd",    // 9
    "ld1024",      // 10
    "ldwided",     // 11
    "ldmcastq",    // 12
};

const char* const cu_inst_name[22] = {
    "maxi8",       // 0
    "maxi16",      // 1
    "maxl8",       // 2
    "maxl16",      // 3
    "mult8",       // 4
    "mult16",      // 5
    "miac8",       // 6
    "miac16",      // 7
    "misub8",      // 8
    "misub16",     // 9
    "mar8",        // 10
    "mar16",       // 11
    "miar8",       // 12
    "miar16",      // 13
    "meac8",       // 14
    "meac16",      // 15
    "mesub8",      // 16
    "mesub16",     // 17
    "mear8",       // 18
    "mear16",      // 19
    "nopc",        // 20
    "meard8",      // 21
};

const char* const nl_inst_name[9] = {
    "getlo",       // 0
    "gethi",       // 1
    "nlsat16",     // 2
    "nlsat32",     // 3
    "nlsat48",     // 4
    "cubic16",     // 5
    "cubic32",     // 6
    "cubic48",     // 7
    "nlnop",       // 8
};

const char* const store_inst_name[5] = {
    "stword",      // 0
    "st8",         // 1
    "st16",        // 2
    "st32",        // 3
    "st128",       // 4
};

const char* const dmib_inst_name[1] = {
    "dmib",        // 0
};

const uint32_t load_opcode_bits[9] = {
    0,  // ldwide
    1,  // ldmcast
    3,  // ldsmcast8
    2,  // ldsmcast16
    6,  // ldrpt8
    5,  // ldrpt16
    4,  // ldrpt32
    8,  // ldsrpt8
    7,  // ldsrpt16
};

const uint32_t load_opcode_bits_20[13] = {
    0,   // ldwide
    1,   // ldmcast
    3,   // ldsmcast8
    2,   // ldsmcast16
    6,   // ldrpt8
    5,   // ldrpt16
    4,   // ldrpt32
    8,   // ldsrpt8
    7,   // ldsrpt16
    13,  // ldmcastd
    10,  // ld1024
    12,  // ldwided
    14,  // ldmcastq
};

const uint32_t cu_opcode_bits[23] = {
    40,           // maxi8
    32,           // maxi16
    41,           // maxl8
    33,           // maxl16
    8,            // mult8
    0,            // mult16
    9,            // miac8
    1,            // miac16
    11,           // misub8
    3,            // misub16
    24,           // mar8
    16,           // mar16
    25,           // miar8
    17,           // miar16
    10,           // meac8
    2,            // meac16
    12,           // mesub8
    4,            // mesub16
    26,           // mear8
    18,           // mear16
    55,           // nopc
    57,           // meard8
    0xFFFFFFFFu,  // no kind
};

const uint32_t cu_opcode_bits_20[23] = {
    40,           // maxi8
    32,           // maxi16
    41,           // maxl8
    33,           // maxl16
    8,            // mult8
    0,            // mult16
    9,            // miac8
    1,            // miac16
    11,           // misub8
    3,            // misub16
    24,           // mar8
    16,           // mar16
    25,           // miar8
    17,           // miar16
    10,           // meac8
    2,            // meac16
    12,           // mesub8
    4,            // mesub16
    26,           // mear8
    18,           // mear16
    63,           // nopc
    57,           // meard8
    0xFFFFFFFFu,  // no kind
};

const uint32_t nl_opcode_bits[9] = {
    0xFFFFFFFFu,  // getlo
    0xFFFFFFFFu,  // gethi
    3,            // nlsat16
    2,            // nlsat32
    1,            // nlsat48
    6,            // cubic16
    5,            // cubic32
    4,            // cubic48
    0,            // nlnop
};

const uint32_t store_opcode_bits[5] = {
    0xFFFFFFFFu,  // stword
    3,            // st8
    2,            // st16
    1,            // st32
    0,            // st128
};
