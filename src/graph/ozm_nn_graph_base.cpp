/*
 * Holds the nodes of a graph, links them through their ports and finds, converts or copies them.
 * Nodes sit in one array of lists, first by node type and then by op type, and slots_ remembers
 * each node's index in its list. The graph owns the nodes it accepted and deletes them on removal
 * or destruction. The id and name lookups are built on first use and dropped whenever a node is
 * added or removed.
 */
#include "graph/ozm_nn_graph_base.h"

#include <algorithm>
#include <map>
#include <memory>

#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_traverser_top.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_lut.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"

namespace {

// The same numbers as OZM_NN_STATUS_OK, OZM_NN_STATUS_BAD_DATA and OZM_NN_STATUS_INVALID_ARGUMENT.
constexpr uint32_t kOk = 0;
constexpr uint32_t kWrongDirection = 4;
constexpr uint32_t kMissing = 5;

// The unchecked cast relies on add_node, which lets in only nodes that pass a dynamic_cast to
// ozm_nn_node_base.
ozm_nn_node_base* as_base(ozm_nn_node* node) { return static_cast<ozm_nn_node_base*>(node); }

// Appends to out without clearing it, so results of several queries can be gathered in one vector.
// Null entries are the gaps that remove_node leaves.
uint32_t append_live(const std::vector<ozm_nn_node*>& list, std::vector<ozm_nn_node*>& out) {
    for (ozm_nn_node* node : list) {
        if (node != nullptr) {
            out.push_back(node);
        }
    }
    return kOk;
}

// The two ports of an edge as port bases with owners, or the status that
// refuses them.
uint32_t edge_ends(ozm_nn_port& out, ozm_nn_port& in, ozm_nn_port_base*& src, ozm_nn_port_base*& dst) {
    // Direction is tested before anything else, so swapped ports give status 4 even if an owner is
    // missing too. The caller may use src and dst only when the result is kOk.
    if (out.type() != OZM_NN_PORT_OUTPUT || in.type() != OZM_NN_PORT_INPUT) {
        return kWrongDirection;
    }
    src = dynamic_cast<ozm_nn_port_base*>(&out);
    dst = dynamic_cast<ozm_nn_port_base*>(&in);
    if (src == nullptr || dst == nullptr || src->owner() == nullptr || dst->owner() == nullptr) {
        return kMissing;
    }
    return kOk;
}

}  // namespace

ozm_nn_graph_base::ozm_nn_graph_base() {
    id_to_node_.max_load_factor(1.0f);
    name_to_node_.max_load_factor(1.0f);
}

ozm_nn_graph_base::~ozm_nn_graph_base() { clear(); }

uint32_t ozm_nn_graph_base::version() const { return version_; }

uint32_t ozm_nn_graph_base::set_name(const std::string& name) {
    name_ = name;
    return kOk;
}

const std::string& ozm_nn_graph_base::name() const { return name_; }

uint32_t ozm_nn_graph_base::init() { return meta_.init(); }

// An operation goes to the list of its op type, placed after the node_type_count lists of the
// other types, and never to a list of its node type. Null means the type or op type is out of
// range.
std::vector<ozm_nn_node*>* ozm_nn_graph_base::list_for(const ozm_nn_node& node) {
    const uint32_t type = node.type();
    if (type == OZM_NN_NODE_OP) {
        const uint32_t op = node.op_type();
        return op < op_list_count ? &lists_[node_type_count + op] : nullptr;
    }
    return type < node_type_count ? &lists_[type] : nullptr;
}

// An empty map is the sign that a lookup must be built again, so clearing is enough to invalidate
// it.
void ozm_nn_graph_base::forget_lookups() {
    id_to_node_.clear();
    name_to_node_.clear();
}

// Takes ownership only when it returns kOk; after a refusal the caller still has to delete the
// node.
uint32_t ozm_nn_graph_base::add_node(ozm_nn_node* node) {
    ozm_nn_node_base* base = dynamic_cast<ozm_nn_node_base*>(node);
    if (base == nullptr) {
        return kMissing;
    }
    std::vector<ozm_nn_node*>* list = list_for(*node);
    auto slot = slots_.find(node);
    // A slot of 0 or more means the node is already in the graph, and adding it twice would delete
    // it twice in clear(). A slot of -1 belongs to a removed node, whose address a new node may
    // have been given, so it is accepted.
    if (list == nullptr || (slot != slots_.end() && slot->second >= 0)) {
        return kMissing;
    }
    // Recorded before the push, so the size is the index the node is about to take: the third node
    // of a list gets slot 2.
    slots_[node] = static_cast<int32_t>(list->size());
    list->push_back(node);
    forget_lookups();
    return kOk;
}

uint32_t ozm_nn_graph_base::remove_node(ozm_nn_node* node) {
    // Looked up by address before anything is read from it: a node removed
    // before has been deleted.
    auto slot = node != nullptr ? slots_.find(node) : slots_.end();
    if (slot == slots_.end() || slot->second < 0) {
        return kMissing;
    }
    // The list is found again from the node's type and op type, so these must not change while the
    // node is in the graph. The entry is set to null, not erased, to keep later indexes valid:
    // removing B from A, B, C leaves A, null, C, and C's slot is still 2.
    std::vector<ozm_nn_node*>* list = list_for(*node);
    (*list)[slot->second] = nullptr;
    slot->second = -1;
    forget_lookups();
    delete node;
    return kOk;
}

void ozm_nn_graph_base::clear() {
    for (std::vector<ozm_nn_node*>& list : lists_) {
        for (ozm_nn_node* node : list) {
            // Entries nulled by remove_node are harmless here, as deleting a null pointer does
            // nothing.
            delete node;
        }
        list.clear();
    }
    slots_.clear();
    forget_lookups();
}

uint32_t ozm_nn_graph_base::add_edge(ozm_nn_port& out, ozm_nn_port& in) {
    ozm_nn_port_base* src = nullptr;
    ozm_nn_port_base* dst = nullptr;
    const uint32_t st = edge_ends(out, in, src, dst);
    if (st != kOk) {
        return st;
    }
    // Both ends of an edge refer to the producer's tensor. If the producer has none yet, the
    // consumer port keeps what it had.
    if (src->tensor() != nullptr) {
        dst->set_tensor(src->tensor());
    }
    // The edge operations keep the two lists together (the consumer is a
    // child of the producer exactly when the producer is its parent), so the
    // link is looked for in the shorter one: a wide fan-out or fan-in read
    // from a file would otherwise cost a pass over a long list per edge.
    ozm_nn_node_base* producer = src->owner();
    ozm_nn_node_base* consumer = dst->owner();
    const bool linked =
        producer->children().size() <= consumer->parents().size()
            ? std::find(producer->children().begin(), producer->children().end(), consumer) !=
                  producer->children().end()
            : std::find(consumer->parents().begin(), consumer->parents().end(), producer) !=
                  consumer->parents().end();
    // Two nodes joined by several port pairs are listed as parent and child only once, while the
    // pairs are recorded per edge below.
    if (!linked) {
        producer->children().push_back(consumer);
        consumer->parents().push_back(producer);
    }
    // The bitwise | makes both calls run even if the first fails; || would skip the second. The
    // result is the two statuses ORed together.
    return src->add_pair_port(dst) | dst->add_pair_port(src);
}

uint32_t ozm_nn_graph_base::remove_edge(ozm_nn_port& out, ozm_nn_port& in) {
    ozm_nn_port_base* src = nullptr;
    ozm_nn_port_base* dst = nullptr;
    uint32_t st = edge_ends(out, in, src, dst);
    if (st != kOk) {
        return st;
    }
    st = src->remove_pair_port(dst) | dst->remove_pair_port(src);
    src->owner()->remove_child(dst->owner());
    dst->owner()->remove_parent(src->owner());
    return st;
}

uint32_t ozm_nn_graph_base::get_input_nodes(std::vector<ozm_nn_node*>& nodes) const {
    return append_live(lists_[OZM_NN_NODE_INPUT], nodes);
}

uint32_t ozm_nn_graph_base::get_output_nodes(std::vector<ozm_nn_node*>& nodes) const {
    return append_live(lists_[OZM_NN_NODE_OUTPUT], nodes);
}

uint32_t ozm_nn_graph_base::get_constant_nodes(std::vector<ozm_nn_node*>& nodes) const {
    return append_live(lists_[OZM_NN_NODE_CONSTANT_DATA], nodes);
}

uint32_t ozm_nn_graph_base::get_op_nodes(std::vector<ozm_nn_node*>& nodes, ozm_nn_op_type op) const {
    // op_list indexes by op, so an out-of-range value is refused first and nodes stays untouched.
    if (op >= op_list_count) {
        return kMissing;
    }
    return append_live(op_list(op), nodes);
}

uint32_t ozm_nn_graph_base::set_ozm_lut(ozm_nn_lut& lut) { return meta_.set_lut(ozm_nn_lut::table_of(lut)); }

ozm_nn_lut_base* ozm_nn_graph_base::ozm_lut(ozm_nn_platform platform) const { return meta_.lut(platform); }

uint32_t ozm_nn_graph_base::set_transformed_flag(bool transformed) { return meta_.set_transformed_flag(transformed); }

bool ozm_nn_graph_base::get_transfomed_flag() const { return meta_.get_transfomed_flag(); }

namespace {

// Fills a lookup from the op lists; a repeated key (other than the one
// every unnamed node shares) empties it.
template <typename Key, typename KeyOf, typename Report>
uint32_t fill_lookup(const std::vector<ozm_nn_node*>* op_lists, uint32_t op_count,
                     std::unordered_map<Key, ozm_nn_node_base*>& lookup, KeyOf key_of, const Key* shared_key,
                     Report report) {
    // Only operation nodes are entered, so looking up the id or name of an input, output or
    // constant node finds nothing.
    for (uint32_t op = 0; op < op_count; ++op) {
        for (ozm_nn_node* node : op_lists[op]) {
            if (node == nullptr) {
                continue;
            }
            const Key key = key_of(*node);
            // A repeat is tolerated only for shared_key, where the node visited last stays in the
            // map. For other keys the map is emptied, so that a half-filled one is not taken for a
            // finished one by the next search.
            if (lookup.count(key) != 0 && (shared_key == nullptr || key != *shared_key)) {
                lookup.clear();
                report(key);
                return kMissing;
            }
            lookup[key] = as_base(node);
        }
    }
    return kOk;
}

}  // namespace

uint32_t ozm_nn_graph_base::setup_id_to_node() {
    // The one id that several nodes may have at once without making the lookup fail.
    static const uint32_t no_id = 0xFFFFFFFFu;
    return fill_lookup<uint32_t>(
        lists_ + node_type_count, op_list_count, id_to_node_, [](const ozm_nn_node& n) { return n.id(); }, &no_id,
        [](uint32_t id) { ozm_nn_logging::error("Duplicated node id: %d\n", static_cast<int>(id)); });
}

uint32_t ozm_nn_graph_base::setup_name_to_node() {
    // No shared key is passed, so any name that two operation nodes have in common makes the whole
    // name lookup fail.
    return fill_lookup<std::string>(
        lists_ + node_type_count, op_list_count, name_to_node_, [](const ozm_nn_node& n) { return n.name(); },
        nullptr, [](const std::string& name) { ozm_nn_logging::error("Duplicated node name: %s\n", name); });
}

namespace {

template <typename Key, typename Setup>
ozm_nn_node* find_in(std::unordered_map<Key, ozm_nn_node_base*>& lookup, const Key& key, Setup setup) {
    // Builds the map on first use. After a duplicate key it is empty again, so each later search
    // repeats the attempt and reports the duplicate once more.
    if (lookup.empty() && setup() != kOk) {
        return nullptr;
    }
    auto it = lookup.find(key);
    return it == lookup.end() ? nullptr : it->second;
}

}  // namespace

ozm_nn_node* ozm_nn_graph_base::get_node_by_id(uint32_t id) {
    // The warning does not stop the search; a node that is no longer in the graph simply gives
    // null.
    if (get_transfomed_flag()) {
        ozm_nn_logging::warn("Warn: Graph has been transformed, nodes may be folded.");
    }
    return find_in(id_to_node_, id, [this] { return setup_id_to_node(); });
}

ozm_nn_node* ozm_nn_graph_base::get_node_by_name(std::string& name) {
    if (get_transfomed_flag()) {
        ozm_nn_logging::warn("Warn: Graph has been transformed, nodes may be folded.");
    }
    return find_in(name_to_node_, name, [this] { return setup_name_to_node(); });
}

uint32_t ozm_nn_graph_base::convert(uint32_t mode) {
    // Node-type lists first, then the op lists from 1 on: op type 0
    // (UNKNOWN) is not visited.
    for (uint32_t list = 0; list < list_count; ++list) {
        if (list == node_type_count + OZM_NN_OP_UNKNOWN) {
            continue;
        }
        for (ozm_nn_node* node : lists_[list]) {
            if (node != nullptr) {
                // Stops at the first failure, and nodes converted before it stay converted.
                const uint32_t st = as_base(node)->convert(mode);
                if (st != kOk) {
                    return st;
                }
            }
        }
    }
    return kOk;
}

// Returns a new graph owned by the caller, or null. Nodes are copied in traversal order, and each
// one's input edges are rebuilt as soon as it is copied, so a producer has to come before its
// consumers.
ozm_nn_graph_base* ozm_nn_graph_base::clone() {
    ozm_nn_graph_traverser_top order(*this, TRAVERSE_OP | TRAVERSE_INPUT | TRAVERSE_OUTPUT);
    if (order.init() != kOk) {
        return nullptr;
    }
    // Owns the copy until release() at the end, so each early return also deletes the nodes added
    // so far.
    std::unique_ptr<ozm_nn_graph_base> copy(
        dynamic_cast<ozm_nn_graph_base*>(ozm_nn_factory::get().create_graph(name_)));
    if (copy == nullptr) {
        return nullptr;
    }
    // Leads from a port of this graph to its counterpart in the copy; the edges below are
    // translated through it.
    ozm_nn_port_map port_map;
    auto copy_node = [&](ozm_nn_node_base& node) {
        ozm_nn_node* twin = node.clone(&port_map);
        if (twin == nullptr) {
            return false;
        }
        // A refused node does not belong to the copy, so it is deleted here.
        if (copy->add_node(twin) != kOk) {
            delete twin;
            return false;
        }
        return true;
    };
    for (uint32_t i = 0; i < order.count(); ++i) {
        ozm_nn_node_base& node = *order[static_cast<int>(i)];
        // Each consumer gets its own copy of a data node it reads.
        for (ozm_nn_node_base* parent : node.parents()) {
            const uint32_t type = parent->type();
            if ((type == OZM_NN_NODE_CONSTANT_DATA || type == OZM_NN_NODE_VARIABLE_DATA) && !copy_node(*parent)) {
                return nullptr;
            }
        }
        if (!copy_node(node)) {
            return nullptr;
        }
        const uint32_t inputs = node.port_count(OZM_NN_PORT_INPUT);
        for (uint32_t p = 0; p < inputs; ++p) {
            ozm_nn_port_base* in = node.get_port(OZM_NN_PORT_INPUT, static_cast<int>(p));
            if (in == nullptr) {
                continue;
            }
            // Edges are followed from the input side only, which recreates each pairing once
            // although both ports record it.
            for (uint32_t k = 0; k < in->pair_count(); ++k) {
                auto peer = port_map.find(in->pair_port(static_cast<int>(k)));
                auto twin = port_map.find(in);
                // A peer whose node the order never reached has no copy:
                // the copy would be a different graph, so it is refused.
                if (peer == port_map.end() || twin == port_map.end()) {
                    return nullptr;
                }
                copy->add_edge(*peer->second, *twin->second);
            }
        }
    }
    ozm_nn_lut_base* lut = meta_.held_lut();
    // A table without rows is not handed to the copy.
    if (lut != nullptr && ozm_nn_lut::table_rows(*lut) > 0) {
        copy->meta_.set_lut(lut);
    }
    // Carried over so that searches by id or name in the copy give the same warning.
    copy->set_transformed_flag(get_transfomed_flag());
    return copy.release();
}
