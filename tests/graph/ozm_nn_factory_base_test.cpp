/*
 * Checks how the factory base numbers tensors: the first id, skipping of reserved ids, wrapping at
 * the top and uniqueness across threads. Most cases use a test_factory of their own, so exact ids
 * can be expected; the last one uses the process-wide factory and can compare only relative order.
 */
#include "graph/ozm_nn_factory_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor_base.h"

namespace {

// A factory of its own per case, so the id sequence starts from 0 whatever
// the process-wide factory has handed out.
class test_factory : public ozm_nn_factory_base {
public:
    // The other products are not needed for tensor numbering, so these creators return null.
    ozm_nn_compiler* create_compiler() override { return nullptr; }
    ozm_nn_partition* create_partition() override { return nullptr; }
    ozm_nn_blob* create_blob() override { return nullptr; }
    ozm_nn_lut* create_lut() override { return nullptr; }
    ozm_nn_graph_resize* create_graph_resize() override { return nullptr; }

    // Sets the last id given out, not the next one: after set_last_id(n) the search starts at n +
    // 1.
    void set_last_id(uint32_t id) { tensor_id_ = id; }

    uint32_t new_tensor_id() {
        std::unique_ptr<ozm_nn_tensor> t(
            create_tensor("t", OZM_NN_DATA_UINT8, {1, 1, 1, 1}, ozm_nn_quant()));
        // The tensor is deleted on return, but its id is not reused; the next call moves on.
        return t->id();
    }
};

TEST(ozm_nn_factory_base, IdsStartAtOneAndSkipReservedIds) {
    test_factory f;
    EXPECT_EQ(f.new_tensor_id(), 1u);
    EXPECT_EQ(f.add_reserve_id(2), 0u);
    EXPECT_EQ(f.add_reserve_id(3), 0u);
    EXPECT_FALSE(f.is_valid_id(2));
    EXPECT_TRUE(f.is_valid_id(4));
    // The counter stood at 1, and 2 and 3 are reserved, so 4 is the next id.
    EXPECT_EQ(f.new_tensor_id(), 4u);
    EXPECT_EQ(f.reset_reserved_id(), 0u);
    EXPECT_TRUE(f.is_valid_id(2));
    // The counter does not go back to the freed ids.
    EXPECT_EQ(f.new_tensor_id(), 5u);
}

TEST(ozm_nn_factory_base, CreatedTensorCarriesItsArguments) {
    test_factory f;
    ozm_nn_quant q(OZM_NN_QUANT_TF8, 0.0f, 1.0f, false, false);
    std::unique_ptr<ozm_nn_tensor> t(f.create_tensor("w", OZM_NN_DATA_UINT8, {1, 2, 3, 4}, q));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name(), "w");
    EXPECT_EQ(t->data_type(), OZM_NN_DATA_UINT8);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(t->shape(), (ozm_nn_tensor_shape{1, 2, 3, 4}));
    EXPECT_EQ(t->quantization().type, OZM_NN_QUANT_TF8);
    EXPECT_EQ(t->id(), 1u);
}

TEST(ozm_nn_factory_base, CounterWrapsWithWarningAndNeverGivesTheTwoTopIds) {
    uint32_t saved = ozm_nn_logging::level();
    // The wrap message is a warning and prints from level 2 up. The level is process-wide, so it
    // is restored at the end.
    ozm_nn_logging::set_level(2);
    test_factory f;
    f.set_last_id(0xFFFFFFFCu);
    EXPECT_EQ(f.new_tensor_id(), 0xFFFFFFFDu);
    ::testing::internal::CaptureStdout();
    // After 0xFFFFFFFD the counter goes to 0 instead of 0xFFFFFFFE. So 0, which a new factory does
    // not give first, does occur after a wrap.
    EXPECT_EQ(f.new_tensor_id(), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Tensor Id wrapped around\n\n");
    EXPECT_EQ(f.new_tensor_id(), 1u);
    ozm_nn_logging::set_level(saved);
}

TEST(ozm_nn_factory_base, ConcurrentCreationGivesDistinctIds) {
    test_factory f;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    // Sized before the threads start, and each thread appends to its own inner vector, so the
    // factory is the only thing they contend for.
    std::vector<std::vector<uint32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&f, &ids, t] {
            for (int i = 0; i < kPerThread; ++i) {
                ids[t].push_back(f.new_tensor_id());
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    std::set<uint32_t> all;
    for (const auto& v : ids) {
        all.insert(v.begin(), v.end());
    }
    // A set drops duplicates. 2000 distinct ids with smallest 1 and largest 2000 also prove that
    // no id was skipped.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
    EXPECT_EQ(*all.begin(), 1u);
    EXPECT_EQ(*all.rbegin(), static_cast<uint32_t>(kThreads * kPerThread));
}

TEST(ozm_nn_factory_base, GlobalFactoryIsOneObject) {
    EXPECT_EQ(&ozm_nn_factory::get(), &ozm_nn_factory::get());
    std::unique_ptr<ozm_nn_tensor> a(
        ozm_nn_factory::get().create_tensor("a", OZM_NN_DATA_FLOAT32, {1}, ozm_nn_quant()));
    std::unique_ptr<ozm_nn_tensor> b(
        ozm_nn_factory::get().create_tensor("b", OZM_NN_DATA_FLOAT32, {1}, ozm_nn_quant()));
    // Greater rather than exactly one more, because other tests in the process may draw ids from
    // this factory too.
    EXPECT_GT(b->id(), a->id());
}

}  // namespace
