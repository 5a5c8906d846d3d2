// Drives the graph API the way a caller does: creates a graph, configures
// it, appends a small bundled network (input -> quantised relu -> output,
// with its range constants), prepares it and tears it down, printing the
// result of every step.
#include <cstdarg>
#include <cstdio>

#include "zubrant_wyx_nn.h"
#include "bundled_network.h"

namespace {

const char* code_name(int rc) {
  switch (rc) {
    case ZUBRANT_WYX_NN_OK: return "ok";
    case ZUBRANT_WYX_NN_NOT_FOUND: return "not found";
    case ZUBRANT_WYX_NN_STARTUP_FAILED: return "startup failed";
    case ZUBRANT_WYX_NN_NOT_NEW: return "graph not new";
    case ZUBRANT_WYX_NN_NOT_BUILDING: return "graph not under construction";
    case ZUBRANT_WYX_NN_NOT_PREPARED: return "graph not prepared";
    case ZUBRANT_WYX_NN_NOT_DEFINED: return "graph not defined";
    case ZUBRANT_WYX_NN_EXEC_FAILED: return "failed";
    case ZUBRANT_WYX_NN_BAD_CONFIG: return "unsupported configuration";
    case ZUBRANT_WYX_NN_WRONG_STATE: return "wrong state";
    case ZUBRANT_WYX_NN_SETTING_REFUSED: return "setting refused";
    case ZUBRANT_WYX_NN_LOAD_FAILED: return "load failed";
    case ZUBRANT_WYX_NN_BAD_BUFFER: return "bad buffer";
    case ZUBRANT_WYX_NN_BAD_ARGUMENT: return "bad argument";
    case ZUBRANT_WYX_NN_BAD_HEADER: return "bad header";
    case ZUBRANT_WYX_NN_NO_MEMORY: return "out of memory";
    case ZUBRANT_WYX_NN_COMPILE_FAILED: return "compilation failed";
    default: return "unknown";
  }
}

int report(const char* step, int rc) {
  std::printf("%-34s %4d  %s\n", step, rc, code_name(rc));
  return rc;
}

// The graph's log callback: errors and notices of the library.
void print_log(uint32_t level, uint32_t graph_id, uint32_t, const char* format, ...) {
  std::printf("  [graph 0x%x, level %u] ", graph_id, level);
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

}  // namespace

int main() {
  int32_t version = 0;
  report("version", zubrant_wyx_nn_version(&version));
  std::printf("  library version 0x%x\n", static_cast<unsigned>(version));

  uint32_t graph = 0;
  if (report("init", zubrant_wyx_nn_init(&graph)) != 0) return 1;
  std::printf("  graph id 0x%x\n", graph);

  int failures = 0;
  failures += report("config: log callback",
                     zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_LOG_FN,
                                                      reinterpret_cast<void*>(print_log), 8)) != 0;
  failures += report("config: static nodes",
                     zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0)) != 0;
  uint32_t compression = 1;
  failures += report("config: activation compression",
                     zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_COMPRESSION, &compression,
                                                      sizeof compression)) != 0;
  uint32_t groups = 2;
  failures += report("config: preallocated groups",
                     zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_PREALLOC_GROUPS, &groups,
                                                      sizeof groups)) != 0;

  failures += append_bundled_network(graph, report);

  // Compilation is reported as it comes; a graph that cannot be compiled
  // is still torn down cleanly.
  const int prepared = report("prepare", zubrant_wyx_nn_prepare(graph));
  if (prepared == 0) {
    uint32_t layers = 0;
    report("layers", zubrant_wyx_nn_get_num_nodes_in_graph(graph, &layers));
    std::printf("  %u layers\n", layers);
  }
  failures += report("teardown", zubrant_wyx_nn_teardown(graph)) != 0;
  std::printf("%s\n", failures == 0 ? "all steps before prepare succeeded" : "some steps failed");
  return failures == 0 ? 0 : 1;
}
