/*
 * Checks that the global factory hands out a new, empty tuning table on each call, with a single
 * reference that belongs to the caller.
 */
#include <gtest/gtest.h>

#include <memory>

#include "compiler/ozm_nn_factory_ozm.h"
#include "targets/ozm_nn_lut_base.h"

namespace {

TEST(ozm_nn_factory_ozm, MakesFreshTuningTables) {
    ozm_nn_factory& factory = ozm_nn_factory::get();
    ozm_nn_lut* first = factory.create_lut();
    ozm_nn_lut* second = factory.create_lut();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);

    // The factory returns the interface type, so the cast shows which class it really made.
    auto* table = dynamic_cast<ozm_nn_lut_base*>(first);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->lut_size(), 0u);
    EXPECT_EQ(table->lut(), nullptr);
    EXPECT_EQ(table->ref_count(), 1u);
    EXPECT_EQ(table->platform(), 1u);

    // The creator's reference is the only one: releasing it frees the table.
    EXPECT_EQ(first->rm_ref(), 0u);
    EXPECT_EQ(second->rm_ref(), 0u);
}

}  // namespace
