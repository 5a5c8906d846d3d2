#include "runtime/os_layer.h"

#include <pthread.h>
#include <sched.h>
#include <semaphore.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/wyx_memory_record.h"
#include "platform/wyx_platform.h"
#include "platform/ykm_npu_uapi.h"
#include "runtime/wyx_log.h"

struct os_signal {
  pthread_mutex_t mutex;
  uint8_t set;
  uint8_t generation;
  pthread_cond_t cond;
};

namespace {

// A semaphore operation, repeated while a signal interrupts it.
int sem_retried(int (*op)(sem_t*), sem_t* s) {
  int rc;
  do {
    rc = op(s);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

extern "C" {

uint32_t os_get_num_optimal_threads() { return 4; }

void os_set_thread_priority_max() {
  sched_param param{};
  param.sched_priority = sched_get_priority_max(SCHED_FIFO);
  const int set_status = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  int policy = 0;
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) {
    WYX_LOG(nullptr, WYX_LOG_INFO, "Couldn't retrieve thread params");
    return;
  }
  if (set_status != 0 || policy != SCHED_FIFO) WYX_LOG(nullptr, WYX_LOG_INFO, "Unsuccessful in setting thread priority");
}

uint32_t os_thread_create(void* (*start)(void*), void* arg, void** out_handle, uint32_t* out_word) {
  if (out_word == nullptr) return 1;
  auto* cell = static_cast<pthread_t*>(std::malloc(sizeof(pthread_t)));
  if (cell == nullptr) return 23;
  *out_word = 0;
  if (pthread_create(cell, nullptr, start, arg) != 0) {
    WYX_LOGE(nullptr, "Could not create thread");
    // No thread to join: the cell goes now, so no handle can be joined later.
    std::free(cell);
    if (out_handle != nullptr) *out_handle = nullptr;
    return 23;
  }
  if (out_handle != nullptr) *out_handle = cell;
  return 0;
}

uint32_t os_thread_destroy(void* handle) {
  if (handle == nullptr) return 0;
  auto* cell = static_cast<pthread_t*>(handle);
  if (pthread_join(*cell, nullptr) != 0) WYX_LOGE(nullptr, "Couldn't join thread");
  std::free(cell);
  return 0;
}

uint32_t os_thread_yield() {
  if (sched_yield() != 0) {
    WYX_LOGE(nullptr, "Problem in thread yield");
    return 2;
  }
  return 0;
}

uint32_t os_mutex_create(void** out) {
  if (out == nullptr) return 1;
  auto* m = static_cast<pthread_mutex_t*>(std::malloc(sizeof(pthread_mutex_t)));
  if (m == nullptr) return 6;
  *out = m;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_NORMAL);
  const int rc = pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) {
    WYX_LOGE(nullptr, "Problem in mutex creation");
    return 6;
  }
  return 0;
}

uint32_t os_mutex_destroy(void* m) {
  if (m == nullptr) return 0;
  if (pthread_mutex_destroy(static_cast<pthread_mutex_t*>(m)) != 0) WYX_LOGE(nullptr, "Mutex Destroy Problem");
  std::free(m);
  return 0;
}

uint32_t os_mutex_lock(void* m) {
  if (m == nullptr || pthread_mutex_lock(static_cast<pthread_mutex_t*>(m)) != 0) WYX_LOGE(nullptr, "Mutex Lock Problem");
  return 0;
}

uint32_t os_mutex_unlock(void* m) {
  if (m == nullptr || pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m)) != 0)
    WYX_LOGE(nullptr, "Mutex Unlock Problem");
  return 0;
}

uint32_t os_signal_create(os_signal** out) {
  if (out == nullptr) return 1;
  auto* s = static_cast<os_signal*>(std::malloc(sizeof(os_signal)));
  if (s == nullptr) return 6;
  if (pthread_cond_init(&s->cond, nullptr) != 0) {
    std::free(s);
    return 6;
  }
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_NORMAL);
  const int rc = pthread_mutex_init(&s->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) {
    pthread_cond_destroy(&s->cond);
    std::free(s);
    return 6;
  }
  s->set = 0;
  s->generation = 0;
  *out = s;
  return 0;
}

uint32_t os_signal_destroy(os_signal* s) {
  if (s == nullptr) return 0;
  bool failed = pthread_cond_destroy(&s->cond) != 0;
  if (!failed) failed = pthread_mutex_destroy(&s->mutex) != 0;
  std::free(s);
  return failed ? 6 : 0;
}

uint32_t os_signal_wait(os_signal* s) {
  if (s == nullptr) return 1;
  pthread_mutex_lock(&s->mutex);
  if (!s->set) {
    const uint8_t generation = s->generation;
    while (!s->set && s->generation == generation) pthread_cond_wait(&s->cond, &s->mutex);
  }
  pthread_mutex_unlock(&s->mutex);
  return 0;
}

uint32_t os_signal_clear(os_signal* s) {
  if (s == nullptr) return 1;
  pthread_mutex_lock(&s->mutex);
  s->set = 0;
  pthread_mutex_unlock(&s->mutex);
  return 0;
}

uint32_t os_signal_set(os_signal* s) {
  if (s == nullptr) return 1;
  pthread_mutex_lock(&s->mutex);
  s->set = 1;
  ++s->generation;
  pthread_cond_broadcast(&s->cond);
  pthread_mutex_unlock(&s->mutex);
  return 0;
}

uint32_t os_sem_init(uint32_t initial, void** out) {
  static_assert(sizeof(sem_t) <= 32, "semaphore cell");
  auto* s = static_cast<sem_t*>(std::malloc(sizeof(sem_t)));
  if (s == nullptr) return 6;
  if (sem_init(s, 0, initial) != 0) {
    std::free(s);
    return 2;
  }
  if (out == nullptr) {
    sem_destroy(s);
    std::free(s);
    return 1;
  }
  *out = s;
  return 0;
}

uint32_t os_sem_destroy(void* s) {
  if (s == nullptr) return 1;
  if (sem_destroy(static_cast<sem_t*>(s)) != 0) return 2;
  std::free(s);
  return 0;
}

uint32_t os_sem_up(void* s) {
  if (s == nullptr || sem_post(static_cast<sem_t*>(s)) != 0) return 2;
  return 0;
}

uint32_t os_sem_down(void* s) {
  if (s == nullptr) return 2;
  return sem_retried(sem_wait, static_cast<sem_t*>(s)) != 0 ? 2 : 0;
}

os_timestamp os_get_timestamp() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return os_timestamp{static_cast<int64_t>(ts.tv_sec), static_cast<int64_t>(ts.tv_nsec)};
}

os_timestamp wyx_controller_get_timestamp() { return os_get_timestamp(); }

int64_t os_get_timestamp_diff_us(int64_t start_sec, int64_t start_nsec, int64_t end_sec, int64_t end_nsec) {
  return (end_sec - start_sec) * 1000000 + (end_nsec - start_nsec) / 1000;
}

int64_t wyx_controller_get_timestamp_diff_us(int64_t start_sec, int64_t start_nsec, int64_t end_sec,
                                             int64_t end_nsec) {
  return os_get_timestamp_diff_us(start_sec, start_nsec, end_sec, end_nsec);
}

uint32_t os_mem_alloc(size_t size, void** out) {
  if (out == nullptr) return 1;
  *out = std::malloc(size);
  return *out == nullptr ? 5 : 0;
}

uint32_t os_mem_free(void* p) {
  if (p == nullptr) return 1;
  std::free(p);
  return 0;
}

uint32_t os_mem_set(void* p, uint8_t value, uint32_t count) {
  if (p == nullptr) return 1;
  std::memset(p, value, count);
  return 0;
}

uint32_t os_mem_copy(void* dst, const void* src, uint32_t count) {
  if (dst == nullptr || src == nullptr) return 1;
  std::memcpy(dst, src, count);
  return 0;
}

void* os_memcpy(void* dst, const void* src, size_t size) { return std::memcpy(dst, src, size); }

size_t os_memscpy(void* dst, size_t dst_size, const void* src, size_t src_size) {
  const size_t n = dst_size < src_size ? dst_size : src_size;
  std::memcpy(dst, src, n);
  return n;
}

size_t wyx_controller_memscpy(void* dst, size_t dst_size, const void* src, size_t src_size) {
  return os_memscpy(dst, dst_size, src, src_size);
}

int os_str_snprintf(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  return n;
}

char* os_str_utoa(uint32_t value, char* buffer, size_t size) {
  // A zero-sized buffer receives nothing, so nothing was produced.
  if (size == 0 || os_str_snprintf(buffer, size, "%u", value) < 1) return nullptr;
  return buffer;
}

size_t os_str_lcpy(char* dst, const char* src, size_t size) {
  const size_t len = std::strlen(src);
  if (size != 0) {
    const size_t n = len < size - 1 ? len : size - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
  }
  return len;
}

size_t os_str_lcat(char* dst, const char* src, size_t size) {
  size_t dst_len = 0;
  while (dst_len < size && dst[dst_len] != '\0') ++dst_len;
  if (dst_len == size) return size + std::strlen(src);
  return dst_len + os_str_lcpy(dst + dst_len, src, size - dst_len);
}

size_t os_str_len(const char* s) { return std::strlen(s); }

void os_platform_sync_start(const wyx_memory_record* record) {
  if (record == nullptr || record->fd == 0) return;
  uint64_t flags = DMA_BUF_SYNC_RW;
  if (wyx_platform::ioctl(record->fd, DMA_BUF_IOCTL_SYNC, &flags) != 0)
    WYX_LOGE(nullptr, "Failed DMA_BUF_IOCTL_SYNC start");
}

void os_platform_sync_end(const wyx_memory_record* record) {
  if (record == nullptr || record->fd == 0) return;
  uint64_t flags = DMA_BUF_SYNC_RW | DMA_BUF_SYNC_END;
  if (wyx_platform::ioctl(record->fd, DMA_BUF_IOCTL_SYNC, &flags) != 0) WYX_LOGE(nullptr, "Failed DMA_BUF_IOCTL_SYNC end");
}

void* os_platform_get_buffer_va(const wyx_memory_record* record) {
  return record == nullptr ? nullptr : record->cpu_addr;
}

uint32_t os_platform_convert_buffers_fastpath() { return 8; }

}  // extern "C"

float os_elapsed_ms(const os_timestamp& start, const os_timestamp& end) {
  return static_cast<float>(os_get_timestamp_diff_us(start.sec, start.nsec, end.sec, end.nsec)) / 1000.0f;
}

int64_t os_now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

uint32_t os_sem_try_down(void* s) {
  if (s == nullptr) return 2;
  if (sem_retried(sem_trywait, static_cast<sem_t*>(s)) == 0) return 0;
  return errno == EAGAIN ? 1 : 2;
}

int32_t os_current_cpu() { return sched_getcpu(); }
