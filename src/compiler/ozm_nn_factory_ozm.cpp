#include "compiler/ozm_nn_factory_ozm.h"

#include <new>

#include "compiler/ozm_nn_blob_base.h"
#include "compiler/ozm_nn_compiler_base.h"
#include "compiler/ozm_nn_graph_resize_base.h"
#include "compiler/ozm_nn_partition_base.h"
#include "graph/ozm_nn_lut.h"

ozm_nn_factory& ozm_nn_factory::get() {
    // Made on first use, so load-time initialisers of other units may call
    // it in any order.
    static ozm_nn_factory_ozm factory;
    return factory;
}

namespace {

// Builds the factory when the library is loaded.
[[maybe_unused]] ozm_nn_factory& g_load_time_factory = ozm_nn_factory::get();

}  // namespace

ozm_nn_compiler* ozm_nn_factory_ozm::create_compiler() { return new (std::nothrow) ozm_nn_compiler_base(); }

ozm_nn_partition* ozm_nn_factory_ozm::create_partition() {
    return new (std::nothrow) ozm_nn_partition_base(*this);
}

ozm_nn_blob* ozm_nn_factory_ozm::create_blob() { return new (std::nothrow) ozm_nn_blob_base(); }

// A fresh table: no rows, reference count 1, hardware-2.0 platform.
ozm_nn_lut* ozm_nn_factory_ozm::create_lut() { return ozm_nn_lut::create(); }

ozm_nn_graph_resize* ozm_nn_factory_ozm::create_graph_resize() {
    return new (std::nothrow) ozm_nn_graph_resize_base();
}
