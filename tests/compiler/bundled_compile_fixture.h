#ifndef BUNDLED_COMPILE_FIXTURE_H
#define BUNDLED_COMPILE_FIXTURE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../tools/bundled_network.h"
#include "api/wyx_graph_context.h"
#include "api/wyx_graph_table.h"
#include "api/zubrant_2_ozm.h"
#include "compiler/ozm_nn_compiler.h"
#include "compiler/ozm_nn_compiler_base.h"
#include "compiler/stage8_fixture.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph.h"
#include "graph/ozm_nn_logging.h"

// The bundled network of the tools (its middle layers `repeats` times),
// appended through the graph API, converted as prepare converts it and
// compiled by the factory's compiler with the compile driver's properties.
// No test framework inside, so that the prepare benchmark runs the same
// steps.
namespace bundled_compile {

struct result {
    bool built = false;         // the graph was appended and converted
    uint32_t status = 0;        // the compile's
    std::vector<uint8_t> blob;  // the blob item's bytes; empty without one
    uint32_t layers = 0;        // compile property 2
};

// `inspect` sees the compiler after a successful compile, while it still
// holds its results.
inline result compile(uint32_t hw_v2, uint32_t repeats = 1,
                      const std::function<void(ozm_nn_compiler_base&)>& inspect = {}) {
    result r;
    uint32_t id = 0;
    if (zubrant_wyx_nn_init(&id) != 0) return r;
    wyx_graph_context* ctx = nullptr;
    if (zubrant_wyx_nn_set_config_params(id, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0) == 0 &&
        append_bundled_network(id, [](const char*, int rc) { return rc; }, true, repeats) == 0) {
        ctx = graph_id_table_lookup(id);
    }
    std::unique_ptr<ozm_nn_graph> graph(
        ctx == nullptr ? nullptr : create_graph(&ozm_nn_factory::get(), "test-graph", &ctx->nodes));
    std::unique_ptr<ozm_nn_compiler> compiler(ozm_nn_factory::get().create_compiler());
    auto* base = dynamic_cast<ozm_nn_compiler_base*>(compiler.get());
    stage8_test::heap_allocator allocator;
    // The compiler's log level is process-wide: the caller's comes back.
    const uint32_t level = ozm_nn_logging::level();
    if (graph != nullptr && base != nullptr) {
        r.built = true;
        compiler->set_property(OZM_NN_COMPILE_PROP_TXTN_KERNELS, 3);
        compiler->set_property(OZM_NN_COMPILE_PROP_LOG_LEVEL, 0);
        compiler->set_property(OZM_NN_COMPILE_PROP_KWYF, 0);
        compiler->set_property(OZM_NN_COMPILE_PROP_HW_V2, hw_v2);
        compiler->set_property(OZM_NN_COMPILE_PROP_MEMORY_REUSE, 1);
        r.status = compiler->init(allocator);
        if (r.status == 0) r.status = compiler->compile(*graph);
        for (const ozm_nn_bin_item_info& item : base->get_bin_info()) {
            if (item.kind == OZM_NN_BIN_ITEM_BLOB && item.buffer != nullptr) {
                const auto* b = static_cast<const stage8_test::heap_buffer*>(item.buffer);
                r.blob.assign(b->bytes.begin(), b->bytes.begin() + item.size);
            }
        }
        r.layers = base->get_compiling_option(OZM_NN_COMPILE_PROP_LAYER_COUNT);
        if (r.status == 0 && inspect) inspect(*base);
    }
    compiler.reset();
    graph.reset();
    ozm_nn_logging::set_level(level);
    zubrant_wyx_nn_teardown(id);
    return r;
}

}  // namespace bundled_compile

#endif
