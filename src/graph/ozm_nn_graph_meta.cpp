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
    deinit();
    lut_ = fresh;  // born with the one reference the meta holds
    return 0;
}

uint32_t ozm_nn_graph_meta::deinit() {
    if (lut_ != nullptr) {
        ozm_nn_lut* old = lut_;
        lut_ = nullptr;
        old->rm_ref();
    }
    return 0;
}

uint32_t ozm_nn_graph_meta::set_lut(ozm_nn_lut* lut) {
    if (lut == nullptr) {
        return kMissing;
    }
    lut->add_ref();
    deinit();
    lut_ = lut;
    return 0;
}

ozm_nn_lut* ozm_nn_graph_meta::lut(ozm_nn_platform platform) const {
    if (lut_ == nullptr || lut_->lut() == nullptr || lut_->lut_size() == 0) {
        return nullptr;
    }
    if (platform == OZM_NN_PLATFORM_ANY || platform == lut_->platform()) {
        return lut_;
    }
    ozm_nn_logging::warn("Local LUT incompatible to current platform. Current platform: %d LUT platform: %d\n",
                         static_cast<int>(platform), static_cast<int>(lut_->platform()));
    return nullptr;
}

uint32_t ozm_nn_graph_meta::set_transformed_flag(bool transformed) {
    flags_ = transformed ? (flags_ | transformed_bit) : (flags_ & ~transformed_bit);
    return 0;
}

bool ozm_nn_graph_meta::get_transfomed_flag() const { return (flags_ & transformed_bit) != 0; }

uint32_t ozm_nn_graph_meta::serialize_lut(std::ostream& os) {
    return lut_ == nullptr ? kStreamFailed : lut_->serialize(os);
}

uint32_t ozm_nn_graph_meta::deserialize_lut(std::istream& is, uint32_t version) {
    return lut_ == nullptr ? kStreamFailed : lut_->deserialize(is, version);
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
    uint32_t st = deserialize_lut(is, version);
    uint32_t flags = 0;
    if (ozm_nn_serializer::deserialize(is, flags) != 0) {
        return st | kStreamFailed;
    }
    flags_ = flags;
    return st;
}
