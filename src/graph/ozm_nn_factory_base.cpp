/*
 * Creates tensors and gives each an id from a shared counter, stepping over ids that were reserved
 * beforehand. Reservations affect only tensors created after them, so a reader must reserve its
 * ids first. The counter and the reserved set are read and changed under tensor_id_mutex_.
 */
#include "graph/ozm_nn_factory_base.h"

#include <new>

#include "graph/npu_log.h"
#include "graph/ozm_nn_tensor_base.h"

namespace {

constexpr uint32_t kWrapId = 0xFFFFFFFEu;

}  // namespace

ozm_nn_factory_base::ozm_nn_factory_base() { reserved_ids_.max_load_factor(1.0f); }

ozm_nn_factory_base::~ozm_nn_factory_base() = default;

// Does not look at the reserved set; only create_tensor skips reserved ids.
uint32_t ozm_nn_factory_base::next_tensor_id() {
    std::lock_guard<std::mutex> lock(tensor_id_mutex_);
    return next_tensor_id_locked();
}

// The caller must already hold tensor_id_mutex_, which is not recursive, so locking it again here
// would deadlock.
uint32_t ozm_nn_factory_base::next_tensor_id_locked() {
    ++tensor_id_;
    if (tensor_id_ == kWrapId) {
        npu_log::get_singleton()->print(2, "Tensor Id wrapped around\n");
        tensor_id_ = 0;
    }
    return tensor_id_;
}

bool ozm_nn_factory_base::is_valid_id(uint32_t id) {
    std::lock_guard<std::mutex> lock(tensor_id_mutex_);
    return reserved_ids_.count(id) == 0;
}

ozm_nn_tensor* ozm_nn_factory_base::create_tensor(const std::string& name, ozm_nn_data_type type,
                                                  const ozm_nn_tensor_shape& shape,
                                                  const ozm_nn_quant& quant) {
    ozm_nn_tensor_base* tensor = new (std::nothrow) ozm_nn_tensor_base(name, type, shape, quant);
    if (tensor == nullptr) {
        return nullptr;
    }
    uint32_t id = 0;
    {
        // Taking the id and testing it happen under one lock, so two threads
        // never pass the same free id.
        std::lock_guard<std::mutex> lock(tensor_id_mutex_);
        // With 5 and 6 reserved and 4 given out last, the counter steps through 5 and 6 and the
        // tensor gets 7.
        do {
            id = next_tensor_id_locked();
        } while (reserved_ids_.count(id) != 0);
    }
    tensor->set_id(id);
    return tensor;
}

uint32_t ozm_nn_factory_base::add_reserve_id(uint32_t id) {
    std::lock_guard<std::mutex> lock(tensor_id_mutex_);
    reserved_ids_.insert(id);
    return 0;
}

uint32_t ozm_nn_factory_base::reset_reserved_id() {
    std::lock_guard<std::mutex> lock(tensor_id_mutex_);
    reserved_ids_.clear();
    return 0;
}
