#include "compiler/ozm_nn_compiler_base.h"

#include <algorithm>
#include <iterator>

#include "compiler/ozm_nn_compiler_meta.h"
#include "compiler/ozm_nn_compiler_pipeline.h"
#include "compiler/ozm_nn_compiler_target.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_graph_traverser_base.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_profiling.h"
#include "numeric/ozm_nn_helper.h"
#include "passes/ozm_nn_compiler_stage.h"

namespace {

constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr uint32_t kNoForcedKernel = 0xFFFFFFFFu;

// Property values of a new compiler, by property number.
constexpr uint32_t kPropertyDefaults[ozm_nn_compiler_base::kPropertyCount] = {
    1,                 // 0 memory reuse
    0,                 // 1 log level
    0,                 // 2 layer count
    0,                 // 3 io in intermediate
    0,                 // 4 single buffer
    0,                 // 5 hardware 2.0
    0,                 // 6 dump
    0,                 // 7 dump target data
    kAllLayers,        // 8 single layer
    0,                 // 9 max candidates
    kNoForcedKernel,   // 10 forced kernel
    0,                 // 11 quantisation conversion
    0,                 // 12 activation compression
    0,                 // 13 macc info
    0,                 // 14 config info
    0,                 // 15 cpc option
    1,                 // 16 reserved
    1,                 // 17 txtn kernels
    0,                 // 18 perf lut mode
    0,                 // 19 rerun transforms
    0,                 // 20 force dynamic broadcast
};

// The values only stages write.
bool is_internal_value(ozm_nn_compile_prop id) {
    return id == OZM_NN_COMPILE_PROP_LAYER_COUNT || id == OZM_NN_COMPILE_PROP_MAX_CANDIDATES;
}

// File suffix of a converted copy by conversion mode: bits of weights, then
// of activations.
const char* conversion_suffix(uint32_t mode) {
    switch (mode) {
    case 1:
        return "_16_16.ozm";
    case 2:
    case 3:
        return "_8_16.ozm";
    case 4:
        return "_8_8.ozm";
    default:
        return "";
    }
}

template <typename List>
uint32_t copy_list(const List& from, void* out) {
    List* to = static_cast<List*>(out);
    if (to != &from) {
        *to = from;
    }
    return OZM_NN_STATUS_OK;
}

}  // namespace

std::mutex& ozm_nn_compiler_base::compile_mutex() {
    static std::mutex mutex;
    return mutex;
}

ozm_nn_compiler_base::ozm_nn_compiler_base() {
    std::copy(std::begin(kPropertyDefaults), std::end(kPropertyDefaults), properties_);
    init_custom_op_status();
}

ozm_nn_compiler_base::~ozm_nn_compiler_base() {
    cleanup();
    destroy_stage_pipline();
}

uint32_t ozm_nn_compiler_base::version() const { return version_; }

uint32_t ozm_nn_compiler_base::init(ozm_nn_allocator& allocator) {
    if (allocator_ != nullptr) {
        return OZM_NN_STATUS_OK;
    }
    allocator_ = &allocator;
    return create_stage_pipline();
}

uint32_t ozm_nn_compiler_base::deinit() {
    cleanup();
    destroy_stage_pipline();
    allocator_ = nullptr;
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_base::create_stage_pipline() {
    for (uint32_t i = 0; i < OZM_NN_STAGE_COUNT; ++i) {
        stages_.emplace_back(ozm_nn_make_compiler_stage(static_cast<ozm_nn_compiler_stage_index>(i), *this));
    }
    // get_target and the result lists go through the stages at these two
    // positions; while a row holds a stand-in there is nothing to record,
    // and get_object and get_model_config refuse.
    target_stage_ = stages_.size() > OZM_NN_STAGE_TARGET
                        ? dynamic_cast<ozm_nn_compiler_target*>(stages_[OZM_NN_STAGE_TARGET].get())
                        : nullptr;
    meta_stage_ = stages_.size() > OZM_NN_STAGE_META
                      ? dynamic_cast<ozm_nn_compiler_meta*>(stages_[OZM_NN_STAGE_META].get())
                      : nullptr;
    // Stage set-up writes process-wide state (the hardware constants the
    // target stage derives from the properties), so it takes the same lock
    // as a compile: a compiler made on one thread never changes them under
    // a compile running on another.
    std::lock_guard<std::mutex> lock(compile_mutex());
    for (const std::unique_ptr<ozm_nn_compiler_stage>& stage : stages_) {
        if (!stage) {
            return OZM_NN_STATUS_FAILURE;
        }
        const uint32_t status = stage->init();
        if (status != OZM_NN_STATUS_OK) {
            return status;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_base::destroy_stage_pipline() {
    // In list order, as the stages were made.
    for (std::unique_ptr<ozm_nn_compiler_stage>& stage : stages_) {
        stage.reset();
    }
    stages_.clear();
    target_stage_ = nullptr;
    meta_stage_ = nullptr;
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_base::cleanup() {
    traverser_.reset();
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_base::compile(ozm_nn_graph& graph) {
    std::lock_guard<std::mutex> lock(compile_mutex());
    ozm_nn_profiling total("======Total Compilation======");
    cleanup();
    graph_ = dynamic_cast<ozm_nn_graph_base*>(&graph);
    if (graph_ == nullptr) {
        ozm_nn_logging::error("Compile needs a graph of the graph model\n");
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Without init there are no stages, and running none must not pass for
    // a compiled graph.
    if (allocator_ == nullptr) {
        ozm_nn_logging::error("Compile before init\n");
        return OZM_NN_STATUS_WRONG_STATE;
    }
    const uint32_t conversion = properties_[OZM_NN_COMPILE_PROP_QUANT_CONVERSION];
    if (conversion != 0) {
        convert_quantization(conversion);
    }
    for (const std::unique_ptr<ozm_nn_compiler_stage>& stage : stages_) {
        if (stage) {
            stage->cleanup();
        }
    }
    uint32_t status = OZM_NN_STATUS_OK;
    for (const std::unique_ptr<ozm_nn_compiler_stage>& stage : stages_) {
        if (!stage) {
            return OZM_NN_STATUS_FAILURE;
        }
        ozm_nn_profiling timer(stage->name());
        status = stage->compile(*graph_);
        ozm_nn_logging::info("Compiling %s ret = %d\n", stage->name().c_str(), static_cast<int>(status));
        if (status != OZM_NN_STATUS_OK) {
            break;
        }
    }
    return status;
}

void ozm_nn_compiler_base::convert_quantization(uint32_t mode) {
    std::unique_ptr<ozm_nn_graph_base> copy(graph_->clone());
    if (!copy) {
        return;
    }
    const uint32_t status = copy->convert(mode);
    if (status != OZM_NN_STATUS_OK) {
        ozm_nn_logging::error("Fail to convert model ret = %d\n", static_cast<int>(status));
        return;
    }
    const std::string& name = graph_->name();
    const std::string path = name + conversion_suffix(mode);
    const size_t slash = name.rfind('/');
    copy->set_name(slash == std::string::npos ? name : name.substr(slash + 1));
    ozm_nn_helper::save(*copy, path);
}

uint32_t ozm_nn_compiler_base::get_object(ozm_nn_obj_type kind, void* out) {
    if (out == nullptr || meta_stage_ == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    switch (kind) {
    case OZM_NN_OBJ_BIN:
        // The buffers become the caller's from here on.
        copy_list(get_bin_info(), out);
        meta_stage_->clear_ownership(OZM_NN_OBJ_BIN);
        return OZM_NN_STATUS_OK;
    case OZM_NN_OBJ_IO:
        return copy_list(get_io_info(), out);
    case OZM_NN_OBJ_INTERMEDIATE:
        return copy_list(get_intermediate_info(), out);
    case OZM_NN_OBJ_EXE_SEQUENCE:
        return copy_list(get_exe_sequence_info(), out);
    default:
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
}

uint32_t ozm_nn_compiler_base::set_property(ozm_nn_compile_prop id, uint32_t value) {
    if (id >= kPropertyCount || is_internal_value(id)) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    properties_[id] = value;
    if (id == OZM_NN_COMPILE_PROP_LOG_LEVEL) {
        ozm_nn_logging::set_level(value);
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_base::get_property(ozm_nn_compile_prop id) const {
    return id < kPropertyCount ? properties_[id] : 0;
}

uint32_t ozm_nn_compiler_base::get_model_config(ozm_nn_config_info& config) {
    if (meta_stage_ == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    return copy_list(meta_stage_->get_config_info(), &config);
}

uint32_t ozm_nn_compiler_base::set_custom_op(ozm_nn_op_type op, bool enable) {
    if (op >= kOpTypeCount) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    custom_ops_[op] = enable ? 1 : 0;
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_base::init_custom_op_status() {
    std::fill(std::begin(custom_ops_), std::end(custom_ops_), 0u);
    return OZM_NN_STATUS_OK;
}

ozm_nn_allocator* ozm_nn_compiler_base::get_allocator() { return allocator_; }

ozm_nn_graph_traverser_base* ozm_nn_compiler_base::get_graph_traverser() { return traverser_.get(); }

void ozm_nn_compiler_base::set_graph_traverser(ozm_nn_graph_traverser_base* traverser) {
    // The compiler owns what it holds: a traverser replaced by another is
    // deleted rather than lost.
    if (traverser != traverser_.get()) {
        traverser_.reset(traverser);
    }
}

ozm_nn_target_base* ozm_nn_compiler_base::get_target(ozm_nn_node_base* node) {
    return target_stage_ == nullptr ? nullptr : target_stage_->get_target(node);
}

ozm_nn_bin_info& ozm_nn_compiler_base::get_bin_info() {
    return meta_stage_ != nullptr ? meta_stage_->get_bin_info() : bin_info_;
}

ozm_nn_io_info& ozm_nn_compiler_base::get_io_info() { return meta_stage_ != nullptr ? meta_stage_->get_io_info() : io_info_; }

ozm_nn_intermediate_info& ozm_nn_compiler_base::get_intermediate_info() {
    return meta_stage_ != nullptr ? meta_stage_->get_intermediate_info() : intermediate_info_;
}

uint32_t ozm_nn_compiler_base::get_compiling_option(ozm_nn_compile_prop id) const { return get_property(id); }

uint32_t ozm_nn_compiler_base::set_internal_value(ozm_nn_compile_prop id, uint32_t value) {
    if (!is_internal_value(id)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    properties_[id] = value;
    return OZM_NN_STATUS_OK;
}

ozm_nn_exe_sequence_info& ozm_nn_compiler_base::get_exe_sequence_info() {
    return meta_stage_ != nullptr ? meta_stage_->get_exe_sequence_info() : exe_sequence_info_;
}

ozm_nn_macc_info& ozm_nn_compiler_base::get_macc_info() {
    return meta_stage_ != nullptr ? meta_stage_->get_macc_info() : macc_info_;
}

bool ozm_nn_compiler_base::get_custom_op_status(ozm_nn_op_type op) const {
    return op < kOpTypeCount && custom_ops_[op] == 1;
}
