#ifndef WYX_CPU_TAIL_H
#define WYX_CPU_TAIL_H

#include <cstdint>

#include "graph/ozm_nn_enums.h"

class ozm_nn_node;

// The unsupported tails the runtime computes on the CPU: an argmax or a
// softmax, possibly wrapped in (de)quantisation, between one input and the
// output of the unsupported part.

// Context CPU-tail flags.
constexpr uint32_t WYX_CPU_TAIL_SOFTMAX = 0x100;
constexpr uint32_t WYX_CPU_TAIL_FLOAT_OUTPUT = 0x200;
constexpr uint32_t WYX_CPU_TAIL_ARGMAX = 0x400;

// One step of a pattern; input and output steps carry NOP.
struct nodeDesc {
    ozm_nn_node_type type;
    ozm_nn_op_type op;
};

constexpr uint32_t WYX_CPU_TAIL_MAX_STEPS = 5;

struct wyx_cpu_tail_pattern {
    uint32_t count;
    nodeDesc steps[WYX_CPU_TAIL_MAX_STEPS];
    uint32_t tail_flags;
};

constexpr uint32_t WYX_CPU_TAIL_PATTERN_COUNT = 8;

// In the order they are tried.
extern const wyx_cpu_tail_pattern cpu_tail_patterns[WYX_CPU_TAIL_PATTERN_COUNT];

// 1 when the pattern is found from start, following the first child that
// matches each next step (the pattern may also begin at such a child); else
// 0 with *position reset to 0.
int search_op(const wyx_cpu_tail_pattern& pattern, const ozm_nn_node* start, uint32_t* position);

// The tail flags of the first pattern found from the input node of an
// unsupported part, 0 when none matches.
uint32_t wyx_match_cpu_tail(const ozm_nn_node* input);

#endif
