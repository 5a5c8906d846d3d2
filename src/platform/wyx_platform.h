#pragma once

#include <cstddef>

// The one seam through which the runtime reaches the device: the NPU and
// ION devices, their requests, dma-buf mappings, the system files and the
// remote-call library. Whether a call goes to the kernel or to the
// simulated device is decided behind these functions, in one place.
namespace wyx_platform {

int open(const char* path, int flags);
int close(int fd);
int ioctl(int fd, unsigned long request, void* arg);
long read(int fd, void* buffer, size_t size);
bool file_exists(const char* path);
void* mmap(size_t length, int prot, int flags, int fd);
int munmap(void* address, size_t length);

void* dlopen(const char* name, int flags);
void* dlsym(void* handle, const char* symbol);
int dlclose(void* handle);
const char* dlerror();

}  // namespace wyx_platform
