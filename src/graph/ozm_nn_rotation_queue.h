#ifndef OZM_NN_ROTATION_QUEUE_H
#define OZM_NN_ROTATION_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <deque>

class ozm_nn_node_base;

// The breadth-first traverser's queue of nodes. Taking entries from the
// front and putting those that are not ready back at the end, one by one,
// costs one step per entry per round; here the whole run of entries before
// the first ready one moves to the back in one step, keeping its order.
//
// Entries sit in a randomised balanced tree ordered by queue position, each
// subtree knowing its size and whether it holds a ready entry, so every
// operation takes logarithmic time. Entry handles stay valid until the
// queue is destroyed; an erased entry must not be used again.
class ozm_nn_rotation_queue {
public:
    struct entry {
        entry* left;
        entry* right;
        entry* parent;
        uint32_t priority;
        uint32_t size;      // entries in this subtree
        bool ready;
        bool any_ready;     // some entry of this subtree is ready
        ozm_nn_node_base* node;
    };

    ozm_nn_rotation_queue() = default;
    ozm_nn_rotation_queue(const ozm_nn_rotation_queue&) = delete;
    ozm_nn_rotation_queue& operator=(const ozm_nn_rotation_queue&) = delete;

    entry* push_back(ozm_nn_node_base* node, bool ready);
    bool empty() const { return root_ == nullptr; }
    size_t size() const { return root_ == nullptr ? 0 : root_->size; }
    // Null when empty.
    entry* front() const;
    // The ready entry nearest the front; null when none is ready.
    entry* first_ready() const;
    // Moves every entry in front of `e` to the back, in the same order.
    void rotate_to_front(entry* e);
    void erase(entry* e);
    void set_ready(entry* e);

private:
    size_t position_of(const entry* e) const;

    std::deque<entry> pool_;  // stable addresses
    entry* root_ = nullptr;
    uint32_t seed_ = 0x9E3779B9u;
};

#endif
