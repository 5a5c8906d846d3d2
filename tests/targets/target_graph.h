#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fake_context.h"
#include "graph/graph_test_builder.h"
#include "graph/npu_log.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "kernels/npu_mem_model.h"
#include "sections/npu_hw_scope.h"
#include "targets/npu_perf_model.h"
#include "targets/ozm_nn_target_base.h"

// A graph for one concrete target with the real kernels behind it: nodes
// come from the builder, their output tensors take the shape and
// quantisation a case gives, and the target sees a fake compiler context.
namespace target_test {

// The target of a producer that only has to answer for its activation.
class idle_target : public ozm_nn_target_base {
 public:
  using ozm_nn_target_base::ozm_nn_target_base;

 protected:
  uint32_t do_process() override { return 0; }
};

class target_graph {
 public:
  explicit target_graph(npu_version version = NPU_VERSION_1_1) : hw_(version) {
    level_ = npu_log::get_singleton()->level();
    npu_log::get_singleton()->set_level(0);
  }
  ~target_graph() { npu_log::get_singleton()->set_level(level_); }

  // The output tensor of `node` becomes shape/kind; TF8 data is uint8,
  // TF16 uint16.
  ozm_nn_tensor* shape(ozm_nn_node_base* node, ozm_nn_tensor_shape s, ozm_nn_quant_type kind = OZM_NN_QUANT_TF8,
                       float min = -1.0f, float max = 1.0f) {
    ozm_nn_port_base* port = node->port(OZM_NN_PORT_OUTPUT, 0);
    const ozm_nn_data_type type = kind == OZM_NN_QUANT_TF16 ? OZM_NN_DATA_UINT16 : OZM_NN_DATA_UINT8;
    ozm_nn_tensor* t = ozm_nn_factory::get().create_tensor(port->tensor()->name(), type, s,
                                                           ozm_nn_quant(kind, min, max, false, false));
    port->set_tensor(t);
    return t;
  }
  // Gives a constant's tensor `count` bytes of data, all `value`.
  void fill(ozm_nn_node_base* node, uint8_t value) {
    ozm_nn_tensor* t = node->port(OZM_NN_PORT_OUTPUT, 0)->tensor();
    uint32_t bytes = t->element_size();
    for (int d : t->shape()) bytes *= static_cast<uint32_t>(d);
    auto* data = new uint8_t[bytes];
    std::memset(data, value, bytes);
    t->storage().data = data;
    t->storage().size = bytes;
    // Plain order, depth innermost.
    const ozm_nn_tensor_shape& sh = t->shape();
    t->storage().layout = {{3, 0, uint32_t(sh[3]), uint32_t(sh[3])},
                           {2, 0, uint32_t(sh[2]), uint32_t(sh[2])},
                           {1, 0, uint32_t(sh[1]), uint32_t(sh[1])},
                           {0, 0, uint32_t(sh[0]), uint32_t(sh[0])}};
    t->set_data_ownership(true);
  }

  // Gives the producer a processed target of its own.
  void give_target(ozm_nn_node_base* node) {
    idle_.push_back(std::make_unique<idle_target>(model, *node, context));
    idle_.back()->process();
    context.targets[node] = idle_.back().get();
  }

  graph_test_builder b;
  fake_context context;
  npu_mem_model mem;
  npu_perf_model model{mem};

 private:
  npu_hw_scope hw_;
  std::vector<std::unique_ptr<idle_target>> idle_;
  uint32_t level_ = 0;
};

}  // namespace target_test
