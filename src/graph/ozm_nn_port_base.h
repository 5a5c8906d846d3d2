#ifndef OZM_NN_PORT_BASE_H
#define OZM_NN_PORT_BASE_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_port.h"
#include "graph/ozm_nn_serializable.h"

// A node's connection point. A node owns its ports and each port reaches
// its node, so node and port use each other by nature.
class OZM_NN_EXPORT ozm_nn_port_base : public ozm_nn_port, public ozm_nn_serializable {
public:
    // Named "Input" for direction INPUT and "Output" for any other.
    ozm_nn_port_base(ozm_nn_port_type type, ozm_nn_node_base* owner);
    // Releases the tensor; peers are not told (the graph removes edges first).
    ~ozm_nn_port_base() override;

    ozm_nn_port_base(const ozm_nn_port_base&) = delete;
    ozm_nn_port_base& operator=(const ozm_nn_port_base&) = delete;

    ozm_nn_port_type type() const override;
    uint32_t set_name(const std::string& name) override;
    const std::string& name() const override;
    uint32_t set_tensor(ozm_nn_tensor* tensor) override;
    ozm_nn_tensor* tensor() const override;
    uint32_t set_owner(ozm_nn_node_base* owner) override;
    ozm_nn_node_base* owner() const override;
    uint32_t add_pair_port(ozm_nn_port_base* peer) override;
    uint32_t remove_pair_port(ozm_nn_port_base* peer) override;
    ozm_nn_port_base* pair_port(int index) const override;
    uint32_t pair_count() const override;
    uint32_t serialize(std::ostream& os) override;
    uint32_t deserialize(std::istream& is) override;

private:
    void release_tensor();

    ozm_nn_port_type type_;
    std::string name_;
    ozm_nn_node_base* owner_;
    std::vector<ozm_nn_port_base*> peers_;
    ozm_nn_tensor* tensor_ = nullptr;
};

#endif
