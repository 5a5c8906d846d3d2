// The table's interface as the graph model and the front end see it: six
// virtual operations and the destructors, in that order; the holder's
// operations (add_ref, the rows, the versioned read) belong to the table
// and are not virtual; the graph hands its table out as the table itself.
#include "graph/ozm_nn_lut.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <type_traits>

#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_graph_meta.h"
#include "graph_test_builder.h"
#include "targets/ozm_nn_lut_base.h"

namespace {

static_assert(std::is_same_v<decltype(&ozm_nn_graph_base::ozm_lut),
                             ozm_nn_lut_base* (ozm_nn_graph_base::*)(ozm_nn_platform) const>);
static_assert(std::is_same_v<decltype(&ozm_nn_graph_meta::lut),
                             ozm_nn_lut_base* (ozm_nn_graph_meta::*)(ozm_nn_platform) const>);
static_assert(std::is_same_v<decltype(&ozm_nn_graph_meta::set_lut),
                             uint32_t (ozm_nn_graph_meta::*)(ozm_nn_lut_base*)>);

// The slot a pointer to a member function names, or -1 for a function that
// is not virtual. In the Itanium C++ ABI the pointer's first word holds the
// slot's byte offset plus one; in its ARM form (aarch64 too) the first word
// holds the offset and bit 0 of the second word marks a virtual function.
template <typename F>
long slot_of(F f) {
    struct representation {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    };
    static_assert(sizeof(F) == sizeof(representation));
    representation r;
    std::memcpy(&r, &f, sizeof r);
#if defined(__aarch64__) || defined(__arm__)
    const bool is_virtual = (r.adj & 1) != 0;
    const std::uintptr_t offset = r.ptr;
#else
    const bool is_virtual = (r.ptr & 1) != 0;
    const std::uintptr_t offset = r.ptr - 1;
#endif
    return is_virtual ? static_cast<long>(offset / sizeof(void*)) : -1;
}

// A table that implements exactly the six operations: it would stay
// abstract if the interface had any other pure slot. Its own first virtual
// comes after the interface's two destructor slots.
class six_slot_table : public ozm_nn_lut {
public:
    uint32_t init(const std::vector<std::string>&) override { return 0; }
    uint32_t serialize(std::ostream&) override { return 0; }
    uint32_t deserialize(std::istream&) override { return 0; }
    uint32_t rm_ref() override { return 0; }
    uint32_t set_platform(ozm_nn_platform) override { return 0; }
    uint32_t platform() const override { return 0; }
    virtual uint32_t next() { return 0; }
};

TEST(ozm_nn_lut_interface, slots_are_the_six_operations_then_the_destructors) {
    const struct {
        const char* name;
        long slot;
        long expected;
    } cases[] = {
        {"init", slot_of(&ozm_nn_lut::init), 0},
        {"serialize", slot_of(&ozm_nn_lut::serialize), 1},
        {"deserialize", slot_of(static_cast<uint32_t (ozm_nn_lut::*)(std::istream&)>(&ozm_nn_lut::deserialize)), 2},
        {"rm_ref", slot_of(&ozm_nn_lut::rm_ref), 3},
        {"set_platform", slot_of(&ozm_nn_lut::set_platform), 4},
        {"platform", slot_of(&ozm_nn_lut::platform), 5},
        {"first slot after the two destructors", slot_of(&six_slot_table::next), 8},
        {"table add_ref", slot_of(&ozm_nn_lut_base::add_ref), -1},
        {"table lut", slot_of(&ozm_nn_lut_base::lut), -1},
        {"table lut_size", slot_of(&ozm_nn_lut_base::lut_size), -1},
        {"table deserialize(is, version)",
         slot_of(static_cast<uint32_t (ozm_nn_lut_base::*)(std::istream&, uint32_t)>(&ozm_nn_lut_base::deserialize)),
         -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.slot, c.expected) << c.name;
    }
    six_slot_table table;
    EXPECT_EQ(table.next(), 0u);
}

// The graph reaches the table's own operations through the interface's
// static members: holding takes a reference, a table without rows is not
// handed out, and the graph file's versioned read is the table's.
TEST(ozm_nn_lut_interface, graph_holds_and_reads_the_table_itself) {
    auto* table = new ozm_nn_lut_base;
    ozm_nn_lut& as_interface = *table;
    EXPECT_EQ(ozm_nn_lut::table_of(as_interface), table);
    EXPECT_EQ(&ozm_nn_lut::interface_of(*table), &as_interface);

    ozm_nn_graph_meta meta;
    ASSERT_EQ(meta.set_lut(table), 0u);
    EXPECT_EQ(table->ref_count(), 2u);
    EXPECT_EQ(meta.lut(OZM_NN_PLATFORM_ANY), nullptr);  // no rows yet
    ASSERT_EQ(table->init({sample_lut_text_row}), 0u);
    EXPECT_EQ(meta.lut(OZM_NN_PLATFORM_ANY), table);

    // A version-1 blob (no platform word) read through the meta.
    std::ostringstream os;
    ASSERT_EQ(table->serialize(os), 0u);
    std::string v1 = os.str();
    v1.erase(4, 4);
    auto* other = new ozm_nn_lut_base;
    ozm_nn_graph_meta reader;
    ASSERT_EQ(reader.set_lut(other), 0u);
    other->rm_ref();
    std::istringstream is(v1);
    EXPECT_EQ(reader.deserialize_lut(is, ozm_nn_lut::first_platform_version - 1), 0u);
    EXPECT_EQ(other->lut_size(), 1u);
    EXPECT_EQ(other->lut()[0].kernel[3], table->lut()[0].kernel[3]);
    table->rm_ref();
}

}  // namespace
