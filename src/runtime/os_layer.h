#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/wyx_export.h"

struct wyx_memory_record;

// Broadcast event. The generation lets a waiter that was parked at the time
// of a set leave even when the flag was cleared again before it woke.
struct os_signal;

struct os_timestamp {
  int64_t sec;
  int64_t nsec;
};

extern "C" {

WYX_EXPORT uint32_t os_get_num_optimal_threads();
WYX_EXPORT void os_set_thread_priority_max();
WYX_EXPORT uint32_t os_thread_create(void* (*start)(void*), void* arg, void** out_handle, uint32_t* out_word);
WYX_EXPORT uint32_t os_thread_destroy(void* handle);
WYX_EXPORT uint32_t os_thread_yield();

WYX_EXPORT uint32_t os_mutex_create(void** out);
WYX_EXPORT uint32_t os_mutex_destroy(void* m);
WYX_EXPORT uint32_t os_mutex_lock(void* m);
WYX_EXPORT uint32_t os_mutex_unlock(void* m);

WYX_EXPORT uint32_t os_signal_create(os_signal** out);
WYX_EXPORT uint32_t os_signal_destroy(os_signal* s);
WYX_EXPORT uint32_t os_signal_wait(os_signal* s);
WYX_EXPORT uint32_t os_signal_clear(os_signal* s);
WYX_EXPORT uint32_t os_signal_set(os_signal* s);

WYX_EXPORT uint32_t os_sem_init(uint32_t initial, void** out);
WYX_EXPORT uint32_t os_sem_destroy(void* s);
WYX_EXPORT uint32_t os_sem_up(void* s);
WYX_EXPORT uint32_t os_sem_down(void* s);

WYX_EXPORT os_timestamp os_get_timestamp();
WYX_EXPORT os_timestamp wyx_controller_get_timestamp();
WYX_EXPORT int64_t os_get_timestamp_diff_us(int64_t start_sec, int64_t start_nsec, int64_t end_sec, int64_t end_nsec);
WYX_EXPORT int64_t wyx_controller_get_timestamp_diff_us(int64_t start_sec, int64_t start_nsec, int64_t end_sec,
                                                       int64_t end_nsec);

WYX_EXPORT uint32_t os_mem_alloc(size_t size, void** out);
WYX_EXPORT uint32_t os_mem_free(void* p);
WYX_EXPORT uint32_t os_mem_set(void* p, uint8_t value, uint32_t count);
WYX_EXPORT uint32_t os_mem_copy(void* dst, const void* src, uint32_t count);
WYX_EXPORT void* os_memcpy(void* dst, const void* src, size_t size);
WYX_EXPORT size_t os_memscpy(void* dst, size_t dst_size, const void* src, size_t src_size);
WYX_EXPORT size_t wyx_controller_memscpy(void* dst, size_t dst_size, const void* src, size_t src_size);

WYX_EXPORT int os_str_snprintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
WYX_EXPORT char* os_str_utoa(uint32_t value, char* buffer, size_t size);
WYX_EXPORT size_t os_str_lcpy(char* dst, const char* src, size_t size);
WYX_EXPORT size_t os_str_lcat(char* dst, const char* src, size_t size);
WYX_EXPORT size_t os_str_len(const char* s);

WYX_EXPORT void os_platform_sync_start(const wyx_memory_record* record);
WYX_EXPORT void os_platform_sync_end(const wyx_memory_record* record);
WYX_EXPORT void* os_platform_get_buffer_va(const wyx_memory_record* record);
WYX_EXPORT uint32_t os_platform_convert_buffers_fastpath();

}  // extern "C"

// Milliseconds between two timestamps as the controller prints them.
float os_elapsed_ms(const os_timestamp& start, const os_timestamp& end);

// Nanoseconds on the monotonic clock, for measuring short steps.
int64_t os_now_ns();

// The processor the calling thread runs on, -1 when unknown.
int32_t os_current_cpu();

// Takes a count of the semaphore if it has one, without waiting: 0 when a
// count was taken, 1 when there was none, 2 for a bad semaphore.
uint32_t os_sem_try_down(void* s);
