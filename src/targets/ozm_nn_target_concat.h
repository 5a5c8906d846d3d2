#ifndef OZM_NN_TARGET_CONCAT_H
#define OZM_NN_TARGET_CONCAT_H

#include <cstdint>
#include <vector>

#include "graph/ozm_nn_data_storage.h"
#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_tensor_shape.h"
#include "targets/ozm_nn_target_base.h"

class ozm_nn_node;

// Makes a concatenation along the depth free: the output gets a depth-
// blocked layout wide enough for every input, and each producer is placed
// to write its own slice of every output row. It has no kernel.
class OZM_NN_EXPORT ozm_nn_target_concat : public ozm_nn_target_base {
public:
    using ozm_nn_target_base::ozm_nn_target_base;

    // Places the output, then moves every producer's output into its
    // slice of it.
    uint32_t set_dynamic_base_addr(uint8_t* base, uint32_t offset, int which) override;

    // Whether two inputs are stored alike: four entries agreeing in their
    // dimensions and in the starts and sizes the rows depend on.
    bool layout_match(const ozm_nn_data_layout& a, const ozm_nn_data_layout& b) const;
    // Per dimension id the product of the extents stored for it; 5 for an
    // id past the depth.
    uint32_t get_logical_shape(const ozm_nn_data_storage& storage, ozm_nn_tensor_shape& shape) const;

    static bool is_supported_concat(ozm_nn_node& node);

    // A leading 0, then per input the element offset where the next one
    // starts inside an output row.
    const std::vector<uint32_t>& input_offsets() const { return input_offsets_; }
    uint32_t depth_block_count() const { return depth_block_count_; }

protected:
    uint32_t do_process() override;

private:
    std::vector<uint32_t> input_offsets_;
    uint32_t depth_block_count_ = 0;
};

#endif
