#include "graph/ozm_nn_node_base.h"

#include <algorithm>
#include <ostream>

#include "graph/ozm_nn_dump.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor_base.h"

namespace {

constexpr uint32_t kOk = 0;
constexpr uint32_t kInvalid = 5;

// Built when the library is loaded.
[[maybe_unused]] ozm_nn_prop_container_base& g_load_time_container =
    ozm_nn_node_base::default_prop_container();

template <typename List>
uint32_t add_unique(List& list, ozm_nn_node_base* node) {
    if (std::find(list.begin(), list.end(), node) == list.end()) {
        list.push_back(node);
    }
    return kOk;
}

template <typename List>
uint32_t remove_from(List& list, ozm_nn_node_base* node) {
    auto it = std::find(list.begin(), list.end(), node);
    if (it == list.end()) {
        return kInvalid;
    }
    list.erase(it);
    return kOk;
}

// The property values the dump prints, by kind; kinds not listed print
// nothing after their colon.
void dump_property(std::ostream& os, ozm_nn_op_prop kind, const ozm_nn_prop_container_base& p) {
    switch (kind) {
        case OZM_NN_PROP_STRIDE:
            ozm_nn_dump::dump_vector(p.stride(), os);
            break;
        case OZM_NN_PROP_POOLING_SIZE:
            ozm_nn_dump::dump_vector(p.pooling(), os);
            break;
        case OZM_NN_PROP_RESHAPE:
            ozm_nn_dump::dump_vector(p.reshape(), os);
            break;
        case OZM_NN_PROP_PADDING:
            os << "[" << static_cast<uint32_t>(p.padding().type) << "]";
            if (p.padding().type == OZM_NN_PADDING_CUSTOM) {
                os << static_cast<int32_t>(p.padding().custom.fill_mode) << " : "
                   << p.padding().custom.fill_value << std::endl;
            }
            break;
        case OZM_NN_PROP_WORKING_AXIS:
            os << "[" << p.axis() << "]";
            break;
        case OZM_NN_PROP_SOFTMAX_BETA:
            os << "[" << p.softmax_beta() << "]";
            break;
        case OZM_NN_PROP_FUSED_ACTIVATION:
            os << "[" << static_cast<uint32_t>(p.fused_activation()) << "]";
            break;
        case OZM_NN_PROP_QUANTIZATION:
            os << "[" << static_cast<uint32_t>(p.quantization().type) << "," << p.quantization().min
               << "," << p.quantization().max << "]";
            break;
        default:
            break;
    }
}

}  // namespace

ozm_nn_node_base::ozm_nn_node_base(ozm_nn_node_type type, ozm_nn_op_type op)
    : type_(type), op_type_(op) {}

ozm_nn_node_base::~ozm_nn_node_base() = default;

ozm_nn_prop_container_base& ozm_nn_node_base::default_prop_container() {
    static ozm_nn_prop_container_base container;
    return container;
}

ozm_nn_node_type ozm_nn_node_base::type() const { return type_; }
ozm_nn_op_type ozm_nn_node_base::op_type() const { return op_type_; }
uint32_t ozm_nn_node_base::version() const { return version_; }

uint32_t ozm_nn_node_base::set_name(const std::string& name) {
    name_ = name;
    return kOk;
}

const std::string& ozm_nn_node_base::name() const { return name_; }

uint32_t ozm_nn_node_base::set_id(uint32_t id) {
    id_ = id;
    return kOk;
}

uint32_t ozm_nn_node_base::id() const { return id_; }

const std::vector<ozm_nn_port_base*>* ozm_nn_node_base::ports_of(ozm_nn_port_type type) const {
    if (type == OZM_NN_PORT_INPUT) {
        return &input_ports_;
    }
    if (type == OZM_NN_PORT_OUTPUT) {
        return &output_ports_;
    }
    return nullptr;
}

std::vector<ozm_nn_port_base*>& ozm_nn_node_base::port_list(ozm_nn_port_type type) {
    return type == OZM_NN_PORT_INPUT ? input_ports_ : output_ports_;
}

ozm_nn_port_base* ozm_nn_node_base::port(ozm_nn_port_type type, int index) {
    return get_port(type, index);
}

ozm_nn_port_base* ozm_nn_node_base::get_port(ozm_nn_port_type type, int index) const {
    const std::vector<ozm_nn_port_base*>* ports = ports_of(type);
    if (ports == nullptr || index < 0 || static_cast<size_t>(index) >= ports->size()) {
        return nullptr;
    }
    return (*ports)[static_cast<size_t>(index)];
}

uint32_t ozm_nn_node_base::port_count(ozm_nn_port_type type) const {
    const std::vector<ozm_nn_port_base*>* ports = ports_of(type);
    return ports == nullptr ? 0xFFFFFFFFu : static_cast<uint32_t>(ports->size());
}

uint32_t ozm_nn_node_base::get_port_index(const ozm_nn_port_base* port,
                                          ozm_nn_port_type type) const {
    const std::vector<ozm_nn_port_base*>* ports = ports_of(type);
    if (ports == nullptr) {
        return 0xFFFFFFFFu;
    }
    auto it = std::find(ports->begin(), ports->end(), port);
    return it == ports->end() ? 0xFFFFFFFFu : static_cast<uint32_t>(it - ports->begin());
}

ozm_nn_prop_container_base& ozm_nn_node_base::prop_container() { return default_prop_container(); }

uint32_t ozm_nn_node_base::get_children(std::vector<ozm_nn_node_base*>& out) const {
    out.insert(out.end(), children_.begin(), children_.end());
    return kOk;
}

uint32_t ozm_nn_node_base::get_parents(std::vector<ozm_nn_node_base*>& out) const {
    out.insert(out.end(), parents_.begin(), parents_.end());
    return kOk;
}

uint32_t ozm_nn_node_base::init() { return kOk; }

ozm_nn_port_base* ozm_nn_node_base::make_port(ozm_nn_port_type type) {
    owned_ports_.push_back(std::make_unique<ozm_nn_port_base>(type, this));
    return owned_ports_.back().get();
}

ozm_nn_port_base* ozm_nn_node_base::make_port(ozm_nn_port_type type, const std::string& name) {
    ozm_nn_port_base* port = make_port(type);
    port->set_name(name);
    return port;
}

void ozm_nn_node_base::delete_port(ozm_nn_port_base* port) {
    auto it = std::find_if(owned_ports_.begin(), owned_ports_.end(),
                           [port](const std::unique_ptr<ozm_nn_port_base>& p) { return p.get() == port; });
    if (it != owned_ports_.end()) {
        owned_ports_.erase(it);
    }
}

ozm_nn_port_base* ozm_nn_node_base::add_fixed_port(ozm_nn_port_type type, const std::string& name) {
    ozm_nn_port_base* port = make_port(type, name);
    (type == OZM_NN_PORT_INPUT ? fixed_inputs_ : fixed_outputs_).push_back(port);
    return port;
}

uint32_t ozm_nn_node_base::register_fixed_ports() {
    // A second init must not list the ports twice.
    if (!fixed_registered_) {
        input_ports_.insert(input_ports_.end(), fixed_inputs_.begin(), fixed_inputs_.end());
        output_ports_.insert(output_ports_.end(), fixed_outputs_.begin(), fixed_outputs_.end());
        fixed_registered_ = true;
    }
    return kOk;
}

uint32_t ozm_nn_node_base::create_ports(std::vector<ozm_nn_port_base*>& ports, ozm_nn_port_type type,
                                        int count) {
    for (int i = 0; i < count; ++i) {
        ports.push_back(make_port(type));
    }
    return kOk;
}

uint32_t ozm_nn_node_base::add_parent(ozm_nn_node_base* node) { return add_unique(parents_, node); }
uint32_t ozm_nn_node_base::add_child(ozm_nn_node_base* node) { return add_unique(children_, node); }
uint32_t ozm_nn_node_base::remove_parent(ozm_nn_node_base* node) { return remove_from(parents_, node); }
uint32_t ozm_nn_node_base::remove_child(ozm_nn_node_base* node) { return remove_from(children_, node); }
std::list<ozm_nn_node_base*>& ozm_nn_node_base::parents() { return parents_; }
std::list<ozm_nn_node_base*>& ozm_nn_node_base::children() { return children_; }

bool ozm_nn_node_base::has_node_in_children(ozm_nn_node_type type) const {
    return std::any_of(children_.begin(), children_.end(),
                       [type](const ozm_nn_node_base* c) { return c->type() == type; });
}

uint32_t ozm_nn_node_base::set_unique_id(uint32_t id) {
    unique_id_ = id;
    return kOk;
}

uint32_t ozm_nn_node_base::unique_id() const { return unique_id_; }

uint32_t ozm_nn_node_base::append_combined_id(uint32_t id) {
    combined_ids_.push_back(id);
    return kOk;
}

const std::vector<uint32_t>& ozm_nn_node_base::combined_ids() const { return combined_ids_; }

ozm_nn_node* ozm_nn_node_base::clone(ozm_nn_port_map* map) {
    ozm_nn_node* made = ozm_nn_factory::get().create_node(type_, op_type_);
    std::unique_ptr<ozm_nn_node_base> copy(dynamic_cast<ozm_nn_node_base*>(made));
    if (!copy) {
        delete made;
        return nullptr;
    }
    copy->set_name(name_);
    copy->set_id(id_);
    copy->set_unique_id(unique_id_);
    // Nodes without parameters share the process-wide default container;
    // copying it onto itself would write what other threads' graphs read.
    if (&copy->prop_container() != &prop_container()) {
        copy->prop_container() = prop_container();
    }

    const uint32_t outputs = port_count(OZM_NN_PORT_OUTPUT);
    for (uint32_t i = 0; i < outputs; ++i) {
        ozm_nn_port_base* old_port = port(OZM_NN_PORT_OUTPUT, static_cast<int>(i));
        ozm_nn_port_base* new_port = copy->port(OZM_NN_PORT_OUTPUT, static_cast<int>(i));
        if (old_port == nullptr || new_port == nullptr) {
            return nullptr;
        }
        if (map != nullptr) {
            (*map)[old_port] = new_port;
        }
        if (old_port->tensor() != nullptr) {
            ozm_nn_tensor* shared = old_port->tensor()->clone(true);
            if (shared == nullptr) {
                return nullptr;
            }
            if (new_port->set_tensor(shared) != kOk) {
                delete shared;
                return nullptr;
            }
        }
    }
    if (map != nullptr) {
        const uint32_t inputs = port_count(OZM_NN_PORT_INPUT);
        for (uint32_t i = 0; i < inputs; ++i) {
            (*map)[port(OZM_NN_PORT_INPUT, static_cast<int>(i))] =
                copy->port(OZM_NN_PORT_INPUT, static_cast<int>(i));
        }
    }
    return copy.release();
}

uint32_t ozm_nn_node_base::convert(uint32_t mode) {
    if (type_ == OZM_NN_NODE_OUTPUT) {
        return kOk;
    }
    if (type_ > OZM_NN_NODE_VARIABLE_DATA) {
        return kInvalid;
    }
    const bool with_data = type_ == OZM_NN_NODE_CONSTANT_DATA || type_ == OZM_NN_NODE_VARIABLE_DATA;
    for (ozm_nn_port_base* p : output_ports_) {
        auto* tensor = dynamic_cast<ozm_nn_tensor_base*>(p->tensor());
        if (tensor == nullptr) {
            continue;
        }
        uint32_t status = tensor->convert(with_data, mode);
        if (status != kOk) {
            return status;
        }
    }
    return kOk;
}

uint32_t ozm_nn_node_base::dump(std::ostream& os) {
    os << "Name: " << name_ << std::endl;
    os << "ID: " << std::hex << id_ << std::dec << std::endl;
    os << static_cast<uint32_t>(type_) << ": " << static_cast<uint32_t>(op_type_) << std::endl;
    os << "Parents: ";
    if (parents_.empty()) {
        os << "None" << std::endl;
    } else {
        bool first = true;
        for (const ozm_nn_node_base* parent : parents_) {
            if (!first) {
                os << ",";
            }
            first = false;
            uint32_t number = parent->type() == OZM_NN_NODE_OP ? static_cast<uint32_t>(parent->op_type())
                                                               : static_cast<uint32_t>(parent->type());
            os << number << "#" << std::hex << parent->id() << std::dec;
        }
        os << std::endl;
    }
    for (const std::vector<ozm_nn_port_base*>* ports : {&input_ports_, &output_ports_}) {
        for (const ozm_nn_port_base* p : *ports) {
            os << p->name() << std::endl;
            auto* tensor = dynamic_cast<const ozm_nn_tensor_base*>(p->tensor());
            if (tensor == nullptr) {
                os << "\t" << "no tensor defined!";
            } else {
                tensor->dump_meta_info(os);
            }
            os << std::endl;
        }
    }
    const ozm_nn_prop_container_base& props = prop_container();
    for (uint32_t k = 0; k < OZM_NN_PROP_INVALID; ++k) {
        ozm_nn_op_prop kind = static_cast<ozm_nn_op_prop>(k);
        if (!props.is_supported(kind)) {
            continue;
        }
        os << k << ":";
        dump_property(os, kind, props);
        os << std::endl;
    }
    os << std::endl;
    return kOk;
}
