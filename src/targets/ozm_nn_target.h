#ifndef OZM_NN_TARGET_H
#define OZM_NN_TARGET_H

#include <cstdint>
#include <iosfwd>
#include <string>

#include "graph/ozm_nn_export.h"

class ozm_nn_compiler_internal;
class ozm_nn_node_base;
class ozm_nn_target_observer;

// What lowers one graph node to the accelerator. A target is processed once
// (new -> processing -> failed or processed) and then serves the later
// stages of the same compile.
class OZM_NN_EXPORT ozm_nn_target {
public:
    enum target_status : uint32_t {
        TARGET_NEW = 0,
        TARGET_PROCESSING = 1,
        TARGET_FAILED = 2,
        TARGET_PROCESSED = 3,
    };

    // Neither the node nor the context is owned; the target takes the
    // node's name.
    ozm_nn_target(ozm_nn_node_base& node, ozm_nn_compiler_internal& context);
    virtual ~ozm_nn_target();
    ozm_nn_target(const ozm_nn_target&) = delete;
    ozm_nn_target& operator=(const ozm_nn_target&) = delete;

    virtual bool can_generate_code() const = 0;
    virtual uint32_t generate_code(std::ostream& os) = 0;

    // Runs do_process once and records whether it succeeded; returns its
    // status unchanged.
    uint32_t process();
    uint32_t status() const { return status_; }
    const std::string& name() const { return name_; }
    void set_observer(ozm_nn_target_observer& observer) { observer_ = &observer; }

protected:
    virtual uint32_t do_process() = 0;

    ozm_nn_node_base& node() const { return node_; }
    ozm_nn_compiler_internal& context() const { return context_; }

private:
    uint32_t status_ = TARGET_NEW;
    ozm_nn_node_base& node_;
    ozm_nn_compiler_internal& context_;
    ozm_nn_target_observer* observer_ = nullptr;
    std::string name_;
};

#endif
