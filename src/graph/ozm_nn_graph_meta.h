#ifndef OZM_NN_GRAPH_META_H
#define OZM_NN_GRAPH_META_H

#include <cstdint>
#include <iosfwd>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_platform.h"

class ozm_nn_lut_base;

// A graph's side data, kept in the graph file: the tuning table (one
// reference held, or none) and a word of flags whose bit 0 says that the
// compiler's transformation passes have run over the graph.
class OZM_NN_EXPORT ozm_nn_graph_meta {
public:
    static constexpr uint32_t transformed_bit = 1u;
    // First graph-file version with a meta section.
    static constexpr uint32_t first_meta_version = 101;

    ozm_nn_graph_meta() = default;
    ozm_nn_graph_meta(const ozm_nn_graph_meta&) = delete;
    ozm_nn_graph_meta& operator=(const ozm_nn_graph_meta&) = delete;
    virtual ~ozm_nn_graph_meta();

    // The meta section: the table's blob, then the flags. 3 when no table
    // is held (the flags are still written).
    virtual uint32_t serialize(std::ostream& os);
    // Reads the current form.
    virtual uint32_t deserialize(std::istream& is);
    // Reads the form of a graph file of that version. Without a table to
    // read into nothing is read and the result is 3.
    uint32_t deserialize(std::istream& is, uint32_t version);
    uint32_t serialize_lut(std::ostream& os);
    uint32_t deserialize_lut(std::istream& is, uint32_t version);

    // Drops the table held and holds a new empty one.
    uint32_t init();
    // Drops the table held and holds none.
    uint32_t deinit();
    // Holds lut; the new reference is taken before the old one is dropped,
    // so holding the table already held keeps it alive. 5 for null.
    uint32_t set_lut(ozm_nn_lut_base* lut);
    // The table when it has rows and is of that platform (any for
    // OZM_NN_PLATFORM_ANY); otherwise null, with a warning for a platform
    // mismatch.
    ozm_nn_lut_base* lut(ozm_nn_platform platform) const;
    // The table held, rows or not; null when none.
    ozm_nn_lut_base* held_lut() const { return lut_; }

    uint32_t set_transformed_flag(bool transformed);
    bool get_transfomed_flag() const;
    uint32_t flags() const { return flags_; }

private:
    ozm_nn_lut_base* lut_ = nullptr;
    uint32_t flags_ = 0;
};

#endif
