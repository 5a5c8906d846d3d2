/*
 * Makes device buffers for one network context and keeps a list of them; a buffer enters the list
 * after its init succeeds and is taken out by its own destructor, which calls back into
 * remove_from_list, so free is just a delete.
 */
#include "runtime/ozm_nn_allocator_android.h"

#include <algorithm>
#include <new>

#include "runtime/ozm_nn_buffer_android.h"
#include "runtime/wyx_log.h"

ozm_nn_allocator_android::~ozm_nn_allocator_android() {
  // Each deletion takes its buffer out of the list.
  while (!buffers_.empty()) {
    ozm_nn_buffer_android* first = buffers_.front();
    delete first;
    if (!buffers_.empty() && buffers_.front() == first) buffers_.erase(buffers_.begin());
  }
}

ozm_nn_buffer* ozm_nn_allocator_android::alloc(uint32_t size, uint32_t alignment, uint32_t flags) {
  auto* buffer = new (std::nothrow) ozm_nn_buffer_android();
  if (buffer == nullptr) {
    WYX_LOGE(ctx_, "Couldn't init NN buffer");
    return nullptr;
  }
  if (buffer->init(size, alignment, flags, this) != 0) {
    // A failed init leaves record_ null, so the destructor returns early and never searches the
    // list for this unlisted buffer.
    delete buffer;
    return nullptr;
  }
  buffers_.push_back(buffer);
  return buffer;
}

void ozm_nn_allocator_android::free(ozm_nn_buffer* buffer) { delete buffer; }

void ozm_nn_allocator_android::remove_from_list(ozm_nn_buffer_android* buffer) {
  auto it = std::find(buffers_.begin(), buffers_.end(), buffer);
  if (it == buffers_.end()) {
    WYX_LOGE(ctx_, "Couldn't find buffer in list");
    return;
  }
  buffers_.erase(it);
}
