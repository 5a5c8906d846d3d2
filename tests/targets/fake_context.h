/*
 * Gives target tests a compiler interface with no compiler behind it. Options written through set
 * or set_internal_value land in the same map that get_compiling_option reads, and get_target looks
 * nodes up in the public map the test fills. The info getters return references to members, so
 * what a target writes there stays readable for as long as the context lives.
 */
#pragma once

#include <cstdint>
#include <map>

#include "compiler/ozm_nn_compiler_info.h"
#include "targets/ozm_nn_compiler_internal.h"

// The compiler as a target sees it: numbered properties a test sets and the
// targets of other nodes.
namespace target_test {

class fake_context : public ozm_nn_compiler_internal {
 public:
  fake_context() {
    // An option that was not stored reads as 0, so this one is stored up front to start as all
    // ones; a later set still replaces it.
    props_[OZM_NN_COMPILE_PROP_FORCED_KERNEL] = 0xFFFFFFFFu;
  }
  ozm_nn_allocator* get_allocator() override { return nullptr; }
  ozm_nn_graph_traverser_base* get_graph_traverser() override { return nullptr; }
  void set_graph_traverser(ozm_nn_graph_traverser_base*) override {}
  ozm_nn_target_base* get_target(ozm_nn_node_base* node) override {
    auto it = targets.find(node);
    return it == targets.end() ? nullptr : it->second;
  }
  ozm_nn_bin_info& get_bin_info() override { return bin_; }
  ozm_nn_io_info& get_io_info() override { return io_; }
  ozm_nn_intermediate_info& get_intermediate_info() override { return intermediate_; }
  uint32_t get_compiling_option(ozm_nn_compile_prop id) const override {
    auto it = props_.find(id);
    return it == props_.end() ? 0 : it->second;
  }
  uint32_t set_internal_value(ozm_nn_compile_prop id, uint32_t value) override {
    props_[id] = value;
    return 0;
  }
  ozm_nn_exe_sequence_info& get_exe_sequence_info() override { return sequence_; }
  ozm_nn_macc_info& get_macc_info() override { return macc_; }
  bool get_custom_op_status(ozm_nn_op_type) const override { return false; }

  void set(ozm_nn_compile_prop id, uint32_t value) { props_[id] = value; }

  // Borrowed pointers: the context deletes none of them, and a node without an entry gets a null
  // target.
  std::map<ozm_nn_node_base*, ozm_nn_target_base*> targets;

 private:
  std::map<uint32_t, uint32_t> props_;
  ozm_nn_bin_info bin_;
  ozm_nn_io_info io_;
  ozm_nn_intermediate_info intermediate_;
  ozm_nn_exe_sequence_info sequence_;
  ozm_nn_macc_info macc_;
};

}  // namespace target_test
