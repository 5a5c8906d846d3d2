#include "graph/ozm_nn_prop_container_base.h"

namespace {

constexpr uint32_t kOk = 0;
constexpr uint32_t kUnsupported = 2;
constexpr uint32_t kInvalid = 5;

}  // namespace

ozm_nn_prop_container_base::ozm_nn_prop_container_base() {
    quantization_.min = 0.0f;
    quantization_.max = 0.0f;
}

ozm_nn_prop_container_base::~ozm_nn_prop_container_base() = default;

uint32_t ozm_nn_prop_container_base::clone(const ozm_nn_prop_container& other) {
    const auto* source = dynamic_cast<const ozm_nn_prop_container_base*>(&other);
    if (source == nullptr) {
        return kInvalid;
    }
    *this = *source;
    return kOk;
}

bool ozm_nn_prop_container_base::is_supported(ozm_nn_op_prop kind) const {
    return enabled_.count(kind) != 0;
}

void ozm_nn_prop_container_base::enable_property(ozm_nn_op_prop kind) { enabled_.insert(kind); }

template <typename T, typename V>
uint32_t ozm_nn_prop_container_base::store(ozm_nn_op_prop kind, T& field, const V& value) {
    // Through the virtual test, so a derived container decides what it offers.
    if (!is_supported(kind)) {
        return kUnsupported;
    }
    if (&field != &value) {
        field = value;
    }
    return kOk;
}

#define OZM_NN_DEFINE_PROPERTY(setter, getter, Arg, Result, field, kind)           \
    uint32_t ozm_nn_prop_container_base::setter(Arg v) { return store(kind, field, v); } \
    Result ozm_nn_prop_container_base::getter() const { return field; }
OZM_NN_PROPERTY_SLOTS(OZM_NN_DEFINE_PROPERTY)
#undef OZM_NN_DEFINE_PROPERTY

uint32_t ozm_nn_prop_container_base::set_node_version(uint32_t v) {
    node_version_ = v;
    return kOk;
}

uint32_t ozm_nn_prop_container_base::node_version() const { return node_version_; }
