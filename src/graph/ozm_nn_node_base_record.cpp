#include <istream>
#include <ostream>

#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_serializer.h"

// The node record of the graph file: version, name, id, the numbers of
// input and output ports, then the property block.

namespace {

using S = ozm_nn_serializer;

constexpr uint32_t kVersion = 2;
constexpr uint32_t kStreamFailed = 3;
constexpr uint32_t kMissing = 5;

// Ports one node record may ask for. Nodes that grow ports on demand make
// every port the record names, so the count is bounded before any is made.
constexpr uint32_t kMaxRecordPorts = 4096;

}  // namespace

uint32_t ozm_nn_node_base::serialize(std::ostream& os) {
    int st = S::serialize(os, version_);
    st |= S::serialize(os, name_);
    st |= S::serialize(os, id_);
    st |= S::serialize(os, port_count(OZM_NN_PORT_INPUT));
    st |= S::serialize(os, port_count(OZM_NN_PORT_OUTPUT));
    const uint32_t props = prop_container().serialize(os);
    return (st != 0 ? kStreamFailed : 0) | props;
}

uint32_t ozm_nn_node_base::deserialize(std::istream& is) {
    uint32_t version = 0;
    if (S::deserialize(is, version) != 0) {
        return kStreamFailed;
    }
    if (version > version_) {
        ozm_nn_logging::error(
            "Error: failed to deserialize node due to version mismatch, current compiler node version [%d] < input "
            "node version [%d]",
            static_cast<int>(version_), static_cast<int>(version));
        return kVersion;
    }
    version_ = version;
    int st = S::deserialize(is, name_);
    st |= S::deserialize(is, id_);
    for (ozm_nn_port_type dir : {OZM_NN_PORT_INPUT, OZM_NN_PORT_OUTPUT}) {
        uint32_t count = 0;
        if (S::deserialize(is, count) != 0) {
            return kStreamFailed;
        }
        if (count > kMaxRecordPorts) {
            return kMissing;
        }
        // The node of this op type has its ports already; growing classes
        // make the ones the record names.
        for (uint32_t i = 0; i < count; ++i) {
            if (port(dir, static_cast<int>(i)) == nullptr) {
                return kMissing;
            }
        }
    }
    ozm_nn_prop_container_base& props = prop_container();
    props.set_node_version(version_);
    const uint32_t block = props.deserialize(is);
    return (st != 0 ? kStreamFailed : 0) | block;
}
