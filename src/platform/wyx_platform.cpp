#include "platform/wyx_platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sim_npu_device.h"

// The single decision between the kernel and the simulated device. On the
// target every call goes to the kernel; elsewhere the simulated device takes
// the calls that concern it and passes the rest on.
#if defined(__ANDROID__)
#define WYX_SIMULATED_DEVICE 0
#else
#define WYX_SIMULATED_DEVICE 1
#endif

namespace wyx_platform {

namespace {
#if WYX_SIMULATED_DEVICE
sim_npu_device& sim() { return sim_npu_device::instance(); }
thread_local const char* sim_dlerror = nullptr;
#endif
}  // namespace

int open(const char* path, int flags) {
#if WYX_SIMULATED_DEVICE
  bool handled = false;
  const int fd = sim().open(path, flags, handled);
  if (handled) return fd;
#endif
  return ::open(path, flags | O_CLOEXEC);
}

int close(int fd) {
#if WYX_SIMULATED_DEVICE
  bool handled = false;
  const int rc = sim().close(fd, handled);
  if (handled) return rc;
#endif
  return ::close(fd);
}

int ioctl(int fd, unsigned long request, void* arg) {
#if WYX_SIMULATED_DEVICE
  bool handled = false;
  const int rc = sim().ioctl(fd, request, arg, handled);
  if (handled) return rc;
#endif
  return ::ioctl(fd, request, arg);
}

long read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }

bool file_exists(const char* path) {
#if WYX_SIMULATED_DEVICE
  bool handled = false;
  const bool exists = sim().file_exists(path, handled);
  if (handled) return exists;
#endif
  struct stat st {};
  return ::stat(path, &st) == 0;
}

void* mmap(size_t length, int prot, int flags, int fd) {
#if WYX_SIMULATED_DEVICE
  if (sim().refuse_mmap(fd)) return MAP_FAILED;
#endif
  return ::mmap(nullptr, length, prot, flags, fd, 0);
}

int munmap(void* address, size_t length) { return ::munmap(address, length); }

void* dlopen(const char* name, int flags) {
#if WYX_SIMULATED_DEVICE
  if (sim().remote_library_missing()) {
    sim_dlerror = "cannot open shared object file: No such file or directory";
    return nullptr;
  }
  sim_dlerror = nullptr;
#endif
  return ::dlopen(name, flags);
}

void* dlsym(void* handle, const char* symbol) { return ::dlsym(handle, symbol); }

int dlclose(void* handle) { return ::dlclose(handle); }

const char* dlerror() {
#if WYX_SIMULATED_DEVICE
  if (sim_dlerror != nullptr) {
    const char* e = sim_dlerror;
    sim_dlerror = nullptr;
    return e;
  }
#endif
  return ::dlerror();
}

}  // namespace wyx_platform
