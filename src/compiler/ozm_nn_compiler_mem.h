#ifndef OZM_NN_COMPILER_MEM_H
#define OZM_NN_COMPILER_MEM_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_compiler_stage.h"

class ozm_nn_mem_manager;
class ozm_nn_node_base;
class ozm_nn_target_base;

// Decides where every target's data lives: constant data packed in
// traversal order into the network data buffer, each activation a range of
// the intermediate buffer that is handed back once all its consumers are
// placed. A concatenation's producers write into its range; the producers
// of an element-wise addition or subtraction share one region. Then the
// two device buffers are allocated, listed in the results, and every
// target gets its base addresses.
class OZM_NN_EXPORT ozm_nn_compiler_mem : public ozm_nn_compiler_stage {
public:
    explicit ozm_nn_compiler_mem(ozm_nn_compiler_internal& context);
    ~ozm_nn_compiler_mem() override;

    uint32_t cleanup() override;
    uint32_t compile(ozm_nn_graph_base& graph) override;

    // Gives one node its static and dynamic data offsets and returns the
    // ranges of producers it was the last consumer of.
    uint32_t calculate_node_mem_size(ozm_nn_node_base* node, ozm_nn_target_base* target);
    // The network data and intermediate buffers, both listed; with compile
    // property 4 the activations sit behind the static data in the first.
    uint32_t allocate_mem(uint8_t*& static_base, uint8_t*& dynamic_base, uint32_t& dynamic_offset);
    uint32_t assign_node_mem(ozm_nn_node_base* node, ozm_nn_target_base* target, uint8_t* static_base,
                             uint8_t* dynamic_base, uint32_t dynamic_offset);

    uint32_t static_total() const { return static_total_; }
    uint32_t peak() const { return peak_; }

private:
    // One consumer of `producer` is placed; its range goes back to the
    // allocator when no node that lives in it has consumers left.
    uint32_t consumer_placed(ozm_nn_node_base* producer);
    uint32_t place_concat_consumer(ozm_nn_node_base* node, ozm_nn_node_base* concat);
    uint32_t place_elementwise_input(ozm_nn_node_base* node, ozm_nn_node_base* consumer, uint32_t size,
                                     bool in_intermediate, uint32_t& offset, int& count);

    uint32_t static_total_ = 0;
    uint32_t peak_ = 0;
    std::unique_ptr<ozm_nn_mem_manager> allocator_;
    // Consumers not yet placed, per node with a range of its own or a part
    // of an element-wise region; -1 for an activation without a range.
    std::map<ozm_nn_node_base*, int> remaining_;
    // An element-wise region: the producer that reserved it, and the ones
    // placed at its end. The region stays reserved until all of them have
    // no consumers left.
    std::map<ozm_nn_node_base*, ozm_nn_node_base*> region_of_consumer_;
    std::map<ozm_nn_node_base*, ozm_nn_node_base*> region_holder_;
    std::map<ozm_nn_node_base*, std::vector<ozm_nn_node_base*>> region_sharers_;
};

#endif
