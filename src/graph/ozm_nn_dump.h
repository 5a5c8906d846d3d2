#ifndef OZM_NN_DUMP_H
#define OZM_NN_DUMP_H

#include <iosfwd>
#include <vector>

#include "graph/ozm_nn_export.h"

struct ozm_nn_layout_per_dim;

// The bracketed lists of the graph model's text dumps; numeric support's
// ozm_nn_helper::dump_tensor_layout and dump_vector are these.
class OZM_NN_EXPORT ozm_nn_dump {
public:
    // "[" the 32-bit field at byte `field_offset` (0 dim, 4 start, 8 size,
    // 12 extent) of each entry, joined by "," "]".
    static std::ostream& dump_tensor_layout(const std::vector<ozm_nn_layout_per_dim>& layout,
                                            std::ostream& os, unsigned long field_offset);

    // "[" values joined by "," "]"; int, unsigned int and float.
    template <typename T>
    static std::ostream& dump_vector(const std::vector<T>& values, std::ostream& os);
};

#endif
