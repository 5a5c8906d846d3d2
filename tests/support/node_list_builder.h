/*
 * Assembles a linked list of node records whose memory the builder itself holds. Operations,
 * constants and empty constants each take a zeroed record linked at the tail and then fill in the
 * words their kind uses, while the typed helpers turn numbers into bytes for a constant. Records
 * stand in call order and ids are not checked for duplicates. The list and every reference handed
 * out are valid only while the builder lives.
 */
#ifndef NODE_LIST_BUILDER_H
#define NODE_LIST_BUILDER_H

#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <vector>

#include "api/wyx_graph_context.h"
#include "zubrant_wyx_nn.h"

// Builds an appended node list the way the graph API records it, owning the
// inputs, outputs and constant data the records point to.
class node_list_builder {
public:
    node_list_builder() { list_ = {nullptr, nullptr, 0}; }
    // The records point into this object's own containers, so a member-wise copy would share
    // pointers with the source.
    node_list_builder(const node_list_builder&) = delete;
    node_list_builder& operator=(const node_list_builder&) = delete;

    static input in(uint32_t src, uint32_t index = 0) { return {src, index}; }

    static output out(std::initializer_list<uint32_t> dims, uint32_t element_size = 1) {
        output o{};
        o.rank = static_cast<uint32_t>(dims.size());
        uint32_t i = 0;
        for (uint32_t d : dims) {
            // The rank keeps the full number of dimensions, but only the first eight are stored.
            if (i < 8) {
                o.max_sizes[i] = d;
            }
            ++i;
        }
        o.elementsize = element_size;
        return o;
    }

    // Output 0 shaped as given, followed by the scalar minimum and maximum.
    static std::vector<output> quantized_out(std::initializer_list<uint32_t> dims, uint32_t element_size = 1) {
        return {out(dims, element_size), out({1, 1, 1, 1}, 4), out({1, 1, 1, 1}, 4)};
    }

    // Kind 0. The arrays are moved into the builder before their addresses are taken, so the
    // record points at the kept copies; an empty array is recorded as null with count 0.
    _node& op(uint32_t id, uint32_t operation, std::vector<input> inputs, std::vector<output> outputs,
              uint32_t padding = 0) {
        inputs_.push_back(std::move(inputs));
        outputs_.push_back(std::move(outputs));
        _node& n = add(0, id);
        n.words[0] = operation;
        n.words[1] = padding;
        n.words[2] = static_cast<uint32_t>(inputs_.back().size());
        n.words[3] = static_cast<uint32_t>(outputs_.back().size());
        n.inputs = inputs_.back().empty() ? nullptr : inputs_.back().data();
        n.outputs = outputs_.back().empty() ? nullptr : outputs_.back().data();
        return n;
    }

    // Kind 1. The length is the number of bytes, not elements, and is taken from the data without
    // regard to the four extents.
    _node& constant(uint32_t id, uint32_t b, uint32_t h, uint32_t w, uint32_t d, std::vector<uint8_t> bytes) {
        data_.push_back(std::move(bytes));
        _node& n = add(1, id);
        n.words[0] = b;
        n.words[1] = h;
        n.words[2] = w;
        n.words[3] = d;
        n.data = data_.back().empty() ? nullptr : data_.back().data();
        n.data_len = static_cast<uint32_t>(data_.back().size());
        return n;
    }

    // Kind 2: no data pointer, yet the given length is recorded as it is, even when it is not
    // zero.
    _node& empty_constant(uint32_t id, uint32_t b, uint32_t h, uint32_t w, uint32_t d, uint32_t length = 0) {
        _node& n = add(2, id);
        n.words[0] = b;
        n.words[1] = h;
        n.words[2] = w;
        n.words[3] = d;
        n.data = nullptr;
        n.data_len = length;
        return n;
    }

    template <typename T>
    _node& values(uint32_t id, uint32_t b, uint32_t h, uint32_t w, uint32_t d, std::vector<T> v) {
        // The elements are copied in the host's byte order, so a single float becomes four bytes
        // and a data length of 4.
        std::vector<uint8_t> bytes(v.size() * sizeof(T));
        std::memcpy(bytes.data(), v.data(), bytes.size());
        return constant(id, b, h, w, d, std::move(bytes));
    }

    _node& scalar(uint32_t id, float v) { return values<float>(id, 1, 1, 1, 1, {v}); }
    _node& scalar_int(uint32_t id, int32_t v) { return values<int32_t>(id, 1, 1, 1, 1, {v}); }

    // The declared output `index` of operation `id`, to be changed in
    // place; null when there is none.
    output* declared_output(uint32_t id, uint32_t index) {
        size_t op = 0;
        for (const _node& n : nodes_) {
            // Only operations add an entry to outputs_, so counting just them keeps `op` in step
            // with it: with a constant, an operation, a constant and an operation, the last one
            // has entry 1.
            if (n.kind != 0) {
                continue;
            }
            if (n.node_id == id) {
                std::vector<output>& outs = outputs_[op];
                return index < outs.size() ? &outs[index] : nullptr;
            }
            ++op;
        }
        return nullptr;
    }

    _graph_node_list* list() { return &list_; }
    const _graph_node_list* list() const { return &list_; }
    // Counts the constants with data in the order they were added, not node ids; empty constants
    // take no place.
    const std::vector<uint8_t>& data_of(size_t i) const { return data_[i]; }

private:
    _node& add(uint32_t kind, uint32_t id) {
        nodes_.emplace_back();
        _node& n = nodes_.back();
        std::memset(&n, 0, sizeof(n));
        n.record_size = sizeof(_node);
        n.kind = kind;
        n.node_id = id;
        if (list_.tail != nullptr) {
            list_.tail->next = &n;
        } else {
            list_.head = &n;
        }
        list_.tail = &n;
        ++list_.count;
        return n;
    }

    // Deques, because appending at the end leaves existing elements where they are; a vector would
    // move the records and break the next pointers and returned references.
    std::deque<_node> nodes_;
    std::deque<std::vector<input>> inputs_;
    std::deque<std::vector<output>> outputs_;
    std::deque<std::vector<uint8_t>> data_;
    _graph_node_list list_;
};

#endif
