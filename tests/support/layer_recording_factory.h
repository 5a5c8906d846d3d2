#ifndef LAYER_RECORDING_FACTORY_H
#define LAYER_RECORDING_FACTORY_H

#include "compiler/ozm_nn_compiler_info.h"
#include "support/forwarding_factory.h"

// The global factory with one difference: the compilers it makes keep a
// copy of the execution sequence their caller takes, and the number of
// tuning rows the graph they compile carries, so a test that runs the
// compile driver with it sees which layers were emitted and as which
// operations, and whether the graph's tuning table reached the compile.
class layer_recording_factory : public forwarding_factory {
public:
    ozm_nn_compiler* create_compiler() override;

    // The sequence the last compiler handed out.
    const ozm_nn_exe_sequence_info& layers() const { return layers_; }
    // The rows of the tuning table of the graph it compiled last.
    uint32_t tuning_rows() const { return tuning_rows_; }

private:
    ozm_nn_exe_sequence_info layers_;
    uint32_t tuning_rows_ = 0;
};

#endif
