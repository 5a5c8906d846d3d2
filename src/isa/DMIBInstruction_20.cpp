#include "isa/DMIBInstruction_20.h"

DMIBInstruction_20::DMIBInstruction_20(unsigned int rsb, unsigned int rss, unsigned int tag,
                                       unsigned int kind, unsigned int op_a_rsb,
                                       unsigned int op_a_rss, unsigned int op_a_tag)
    : DMIBInstruction(Layout20(), rsb, rss, tag, kind, op_a_rsb, op_a_rss, op_a_tag) {}
