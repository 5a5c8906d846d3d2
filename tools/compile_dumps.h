// The compiler's diagnostic files of a graph under construction: its
// appended node list converted as prepare converts it and compiled once by
// the library's compiler with the dump and MAC-count properties set, the
// files landing in a folder of the caller's choosing. The graph API never
// asks for these files, so a tool that wants them calls the compiler
// itself; the graph's own prepare is left untouched.
#ifndef WYX_TOOLS_COMPILE_DUMPS_H
#define WYX_TOOLS_COMPILE_DUMPS_H

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "api/wyx_compiler_controller.h"
#include "api/wyx_graph_context.h"
#include "api/wyx_graph_table.h"
#include "api/zubrant_2_ozm.h"
#include "compiler/ozm_nn_compiler.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph.h"
#include "runtime/wyx_hw_query.h"

namespace compile_dumps {

// The stem of every file; the dump stage appends ".aco", ".acs", ".bin",
// "_io.txt", "_buf.txt" and "_macc.csv".
constexpr const char* kGraphName = "bundled_network";

// Runs `step` with `folder` (made when missing) as the working directory
// and goes back to the previous one; false when either move fails.
template <typename Step>
bool inside(const char* folder, Step step) {
  if (::mkdir(folder, 0755) != 0 && errno != EEXIST) return false;
  char previous[4096];
  if (::getcwd(previous, sizeof previous) == nullptr || ::chdir(folder) != 0) return false;
  step();
  return ::chdir(previous) == 0;
}

// 0, or the step that failed with its status printed.
inline int write(uint32_t graph_id, const char* folder) {
  wyx_graph_context* ctx = graph_id_table_lookup(graph_id);
  if (ctx == nullptr || ctx->allocator == nullptr) {
    std::printf("  dumps: graph 0x%x has no context\n", graph_id);
    return 1;
  }
  ozm_nn_factory& factory = ozm_nn_factory::get();
  std::unique_ptr<ozm_nn_graph> graph(create_graph(&factory, kGraphName, &ctx->nodes));
  std::unique_ptr<ozm_nn_compiler> compiler(factory.create_compiler());
  if (!graph || !compiler) {
    std::printf("  dumps: the node list did not convert\n");
    return 1;
  }
  // The properties prepare's compile gets, and the two it never sets.
  const wyx_compile_settings settings{ctx->allocator, ctx->options, wyx_controller_get_hw_version(),
                                      wyx_controller_get_fw_enabled_custom_ops(), false, 1.0f, ctx->network};
  wyx_set_compile_properties(*compiler, settings);
  compiler->set_property(OZM_NN_COMPILE_PROP_DUMP, 1);
  compiler->set_property(OZM_NN_COMPILE_PROP_MACC_INFO, 1);
  uint32_t status = compiler->init(*ctx->allocator);
  if (status != 0) {
    std::printf("  dumps: compiler init %u\n", status);
    return 1;
  }
  if (!inside(folder, [&] { status = compiler->compile(*graph); })) {
    std::printf("  dumps: cannot write into %s\n", folder);
    return 1;
  }
  if (status != 0) {
    std::printf("  dumps: compile %u\n", status);
    return 1;
  }
  // The compile's buffers go back to the allocator with the compiler.
  static const char* const kSuffixes[] = {".aco", ".acs", ".bin", "_io.txt", "_buf.txt", "_macc.csv"};
  for (const char* suffix : kSuffixes) {
    const std::string path = std::string(folder) + "/" + kGraphName + suffix;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      std::printf("  dumps: %s was not written\n", path.c_str());
      return 1;
    }
    std::printf("  %s %lld bytes\n", path.c_str(), static_cast<long long>(st.st_size));
  }
  return 0;
}

}  // namespace compile_dumps

#endif
