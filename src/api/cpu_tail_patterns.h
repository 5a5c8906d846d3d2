#ifndef CPU_TAIL_PATTERNS_H
#define CPU_TAIL_PATTERNS_H

#include <cstdint>

#include "graph/ozm_nn_enums.h"

class ozm_nn_node;

// The unsupported tails the runtime computes on the CPU: an argmax or a
// softmax, possibly wrapped in (de)quantisation, between one input and the
// output of the unsupported part.

// One step of a pattern; input and output steps carry NOP.
struct nodeDesc {
    ozm_nn_node_type type;
    ozm_nn_op_type op;
};

constexpr uint32_t WYX_TAIL_PATTERN_MAX_STEPS = 5;

struct wyx_cpu_tail_pattern {
    uint32_t count;
    nodeDesc steps[WYX_TAIL_PATTERN_MAX_STEPS];
    uint32_t tail_flags;
};

constexpr uint32_t WYX_TAIL_PATTERN_COUNT = 8;

// In the order they are tried.
extern const wyx_cpu_tail_pattern cpu_tail_patterns[WYX_TAIL_PATTERN_COUNT];

// 1 when the pattern is found from start, following the first child that
// matches each next step (the pattern may also begin at such a child); else
// 0 with *position reset to 0.
int search_op(const wyx_cpu_tail_pattern& pattern, const ozm_nn_node* start, uint32_t* position);

// The context CPU-tail flags (wyx_cpu_tail_flag) of the first pattern found from the input node of an
// unsupported part, 0 when none matches.
uint32_t wyx_match_cpu_tail(const ozm_nn_node* input);

#endif
