#include "targets/ozm_nn_target_concat.h"

#include <algorithm>

#include "graph/ozm_nn_checked_size.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor_base.h"
#include "kernels/npu_data_layout_descriptor.h"
#include "numeric/ozm_nn_helper.h"
#include "targets/ozm_nn_compiler_internal.h"

namespace {

constexpr int kDepthAxis = 3;
constexpr uint32_t kDepthId = 3;
// A depth no larger than this needs no whole blocks in front of the last
// input.
constexpr int64_t kMaxUnblockedDepth = 4096;
constexpr int32_t kDepthBlock = 32;

// The tensor a producer hands to input port `index`, through the port's
// first peer.
ozm_nn_port_base* first_peer(ozm_nn_node_base& node, int index) {
    ozm_nn_port_base* port = node.get_port(OZM_NN_PORT_INPUT, index);
    return port == nullptr || port->pair_count() == 0 ? nullptr : port->pair_port(0);
}

}  // namespace

bool ozm_nn_target_concat::layout_match(const ozm_nn_data_layout& a, const ozm_nn_data_layout& b) const {
    return a.size() == 4 && b.size() == 4 && a[0].dim == b[0].dim && a[1].dim == b[1].dim &&
           a[1].start == b[1].start && a[1].size == b[1].size && a[2].dim == b[2].dim && a[3].dim == b[3].dim &&
           a[3].start == b[3].start;
}

uint32_t ozm_nn_target_concat::get_logical_shape(const ozm_nn_data_storage& storage,
                                                 ozm_nn_tensor_shape& shape) const {
    shape.assign(4, 1);
    for (const ozm_nn_layout_per_dim& e : storage.layout) {
        if (e.dim > kDepthId) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        const uint64_t product = uint64_t{static_cast<uint32_t>(shape[e.dim])} * e.extent;
        if (product > 0x7FFFFFFFu) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        shape[e.dim] = static_cast<int32_t>(product);
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_concat::do_process() {
    if (node().prop_container().axis() != kDepthAxis) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    const uint32_t inputs = node().port_count(OZM_NN_PORT_INPUT);
    if (out == nullptr || inputs == 0 || inputs == 0xFFFFFFFFu) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    input_offsets_.assign(1, 0);
    const ozm_nn_data_layout* reference = nullptr;
    uint64_t totals[4] = {0, 0, 0, 0};
    for (uint32_t k = 0; k < inputs; ++k) {
        ozm_nn_port_base* peer = first_peer(node(), static_cast<int>(k));
        ozm_nn_tensor* in = peer == nullptr ? nullptr : peer->tensor();
        if (in == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        const ozm_nn_data_layout& layout = in->storage().layout;
        if (reference == nullptr) {
            // The output's blocks are the first input's innermost entry.
            if (layout.size() != 4) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            reference = &layout;
        } else if (!layout_match(*reference, layout)) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        ozm_nn_tensor_shape e;
        if (get_logical_shape(in->storage(), e) != OZM_NN_STATUS_OK) {
            break;
        }
        const uint64_t e1 = static_cast<uint32_t>(e[1]), e2 = static_cast<uint32_t>(e[2]),
                       e3 = static_cast<uint32_t>(e[3]);
        const uint64_t next = uint64_t{input_offsets_.back()} + e3 * e2;
        if (next > ozm_nn_checked_size::kU32Limit) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        input_offsets_.push_back(static_cast<uint32_t>(next));
        if (k == 0) {
            totals[0] = static_cast<uint32_t>(e[0]);
            totals[1] = e1;
            totals[2] = e2;
            totals[3] = e3;
        } else {
            if (e2 != totals[2]) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            totals[1] = std::max(totals[1], e1);
            totals[3] += e3;
        }
        if (auto* t = dynamic_cast<ozm_nn_tensor_base*>(in)) {
            t->set_ref_tensor(out);
        }
    }
    const uint32_t block = reference->front().size;
    if (block == 0 || totals[3] > ozm_nn_checked_size::kU32Limit) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    npu_data_layout_descriptor layout;
    layout.dim_count = 4;
    layout.dims[0] = {NPU_DIM_NI, block, 0, 0};
    layout.dims[1] = {NPU_DIM_X, static_cast<uint32_t>(totals[2]), 0, 0};
    layout.dims[2] = {NPU_DIM_NI, static_cast<uint32_t>(totals[3] / block), 0, 0};
    layout.dims[3] = {NPU_DIM_Y, static_cast<uint32_t>(totals[1]), 0, 0};
    const uint32_t status = setup_tensor_storage(out, layout);
    static_size_ = 0;
    depth_block_count_ = static_cast<uint32_t>(totals[3] / block);
    return status | update_dynamic_size();
}

uint32_t ozm_nn_target_concat::set_dynamic_base_addr(uint8_t* base, uint32_t offset, int which) {
    if (status() != TARGET_PROCESSED) {
        return OZM_NN_STATUS_WRONG_STATE;
    }
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    if (out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t static_offset = 0, dynamic_offset = 0;
    get_data_offset(static_offset, dynamic_offset);
    // Not placed yet: neither the output nor its producers have a place.
    if (dynamic_offset == unset_offset) {
        return OZM_NN_STATUS_OK;
    }
    uint64_t at = 0;
    if (!ozm_nn_checked_size::add(dynamic_offset, offset, ozm_nn_checked_size::kU32Limit - 1, at)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    if (which == 1 || which == 2) {
        out->storage().data = base;
        out->storage().offset = static_cast<uint32_t>(at);
    }
    const ozm_nn_data_layout& out_layout = out->storage().layout;
    size_t depth_entry = out_layout.size();
    for (size_t i = out_layout.size(); i-- > 0;) {
        if (out_layout[i].dim == kDepthId) {
            depth_entry = i;
            break;
        }
    }
    if (depth_entry == out_layout.size()) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint32_t inputs = node().port_count(OZM_NN_PORT_INPUT);
    uint32_t result = OZM_NN_STATUS_OK;
    for (uint32_t k = 0; k < inputs && k + 1 < input_offsets_.size(); ++k) {
        ozm_nn_port_base* peer = first_peer(node(), static_cast<int>(k));
        ozm_nn_node_base* producer = peer == nullptr ? nullptr : peer->owner();
        ozm_nn_tensor* in = peer == nullptr ? nullptr : peer->tensor();
        ozm_nn_target_base* target = producer == nullptr ? nullptr : context().get_target(producer);
        if (in == nullptr || target == nullptr || in->storage().layout.size() <= depth_entry) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        // The producer's rows get the pitch of the concatenated output.
        in->storage().layout[depth_entry].extent = depth_block_count_;
        uint64_t slice = 0;
        if (!ozm_nn_checked_size::add(dynamic_offset, uint64_t{input_offsets_[k]} * in->element_size(),
                                      ozm_nn_checked_size::kU32Limit - 1, slice)) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        uint32_t producer_static = 0, producer_dynamic = 0;
        target->get_data_offset(producer_static, producer_dynamic);
        target->set_data_offset(producer_static, static_cast<uint32_t>(slice));
        result |= target->set_dynamic_base_addr(base, offset, 1);
    }
    return result;
}

bool ozm_nn_target_concat::is_supported_concat(ozm_nn_node& node) {
    if (node.prop_container().axis() != kDepthAxis) {
        return false;
    }
    const uint32_t inputs = node.port_count(OZM_NN_PORT_INPUT);
    if (inputs == 0xFFFFFFFFu) {
        return false;
    }
    int64_t total = 0;
    bool blocked = true;
    for (uint32_t k = 0; k < inputs; ++k) {
        ozm_nn_node* producer = ozm_nn_helper::get_connected_node(node, OZM_NN_PORT_INPUT, static_cast<int>(k));
        ozm_nn_tensor* in = ozm_nn_helper::get_tensor(node, OZM_NN_PORT_INPUT, static_cast<int>(k));
        if (producer == nullptr || in == nullptr || in->shape().size() != 4) {
            return false;
        }
        if (producer->type() == OZM_NN_NODE_CONSTANT_DATA && in->shape()[0] != 1) {
            return false;
        }
        const int32_t depth = in->shape()[3];
        total += depth;
        if (k + 1 < inputs && depth % kDepthBlock != 0) {
            blocked = false;
        }
    }
    return total <= kMaxUnblockedDepth || blocked;
}
