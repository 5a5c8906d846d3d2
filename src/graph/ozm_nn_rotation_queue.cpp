#include "graph/ozm_nn_rotation_queue.h"

namespace {

using entry = ozm_nn_rotation_queue::entry;

uint32_t size_of(const entry* e) { return e == nullptr ? 0 : e->size; }
bool holds_ready(const entry* e) { return e != nullptr && e->any_ready; }

// Recomputes an entry's subtree fields from its children and adopts them.
void pull(entry* e) {
    e->size = 1 + size_of(e->left) + size_of(e->right);
    e->any_ready = e->ready || holds_ready(e->left) || holds_ready(e->right);
    if (e->left != nullptr) {
        e->left->parent = e;
    }
    if (e->right != nullptr) {
        e->right->parent = e;
    }
}

// Every entry of `a` stays in front of every entry of `b`. The expected
// depth is logarithmic, so the recursion stays shallow.
entry* merge(entry* a, entry* b) {
    if (a == nullptr) {
        return b;
    }
    if (b == nullptr) {
        return a;
    }
    if (a->priority > b->priority) {
        a->right = merge(a->right, b);
        pull(a);
        return a;
    }
    b->left = merge(a, b->left);
    pull(b);
    return b;
}

// The first `count` entries of `t` go to `front`, the rest to `back`. The
// parent links of the two roots are left for the caller to clear.
void split(entry* t, size_t count, entry*& front, entry*& back) {
    if (t == nullptr) {
        front = back = nullptr;
        return;
    }
    if (size_of(t->left) >= count) {
        split(t->left, count, front, t->left);
        pull(t);
        back = t;
    } else {
        split(t->right, count - size_of(t->left) - 1, t->right, back);
        pull(t);
        front = t;
    }
}

entry* as_root(entry* e) {
    if (e != nullptr) {
        e->parent = nullptr;
    }
    return e;
}

}  // namespace

ozm_nn_rotation_queue::entry* ozm_nn_rotation_queue::push_back(ozm_nn_node_base* node, bool ready) {
    // xorshift32: a fixed sequence, so every traversal of a graph builds
    // the same trees.
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    pool_.push_back(entry{nullptr, nullptr, nullptr, seed_, 1, ready, ready, node});
    root_ = as_root(merge(root_, &pool_.back()));
    return &pool_.back();
}

ozm_nn_rotation_queue::entry* ozm_nn_rotation_queue::front() const {
    entry* e = root_;
    while (e != nullptr && e->left != nullptr) {
        e = e->left;
    }
    return e;
}

ozm_nn_rotation_queue::entry* ozm_nn_rotation_queue::first_ready() const {
    entry* e = root_;
    if (!holds_ready(e)) {
        return nullptr;
    }
    for (;;) {
        if (holds_ready(e->left)) {
            e = e->left;
        } else if (e->ready) {
            return e;
        } else {
            e = e->right;
        }
    }
}

size_t ozm_nn_rotation_queue::position_of(const entry* e) const {
    size_t position = size_of(e->left);
    for (; e->parent != nullptr; e = e->parent) {
        if (e == e->parent->right) {
            position += size_of(e->parent->left) + 1;
        }
    }
    return position;
}

void ozm_nn_rotation_queue::rotate_to_front(entry* e) {
    entry* before = nullptr;
    entry* rest = nullptr;
    split(root_, position_of(e), before, rest);
    root_ = as_root(merge(as_root(rest), as_root(before)));
}

void ozm_nn_rotation_queue::erase(entry* e) {
    entry* before = nullptr;
    entry* rest = nullptr;
    entry* self = nullptr;
    entry* after = nullptr;
    split(root_, position_of(e), before, rest);
    split(as_root(rest), 1, self, after);
    root_ = as_root(merge(as_root(before), as_root(after)));
    e->left = e->right = e->parent = nullptr;
}

void ozm_nn_rotation_queue::set_ready(entry* e) {
    e->ready = true;
    for (; e != nullptr && !e->any_ready; e = e->parent) {
        e->any_ready = true;
    }
}
