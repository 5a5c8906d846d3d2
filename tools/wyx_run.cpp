// Drives the graph API the way a caller does: creates a graph, configures
// it, appends the bundled network (a small MobileNet-style stack of
// convolutions), prepares it and, once prepared, executes it on a fixed
// image; prints the result of every step, the layer count, the serialised
// size, the prepare and execute times and the output, then tears it down.
// With "--dump <folder>" it first has the compiler write its diagnostic
// files of the network into that folder.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "zubrant_wyx_nn.h"
#include "bundled_network.h"
#include "compile_dumps.h"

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

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

zubrant_wyx_nn_tensordef tensor(uint32_t h, uint32_t w, uint32_t d, std::vector<uint8_t>& bytes) {
  zubrant_wyx_nn_tensordef t{};
  t.batches = 1;
  t.height = h;
  t.width = w;
  t.depth = d;
  t.data = bytes.data();
  t.dataLen = static_cast<uint32_t>(bytes.size());
  t.data_valid_len = t.dataLen;
  return t;
}

// Layers, sizes, one execution of a fixed image and its output; the number
// of failed steps.
int run_prepared(uint32_t graph) {
  int failures = 0;
  uint32_t layers = 0, serialized = 0;
  failures += report("layers", zubrant_wyx_nn_get_num_nodes_in_graph(graph, &layers)) != 0;
  std::printf("  %u layers\n", layers);
  failures += report("serialised size", zubrant_wyx_nn_serialize_size(graph, &serialized)) != 0;
  std::printf("  serialised network (blob, data and descriptions) %u bytes\n", serialized);

  using namespace bundled;
  std::vector<uint8_t> image = pattern(size_t{kInputHeight} * kInputWidth * kInputDepth, 7);
  const shape out = output_shape();
  std::vector<uint8_t> result(size_t{out.h} * out.w * out.d);
  const zubrant_wyx_nn_tensordef in = tensor(kInputHeight, kInputWidth, kInputDepth, image);
  // The runtime checks an output's valid length against the network's
  // output as strictly as an input's.
  zubrant_wyx_nn_tensordef o = tensor(out.h, out.w, out.d, result);
  const auto start = std::chrono::steady_clock::now();
  const int executed = report("execute", zubrant_wyx_nn_execute_new(graph, &in, 1, &o, 1));
  const double execute_ms = milliseconds_since(start);
  failures += executed != 0;
  if (executed == 0) {
    std::printf("  execute took %.3f ms\n", execute_ms);
    uint64_t sum = 0;
    for (uint32_t i = 0; i < o.data_valid_len && i < result.size(); ++i) sum += result[i];
    std::printf("  output %ux%ux%ux%u, %u bytes, byte sum %llu, first bytes", o.batches, o.height, o.width,
                o.depth, o.data_valid_len, static_cast<unsigned long long>(sum));
    for (uint32_t i = 0; i < 8 && i < o.data_valid_len; ++i) std::printf(" %u", result[i]);
    std::printf("\n");
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  const char* dump_folder = nullptr;
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) {
    dump_folder = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--dump <folder>]\n", argv[0]);
    return 2;
  }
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
  if (dump_folder != nullptr) {
    failures += report("dumps", compile_dumps::write(graph, dump_folder)) != 0;
  }

  // Compilation is reported as it comes; a graph that cannot be compiled
  // is still torn down cleanly.
  const auto start = std::chrono::steady_clock::now();
  const int prepared = report("prepare", zubrant_wyx_nn_prepare(graph));
  const double prepare_ms = milliseconds_since(start);
  if (prepared == 0) {
    std::printf("  prepare took %.3f ms\n", prepare_ms);
    failures += run_prepared(graph);
  }
  failures += report("teardown", zubrant_wyx_nn_teardown(graph)) != 0;
  std::printf("%s\n", failures == 0 ? (prepared == 0 ? "all steps succeeded" : "all steps before prepare succeeded")
                                   : "some steps failed");
  return failures == 0 ? 0 : 1;
}
