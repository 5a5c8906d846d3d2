#include "platform/sim_npu_device.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

sim_npu_device& sim_npu_device::instance() {
  static sim_npu_device device;
  return device;
}

void sim_npu_device::reset(const sim_npu_config& config) {
  std::lock_guard<std::mutex> lock(mutex_);
  config_ = config;
  request_counts_.clear();
  fail_after_.clear();
  set_props_.clear();
  rejections_ = 0;
  last_rejection_.clear();
  sync_starts_ = 0;
  sync_ends_ = 0;
  unbalanced_ends_ = 0;
  exec_hook_ = nullptr;
  executions_ = 0;
  max_running_ = 0;
  last_exec_ = ykm_npu_exec_network_v2{};
  last_exec_entries_.clear();
  last_load_ = sim_loaded_network{};
}

void sim_npu_device::configure(const sim_npu_config& config) {
  std::lock_guard<std::mutex> lock(mutex_);
  config_ = config;
}

sim_npu_config sim_npu_device::config() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_;
}

void sim_npu_device::fail_request(unsigned long request, uint32_t after) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_after_[request] = after;
}

uint32_t sim_npu_device::request_count(unsigned long request) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = request_counts_.find(request);
  return it == request_counts_.end() ? 0 : it->second;
}

uint32_t sim_npu_device::rejections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rejections_;
}

std::string sim_npu_device::last_rejection() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_rejection_;
}

uint32_t sim_npu_device::sync_starts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sync_starts_;
}

uint32_t sim_npu_device::unbalanced_sync_ends() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return unbalanced_ends_;
}

uint32_t sim_npu_device::sync_ends() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sync_ends_;
}

size_t sim_npu_device::live_dmabufs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dmabufs_.size();
}

size_t sim_npu_device::live_mappings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mappings_.size();
}

std::vector<wyx_npu_property> sim_npu_device::set_properties() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_props_;
}

void sim_npu_device::set_exec_hook(sim_exec_hook hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  exec_hook_ = std::move(hook);
}

std::vector<sim_loaded_network> sim_npu_device::loaded_networks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<sim_loaded_network> out;
  for (const auto& n : networks_) out.push_back(n.second);
  return out;
}

sim_loaded_network sim_npu_device::last_load() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_load_;
}

uint32_t sim_npu_device::executions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return executions_;
}

uint32_t sim_npu_device::max_concurrent_executions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return max_running_;
}

ykm_npu_exec_network_v2 sim_npu_device::last_exec() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_exec_;
}

std::vector<ykm_npu_buffer_entry> sim_npu_device::last_exec_entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_exec_entries_;
}

const sim_npu_device::mapping* sim_npu_device::mapping_of(uint32_t npu_addr, uint32_t& available) const {
  auto it = mappings_.upper_bound(npu_addr);
  if (it == mappings_.begin()) return nullptr;
  --it;
  const uint64_t offset = npu_addr - it->first;
  if (offset >= it->second.size) return nullptr;
  available = static_cast<uint32_t>(it->second.size - offset);
  return &it->second;
}

uint8_t* sim_npu_device::memory_at(uint32_t npu_addr, uint32_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = mappings_.upper_bound(npu_addr);
  if (it == mappings_.begin()) return nullptr;
  --it;
  const uint64_t offset = npu_addr - it->first;
  if (offset + size > it->second.size) return nullptr;
  return it->second.memory + offset;
}

int sim_npu_device::reject(const char* why) {
  ++rejections_;
  last_rejection_ = why;
  errno = EINVAL;
  return -1;
}

bool sim_npu_device::should_fail(unsigned long request) {
  auto it = fail_after_.find(request);
  if (it == fail_after_.end()) return false;
  if (it->second > 0) {
    --it->second;
    return false;
  }
  return true;
}

int sim_npu_device::serve_file(const std::string& content) {
  const int fd = memfd_create("sim-sysfs", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
      ::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return -1;
  }
  fds_[fd] = fd_kind::file;
  return fd;
}

int sim_npu_device::open(const char* path, int /*flags*/, bool& handled) {
  const std::string p = path == nullptr ? "" : path;
  const bool npu = p == YKM_NPU_DEVICE_PATH, ion = p == ION_DEVICE_PATH;
  const bool soc = p == SOC_ID_PATH, soc_fallback = p == SOC_ID_FALLBACK_PATH;
  handled = npu || ion || soc || soc_fallback;
  if (!handled) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  if (config_.failing_opens.count(p) != 0) {
    errno = ENOENT;
    return -1;
  }
  if (soc || soc_fallback) {
    const bool present = soc ? config_.soc_id_present : config_.soc_id_fallback_present;
    if (!present) {
      errno = ENOENT;
      return -1;
    }
    if (config_.soc_id_read_fails) {
      // A descriptor that cannot be read: a directory-like refusal.
      const int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) fds_[fd] = fd_kind::file;
      return fd;
    }
    return serve_file(soc ? config_.soc_id : config_.soc_id_fallback);
  }
  const int fd = memfd_create(npu ? "ykm_npu" : "ion", MFD_CLOEXEC);
  if (fd >= 0) fds_[fd] = npu ? fd_kind::npu : fd_kind::ion;
  return fd;
}

int sim_npu_device::close(int fd, bool& handled) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = fds_.find(fd);
  handled = it != fds_.end();
  if (!handled) return -1;
  fds_.erase(it);
  dmabufs_.erase(fd);
  return ::close(fd);
}

bool sim_npu_device::file_exists(const char* path, bool& handled) {
  const std::string p = path == nullptr ? "" : path;
  handled = p == SOC_ID_PATH || p == SOC_ID_FALLBACK_PATH;
  std::lock_guard<std::mutex> lock(mutex_);
  return p == SOC_ID_PATH ? config_.soc_id_present : config_.soc_id_fallback_present;
}

bool sim_npu_device::refuse_mmap(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_.fail_mmap && dmabufs_.count(fd) != 0;
}

bool sim_npu_device::remote_library_missing() {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_.remote_library_missing;
}

int sim_npu_device::ioctl(int fd, unsigned long request, void* arg, bool& handled) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = fds_.find(fd);
  handled = it != fds_.end();
  if (!handled) return -1;
  ++request_counts_[request];
  if (arg == nullptr) return reject("null record");
  const fd_kind kind = it->second;
  if (kind == fd_kind::dmabuf) {
    if (request != DMA_BUF_IOCTL_SYNC) return reject("request not known on a dma-buf");
    if (should_fail(request)) return (errno = EIO, -1);
    return dma_sync(fd, static_cast<const uint64_t*>(arg));
  }
  if (kind == fd_kind::ion) {
    if (request != ION_IOC_ALLOC) return reject("request not known on the ION device");
    if (should_fail(request)) return (errno = ENOMEM, -1);
    return ion_alloc(static_cast<ion_allocation_data*>(arg));
  }
  if (kind != fd_kind::npu) return reject("request on a descriptor that is no device");
  if (should_fail(request)) return (errno = EIO, -1);
  switch (request) {
    case YKM_NPU_MAP_BUF:
      return map_buf(static_cast<ykm_npu_map_buf*>(arg));
    case YKM_NPU_UNMAP_BUF:
      return unmap_buf(static_cast<const ykm_npu_unmap_buf*>(arg));
    case YKM_NPU_GET_PROP:
      return get_prop(static_cast<wyx_npu_property*>(arg));
    case YKM_NPU_SET_PROP:
      return set_prop(static_cast<const wyx_npu_property*>(arg));
    case YKM_NPU_LOAD_NETWORK_V2:
      return load_network(static_cast<ykm_npu_load_network_v2*>(arg));
    case YKM_NPU_UNLOAD_NETWORK:
      return unload_network(static_cast<const ykm_npu_unload_network*>(arg));
    case YKM_NPU_EXEC_NETWORK_V2:
      return exec_network(lock, static_cast<const ykm_npu_exec_network_v2*>(arg));
    default:
      return reject("request not known on the NPU");
  }
}

int sim_npu_device::ion_alloc(ion_allocation_data* data) {
  if (data->len == 0 || data->len % 4096 != 0 || data->len > (1ull << 32)) return reject("ION length");
  if (data->heap_id_mask != ION_HEAP_MASK_SYSTEM) return reject("ION heap mask");
  if (data->flags > 1) return reject("ION flags");
  if (data->unused != 0) return reject("ION reserved word");
  const int fd = memfd_create("dmabuf", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (::ftruncate(fd, static_cast<off_t>(data->len)) != 0) {
    ::close(fd);
    return -1;
  }
  fds_[fd] = fd_kind::dmabuf;
  dmabufs_[fd] = dmabuf{data->len, data->flags, 0};
  data->fd = static_cast<uint32_t>(fd);
  return 0;
}

int sim_npu_device::map_buf(ykm_npu_map_buf* rec) {
  auto buf = dmabufs_.find(rec->fd);
  if (buf == dmabufs_.end()) return reject("map of an unknown dma-buf");
  if (rec->size == 0 || rec->size % 4096 != 0 || rec->size > buf->second.length) return reject("map size");
  if (static_cast<uint64_t>(next_addr_) + rec->size + 4096 > 0xFFFFF000ull) return (errno = ENOMEM, -1);
  void* memory = ::mmap(nullptr, rec->size, PROT_READ | PROT_WRITE, MAP_SHARED, rec->fd, 0);
  if (memory == MAP_FAILED) return -1;
  const uint32_t addr = next_addr_;
  // Addresses are never reused, and a guard page separates neighbours, so a
  // stale address never names a live buffer.
  next_addr_ += rec->size + 4096;
  mappings_[addr] = mapping{rec->fd, rec->size, static_cast<uint8_t*>(memory)};
  rec->npu_addr = addr;
  return 0;
}

int sim_npu_device::unmap_buf(const ykm_npu_unmap_buf* rec) {
  if (rec->reserved != 0) return reject("unmap reserved word");
  if (rec->npu_addr > 0xFFFFFFFFull) return reject("unmap address");
  auto it = mappings_.find(static_cast<uint32_t>(rec->npu_addr));
  if (it == mappings_.end()) return reject("unmap of an unknown address");
  if (it->second.fd != rec->fd || dmabufs_.count(rec->fd) == 0) return reject("unmap with a stale descriptor");
  ::munmap(it->second.memory, it->second.size);
  mappings_.erase(it);
  return 0;
}

int sim_npu_device::get_prop(wyx_npu_property* prop) {
  if (prop->network_handle != 0) return reject("device property with a network handle");
  switch (prop->prop_id) {
    case WYX_NPU_PROP_HW_VERSION:
      if (prop->num_params != 1) return reject("hardware version parameter count");
      if (config_.hw_version_refused) return (errno = ENOTTY, -1);
      prop->params[0] = config_.hw_version;
      return 0;
    case WYX_NPU_PROP_FEATURES:
      if (prop->num_params != 1) return reject("feature parameter count");
      if (config_.features_refused) return (errno = ENOTTY, -1);
      prop->params[0] = config_.features;
      return 0;
    case WYX_NPU_PROP_FW_CAPS:
      if (prop->num_params != 8 && prop->num_params != 1) return reject("firmware capability parameter count");
      if (prop->num_params > config_.fw_caps_params) return (errno = ENOTTY, -1);
      std::memset(prop->params, 0, sizeof(prop->params));
      prop->params[0] = config_.fw_caps[0];
      if (prop->num_params == 8) prop->params[1] = config_.fw_caps[1];
      return 0;
    default:
      return reject("unknown property");
  }
}

int sim_npu_device::set_prop(const wyx_npu_property* prop) {
  if (prop->prop_id != WYX_NPU_PROP_POWER && prop->prop_id != WYX_NPU_PROP_DCVS) return reject("unknown property");
  if (prop->num_params != 1) return reject("property parameter count");
  if (prop->network_handle != 0 && networks_.count(prop->network_handle) == 0) return reject("unknown network handle");
  set_props_.push_back(*prop);
  return 0;
}

int sim_npu_device::dma_sync(int fd, const uint64_t* flags) {
  const uint64_t f = *flags;
  if ((f & ~uint64_t{7}) != 0 || (f & DMA_BUF_SYNC_RW) == 0) return reject("sync flags");
  dmabuf& buf = dmabufs_.at(fd);
  if (f & DMA_BUF_SYNC_END) {
    // The kernel accepts an end without a start; it is counted apart so
    // tests can still see whether every access was bracketed.
    if (buf.open_syncs == 0) ++unbalanced_ends_;
    else --buf.open_syncs;
    ++sync_ends_;
  } else {
    ++buf.open_syncs;
    ++sync_starts_;
  }
  return 0;
}

int sim_npu_device::load_network(ykm_npu_load_network_v2* rec) {
  if (rec->reserved0 != 0 || rec->reserved1 != 0) return reject("load reserved words");
  if ((rec->flags & ~(YKM_NPU_LOAD_DUAL_BLOB | YKM_NPU_LOAD_BUFFER_ID_BYPASS)) != 0) return reject("load flags");
  if (rec->blob_npu_addr > 0xFFFFFFFFull) return reject("load blob address");
  auto it = mappings_.find(static_cast<uint32_t>(rec->blob_npu_addr));
  if (it == mappings_.end() || it->second.fd != static_cast<int>(rec->blob_fd) || dmabufs_.count(it->second.fd) == 0)
    return reject("load blob is not a mapped dma-buf");
  const bool dual = (rec->flags & YKM_NPU_LOAD_DUAL_BLOB) != 0;
  const uint64_t copies = dual ? 2 : 1;
  if (rec->blob_size < 64 || copies * rec->blob_size > it->second.size) return reject("load blob size");
  const uint8_t* blob = it->second.memory;
  uint32_t version = 0, header = 0, first_chunk = 0;
  std::memcpy(&version, blob + 8, 4);
  std::memcpy(&header, blob + 4, 4);
  std::memcpy(&first_chunk, blob + 20, 4);
  if (std::memcmp(blob, "StAr", 4) != 0 || version == 0x00010001 || (version >> 16) > 2) return reject("load blob magic");
  if (static_cast<uint64_t>(header) + first_chunk != rec->header_size || rec->header_size > rec->blob_size)
    return reject("load header size");
  if ((rec->num_patch_entries == 0) != (rec->patch_entries == 0)) return reject("load patch entry array");
  if (rec->num_patch_entries > 65536) return reject("load patch entry count");
  const auto* entries = reinterpret_cast<const wyx_patch_entry*>(static_cast<uintptr_t>(rec->patch_entries));
  std::vector<wyx_patch_entry> kept(entries, entries + rec->num_patch_entries);
  const size_t locations = dual ? kept.size() - (kept.empty() ? 0 : 1) : kept.size();
  if (dual && (kept.empty() || kept.back().buffer_id != rec->blob_npu_addr + rec->blob_size || kept.back().chunk_id != 0 ||
               kept.back().width != 0 || kept.back().location != 0))
    return reject("load second blob entry");
  for (size_t i = 0; i < locations; ++i) {
    const wyx_patch_entry& e = kept[i];
    if (e.width == 0 || e.width > 16 || e.bit_count == 0 || e.bit_count > 32 || e.bit_offset + e.bit_count > 8 * e.width ||
        static_cast<uint64_t>(e.location) + e.width > rec->blob_size)
      return reject("load patch entry");
  }
  const uint32_t handle = next_handle_++;
  rec->network_handle = handle;
  sim_loaded_network net{handle, *rec, std::move(kept)};
  networks_[handle] = net;
  last_load_ = net;
  return 0;
}

int sim_npu_device::unload_network(const ykm_npu_unload_network* rec) {
  if (networks_.erase(rec->network_handle) == 0) return reject("unload of an unknown network");
  return 0;
}

int sim_npu_device::exec_network(std::unique_lock<std::mutex>& lock, const ykm_npu_exec_network_v2* rec) {
  auto net = networks_.find(rec->network_handle);
  if (net == networks_.end()) return reject("execute of an unknown network");
  if (rec->reserved0 != 0 || rec->reserved1 != 0) return reject("execute reserved words");
  const uint32_t flags = rec->flags;
  if (flags != 0 && flags != YKM_NPU_EXEC_STATS_OVERALL && flags != YKM_NPU_EXEC_STATS_LAYERS &&
      flags != YKM_NPU_EXEC_MULTI_BATCH)
    return reject("execute flags");
  const uint32_t layers = net->second.record.layer_count;
  uint64_t stats_needed = 0;
  if (flags == YKM_NPU_EXEC_STATS_OVERALL) stats_needed = 8;
  if (flags == YKM_NPU_EXEC_STATS_LAYERS) stats_needed = 8 + 4ull * layers;
  if (stats_needed == 0 && (rec->stats_buffer != 0 || rec->stats_size != 0)) return reject("execute statistics buffer");
  if (stats_needed != 0 && (rec->stats_buffer == 0 || rec->stats_size < stats_needed))
    return reject("execute statistics size");
  if (rec->num_buffer_entries == 0 || rec->buffer_entries == 0 || rec->num_buffer_entries > 4096)
    return reject("execute buffer entries");
  const auto* entries = reinterpret_cast<const ykm_npu_buffer_entry*>(static_cast<uintptr_t>(rec->buffer_entries));
  const bool multi = flags == YKM_NPU_EXEC_MULTI_BATCH;
  std::set<uint32_t> ids;
  for (const wyx_patch_entry& e : net->second.entries) ids.insert(e.buffer_id);
  sim_exec_request request;
  request.network_handle = rec->network_handle;
  request.flags = flags;
  request.batch_count = 1;
  request.network = net->second;
  const uint32_t count = multi ? rec->num_buffer_entries - 1 : rec->num_buffer_entries;
  if (multi) {
    const ykm_npu_buffer_entry& last = entries[count];
    if (count == 0 || last.npu_addr != entries[0].npu_addr || last.buffer_id < 2 || last.reserved != 0)
      return reject("execute batch entry");
    request.batch_count = last.buffer_id;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const ykm_npu_buffer_entry& e = entries[i];
    uint32_t available = 0;
    const mapping* m = e.npu_addr <= 0xFFFFFFFFull ? mapping_of(static_cast<uint32_t>(e.npu_addr), available) : nullptr;
    if (m == nullptr || e.reserved != 0) return reject("execute buffer not mapped");
    if (multi && e.buffer_id > available) return reject("execute buffer size");
    if (!multi && !ids.empty() && ids.count(e.buffer_id) == 0) return reject("execute buffer id not in the network");
    request.buffers.push_back(
        sim_exec_buffer{static_cast<uint32_t>(e.npu_addr), e.buffer_id, m->memory + (m->size - available), available});
  }
  last_exec_ = *rec;
  last_exec_entries_.assign(entries, entries + rec->num_buffer_entries);
  ++executions_;
  if (stats_needed != 0) {
    auto* raw = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(rec->stats_buffer));
    const uint32_t n = flags == YKM_NPU_EXEC_STATS_LAYERS ? layers : 0;
    const uint32_t overall = layers * config_.layer_ticks + config_.overall_extra_ticks;
    std::memcpy(raw, &overall, 4);
    std::memcpy(raw + 4, &layers, 4);
    for (uint32_t i = 0; i < n; ++i) std::memcpy(raw + 8 + 4 * i, &config_.layer_ticks, 4);
  }
  sim_exec_hook hook = exec_hook_;
  ++running_;
  if (running_ > max_running_) max_running_ = running_;
  lock.unlock();
  const int rc = hook ? hook(request) : 0;
  lock.lock();
  --running_;
  if (rc != 0) {
    errno = EIO;
    return -1;
  }
  return 0;
}
