#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/sim_npu_address_space.h"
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

  // Address space of freed mappings kept out of use (see
  // sim_npu_address_space); a test that wants addresses reused soon lowers it.
  uint64_t address_quarantine_bytes = sim_npu_address_space::kQuarantineBytes;

  // Firmware statistics written on execution: ticks of the 19.2 MHz counter.
  uint32_t layer_ticks = 1920;
  uint32_t overall_extra_ticks = 960;
};

// One buffer of an execute request, resolved to the device's memory.
struct sim_exec_buffer {
  uint32_t npu_addr;
  uint32_t word;  // buffer id, or the byte size in a several-batch request
  uint8_t* memory;
  uint32_t available;  // bytes from npu_addr to the end of its mapping
};

struct sim_loaded_network {
  uint32_t handle;
  ykm_npu_load_network_v2 record;
  std::vector<wyx_patch_entry> entries;
};

struct sim_exec_request {
  uint32_t network_handle;
  uint32_t flags;
  uint32_t batch_count;  // 1 unless several batches come in one request
  std::vector<sim_exec_buffer> buffers;
  sim_loaded_network network;
};

// Produces a network's outputs from its inputs; nonzero fails the request.
using sim_exec_hook = std::function<int(const sim_exec_request&)>;

// The NPU driver, the ION allocator and dma-buf memory, in-process. It
// checks every record as a driver would and counts what it is asked, so
// tests can see both what the runtime sent and that it was well formed.
// Descriptors are real (memfd) so mmap and close go to the kernel.
//
// Locking follows a driver's: each open NPU descriptor has its own lock over
// what it was asked, each dma-buf its own over its cache brackets, and the
// descriptor table, the accelerator's address map and the table of loaded
// networks (one for the device: the DSP side executes networks that the host
// loaded) are read-mostly tables that requests only read. No lock is common to all
// requests, so the device neither serialises callers nor orders their
// threads (which would hide the runtime's own races from the sanitizer).
class sim_npu_device {
 public:
  // The device, started on first use with the hardware version that
  // WYX_SIM_HW names.
  static sim_npu_device& instance();

  // The version a device started with WYX_SIM_HW set to `setting` reports:
  // "1.1" or "2.0" (one compute array), and 2.0 when unset (null). False
  // for any other value, with the reason in `refusal`; a device started so
  // refuses to open, after printing the reason to standard error.
  static bool hw_version_of(const char* setting, uint32_t& version, std::string& refusal);

  // Forgets configuration, failures, counters and the last load and
  // execute records; open descriptors, mappings and networks stay valid.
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
  // Descriptors of the NPU and the ION device that are open.
  size_t open_devices() const;
  std::vector<wyx_npu_property> set_properties() const;
  // Device memory behind an accelerator address, or null.
  uint8_t* memory_at(uint32_t npu_addr, uint32_t size);

  // Execution: the hook is called without any lock, so requests of several
  // threads overlap as they would on the accelerator.
  void set_exec_hook(sim_exec_hook hook);
  std::vector<sim_loaded_network> loaded_networks() const;
  sim_loaded_network last_load() const;
  uint32_t executions() const;
  uint32_t max_concurrent_executions() const;
  ykm_npu_exec_network_v2 last_exec() const;
  std::vector<ykm_npu_buffer_entry> last_exec_entries() const;

  // Seam entry points; `handled` is false for anything that is not the
  // device's, which then goes to the kernel.
  int open(const char* path, int flags, bool& handled);
  int close(int fd, bool& handled);
  int ioctl(int fd, unsigned long request, void* arg, bool& handled);
  bool file_exists(const char* path, bool& handled);
  bool refuse_mmap(int fd);
  bool remote_library_missing();

 private:
  enum class fd_kind { none, npu, ion, dmabuf, file };
  struct dmabuf {
    uint64_t length;
    uint32_t flags;
    std::mutex mutex;  // over open_syncs and view
    uint32_t open_syncs = 0;
    // The device's own view of the whole buffer, made at its first
    // accelerator mapping and kept while anything holds the buffer, so
    // mapping and unmapping it again costs the kernel nothing.
    uint8_t* view = nullptr;
    ~dmabuf();
  };
  // One open NPU descriptor: what it was last asked (stamped, so the
  // device-wide last one can be found).
  struct npu_state {
    std::mutex mutex;
    uint64_t load_stamp = 0;
    sim_loaded_network last_load{};
    uint64_t exec_stamp = 0;
    ykm_npu_exec_network_v2 last_exec{};
    std::vector<ykm_npu_buffer_entry> last_exec_entries;
  };
  struct descriptor {
    fd_kind kind;
    std::shared_ptr<npu_state> npu;
    std::shared_ptr<dmabuf> buf;
  };
  struct mapping {
    int fd;
    uint32_t size;
    uint8_t* memory;  // the dma-buf's view
    std::shared_ptr<dmabuf> buf;
    std::atomic<uint32_t> executing{0};  // requests that use it right now
  };
  using mapping_ptr = std::shared_ptr<mapping>;

  sim_npu_device() = default;
  void start_from_environment();
  void apply_quarantine(uint64_t bytes);
  // The record of the open NPU descriptor that was stamped last.
  template <typename T>
  T latest(uint64_t npu_state::*stamp, T npu_state::*record) const {
    std::shared_lock<std::shared_mutex> lock(fds_mutex_);
    uint64_t newest = 0;
    T out{};
    for (const auto& d : fds_) {
      if (d.second.npu == nullptr) continue;
      std::lock_guard<std::mutex> npu_lock(d.second.npu->mutex);
      if ((*d.second.npu).*stamp > newest) newest = (*d.second.npu).*stamp, out = (*d.second.npu).*record;
    }
    return out;
  }
  int reject(const char* why);
  bool should_fail(unsigned long request);
  std::atomic<uint32_t>* counter_of(unsigned long request) const;
  // The descriptor, of kind none when the device does not own the number.
  descriptor find(int fd) const;
  int add_descriptor(int fd, descriptor d);
  // The mapping that holds the address, or null; `claim` marks it in use
  // by an execution under the same lock.
  mapping_ptr mapping_of(uint32_t npu_addr, uint32_t& available, bool claim = false) const;
  int ion_alloc(ion_allocation_data* data);
  // The dma-buf's view, made on first use; null when it cannot be mapped.
  static uint8_t* view_of(dmabuf& buf, int fd);
  int map_buf(ykm_npu_map_buf* rec);
  int unmap_buf(const ykm_npu_unmap_buf* rec);
  int get_prop(wyx_npu_property* prop);
  int set_prop(const wyx_npu_property* prop);
  int dma_sync(dmabuf& buf, const uint64_t* flags);
  int load_network(npu_state& npu, ykm_npu_load_network_v2* rec);
  int unload_network(const ykm_npu_unload_network* rec);
  int exec_network(npu_state& npu, const ykm_npu_exec_network_v2* rec);
  int serve_file(const std::string& content);

  // Configuration and the execute hook: written by tests, read by requests.
  mutable std::shared_mutex config_mutex_;
  sim_npu_config config_;
  sim_exec_hook exec_hook_;

  mutable std::shared_mutex fds_mutex_;
  std::map<int, descriptor> fds_;

  // Over the mapping table and the addresses, so an address is handed out
  // again only after its old mapping has left the table.
  mutable std::shared_mutex mappings_mutex_;
  std::map<uint32_t, mapping_ptr> mappings_;
  sim_npu_address_space addresses_;
  std::atomic<uint32_t> next_handle_{1};
  std::atomic<uint64_t> stamp_{0};

  // Failure injection; the flag spares requests the lock while none is set.
  std::atomic<bool> failures_set_{false};
  std::mutex failures_mutex_;
  std::map<unsigned long, uint32_t> fail_after_;

  mutable std::shared_mutex networks_mutex_;
  std::map<uint32_t, sim_loaded_network> networks_;

  // Properties set, in order (only tests read them).
  mutable std::mutex props_mutex_;
  std::vector<wyx_npu_property> set_props_;

  // Counters. Relaxed: they order nothing between the threads they count.
  mutable std::atomic<uint32_t> known_counts_[9] = {};
  mutable std::mutex other_counts_mutex_;
  std::map<unsigned long, uint32_t> other_counts_;
  std::atomic<uint32_t> executions_{0};
  std::atomic<uint32_t> running_{0};
  std::atomic<uint32_t> max_running_{0};
  std::atomic<uint32_t> rejections_{0};
  mutable std::mutex rejection_mutex_;
  std::string last_rejection_;
  std::atomic<uint32_t> sync_starts_{0};
  std::atomic<uint32_t> sync_ends_{0};
  std::atomic<uint32_t> unbalanced_ends_{0};
};
