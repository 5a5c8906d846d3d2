#ifndef OZM_NN_FACTORY_OZM_H
#define OZM_NN_FACTORY_OZM_H

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_factory_base.h"

// The concrete factory: the graph-model creators of ozm_nn_factory_base
// plus the compiler-side ones. The process-wide object is of this class.
class OZM_NN_EXPORT ozm_nn_factory_ozm : public ozm_nn_factory_base {
public:
    ozm_nn_compiler* create_compiler() override;
    ozm_nn_partition* create_partition() override;
    ozm_nn_blob* create_blob() override;
    ozm_nn_lut* create_lut() override;
    ozm_nn_graph_resize* create_graph_resize() override;
};

#endif
