/*
 * Plays the same random operations on a rotation queue and on a plain vector of entry pointers,
 * and requires the same answers from both after each step. The vector holds the expected order.
 * The pointers that push_back returns are the handles for every later call, so an erased entry
 * must leave the vector too. A second, fixed case covers the empty queue and a queue of one.
 */
#include "graph/ozm_nn_rotation_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using entry = ozm_nn_rotation_queue::entry;

// The queue against a plain vector of the same entries, through a long
// random mix of every operation.
TEST(ozm_nn_rotation_queue, follows_a_plain_sequence_through_every_operation) {
    std::mt19937 random(7);
    ozm_nn_rotation_queue queue;
    std::vector<entry*> model;
    // Needs a non-empty model: with no entries, size() - 1 would wrap to a huge index.
    auto pick = [&] { return model[std::uniform_int_distribution<size_t>(0, model.size() - 1)(random)]; };
    for (int step = 0; step < 20000; ++step) {
        // An empty model forces a push. Otherwise four values in ten push, and two each set ready,
        // rotate and erase, so the queue tends to grow during the run.
        const int op = model.empty() ? 0 : std::uniform_int_distribution<int>(0, 9)(random);
        if (op <= 3) {
            model.push_back(queue.push_back(nullptr, random() % 8 == 0));
        } else if (op <= 5) {
            entry* e = pick();
            queue.set_ready(e);
        } else if (op <= 7) {
            entry* e = pick();
            queue.rotate_to_front(e);
            size_t at = 0;
            while (model[at] != e) {
                ++at;
            }
            // The chosen entry comes first, and those before it go to the back in their old order:
            // a b c d rotated to c becomes c d a b.
            std::vector<entry*> rotated(model.begin() + static_cast<long>(at), model.end());
            rotated.insert(rotated.end(), model.begin(), model.begin() + static_cast<long>(at));
            model.swap(rotated);
        } else {
            entry* e = pick();
            queue.erase(e);
            for (size_t at = 0; at < model.size(); ++at) {
                // The erased entry is only compared by address here, not read.
                if (model[at] == e) {
                    model.erase(model.begin() + static_cast<long>(at));
                    break;
                }
            }
        }
        ASSERT_EQ(queue.size(), model.size()) << step;
        ASSERT_EQ(queue.empty(), model.empty()) << step;
        ASSERT_EQ(queue.front(), model.empty() ? nullptr : model.front()) << step;
        // The expected answer is the first entry from the front whose ready flag is set, or null
        // if there is none.
        entry* first = nullptr;
        for (entry* e : model) {
            if (e->ready) {
                first = e;
                break;
            }
        }
        ASSERT_EQ(queue.first_ready(), first) << step;
    }
}

TEST(ozm_nn_rotation_queue, empty_queue) {
    ozm_nn_rotation_queue queue;
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.front(), nullptr);
    EXPECT_EQ(queue.first_ready(), nullptr);
    entry* only = queue.push_back(nullptr, false);
    EXPECT_EQ(queue.first_ready(), nullptr);
    // Rotating the sole entry leaves it at the front.
    queue.rotate_to_front(only);
    EXPECT_EQ(queue.front(), only);
    queue.erase(only);
    EXPECT_TRUE(queue.empty());
}

}  // namespace
