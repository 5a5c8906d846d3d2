#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/ykm_npu_uapi.h"

// What the simulated NPU answers. The defaults describe a working
// accelerator: hardware 2.0 with one compute array, several executions in
// flight, DMA coherent, buffer-id bypass and every custom operation.
struct sim_npu_config {
  bool hw_version_refused = false;
  uint32_t hw_version = 0x20010000;
  bool features_refused = false;
  uint32_t features = WYX_NPU_FEATURE_MULTI_IN_FLIGHT | WYX_NPU_FEATURE_DMA_COHERENT;
  // Largest firmware-capability read answered: 8, 1, or 0 for none.
  uint32_t fw_caps_params = 8;
  uint32_t fw_caps[2] = {(1u << 1) | (4u << 8), 0x39D};

  // Chip-identifier files; absent unless given.
  bool soc_id_present = false;
  std::string soc_id;
  bool soc_id_fallback_present = false;
  std::string soc_id_fallback;
  bool soc_id_read_fails = false;

  bool remote_library_missing = false;
  std::set<std::string> failing_opens;
  bool fail_mmap = false;
};

// The NPU driver, the ION allocator and dma-buf memory, in-process. It
// checks every record as a driver would and counts what it is asked, so
// tests can see both what the runtime sent and that it was well formed.
// Descriptors are real (memfd) so mmap and close go to the kernel.
class sim_npu_device {
 public:
  struct mapping {
    int fd;
    uint32_t size;
    uint8_t* memory;  // the device's own view of the buffer
  };

  static sim_npu_device& instance();

  // Forgets configuration, failures and counters; open descriptors and
  // mappings stay valid.
  void reset(const sim_npu_config& config = sim_npu_config());
  void configure(const sim_npu_config& config);
  sim_npu_config config() const;

  // The request succeeds `after` more times, then fails until reset.
  void fail_request(unsigned long request, uint32_t after = 0);

  // Requests issued (valid or not), records refused as malformed, and why.
  uint32_t request_count(unsigned long request) const;
  uint32_t rejections() const;
  std::string last_rejection() const;
  uint32_t sync_starts() const;
  uint32_t sync_ends() const;
  uint32_t unbalanced_sync_ends() const;
  size_t live_dmabufs() const;
  size_t live_mappings() const;
  std::vector<wyx_npu_property> set_properties() const;
  // Device memory behind an accelerator address, or null.
  uint8_t* memory_at(uint32_t npu_addr, uint32_t size);

  // Seam entry points; `handled` is false for anything that is not the
  // device's, which then goes to the kernel.
  int open(const char* path, int flags, bool& handled);
  int close(int fd, bool& handled);
  int ioctl(int fd, unsigned long request, void* arg, bool& handled);
  bool file_exists(const char* path, bool& handled);
  bool refuse_mmap(int fd);
  bool remote_library_missing();

 private:
  enum class fd_kind { npu, ion, dmabuf, file };
  struct dmabuf {
    uint64_t length;
    uint32_t flags;
    uint32_t open_syncs;
  };

  sim_npu_device() = default;
  int reject(const char* why);
  bool should_fail(unsigned long request);
  int ion_alloc(ion_allocation_data* data);
  int map_buf(ykm_npu_map_buf* rec);
  int unmap_buf(const ykm_npu_unmap_buf* rec);
  int get_prop(wyx_npu_property* prop);
  int set_prop(const wyx_npu_property* prop);
  int dma_sync(int fd, const uint64_t* flags);
  int serve_file(const std::string& content);

  mutable std::mutex mutex_;
  sim_npu_config config_;
  std::map<int, fd_kind> fds_;
  std::map<int, dmabuf> dmabufs_;
  std::map<uint32_t, mapping> mappings_;
  uint32_t next_addr_ = 0x10000000;
  std::map<unsigned long, uint32_t> request_counts_;
  std::map<unsigned long, uint32_t> fail_after_;
  std::vector<wyx_npu_property> set_props_;
  std::set<uint32_t> networks_;
  uint32_t rejections_ = 0;
  std::string last_rejection_;
  uint32_t sync_starts_ = 0;
  uint32_t sync_ends_ = 0;
  uint32_t unbalanced_ends_ = 0;
};
