/*
 * Implements a node's connection point: its name, owner, peer list and one counted reference to a
 * tensor. set_tensor() takes the reference and release_tensor() gives it back, on replacement or
 * destruction, deleting the tensor when the count falls to 0. Peers are plain pointers that the
 * port neither owns nor notifies, so the caller must update both ends of an edge.
 */
#include "graph/ozm_nn_port_base.h"

#include <algorithm>

#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_tensor_base.h"

namespace {

constexpr uint32_t kOk = 0;
constexpr uint32_t kInvalid = 5;

}  // namespace

ozm_nn_port_base::ozm_nn_port_base(ozm_nn_port_type type, ozm_nn_node_base* owner)
    : type_(type), name_(type == OZM_NN_PORT_INPUT ? "Input" : "Output"), owner_(owner) {}

ozm_nn_port_base::~ozm_nn_port_base() { release_tensor(); }

ozm_nn_port_type ozm_nn_port_base::type() const { return type_; }

uint32_t ozm_nn_port_base::set_name(const std::string& name) {
    name_ = name;
    return kOk;
}

const std::string& ozm_nn_port_base::name() const { return name_; }

void ozm_nn_port_base::release_tensor() {
    // The static_cast holds because set_tensor() stores only pointers that passed its
    // dynamic_cast.
    auto* held = static_cast<ozm_nn_tensor_base*>(tensor_);
    tensor_ = nullptr;
    if (held != nullptr && held->remove_ref() == 0) {
        delete held;
    }
}

uint32_t ozm_nn_port_base::set_tensor(ozm_nn_tensor* tensor) {
    // Only the graph model's own tensors carry the count the port keeps.
    auto* counted = dynamic_cast<ozm_nn_tensor_base*>(tensor);
    if (counted == nullptr) {
        return kInvalid;
    }
    // Setting the tensor already held skips this block, since releasing first could drop the last
    // reference and delete the very tensor to be kept.
    if (tensor_ != tensor) {
        release_tensor();
        tensor_ = tensor;
        counted->add_ref();
    }
    // This runs even when the tensor was held already, so setting it again after set_owner() marks
    // it for the new owner's type.
    if (owner_ != nullptr) {
        if (owner_->type() == OZM_NN_NODE_INPUT) {
            counted->set_flag(OZM_NN_TENSOR_GRAPH_INPUT);
        } else if (owner_->type() == OZM_NN_NODE_OUTPUT) {
            counted->set_flag(OZM_NN_TENSOR_GRAPH_OUTPUT);
        }
    }
    return kOk;
}

ozm_nn_tensor* ozm_nn_port_base::tensor() const { return tensor_; }

uint32_t ozm_nn_port_base::set_owner(ozm_nn_node_base* owner) {
    owner_ = owner;
    return kOk;
}

ozm_nn_node_base* ozm_nn_port_base::owner() const { return owner_; }

uint32_t ozm_nn_port_base::add_pair_port(ozm_nn_port_base* peer) {
    peers_.push_back(peer);
    return kOk;
}

uint32_t ozm_nn_port_base::remove_pair_port(ozm_nn_port_base* peer) {
    auto it = std::find(peers_.begin(), peers_.end(), peer);
    if (it == peers_.end()) {
        return kInvalid;
    }
    // Only the first match goes: add_pair_port() does not check for duplicates, so a peer added
    // twice needs two removals.
    peers_.erase(it);
    return kOk;
}

ozm_nn_port_base* ozm_nn_port_base::pair_port(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= peers_.size()) {
        return nullptr;
    }
    return peers_[static_cast<size_t>(index)];
}

uint32_t ozm_nn_port_base::pair_count() const { return static_cast<uint32_t>(peers_.size()); }

uint32_t ozm_nn_port_base::serialize(std::ostream&) { return kOk; }

uint32_t ozm_nn_port_base::deserialize(std::istream&) { return kOk; }
