// Shows what prepare's first step makes of the bundled network: appends it
// through the graph API, converts the graph's node list into the graph
// model as prepare does and prints every node in the compiler's
// depth-first order. Links the core, since the converted graph is not part
// of the public surface.
#include <cstdio>
#include <iostream>
#include <memory>

#include "api/wyx_graph_context.h"
#include "api/wyx_graph_table.h"
#include "api/zubrant_2_ozm.h"
#include "bundled_network.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph.h"
#include "graph/ozm_nn_graph_traverser_dftop.h"
#include "graph/ozm_nn_node_base.h"

int main() {
  uint32_t graph_id = 0;
  if (zubrant_wyx_nn_init(&graph_id) != 0) {
    std::fprintf(stderr, "graph init failed\n");
    return 1;
  }
  const auto report = [](const char* step, int rc) {
    if (rc != 0) std::fprintf(stderr, "%s failed: %d\n", step, rc);
    return rc;
  };
  // The network's arrays live on the appending function's stack: the
  // records must keep their own copies.
  int rc = report("config: static nodes", zubrant_wyx_nn_set_config_params(
                                              graph_id, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0)) == 0
               ? 0
               : 1;
  if (rc == 0 && append_bundled_network(graph_id, report) != 0) rc = 1;

  if (rc == 0) {
    wyx_graph_context* ctx = graph_id_table_lookup(graph_id);
    std::unique_ptr<ozm_nn_graph> graph(
        ctx != nullptr ? create_graph(&ozm_nn_factory::get(), "test-graph", &ctx->nodes) : nullptr);
    if (!graph) {
      std::fprintf(stderr, "the node list did not convert\n");
      rc = 1;
    } else {
      ozm_nn_graph_traverser_dftop order(*graph, TRAVERSE_OP | TRAVERSE_INPUT | TRAVERSE_OUTPUT |
                                                     TRAVERSE_CONSTANT_DATA);
      if (order.init() != 0) {
        std::fprintf(stderr, "the converted graph cannot be ordered\n");
        rc = 1;
      } else {
        std::printf("graph \"%s\": %u nodes\n", graph->name().c_str(), order.count());
        for (ozm_nn_node_base* node : order) {
          node->dump(std::cout);
          std::cout << '\n';
        }
      }
    }
  }
  if (zubrant_wyx_nn_teardown(graph_id) != 0) rc = 1;
  return rc;
}
