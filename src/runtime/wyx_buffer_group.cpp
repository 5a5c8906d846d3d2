/*
 * Hands sets of input and output buffers to executions, either from a fixed pool or, when the
 * group count is 0, allocated on acquire and freed on release. Creation fills each slot with a
 * ready group. Acquire waits on a counting semaphore, then marks a slot under the mutex; release
 * undoes both in the opposite order. Destroy collects every count before it frees the groups.
 * Status 4 means a bad argument, 2 a failed allocation, 1 a slot or freeing problem.
 */
#include "runtime/wyx_buffer_group.h"

#include <cstdlib>
#include <cstring>

#include "runtime/os_layer.h"
#include "runtime/wyx_controller_state.h"
#include "runtime/wyx_io_buffer.h"
#include "runtime/wyx_log.h"
#include "runtime/wyx_network_context.h"

namespace {

// Frees every entry's buffer; true when all went well.
bool free_entries(wyx_network_context* ctx, _wyx_buffer_v2_t* entries, uint32_t count) {
  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    if (wyx_controller_free_buffer(ctx, &entries[i]) != 0) {
      WYX_LOGE(ctx, "Couldn't free WYX buffer");
      // The loop goes on after a failure so that later entries are still freed.
      ok = false;
    }
  }
  return ok;
}

// Copies the templates and allocates each entry; on failure every entry
// allocated so far is freed again and null is returned.
_wyx_buffer_v2_t* alloc_entries(wyx_network_context* ctx, const _wyx_buffer_v2_t* templates, uint32_t count,
                                uint32_t flags) {
  // At least one element is requested, so a null result means failure even for a network with no
  // inputs or no outputs.
  auto* entries = static_cast<_wyx_buffer_v2_t*>(std::calloc(count == 0 ? 1 : count, sizeof(_wyx_buffer_v2_t)));
  if (entries == nullptr) return nullptr;
  if (count != 0) std::memcpy(entries, templates, count * sizeof(_wyx_buffer_v2_t));
  for (uint32_t i = 0; i < count; ++i) {
    // The copied template may carry its own memory fields. Clearing them makes a non-null cpu_addr
    // after a failure mean that this call allocated it; only the size is carried over.
    std::memset(&entries[i].mem, 0, sizeof(entries[i].mem));
    entries[i].mem.size = templates[i].mem.size;
    if (wyx_controller_alloc_buffer(ctx, &entries[i], entries[i].desc.buffer_id, flags) != 0) {
      WYX_LOGE(ctx, "Couldn't allocate WYX buffer");
      // A DSP-mapping failure leaves the failed entry allocated too.
      if (entries[i].mem.cpu_addr != nullptr) wyx_controller_free_buffer(ctx, &entries[i]);
      // Passing i frees just the entries before the failed one: a failure at index 2 frees 0 and
      // 1.
      free_entries(ctx, entries, i);
      std::free(entries);
      return nullptr;
    }
  }
  return entries;
}

uint32_t alloc_group(const wyx_buffer_group_list* list, wyx_buffer_group** out) {
  auto* group = static_cast<wyx_buffer_group*>(std::calloc(1, sizeof(wyx_buffer_group)));
  if (group == nullptr) return 2;
  wyx_network_context* ctx = list->ctx;
  group->inputs = alloc_entries(ctx, list->input_desc, list->input_count, WYX_ALLOC_CACHED);
  if (group->inputs == nullptr) {
    std::free(group);
    return 2;
  }
  // Inputs are always allocated cached, outputs only when DMA is coherent or the context runs in
  // host mode.
  const uint32_t out_flags = (g_wyx_hw.dma_coherent || ctx->host_mode) ? WYX_ALLOC_CACHED : 0;
  group->outputs = alloc_entries(ctx, list->output_desc, list->output_count, out_flags);
  if (group->outputs == nullptr) {
    free_entries(ctx, group->inputs, list->input_count);
    std::free(group->inputs);
    std::free(group);
    return 2;
  }
  *out = group;
  return 0;
}

uint32_t free_group(const wyx_buffer_group_list* list, wyx_buffer_group* group) {
  if (group == nullptr) return 0;
  uint32_t status = 0;
  if (!free_entries(list->ctx, group->inputs, list->input_count)) {
    WYX_LOGE(list->ctx, "Problem in freeing input buffer list");
    status = 1;
  }
  if (!free_entries(list->ctx, group->outputs, list->output_count)) {
    WYX_LOGE(list->ctx, "Problem in freeing output buffer list");
    status = 1;
  }
  std::free(group->inputs);
  std::free(group->outputs);
  std::free(group);
  return status;
}

// Also serves half-built lists: the list is zeroed on allocation, so a member not yet created is
// null and skipped. Groups are not freed here; the caller does that first.
void release_list(wyx_buffer_group_list* list) {
  if (list->free_groups != nullptr) os_sem_destroy(list->free_groups);
  if (list->mutex != nullptr) os_mutex_destroy(list->mutex);
  std::free(list->slots);
  std::free(list);
}

}  // namespace

extern "C" {

uint32_t wyx_create_buffer_group_list(wyx_network_context* ctx, uint32_t group_count, uint32_t input_count,
                                      const _wyx_buffer_v2_t* input_desc, uint32_t output_count,
                                      const _wyx_buffer_v2_t* output_desc, wyx_buffer_group_list** out) {
  if (ctx == nullptr || out == nullptr || (input_count != 0 && input_desc == nullptr) ||
      (output_count != 0 && output_desc == nullptr))
    return 4;
  *out = nullptr;
  if (group_count > WYX_MAX_BUFFER_GROUPS) {
    WYX_LOGE(ctx, "Too many preallocated buffer groups: %u, at most %u", group_count, WYX_MAX_BUFFER_GROUPS);
    return 4;
  }
  auto* list = static_cast<wyx_buffer_group_list*>(std::calloc(1, sizeof(wyx_buffer_group_list)));
  if (list == nullptr) return 2;
  list->group_count = group_count;
  list->ctx = ctx;
  list->input_count = input_count;
  list->output_count = output_count;
  // The templates are borrowed, not copied. With a group count of 0 each acquire reads them again,
  // so they must outlive the list's use.
  list->input_desc = input_desc;
  list->output_desc = output_desc;
  if (os_sem_init(group_count, &list->free_groups) != 0 || os_mutex_create(&list->mutex) != 0) {
    release_list(list);
    return 2;
  }
  if (group_count != 0) {
    list->slots = static_cast<wyx_buffer_group_slot*>(std::calloc(group_count, sizeof(wyx_buffer_group_slot)));
    if (list->slots == nullptr) {
      release_list(list);
      return 2;
    }
    for (uint32_t i = 0; i < group_count; ++i) {
      const uint32_t status = alloc_group(list, &list->slots[i].group);
      if (status != 0) {
        // Slots before i hold complete groups; slot i holds none, since alloc_group cleans up
        // after itself.
        for (uint32_t k = 0; k < i; ++k) free_group(list, list->slots[k].group);
        release_list(list);
        return status;
      }
    }
  }
  *out = list;
  return 0;
}

uint32_t wyx_buffer_group_acquire(wyx_buffer_group_list* list, wyx_buffer_group** out) {
  if (out == nullptr) return 4;
  *out = nullptr;
  if (list == nullptr) return 4;
  if (list->group_count == 0) return alloc_group(list, out);
  // The wait comes before the mutex; a thread sleeping with the mutex held would block the release
  // it is waiting for.
  os_sem_down(list->free_groups);
  os_mutex_lock(list->mutex);
  for (uint32_t i = 0; i < list->group_count; ++i) {
    if (!list->slots[i].in_use) {
      list->slots[i].in_use = 1;
      *out = list->slots[i].group;
      os_mutex_unlock(list->mutex);
      return 0;
    }
  }
  os_mutex_unlock(list->mutex);
  WYX_LOGE(list->ctx, "Could not acquire a free group");
  // Returns the count taken above, as no slot was claimed for it.
  os_sem_up(list->free_groups);
  return 1;
}

uint32_t wyx_buffer_group_release(wyx_buffer_group_list* list, wyx_buffer_group* group) {
  if (list == nullptr) return 4;
  // Without a pool a null group is accepted and gives 0; with one, it is rejected below.
  if (list->group_count == 0) return free_group(list, group);
  os_mutex_lock(list->mutex);
  for (uint32_t i = 0; i < list->group_count; ++i) {
    // Requiring in_use rejects a second release of the same group, which would otherwise raise the
    // semaphore above the number of free slots.
    if (list->slots[i].group == group && group != nullptr && list->slots[i].in_use) {
      list->slots[i].in_use = 0;
      os_mutex_unlock(list->mutex);
      // Raised only after the slot is marked free, so a woken acquirer finds one.
      os_sem_up(list->free_groups);
      return 0;
    }
  }
  os_mutex_unlock(list->mutex);
  WYX_LOGE(list->ctx, "Invalid group for release");
  return 1;
}

uint32_t wyx_destroy_buffer_group_list(wyx_buffer_group_list* list) {
  if (list == nullptr) return 4;
  // Every group must be back before its buffers go.
  for (uint32_t i = 0; i < list->group_count; ++i) os_sem_down(list->free_groups);
  uint32_t status = 0;
  for (uint32_t i = 0; i < list->group_count; ++i) status |= free_group(list, list->slots[i].group);
  os_sem_destroy(list->free_groups);
  os_mutex_destroy(list->mutex);
  std::free(list->slots);
  list->slots = nullptr;
  list->free_groups = nullptr;
  list->mutex = nullptr;
  return status;
}

}  // extern "C"
