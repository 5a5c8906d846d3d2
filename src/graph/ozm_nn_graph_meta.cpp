/*
 * Holds one counted reference to a tuning table next to a word of flags, and writes and reads the
 * two as a pair, table first. The reference changes hands only in init, set_lut and deinit, which
 * between them keep the count balanced; the destructor gives it back. Reading fills the table
 * already held, so init or set_lut has to come before deserialize.
 */
#include "graph/ozm_nn_graph_meta.h"

#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_lut.h"
#include "graph/ozm_nn_serializer.h"

namespace {

constexpr uint32_t kStreamFailed = 3;
constexpr uint32_t kMissing = 5;

}  // namespace

ozm_nn_graph_meta::~ozm_nn_graph_meta() { deinit(); }

uint32_t ozm_nn_graph_meta::init() {
    ozm_nn_lut* fresh = ozm_nn_lut::create();
    if (fresh == nullptr) {
        return kMissing;
    }
    // The old table is dropped only once the new one exists, so a failed create leaves the meta as
    // it was.
    deinit();
    lut_ = ozm_nn_lut::table_of(*fresh);  // born with the one reference the meta holds
    return 0;
}

uint32_t ozm_nn_graph_meta::deinit() {
    if (lut_ != nullptr) {
        ozm_nn_lut_base* old = lut_;
        // Cleared before the reference is given back, so the member does not point at a table that
        // rm_ref may have destroyed.
        lut_ = nullptr;
        ozm_nn_lut::interface_of(*old).rm_ref();
    }
    return 0;
}

uint32_t ozm_nn_graph_meta::set_lut(ozm_nn_lut_base* lut) {
    if (lut == nullptr) {
        return kMissing;
    }
    ozm_nn_lut::table_add_ref(*lut);
    deinit();
    lut_ = lut;
    return 0;
}

ozm_nn_lut_base* ozm_nn_graph_meta::lut(ozm_nn_platform platform) const {
    if (lut_ == nullptr || ozm_nn_lut::table_rows(*lut_) == 0) {
        return nullptr;
    }
    const uint32_t held = ozm_nn_lut::interface_of(*lut_).platform();
    if (platform == OZM_NN_PLATFORM_ANY || platform == held) {
        return lut_;
    }
    ozm_nn_logging::warn("Local LUT incompatible to current platform. Current platform: %d LUT platform: %d\n",
                         static_cast<int>(platform), static_cast<int>(held));
    return nullptr;
}

uint32_t ozm_nn_graph_meta::set_transformed_flag(bool transformed) {
    // Touches bit 0 alone: flags of 6 become 7 when set and 6 again when cleared.
    flags_ = transformed ? (flags_ | transformed_bit) : (flags_ & ~transformed_bit);
    return 0;
}

bool ozm_nn_graph_meta::get_transfomed_flag() const { return (flags_ & transformed_bit) != 0; }

uint32_t ozm_nn_graph_meta::serialize_lut(std::ostream& os) {
    return lut_ == nullptr ? kStreamFailed : ozm_nn_lut::interface_of(*lut_).serialize(os);
}

uint32_t ozm_nn_graph_meta::deserialize_lut(std::istream& is, uint32_t version) {
    return lut_ == nullptr ? kStreamFailed : ozm_nn_lut::table_deserialize(*lut_, is, version);
}

uint32_t ozm_nn_graph_meta::serialize(std::ostream& os) {
    uint32_t st = serialize_lut(os);
    st |= static_cast<uint32_t>(ozm_nn_serializer::serialize(os, flags_));
    return st;
}

uint32_t ozm_nn_graph_meta::deserialize(std::istream& is) {
    return deserialize(is, ozm_nn_lut::first_platform_version);
}

uint32_t ozm_nn_graph_meta::deserialize(std::istream& is, uint32_t version) {
    if (lut_ == nullptr) {
        return kStreamFailed;
    }
    // A table failure does not stop the flags from being read; its status is kept and returned.
    // The flags held change only when the new word was read successfully.
    uint32_t st = deserialize_lut(is, version);
    uint32_t flags = 0;
    if (ozm_nn_serializer::deserialize(is, flags) != 0) {
        return st | kStreamFailed;
    }
    flags_ = flags;
    return st;
}
