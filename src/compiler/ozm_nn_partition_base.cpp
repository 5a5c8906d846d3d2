/*
 * Judges which nodes of a graph the accelerator can run and cuts the graph into sub-graphs along
 * those verdicts. `init` clones the source graph and runs the compile passes on the clone,
 * `supported` judges the nodes left in it and stores the verdicts by node id, and `partition`
 * walks the untouched source and looks them up. The calls must come in that order, and the ids tie
 * the two graphs together: a source id without a verdict belongs to a node the passes folded away.
 * Each run of nodes with equal verdicts is copied into a new graph, with input, constant and
 * output nodes added where an edge crosses its border. Finished sub-graphs stay owned here until
 * the whole partition succeeds.
 */
#include "compiler/ozm_nn_partition_base.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "compiler/ozm_nn_compiler_base.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_graph_traverser_dftop.h"
#include "graph/ozm_nn_graph_traverser_drux.h"
#include "graph/ozm_nn_graph_traverser_top.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_lut.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_string_table.h"
#include "graph/ozm_nn_tensor_base.h"
#include "passes/ozm_nn_compiler_graph.h"
#include "targets/ozm_nn_target_concat.h"
#include "targets/ozm_nn_target_conv2d.h"
#include "targets/ozm_nn_target_deconv.h"
#include "targets/ozm_nn_target_depthwise_conv.h"
#include "targets/ozm_nn_target_elementwise_op.h"
#include "targets/ozm_nn_lut_base.h"
#include "targets/ozm_nn_target_prelu.h"
#include "targets/ozm_nn_target_resize_bilinear.h"

namespace {

// Initial status of the op types: 0 disabled, 1 and 2 enabled alike.
struct op_status_row {
    ozm_nn_op_type op;
    uint32_t status;
};

// Only zero and nonzero are told apart when a node is judged. `set_property` can clear an entry
// and `set_custom_op` adds or removes a bit on top of it.
constexpr op_status_row kInitialStatus[] = {
    {OZM_NN_OP_NOP, 1},
    {OZM_NN_OP_RESHAPE, 1},
    {OZM_NN_OP_QUANTIZE, 1},
    {OZM_NN_OP_REQUANTIZE, 1},
    {OZM_NN_OP_DEQUANTIZE, 1},
    {OZM_NN_OP_BIAS_ADD, 1},
    {OZM_NN_OP_PAD, 1},
    {OZM_NN_OP_DEPTH2SPACE, 1},
    {OZM_NN_OP_CLAMP, 1},
    {OZM_NN_OP_BATCHNORM, 1},
    {OZM_NN_OP_REDUCE, 1},
    {OZM_NN_OP_CONV2D, 2},
    {OZM_NN_OP_DEPTHWISE_CONV2D, 2},
    {OZM_NN_OP_DECONV, 2},
    {OZM_NN_OP_DEPTHWISE_DECONV, 2},
    {OZM_NN_OP_AVGPOOL, 2},
    {OZM_NN_OP_MAXPOOL, 2},
    {OZM_NN_OP_CONCAT, 2},
    {OZM_NN_OP_ELEMENTWISE_ADD, 2},
    {OZM_NN_OP_ELEMENTWISE_SUB, 2},
    {OZM_NN_OP_ELEMENTWISE_MUL, 2},
    {OZM_NN_OP_FULLY_CONNECTED, 2},
    {OZM_NN_OP_RESIZE_BILINEAR, 2},
    {OZM_NN_OP_RELU, 2},
    {OZM_NN_OP_PRELU, 2},
    {OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR, 2},
    {OZM_NN_OP_RELUX, 2},
    {OZM_NN_OP_SIGMOID, 2},
    {OZM_NN_OP_TANH, 2},
    {OZM_NN_OP_SWISH, 2},
    {OZM_NN_OP_HSWISH, 2},
};

// What a target's static check says of one node.
using support_check = bool (*)(ozm_nn_node_base& node);

// For op types whose nodes need no look at their shapes or parameters.
bool accept(ozm_nn_node_base&) { return true; }
bool refuse(ozm_nn_node_base&) { return false; }
bool conv(ozm_nn_node_base& node) { return ozm_nn_target_conv2d::is_supported_conv(node); }
bool depthwise(ozm_nn_node_base& node) { return ozm_nn_target_depthwise_conv::is_supported_depthwise_conv(node); }
bool fully_connected(ozm_nn_node_base& node) { return ozm_nn_target_conv2d::is_supported_fully_connected(node); }
bool concat(ozm_nn_node_base& node) { return ozm_nn_target_concat::is_supported_concat(node); }
bool elementwise(ozm_nn_node_base& node) { return ozm_nn_target_elementwise_op::is_supported_elementwise_op(node); }
// Serves both resize types, bilinear and nearest-neighbour.
bool resize(ozm_nn_node_base& node) { return ozm_nn_target_resize_bilinear::is_supported_bilinear_resize(node); }
bool prelu(ozm_nn_node_base& node) { return ozm_nn_target_prelu::is_supported_prelu(node); }
bool deconv(ozm_nn_node_base& node) { return ozm_nn_target_deconv::is_supported_deconv(node); }

struct op_check_row {
    ozm_nn_op_type op;
    support_check check;
};

// Op types this table does not name are unexpected: logged and refused.
constexpr op_check_row kChecks[] = {
    {OZM_NN_OP_UNKNOWN, refuse},
    {OZM_NN_OP_NOP, accept},
    {OZM_NN_OP_CONV2D, conv},
    {OZM_NN_OP_DEPTHWISE_CONV2D, depthwise},
    {OZM_NN_OP_DECONV, deconv},
    {OZM_NN_OP_DEPTHWISE_DECONV, refuse},
    {OZM_NN_OP_AVGPOOL, accept},
    {OZM_NN_OP_MAXPOOL, accept},
    {OZM_NN_OP_CONCAT, concat},
    {OZM_NN_OP_ELEMENTWISE_ADD, elementwise},
    {OZM_NN_OP_ELEMENTWISE_SUB, elementwise},
    {OZM_NN_OP_ELEMENTWISE_MUL, elementwise},
    {OZM_NN_OP_FULLY_CONNECTED, fully_connected},
    {OZM_NN_OP_RESIZE_BILINEAR, resize},
    {OZM_NN_OP_RESHAPE, refuse},
    {OZM_NN_OP_RELU, accept},
    {OZM_NN_OP_PRELU, prelu},
    {OZM_NN_OP_SOFTMAX, refuse},
    {OZM_NN_OP_QUANTIZE, refuse},
    {OZM_NN_OP_REQUANTIZE, refuse},
    {OZM_NN_OP_DEQUANTIZE, refuse},
    {OZM_NN_OP_BIAS_ADD, refuse},
    {OZM_NN_OP_PAD, refuse},
    {OZM_NN_OP_MIN, refuse},
    {OZM_NN_OP_MAX, refuse},
    {OZM_NN_OP_DEPTH2SPACE, refuse},
    {OZM_NN_OP_CLAMP, refuse},
    {OZM_NN_OP_BATCHNORM, refuse},
    {OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR, resize},
    {OZM_NN_OP_RELUX, accept},
    {OZM_NN_OP_SIGMOID, accept},
    {OZM_NN_OP_TANH, accept},
    {OZM_NN_OP_SWISH, accept},
    {OZM_NN_OP_HSWISH, accept},
    {OZM_NN_OP_PERMUTE, refuse},
    {OZM_NN_OP_ARGMAX, refuse},
    {OZM_NN_OP_ARGMIN, refuse},
    {OZM_NN_OP_LEAKYRELU, accept},
    {OZM_NN_OP_REDUCE, refuse},
    {OZM_NN_OP_LOG, refuse},
    {OZM_NN_OP_POW, refuse},
    {OZM_NN_OP_SQRT, refuse},
    {OZM_NN_OP_EXP, refuse},
    {OZM_NN_OP_SQUEEZE, refuse},
    {OZM_NN_OP_SLICE, refuse},
    {OZM_NN_OP_RNN, refuse},
    {OZM_NN_OP_UNSQUEEZE, refuse},
    {OZM_NN_OP_GRU, refuse},
    {OZM_NN_OP_ELEMENTWISE_DIV, refuse},
    {OZM_NN_OP_TRANSPOSE, refuse},
    {OZM_NN_OP_LSTM, refuse},
    {OZM_NN_OP_SPACE2DEPTH, refuse},
};

// Null means the table has no row for the type, which `is_supported` keeps apart from a row that
// refuses.
const op_check_row* check_of(ozm_nn_op_type op) {
    for (const op_check_row& row : kChecks) {
        if (row.op == op) {
            return &row;
        }
    }
    return nullptr;
}

// Reshape folding; left out while RESHAPE is disabled, so the reshapes stay
// for the check to refuse.
constexpr ozm_nn_graph_transform kReshapeFolding = static_cast<ozm_nn_graph_transform>(4);

}  // namespace

// The defaults are set here and not in `init`, so changes made by `set_property` and
// `set_custom_op` before `init` stay in force. The factory is held by reference and must outlive
// this object.
ozm_nn_partition_base::ozm_nn_partition_base(ozm_nn_factory& factory) : factory_(factory) {
    init_custom_op_status();
}

// Also deletes sub-graphs that were built but never handed to a caller.
ozm_nn_partition_base::~ozm_nn_partition_base() { deinit(); }

uint32_t ozm_nn_partition_base::init_custom_op_status() {
    for (const op_status_row& row : kInitialStatus) {
        op_status_[row.op] = row.status;
    }
    return OZM_NN_STATUS_OK;
}

// A value outside the table is not reported as disabled.
bool ozm_nn_partition_base::is_disabled_op(ozm_nn_op_type op) const {
    return op < op_count && op_status_[op] == 0;
}

uint32_t ozm_nn_partition_base::set_property(ozm_nn_partition_prop id, uint32_t value) {
    switch (id) {
    case OZM_NN_PARTITION_PROP_DISABLE_OP:
        if (value >= op_count) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        // Clears the custom bit together with the enabled status, so the later of this call and
        // `set_custom_op` decides.
        op_status_[value] = 0;
        return OZM_NN_STATUS_OK;
    case OZM_NN_PARTITION_PROP_TRAVERSER:
        // Any value is taken here; one above 2 makes `init` fail when no traverser can be made for
        // it. `supported` and `partition` read the kind again, so it must not change after `init`.
        traverser_kind_ = value;
        return OZM_NN_STATUS_OK;
    case OZM_NN_PARTITION_PROP_HW_V2:
        hw_v2_ = value;
        return OZM_NN_STATUS_OK;
    case OZM_NN_PARTITION_PROP_FORCE_DYNAMIC_BROADCAST:
        force_dynamic_broadcast_ = value != 0;
        return OZM_NN_STATUS_OK;
    }
    return OZM_NN_STATUS_INVALID_ARGUMENT;
}

// Setting the bit makes the status nonzero, so it also enables a type that was disabled. Clearing
// it brings back the status underneath: a 2 with the bit added becomes 2 again. A type outside the
// table is ignored and still answers OK.
uint32_t ozm_nn_partition_base::set_custom_op(ozm_nn_op_type op, bool enable) {
    if (op < op_count) {
        op_status_[op] = enable ? (op_status_[op] | custom_op_bit) : (op_status_[op] & ~custom_op_bit);
    }
    return OZM_NN_STATUS_OK;
}

bool ozm_nn_partition_base::get_custom_op_status(ozm_nn_op_type op) const {
    return op < op_count && (op_status_[op] & custom_op_bit) != 0;
}

void ozm_nn_partition_base::set_graph_traverser(ozm_nn_graph_traverser_base* traverser) {
    // The passes never install one here; one handed over is still owned.
    delete traverser;
}

// The transformer works on this object as its compiler, so this accessor and the four below must
// return something. Each hands out one static object shared by all partitions in the process, so
// nothing specific to one graph may be expected in it.
ozm_nn_bin_info& ozm_nn_partition_base::get_bin_info() {
    static ozm_nn_bin_info empty;
    return empty;
}
ozm_nn_io_info& ozm_nn_partition_base::get_io_info() {
    static ozm_nn_io_info empty;
    return empty;
}
ozm_nn_intermediate_info& ozm_nn_partition_base::get_intermediate_info() {
    static ozm_nn_intermediate_info empty;
    return empty;
}
ozm_nn_exe_sequence_info& ozm_nn_partition_base::get_exe_sequence_info() {
    static ozm_nn_exe_sequence_info empty;
    return empty;
}
ozm_nn_macc_info& ozm_nn_partition_base::get_macc_info() {
    static ozm_nn_macc_info empty;
    return empty;
}

// The two properties a caller can set through `set_property` are passed on; every other option
// reads as 0.
uint32_t ozm_nn_partition_base::get_compiling_option(ozm_nn_compile_prop id) const {
    if (id == OZM_NN_COMPILE_PROP_FORCE_DYNAMIC_BROADCAST) {
        return force_dynamic_broadcast_ ? 1 : 0;
    }
    return id == OZM_NN_COMPILE_PROP_HW_V2 ? hw_v2_ : 0;
}

// Null stands for both an unknown kind and a traverser whose own `init` failed, so a caller that
// gets one can walk it at once.
std::unique_ptr<ozm_nn_graph_traverser_base> ozm_nn_partition_base::init_graph_traverser(ozm_nn_graph_base& graph,
                                                                                        uint32_t kind) {
    std::unique_ptr<ozm_nn_graph_traverser_base> t;
    if (kind == 0) {
        t = std::make_unique<ozm_nn_graph_traverser_top>(graph, 1);
    } else if (kind == 1) {
        t = std::make_unique<ozm_nn_graph_traverser_dftop>(graph, 1);
    } else if (kind == 2) {
        t = std::make_unique<ozm_nn_graph_traverser_drux>(graph, 3);
    } else {
        return nullptr;
    }
    return t->init() == 0 ? std::move(t) : nullptr;
}

// The pass list comes from the transformer itself, is trimmed, and goes back to it in `init`.
uint32_t ozm_nn_partition_base::init_transformer() {
    transformer_ = std::make_unique<ozm_nn_compiler_graph>(*this);
    // The clone is judged and thrown away; the compile converts the
    // constants of the graph it is given.
    transformer_->set_values_needed(false);
    std::vector<ozm_nn_graph_transform> passes;
    uint32_t status = transformer_->get_transform_passes(passes);
    if (status != 0) {
        return status;
    }
    // The status is read once, at this point: disabling RESHAPE after `init` does not bring the
    // folded reshapes back into the clone.
    if (op_status_[OZM_NN_OP_RESHAPE] == 0) {
        passes.erase(std::remove(passes.begin(), passes.end(), kReshapeFolding), passes.end());
    }
    return transformer_->init(passes);
}

// Can be called again for another graph: the results of the previous one are dropped first, while
// the properties and op statuses stay. The graph is not owned and must live until `partition` is
// done. After a failure no verdicts exist, so `supported` answers false and `partition` refuses.
uint32_t ozm_nn_partition_base::init(ozm_nn_graph& graph) {
    deinit();
    source_ = dynamic_cast<ozm_nn_graph_base*>(&graph);
    if (source_ == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    source_traverser_ = init_graph_traverser(*source_, traverser_kind_);
    if (source_traverser_ == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    // The passes rewrite the graph they work on; the clone keeps the caller's graph as it was.
    clone_.reset(source_->clone());
    if (clone_ == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    uint32_t status = init_transformer();
    if (status != 0) {
        return status;
    }
    {
        // The passes write process-wide state as a compile does; one at a
        // time with the compiles.
        std::lock_guard<std::mutex> lock(ozm_nn_compiler_base::compile_mutex());
        status = transformer_->compile(*clone_);
    }
    if (status != 0) {
        return status;
    }
    // Made after the passes, since they change which nodes there are to walk. The clone is walked
    // with kind 0 whatever kind was chosen for the source, because the verdicts are stored by id
    // and do not depend on the order.
    clone_traverser_ = init_graph_traverser(*clone_, 0);
    return clone_traverser_ == nullptr ? OZM_NN_STATUS_FAILURE : OZM_NN_STATUS_OK;
}

// A disabled type is refused before its check runs. After that either a passing check or the
// custom bit is enough, so a custom op is accepted even where its check refuses or it has no row
// in the table.
bool ozm_nn_partition_base::is_supported(ozm_nn_node_base& node) const {
    const ozm_nn_op_type op = node.op_type();
    if (op < op_count && op_status_[op] == 0) {
        return false;
    }
    const op_check_row* row = check_of(op);
    if (row == nullptr) {
        ozm_nn_logging::error(std::string("Partition error: unexpected op type\n"));
    }
    if ((row != nullptr && row->check(node)) || get_custom_op_status(op)) {
        return true;
    }
    // The string table is indexed only for types within range; others are logged with an empty
    // name and their number.
    const std::string name = op < op_count ? ozm_op_type_table[op] : std::string();
    ozm_nn_logging::info(std::string("ozm_nn_partition_base::is_supported: ") + name + " OP (" +
                         std::to_string(static_cast<uint32_t>(op)) + ") is not supported");
    return false;
}

bool ozm_nn_partition_base::supported() {
    if (clone_traverser_ == nullptr) {
        return false;
    }
    bool result = true;
    // The walk does not stop at the first refused node, because `partition` needs the verdict of
    // every node that is left.
    for (ozm_nn_node_base* node : *clone_traverser_) {
        if (node == nullptr) {
            continue;
        }
        const bool r = is_supported(*node);
        support_[node->id()] = r;
        if (!r) {
            // A refusal also covers the nodes merged into this one. If node 5 carries the combined
            // ids 6 and 7 and is refused, all three are unsupported. When it is accepted, 6 and 7
            // get no entry and count as folded.
            for (uint32_t id : node->combined_ids()) {
                support_[id] = false;
            }
        }
        result = result && r;
    }
    // Traverser kind 2 also requires every graph input to feed only nodes up to the last one in
    // its walk. A failure here leaves the verdicts in place, so the graph can still be
    // partitioned.
    if (result && traverser_kind_ == 2) {
        std::vector<ozm_nn_node*> inputs;
        const uint32_t count = source_traverser_->count();
        // The count must be tested before the last element is taken, as count - 1 would wrap for
        // an empty walk.
        if (source_->get_input_nodes(inputs) != 0 || count == 0) {
            return false;
        }
        const uint32_t last_id = (*source_traverser_)[static_cast<int>(count - 1)]->id();
        for (ozm_nn_node* in : inputs) {
            auto* base = dynamic_cast<ozm_nn_node_base*>(in);
            if (base == nullptr || !is_supported_input(*base, last_id)) {
                return false;
            }
        }
    }
    return result;
}

// An input without consumers is refused, and so is one with a single consumer that is unknown or
// has a higher id than `last_id`. With a last id of 12, an input read by nodes 4 and 15 fails.
bool ozm_nn_partition_base::is_supported_input(ozm_nn_node_base& node, uint32_t last_id) const {
    std::vector<ozm_nn_node_base*> children;
    if (node.get_children(children) != 0 || children.empty()) {
        return false;
    }
    for (ozm_nn_node_base* child : children) {
        if (child == nullptr || child->op_type() == OZM_NN_OP_UNKNOWN || child->id() > last_id) {
            return false;
        }
    }
    return true;
}

// A folded node has no verdict and counts as supported, since its work went into a neighbour whose
// refusal would have marked it.
bool ozm_nn_partition_base::is_supported_original_node(uint32_t id) const {
    auto it = support_.find(id);
    return it == support_.end() ? true : it->second;
}

bool ozm_nn_partition_base::is_folded_node(uint32_t id) const { return support_.find(id) == support_.end(); }

// Takes input nodes out of a run when some consumer lies past the run's last id. A node that reads
// a removed input gets an input node of its own in `add_node`, in this run or a later one.
uint32_t ozm_nn_partition_base::check_input_layer(run& nodes) const {
    if (nodes.empty()) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Taken before the removal, which may drop the last node itself.
    const uint32_t last_id = nodes.back()->id();
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                               [&](ozm_nn_node_base* n) {
                                   return n->type() == OZM_NN_NODE_INPUT && !is_supported_input(*n, last_id);
                               }),
                nodes.end());
    return OZM_NN_STATUS_OK;
}

// `build_graph` may turn the verdict to false, so the item is stored with the value it leaves
// behind and not with the one passed in.
uint32_t ozm_nn_partition_base::cut(run& nodes, bool run_supported) {
    bool supported = run_supported;
    ozm_nn_graph_base* graph = build_graph(nodes, supported);
    if (graph == nullptr) {
        return OZM_NN_STATUS_FAILURE;
    }
    items_.push_back({supported, graph});
    return OZM_NN_STATUS_OK;
}

// Walks the source in traversal order and closes a run whenever the verdict changes. For nodes
// judged yes, yes, no, folded, yes the runs are the first two, the third alone, and the last two.
// The caller's list is extended only when every run was built.
uint32_t ozm_nn_partition_base::partition(std::vector<ozm_nn_partition_item>& items) {
    // No verdicts means `supported` has not been called since `init`, or that it found no node to
    // judge.
    if (support_.empty()) {
        return OZM_NN_STATUS_WRONG_STATE;
    }
    if (source_traverser_ == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t status = OZM_NN_STATUS_OK;
    run current;
    bool run_supported = false;
    const uint32_t count = source_traverser_->count();
    for (uint32_t i = 0; i < count && status == 0; ++i) {
        ozm_nn_node_base* node = (*source_traverser_)[static_cast<int>(i)];
        if (node == nullptr) {
            continue;
        }
        bool s = is_supported_original_node(node->id());
        if (current.empty()) {
            current.push_back(node);
            // A folded node at the start of the walk opens a supported run, because its lookup
            // gives true.
            run_supported = s;
            continue;
        }
        // A folded node continues a supported run; it breaks an unsupported
        // one unless nothing follows it.
        if (!run_supported && is_folded_node(node->id()) && i + 1 != count) {
            s = true;
        } else if (!run_supported && is_folded_node(node->id())) {
            // As the last node of the walk it joins the unsupported run; otherwise it would be cut
            // off as a graph of its own.
            s = false;
        }
        if (s == run_supported) {
            current.push_back(node);
            continue;
        }
        // Has to happen before the cut, as the nodes taken out must not be copied into this
        // sub-graph.
        if (traverser_kind_ == 2) {
            status = check_input_layer(current);
        }
        if (status == 0) {
            status = cut(current, run_supported);
        }
        current.assign(1, node);
        run_supported = s;
    }
    // The last run: a part that cannot be built fails the partition rather
    // than leaving that part out.
    if (status == 0 && !current.empty()) {
        status = cut(current, run_supported);
    }
    if (status != 0) {
        return status;
    }
    // The sub-graphs now belong to the caller, so the list is emptied at once; `deinit` would
    // otherwise delete them a second time. On an earlier failure they stay in `items_` and are
    // deleted there.
    items.insert(items.end(), items_.begin(), items_.end());
    items_.clear();
    return OZM_NN_STATUS_OK;
}

// Builds one sub-graph from a run. Nodes come first and edges second, since an inner edge needs
// the copies at both of its ends. The unique pointer discards a half-built graph on any failure.
ozm_nn_graph_base* ozm_nn_partition_base::build_graph(const run& nodes, bool& supported) {
    // Both maps lead from source nodes to nodes of the graph being built, so entries from the
    // previous run would link into a different graph.
    node_map_.clear();
    boundary_map_.clear();
    // The number of items finished so far is the suffix: the first graph ends in `_sub0`, the next
    // in `_sub1`.
    std::unique_ptr<ozm_nn_graph_base> graph(dynamic_cast<ozm_nn_graph_base*>(
        factory_.create_graph(source_->name() + "_sub" + std::to_string(items_.size()))));
    if (graph == nullptr) {
        return nullptr;
    }
    if (build_graph_nodes(*graph, nodes) != 0 || build_graph_edges(*graph, nodes) != 0) {
        return nullptr;
    }
    if (supported) {
        // Runs that only pass data through are handed back as unsupported even though every node
        // was accepted: a single reshape or NOP, or a dequantize followed by a quantize.
        const bool lone_pass_through = nodes.size() == 1 && (nodes[0]->op_type() == OZM_NN_OP_RESHAPE ||
                                                             nodes[0]->op_type() == OZM_NN_OP_NOP);
        const bool requantise_pair = nodes.size() == 2 && nodes[0]->op_type() == OZM_NN_OP_DEQUANTIZE &&
                                     nodes[1]->op_type() == OZM_NN_OP_QUANTIZE;
        if (lone_pass_through || requantise_pair) {
            supported = false;
        } else {
            // The table goes over whatever platform it was made for: the
            // target stage of the compile checks it against the hardware.
            ozm_nn_lut_base* lut = source_->ozm_lut(OZM_NN_PLATFORM_ANY);
            // A table that cannot be attached is logged and the sub-graph is still returned.
            if (lut != nullptr && lut->lut_size() != 0 && graph->set_ozm_lut(*lut) != 0) {
                ozm_nn_logging::error(std::string("Partition error: Failed to set lut\n"));
            }
        }
    }
    return graph.release();
}

// The run must list producers before their consumers: `add_node` takes a producer that is not in
// `node_map_` yet for one outside the run and makes an input node in its place.
uint32_t ozm_nn_partition_base::build_graph_nodes(ozm_nn_graph_base& graph, const run& nodes) {
    for (ozm_nn_node_base* node : nodes) {
        if (node == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        ozm_nn_node_base* copy = add_node(graph, *node);
        if (copy == nullptr) {
            return OZM_NN_STATUS_FAILURE;
        }
        node_map_[node] = copy;
        // Copies of graph inputs also go into the boundary map, so that consumers copied later
        // link to them and no second input node is made.
        if (copy->type() == OZM_NN_NODE_INPUT) {
            boundary_map_[node] = copy;
        }
    }
    return OZM_NN_STATUS_OK;
}

// Copies a node and connects those of its inputs that come from outside the run or from an input
// or constant node. Inputs fed by other nodes of the run are left to `build_graph_edges`.
ozm_nn_node_base* ozm_nn_partition_base::add_node(ozm_nn_graph_base& graph, ozm_nn_node_base& node) {
    ozm_nn_node_base* copy = create_node(graph, node);
    if (copy == nullptr) {
        return nullptr;
    }
    const uint32_t inputs = node.port_count(OZM_NN_PORT_INPUT);
    for (uint32_t i = 0; i < inputs; ++i) {
        ozm_nn_port_base* port = node.get_port(OZM_NN_PORT_INPUT, static_cast<int>(i));
        // Element-wise and concatenation nodes grow their input ports on
        // demand, so a fresh copy has them only once asked through port().
        ozm_nn_port_base* copy_port = copy->port(OZM_NN_PORT_INPUT, static_cast<int>(i));
        if (port == nullptr || copy_port == nullptr) {
            return nullptr;
        }
        // A port without a tensor is an unused input; its copy exists by now but stays
        // unconnected.
        if (port->tensor() == nullptr) {
            continue;
        }
        for (uint32_t p = 0; p < port->pair_count(); ++p) {
            ozm_nn_port_base* peer = port->pair_port(static_cast<int>(p));
            ozm_nn_node_base* producer = peer == nullptr ? nullptr : peer->owner();
            if (producer == nullptr) {
                return nullptr;
            }
            const bool boundary_kind =
                producer->type() == OZM_NN_NODE_INPUT || producer->type() == OZM_NN_NODE_CONSTANT_DATA;
            if (!boundary_kind && node_map_.count(producer) != 0) {
                continue;  // an edge inside the run, made with the edges
            }
            auto known = boundary_map_.find(producer);
            if (known != boundary_map_.end()) {
                ozm_nn_port_base* out = known->second->get_port(OZM_NN_PORT_OUTPUT, 0);
                if (out == nullptr || graph.add_edge(*out, *copy_port) != 0) {
                    return nullptr;
                }
                continue;
            }
            const bool constant = producer->type() == OZM_NN_NODE_CONSTANT_DATA;
            auto* boundary = dynamic_cast<ozm_nn_node_base*>(
                factory_.create_node(constant ? OZM_NN_NODE_CONSTANT_DATA : OZM_NN_NODE_INPUT, OZM_NN_OP_NOP));
            if (boundary == nullptr) {
                return nullptr;
            }
            // Constants keep their source id, while a made input carries an all-ones id that
            // stands for no source node. The producer's name is kept for both.
            boundary->set_id(constant ? producer->id() : 0xFFFFFFFFu);
            boundary->set_name(producer->name());
            if (producer->type() == OZM_NN_NODE_INPUT) {
                // An original graph input passes its parameters on to its replacement; for any
                // other producer the new input keeps its defaults.
                boundary->prop_container() = producer->prop_container();
            }
            // Until the graph accepts the node it has to be deleted here; afterwards the graph
            // owns it, so the later failure paths leave it alone.
            if (graph.add_node(boundary) != 0) {
                delete boundary;
                return nullptr;
            }
            // With traverser kind 2 a made input is not remembered, so each port that reads the
            // producer gets an input node of its own. Constants are shared whatever the kind.
            if (constant || traverser_kind_ != 2) {
                boundary_map_[producer] = boundary;
            }
            // The tensor flag tells the roles apart: 5 for constant data, 1 for an input of the
            // sub-graph, and 2 is set later for one that leaves it.
            ozm_nn_tensor* t = create_tensor(*port->tensor(), constant ? 5 : 1);
            ozm_nn_port_base* out = boundary->get_port(OZM_NN_PORT_OUTPUT, 0);
            if (t == nullptr || out == nullptr) {
                // No port holds the tensor yet, so it would leak without this.
                delete t;
                return nullptr;
            }
            out->set_tensor(t);
            if (graph.add_edge(*out, *copy_port) != 0) {
                return nullptr;
            }
        }
    }
    return copy;
}

// Makes the copy with its ids, parameters and output tensors. Input ports get no tensor here; they
// are served by the edges added later.
ozm_nn_node_base* ozm_nn_partition_base::create_node(ozm_nn_graph_base& graph, ozm_nn_node_base& node) {
    auto* copy = dynamic_cast<ozm_nn_node_base*>(factory_.create_node(node.type(), node.op_type()));
    if (copy == nullptr) {
        return nullptr;
    }
    copy->set_id(node.id());
    copy->set_name(node.name());
    copy->set_unique_id(node.unique_id());
    copy->prop_container() = node.prop_container();
    // Same ownership rule as for the boundary nodes: the failure returns further down do not
    // delete the copy because the graph already has it.
    if (graph.add_node(copy) != 0) {
        delete copy;
        return nullptr;
    }
    const uint32_t outputs = node.port_count(OZM_NN_PORT_OUTPUT);
    for (uint32_t i = 0; i < outputs; ++i) {
        ozm_nn_port_base* port = node.get_port(OZM_NN_PORT_OUTPUT, static_cast<int>(i));
        // Asked for through `port`, so a port the fresh copy does not have yet can be created.
        ozm_nn_port_base* copy_port = copy->port(OZM_NN_PORT_OUTPUT, static_cast<int>(i));
        // Unlike an input, an output without a tensor is an error and fails the whole sub-graph.
        if (port == nullptr || port->tensor() == nullptr || copy_port == nullptr) {
            return nullptr;
        }
        ozm_nn_tensor* t = create_tensor(*port->tensor(), 0);
        if (t == nullptr) {
            return nullptr;
        }
        copy_port->set_tensor(t);
    }
    return copy;
}

// Describes the same data as the source tensor, under the same name and id. As the data itself is
// not duplicated, the source graph must outlive the sub-graphs.
ozm_nn_tensor* ozm_nn_partition_base::create_tensor(const ozm_nn_tensor& tensor, uint32_t flag) {
    auto* t = dynamic_cast<ozm_nn_tensor_base*>(
        factory_.create_tensor(tensor.name(), tensor.data_type(), tensor.shape(), tensor.quantization()));
    if (t == nullptr) {
        return nullptr;
    }
    // The data is shared with the source graph, never owned here.
    t->storage() = tensor.storage();
    // Without this, destroying the sub-graph would release data the source graph still uses.
    t->set_data_ownership(false);
    t->set_flag(flag);
    t->set_id(tensor.id());
    return t;
}

// Searches by address: in the source graph the two ends of an edge hold the same tensor object.
// The result is -1 when the output has no tensor or no input port of the consumer holds it.
int ozm_nn_partition_base::find_port_index(ozm_nn_node_base& producer, int port, ozm_nn_node_base& consumer) {
    ozm_nn_port_base* out = producer.get_port(OZM_NN_PORT_OUTPUT, port);
    if (out == nullptr || out->tensor() == nullptr) {
        return -1;
    }
    const uint32_t inputs = consumer.port_count(OZM_NN_PORT_INPUT);
    for (uint32_t i = 0; i < inputs; ++i) {
        ozm_nn_port_base* in = consumer.get_port(OZM_NN_PORT_INPUT, static_cast<int>(i));
        if (in != nullptr && in->tensor() == out->tensor()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Follows each output port of the run's nodes in the source graph and repeats its edges between
// the copies. A consumer in the run is linked directly; consumers outside it are represented by an
// output node.
uint32_t ozm_nn_partition_base::build_graph_edges(ozm_nn_graph_base& graph, const run& nodes) {
    for (ozm_nn_node_base* node : nodes) {
        auto it = node == nullptr ? node_map_.end() : node_map_.find(node);
        if (it == node_map_.end()) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        ozm_nn_node_base* copy = it->second;
        const uint32_t outputs = node->port_count(OZM_NN_PORT_OUTPUT);
        for (uint32_t p = 0; p < outputs; ++p) {
            ozm_nn_port_base* port = node->get_port(OZM_NN_PORT_OUTPUT, static_cast<int>(p));
            ozm_nn_port_base* copy_port = copy->get_port(OZM_NN_PORT_OUTPUT, static_cast<int>(p));
            if (port == nullptr || copy_port == nullptr || copy_port->tensor() == nullptr) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            // One output node serves all outside consumers of a port: with one consumer in the run
            // and two outside, the port gets two edges and not three.
            bool output_made = false;
            for (uint32_t k = 0; k < port->pair_count(); ++k) {
                ozm_nn_port_base* peer = port->pair_port(static_cast<int>(k));
                ozm_nn_node_base* consumer = peer == nullptr ? nullptr : peer->owner();
                if (consumer == nullptr) {
                    return OZM_NN_STATUS_INVALID_ARGUMENT;
                }
                ozm_nn_port_base* target = nullptr;
                uint32_t flag = 0;
                auto inside = node_map_.find(consumer);
                if (inside != node_map_.end()) {
                    const int index = find_port_index(*node, static_cast<int>(p), *consumer);
                    if (index < 0) {
                        return OZM_NN_STATUS_INVALID_ARGUMENT;
                    }
                    target = inside->second->port(OZM_NN_PORT_INPUT, index);
                } else {
                    if (output_made) {
                        continue;
                    }
                    auto* out = dynamic_cast<ozm_nn_node_base*>(factory_.create_node(OZM_NN_NODE_OUTPUT, OZM_NN_OP_NOP));
                    if (out == nullptr) {
                        return OZM_NN_STATUS_FAILURE;
                    }
                    // Like a made input, the output node has no counterpart in the source, so it
                    // gets the all-ones id.
                    out->set_id(0xFFFFFFFFu);
                    if (graph.add_node(out) != 0) {
                        delete out;
                        return OZM_NN_STATUS_FAILURE;
                    }
                    output_made = true;
                    target = out->get_port(OZM_NN_PORT_INPUT, 0);
                    // Marks the tensor as one that leaves the sub-graph.
                    flag = 2;
                }
                if (target == nullptr) {
                    return OZM_NN_STATUS_INVALID_ARGUMENT;
                }
                // The copy of a graph input was already linked to its consumers by `add_node`.
                // Adding the edge once more would double it, so a pair that already leads to the
                // target is skipped.
                const bool linked = copy->type() == OZM_NN_NODE_INPUT && copy_port->pair_count() > k &&
                                    copy_port->pair_port(static_cast<int>(k)) == target;
                if (!linked) {
                    if (graph.add_edge(*copy_port, *target) != 0) {
                        return OZM_NN_STATUS_INVALID_ARGUMENT;
                    }
                    // The cast needs no check because the tensors on the copies come from
                    // `create_tensor`, which has tested their type.
                    static_cast<ozm_nn_tensor_base*>(copy_port->tensor())->set_flag(flag);
                }
            }
        }
    }
    return OZM_NN_STATUS_OK;
}

// Drops everything that belongs to one graph and keeps the settings. The sub-graphs deleted here
// are those no caller has received; the source graph is the caller's and is only forgotten.
void ozm_nn_partition_base::deinit() {
    for (ozm_nn_partition_item& item : items_) {
        delete item.graph;
    }
    items_.clear();
    support_.clear();
    node_map_.clear();
    boundary_map_.clear();
    source_traverser_.reset();
    source_ = nullptr;
    // The traverser and the transformer go before the clone, since both work on it.
    clone_traverser_.reset();
    transformer_.reset();
    clone_.reset();
}
