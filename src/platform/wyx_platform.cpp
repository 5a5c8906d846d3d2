#include "platform/wyx_platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gwobrpc_api.h"
#include "platform/libgwobrpc/gwobrpc_sim.h"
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
// Directories the main program searches, its run path included. A plain
// dlopen resolves the run path of its caller, which is not the program when
// a sanitizer's interceptor stands in between.
std::vector<std::string> program_search_path() {
  std::vector<std::string> dirs;
  void* self = ::dlopen(nullptr, RTLD_NOW);
  if (self == nullptr) return dirs;
  Dl_serinfo size_info;
  if (::dlinfo(self, RTLD_DI_SERINFOSIZE, &size_info) == 0 && size_info.dls_size >= sizeof(Dl_serinfo)) {
    std::vector<unsigned char> storage(size_info.dls_size);
    auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
    *info = size_info;
    if (::dlinfo(self, RTLD_DI_SERINFO, info) == 0)
      for (unsigned i = 0; i < info->dls_cnt; ++i) dirs.emplace_back(info->dls_serpath[i].dls_name);
  }
  ::dlclose(self);
  return dirs;
}

// The folder of the object this code is linked into (the runtime library,
// or a program that links the runtime statically), found from one of its
// own symbols; empty when the loader cannot say.
std::string own_folder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(&own_folder), &info) == 0 || info.dli_fname == nullptr) return {};
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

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
  // By name first, so that a device takes its system library; then from
  // the folders of the program's search path and from the runtime's own
  // folder, which a plain dlopen does not search when a sanitizer's
  // interceptor is its caller, nor when neither the program's run path nor
  // the environment names it.
  void* handle = ::dlopen(name, flags);
  if (handle == nullptr && name != nullptr && std::strchr(name, '/') == nullptr) {
    std::vector<std::string> dirs = program_search_path();
    const std::string own = own_folder();
    if (!own.empty()) dirs.push_back(own);
    for (const std::string& dir : dirs) {
      handle = ::dlopen((dir + "/" + name).c_str(), flags);
      if (handle != nullptr) break;
    }
    if (handle == nullptr) return ::dlopen(name, flags);  // leaves the loader's own error text
  }
#if WYX_SIMULATED_DEVICE
  // The DSP skeleton stand-in drives the same simulated NPU as this process.
  if (handle != nullptr)
    if (auto attach = reinterpret_cast<gwobrpc_sim_attach_t>(::dlsym(handle, "gwobrpc_sim_attach"))) {
      static const gwobrpc_npu_ops ops = [] {
        gwobrpc_npu_ops o;
        o.open = &wyx_platform::open;
        o.ioctl = &wyx_platform::ioctl;
        o.close = &wyx_platform::close;
        return o;
      }();
      attach(&ops);
    }
#endif
  return handle;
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
