#include "platform/sim_npu_device.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The requests the device knows, each with its own counter.
constexpr unsigned long kKnownRequests[] = {
    DMA_BUF_IOCTL_SYNC,     ION_IOC_ALLOC,          YKM_NPU_MAP_BUF,         YKM_NPU_UNMAP_BUF,     YKM_NPU_GET_PROP,
    YKM_NPU_SET_PROP,       YKM_NPU_LOAD_NETWORK_V2, YKM_NPU_UNLOAD_NETWORK, YKM_NPU_EXEC_NETWORK_V2,
};

constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

sim_npu_device& sim_npu_device::instance() {
  static sim_npu_device device;
  static const bool started = (device.start_from_environment(), true);
  (void)started;
  return device;
}

bool sim_npu_device::hw_version_of(const char* setting, uint32_t& version, std::string& refusal) {
  struct named_version {
    const char* name;
    uint32_t reported;
  };
  static constexpr named_version kVersions[] = {
      {"1.1", 0x10010000},
      {"2.0", 0x20010000},
  };
  if (setting == nullptr) {
    version = sim_npu_config().hw_version;
    return true;
  }
  for (const named_version& v : kVersions) {
    if (std::strcmp(setting, v.name) == 0) {
      version = v.reported;
      return true;
    }
  }
  refusal = std::string("WYX_SIM_HW=\"") + setting + "\" names no hardware the simulated NPU has: use 1.1 or 2.0";
  return false;
}

void sim_npu_device::start_from_environment() {
  uint32_t version = 0;
  std::string refusal;
  std::unique_lock<std::shared_mutex> lock(config_mutex_);
  if (hw_version_of(std::getenv("WYX_SIM_HW"), version, refusal)) {
    config_.hw_version = version;
    return;
  }
  std::fprintf(stderr, "%s\n", refusal.c_str());
  config_.failing_opens.insert(YKM_NPU_DEVICE_PATH);
}

void sim_npu_device::apply_quarantine(uint64_t bytes) {
  std::unique_lock<std::shared_mutex> lock(mappings_mutex_);
  addresses_.set_quarantine_limit(bytes);
}

void sim_npu_device::reset(const sim_npu_config& config) {
  {
    std::unique_lock<std::shared_mutex> lock(config_mutex_);
    config_ = config;
    exec_hook_ = nullptr;
  }
  apply_quarantine(config.address_quarantine_bytes);
  {
    std::lock_guard<std::mutex> lock(failures_mutex_);
    fail_after_.clear();
    failures_set_.store(false, kRelaxed);
  }
  {
    std::lock_guard<std::mutex> lock(props_mutex_);
    set_props_.clear();
  }
  for (auto& c : known_counts_) c.store(0, kRelaxed);
  {
    std::lock_guard<std::mutex> lock(other_counts_mutex_);
    other_counts_.clear();
  }
  {
    std::lock_guard<std::mutex> lock(rejection_mutex_);
    rejections_.store(0, kRelaxed);
    last_rejection_.clear();
  }
  sync_starts_.store(0, kRelaxed);
  sync_ends_.store(0, kRelaxed);
  unbalanced_ends_.store(0, kRelaxed);
  executions_.store(0, kRelaxed);
  max_running_.store(0, kRelaxed);
  std::shared_lock<std::shared_mutex> lock(fds_mutex_);
  for (auto& d : fds_) {
    if (d.second.npu == nullptr) continue;
    std::lock_guard<std::mutex> npu_lock(d.second.npu->mutex);
    d.second.npu->load_stamp = 0;
    d.second.npu->last_load = sim_loaded_network{};
    d.second.npu->exec_stamp = 0;
    d.second.npu->last_exec = ykm_npu_exec_network_v2{};
    d.second.npu->last_exec_entries.clear();
  }
}

void sim_npu_device::configure(const sim_npu_config& config) {
  {
    std::unique_lock<std::shared_mutex> lock(config_mutex_);
    config_ = config;
  }
  apply_quarantine(config.address_quarantine_bytes);
}

sim_npu_config sim_npu_device::config() const {
  std::shared_lock<std::shared_mutex> lock(config_mutex_);
  return config_;
}

void sim_npu_device::fail_request(unsigned long request, uint32_t after) {
  std::lock_guard<std::mutex> lock(failures_mutex_);
  fail_after_[request] = after;
  failures_set_.store(true, kRelaxed);
}

std::atomic<uint32_t>* sim_npu_device::counter_of(unsigned long request) const {
  for (size_t i = 0; i < sizeof(kKnownRequests) / sizeof(kKnownRequests[0]); ++i)
    if (kKnownRequests[i] == request) return &known_counts_[i];
  return nullptr;
}

uint32_t sim_npu_device::request_count(unsigned long request) const {
  if (auto* c = counter_of(request)) return c->load(kRelaxed);
  std::lock_guard<std::mutex> lock(other_counts_mutex_);
  auto it = other_counts_.find(request);
  return it == other_counts_.end() ? 0 : it->second;
}

uint32_t sim_npu_device::rejections() const { return rejections_.load(kRelaxed); }

std::string sim_npu_device::last_rejection() const {
  std::lock_guard<std::mutex> lock(rejection_mutex_);
  return last_rejection_;
}

uint32_t sim_npu_device::sync_starts() const { return sync_starts_.load(kRelaxed); }
uint32_t sim_npu_device::sync_ends() const { return sync_ends_.load(kRelaxed); }
uint32_t sim_npu_device::unbalanced_sync_ends() const { return unbalanced_ends_.load(kRelaxed); }

size_t sim_npu_device::live_dmabufs() const {
  std::shared_lock<std::shared_mutex> lock(fds_mutex_);
  size_t n = 0;
  for (const auto& d : fds_) n += d.second.kind == fd_kind::dmabuf;
  return n;
}

size_t sim_npu_device::open_devices() const {
  std::shared_lock<std::shared_mutex> lock(fds_mutex_);
  size_t n = 0;
  for (const auto& d : fds_) n += d.second.kind == fd_kind::npu || d.second.kind == fd_kind::ion;
  return n;
}

size_t sim_npu_device::live_mappings() const {
  std::shared_lock<std::shared_mutex> lock(mappings_mutex_);
  return mappings_.size();
}

std::vector<wyx_npu_property> sim_npu_device::set_properties() const {
  std::lock_guard<std::mutex> lock(props_mutex_);
  return set_props_;
}

void sim_npu_device::set_exec_hook(sim_exec_hook hook) {
  std::unique_lock<std::shared_mutex> lock(config_mutex_);
  exec_hook_ = std::move(hook);
}

std::vector<sim_loaded_network> sim_npu_device::loaded_networks() const {
  std::shared_lock<std::shared_mutex> lock(networks_mutex_);
  std::vector<sim_loaded_network> out;
  for (const auto& n : networks_) out.push_back(n.second);
  return out;
}

sim_loaded_network sim_npu_device::last_load() const {
  return latest(&npu_state::load_stamp, &npu_state::last_load);
}

uint32_t sim_npu_device::executions() const { return executions_.load(kRelaxed); }

uint32_t sim_npu_device::max_concurrent_executions() const { return max_running_.load(kRelaxed); }

ykm_npu_exec_network_v2 sim_npu_device::last_exec() const {
  return latest(&npu_state::exec_stamp, &npu_state::last_exec);
}

std::vector<ykm_npu_buffer_entry> sim_npu_device::last_exec_entries() const {
  return latest(&npu_state::exec_stamp, &npu_state::last_exec_entries);
}

sim_npu_device::descriptor sim_npu_device::find(int fd) const {
  std::shared_lock<std::shared_mutex> lock(fds_mutex_);
  auto it = fds_.find(fd);
  return it == fds_.end() ? descriptor{fd_kind::none, nullptr, nullptr} : it->second;
}

int sim_npu_device::add_descriptor(int fd, descriptor d) {
  std::unique_lock<std::shared_mutex> lock(fds_mutex_);
  fds_[fd] = std::move(d);
  return fd;
}

sim_npu_device::mapping_ptr sim_npu_device::mapping_of(uint32_t npu_addr, uint32_t& available, bool claim) const {
  std::shared_lock<std::shared_mutex> lock(mappings_mutex_);
  auto it = mappings_.upper_bound(npu_addr);
  if (it == mappings_.begin()) return nullptr;
  --it;
  const uint64_t offset = npu_addr - it->first;
  if (offset >= it->second->size) return nullptr;
  available = static_cast<uint32_t>(it->second->size - offset);
  if (claim) it->second->executing.fetch_add(1, kRelaxed);
  return it->second;
}

uint8_t* sim_npu_device::memory_at(uint32_t npu_addr, uint32_t size) {
  uint32_t available = 0;
  const mapping_ptr m = mapping_of(npu_addr, available);
  if (m == nullptr || size > available) return nullptr;
  return m->memory + (m->size - available);
}

int sim_npu_device::reject(const char* why) {
  {
    std::lock_guard<std::mutex> lock(rejection_mutex_);
    rejections_.fetch_add(1, kRelaxed);
    last_rejection_ = why;
  }
  errno = EINVAL;
  return -1;
}

bool sim_npu_device::should_fail(unsigned long request) {
  if (!failures_set_.load(kRelaxed)) return false;
  std::lock_guard<std::mutex> lock(failures_mutex_);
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
  return add_descriptor(fd, descriptor{fd_kind::file, nullptr, nullptr});
}

int sim_npu_device::open(const char* path, int /*flags*/, bool& handled) {
  const std::string p = path == nullptr ? "" : path;
  const bool npu = p == YKM_NPU_DEVICE_PATH, ion = p == ION_DEVICE_PATH;
  const bool soc = p == SOC_ID_PATH, soc_fallback = p == SOC_ID_FALLBACK_PATH;
  handled = npu || ion || soc || soc_fallback;
  if (!handled) return -1;
  bool refused = false, present = false, read_fails = false;
  std::string content;
  {
    std::shared_lock<std::shared_mutex> lock(config_mutex_);
    refused = config_.failing_opens.count(p) != 0;
    present = soc ? config_.soc_id_present : config_.soc_id_fallback_present;
    read_fails = config_.soc_id_read_fails;
    content = soc ? config_.soc_id : config_.soc_id_fallback;
  }
  if (refused) {
    errno = ENOENT;
    return -1;
  }
  if (soc || soc_fallback) {
    if (!present) {
      errno = ENOENT;
      return -1;
    }
    if (read_fails) {
      // A descriptor that cannot be read: a directory-like refusal.
      const int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      return fd < 0 ? fd : add_descriptor(fd, descriptor{fd_kind::file, nullptr, nullptr});
    }
    return serve_file(content);
  }
  const int fd = memfd_create(npu ? "ykm_npu" : "ion", MFD_CLOEXEC);
  if (fd < 0) return fd;
  return npu ? add_descriptor(fd, descriptor{fd_kind::npu, std::make_shared<npu_state>(), nullptr})
             : add_descriptor(fd, descriptor{fd_kind::ion, nullptr, nullptr});
}

int sim_npu_device::close(int fd, bool& handled) {
  {
    std::unique_lock<std::shared_mutex> lock(fds_mutex_);
    auto it = fds_.find(fd);
    handled = it != fds_.end();
    if (!handled) return -1;
    fds_.erase(it);
  }
  return ::close(fd);
}

bool sim_npu_device::file_exists(const char* path, bool& handled) {
  const std::string p = path == nullptr ? "" : path;
  handled = p == SOC_ID_PATH || p == SOC_ID_FALLBACK_PATH;
  std::shared_lock<std::shared_mutex> lock(config_mutex_);
  return p == SOC_ID_PATH ? config_.soc_id_present : config_.soc_id_fallback_present;
}

bool sim_npu_device::refuse_mmap(int fd) {
  {
    std::shared_lock<std::shared_mutex> lock(config_mutex_);
    if (!config_.fail_mmap) return false;
  }
  return find(fd).kind == fd_kind::dmabuf;
}

bool sim_npu_device::remote_library_missing() {
  std::shared_lock<std::shared_mutex> lock(config_mutex_);
  return config_.remote_library_missing;
}

int sim_npu_device::ioctl(int fd, unsigned long request, void* arg, bool& handled) {
  const descriptor d = find(fd);
  handled = d.kind != fd_kind::none;
  if (!handled) return -1;
  if (auto* c = counter_of(request)) {
    c->fetch_add(1, kRelaxed);
  } else {
    std::lock_guard<std::mutex> lock(other_counts_mutex_);
    ++other_counts_[request];
  }
  if (arg == nullptr) return reject("null record");
  if (d.kind == fd_kind::dmabuf) {
    if (request != DMA_BUF_IOCTL_SYNC) return reject("request not known on a dma-buf");
    if (should_fail(request)) return (errno = EIO, -1);
    return dma_sync(*d.buf, static_cast<const uint64_t*>(arg));
  }
  if (d.kind == fd_kind::ion) {
    if (request != ION_IOC_ALLOC) return reject("request not known on the ION device");
    if (should_fail(request)) return (errno = ENOMEM, -1);
    return ion_alloc(static_cast<ion_allocation_data*>(arg));
  }
  if (d.kind != fd_kind::npu) return reject("request on a descriptor that is no device");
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
      return load_network(*d.npu, static_cast<ykm_npu_load_network_v2*>(arg));
    case YKM_NPU_UNLOAD_NETWORK:
      return unload_network(static_cast<const ykm_npu_unload_network*>(arg));
    case YKM_NPU_EXEC_NETWORK_V2:
      return exec_network(*d.npu, static_cast<const ykm_npu_exec_network_v2*>(arg));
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
  auto buf = std::make_shared<dmabuf>();
  buf->length = data->len;
  buf->flags = data->flags;
  add_descriptor(fd, descriptor{fd_kind::dmabuf, nullptr, std::move(buf)});
  data->fd = static_cast<uint32_t>(fd);
  return 0;
}

sim_npu_device::dmabuf::~dmabuf() {
  if (view != nullptr) ::munmap(view, length);
}

uint8_t* sim_npu_device::view_of(dmabuf& buf, int fd) {
  std::lock_guard<std::mutex> lock(buf.mutex);
  if (buf.view == nullptr) {
    void* memory = ::mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory != MAP_FAILED) buf.view = static_cast<uint8_t*>(memory);
  }
  return buf.view;
}

int sim_npu_device::map_buf(ykm_npu_map_buf* rec) {
  const descriptor d = find(rec->fd);
  if (d.kind != fd_kind::dmabuf) return reject("map of an unknown dma-buf");
  if (rec->size == 0 || rec->size % 4096 != 0 || rec->size > d.buf->length) return reject("map size");
  uint8_t* memory = view_of(*d.buf, rec->fd);
  if (memory == nullptr) return -1;
  auto m = std::make_shared<mapping>();
  m->fd = rec->fd;
  m->size = rec->size;
  m->memory = memory;
  m->buf = d.buf;
  uint32_t addr = 0;
  {
    std::unique_lock<std::shared_mutex> lock(mappings_mutex_);
    addr = addresses_.take(rec->size);
    if (addr != 0) mappings_[addr] = std::move(m);
  }
  if (addr == 0) return (errno = ENOMEM, -1);
  rec->npu_addr = addr;
  return 0;
}

int sim_npu_device::unmap_buf(const ykm_npu_unmap_buf* rec) {
  if (rec->reserved != 0) return reject("unmap reserved word");
  if (rec->npu_addr > 0xFFFFFFFFull) return reject("unmap address");
  const descriptor d = find(rec->fd);
  mapping_ptr gone;  // dropped after the lock: the last holder of a dma-buf unmaps its view
  {
    std::unique_lock<std::shared_mutex> lock(mappings_mutex_);
    auto it = mappings_.find(static_cast<uint32_t>(rec->npu_addr));
    if (it == mappings_.end()) return reject("unmap of an unknown address");
    // The descriptor must still be the dma-buf that was mapped, not a later
    // one that happens to have the same number.
    if (it->second->fd != rec->fd || d.buf != it->second->buf) return reject("unmap with a stale descriptor");
    if (it->second->executing.load(std::memory_order_acquire) != 0)
      return reject("unmap of a buffer an execution is using");
    gone = std::move(it->second);
    mappings_.erase(it);
    addresses_.give_back(static_cast<uint32_t>(rec->npu_addr), gone->size);
  }
  return 0;
}

int sim_npu_device::get_prop(wyx_npu_property* prop) {
  if (prop->network_handle != 0) return reject("device property with a network handle");
  const sim_npu_config c = config();
  switch (prop->prop_id) {
    case WYX_NPU_PROP_HW_VERSION:
      if (prop->num_params != 1) return reject("hardware version parameter count");
      if (c.hw_version_refused) return (errno = ENOTTY, -1);
      prop->params[0] = c.hw_version;
      return 0;
    case WYX_NPU_PROP_FEATURES:
      if (prop->num_params != 1) return reject("feature parameter count");
      if (c.features_refused) return (errno = ENOTTY, -1);
      prop->params[0] = c.features;
      return 0;
    case WYX_NPU_PROP_FW_CAPS:
      if (prop->num_params != 8 && prop->num_params != 1) return reject("firmware capability parameter count");
      if (prop->num_params > c.fw_caps_params) return (errno = ENOTTY, -1);
      std::memset(prop->params, 0, sizeof(prop->params));
      prop->params[0] = c.fw_caps[0];
      if (prop->num_params == 8) prop->params[1] = c.fw_caps[1];
      return 0;
    default:
      return reject("unknown property");
  }
}

int sim_npu_device::set_prop(const wyx_npu_property* prop) {
  if (prop->prop_id != WYX_NPU_PROP_POWER && prop->prop_id != WYX_NPU_PROP_DCVS) return reject("unknown property");
  if (prop->num_params != 1) return reject("property parameter count");
  if (prop->network_handle != 0) {
    std::shared_lock<std::shared_mutex> lock(networks_mutex_);
    if (networks_.count(prop->network_handle) == 0) return reject("unknown network handle");
  }
  std::lock_guard<std::mutex> lock(props_mutex_);
  set_props_.push_back(*prop);
  return 0;
}

int sim_npu_device::dma_sync(dmabuf& buf, const uint64_t* flags) {
  const uint64_t f = *flags;
  if ((f & ~uint64_t{7}) != 0 || (f & DMA_BUF_SYNC_RW) == 0) return reject("sync flags");
  std::lock_guard<std::mutex> lock(buf.mutex);
  if (f & DMA_BUF_SYNC_END) {
    // The kernel accepts an end without a start; it is counted apart so
    // tests can still see whether every access was bracketed.
    if (buf.open_syncs == 0)
      unbalanced_ends_.fetch_add(1, kRelaxed);
    else
      --buf.open_syncs;
    sync_ends_.fetch_add(1, kRelaxed);
  } else {
    ++buf.open_syncs;
    sync_starts_.fetch_add(1, kRelaxed);
  }
  return 0;
}

int sim_npu_device::load_network(npu_state& npu, ykm_npu_load_network_v2* rec) {
  if (rec->reserved0 != 0 || rec->reserved1 != 0) return reject("load reserved words");
  if ((rec->flags & ~(YKM_NPU_LOAD_DUAL_BLOB | YKM_NPU_LOAD_BUFFER_ID_BYPASS)) != 0) return reject("load flags");
  if (rec->blob_npu_addr > 0xFFFFFFFFull) return reject("load blob address");
  uint32_t available = 0;
  const mapping_ptr m = mapping_of(static_cast<uint32_t>(rec->blob_npu_addr), available);
  if (m == nullptr || available != m->size || m->fd != static_cast<int>(rec->blob_fd) ||
      find(m->fd).buf != m->buf)
    return reject("load blob is not a mapped dma-buf");
  const bool dual = (rec->flags & YKM_NPU_LOAD_DUAL_BLOB) != 0;
  const uint64_t copies = dual ? 2 : 1;
  if (rec->blob_size < 64 || copies * rec->blob_size > m->size) return reject("load blob size");
  const uint8_t* blob = m->memory;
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
  const uint32_t handle = next_handle_.fetch_add(1, kRelaxed);
  rec->network_handle = handle;
  const sim_loaded_network net{handle, *rec, std::move(kept)};
  {
    std::unique_lock<std::shared_mutex> lock(networks_mutex_);
    networks_[handle] = net;
  }
  std::lock_guard<std::mutex> lock(npu.mutex);
  npu.last_load = net;
  npu.load_stamp = stamp_.fetch_add(1, kRelaxed) + 1;
  return 0;
}

int sim_npu_device::unload_network(const ykm_npu_unload_network* rec) {
  std::unique_lock<std::shared_mutex> lock(networks_mutex_);
  if (networks_.erase(rec->network_handle) == 0) return reject("unload of an unknown network");
  return 0;
}

int sim_npu_device::exec_network(npu_state& npu, const ykm_npu_exec_network_v2* rec) {
  sim_exec_request request;
  {
    std::shared_lock<std::shared_mutex> lock(networks_mutex_);
    auto net = networks_.find(rec->network_handle);
    if (net == networks_.end()) return reject("execute of an unknown network");
    request.network = net->second;
  }
  if (rec->reserved0 != 0 || rec->reserved1 != 0) return reject("execute reserved words");
  const uint32_t flags = rec->flags;
  if (flags != 0 && flags != YKM_NPU_EXEC_STATS_OVERALL && flags != YKM_NPU_EXEC_STATS_LAYERS &&
      flags != YKM_NPU_EXEC_MULTI_BATCH)
    return reject("execute flags");
  const uint32_t layers = request.network.record.layer_count;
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
  for (const wyx_patch_entry& e : request.network.entries) ids.insert(e.buffer_id);
  request.network_handle = rec->network_handle;
  request.flags = flags;
  request.batch_count = 1;
  const uint32_t count = multi ? rec->num_buffer_entries - 1 : rec->num_buffer_entries;
  if (multi) {
    const ykm_npu_buffer_entry& last = entries[count];
    if (count == 0 || last.npu_addr != entries[0].npu_addr || last.buffer_id < 2 || last.reserved != 0)
      return reject("execute batch entry");
    request.batch_count = last.buffer_id;
  }
  // The buffers stay marked while the request runs, so unmapping one of
  // them meanwhile is refused instead of pulling memory from under it. Each
  // is marked in the same locked step that finds it, so no unmap comes in
  // between; the release orders the hook's accesses before a later unmap.
  std::vector<mapping_ptr> used;
  const auto release = [&used] {
    for (const mapping_ptr& m : used) m->executing.fetch_sub(1, std::memory_order_release);
  };
  for (uint32_t i = 0; i < count; ++i) {
    const ykm_npu_buffer_entry& e = entries[i];
    uint32_t available = 0;
    mapping_ptr m =
        e.npu_addr <= 0xFFFFFFFFull ? mapping_of(static_cast<uint32_t>(e.npu_addr), available, true) : nullptr;
    if (m != nullptr) used.push_back(m);
    const char* refusal = nullptr;
    if (m == nullptr || e.reserved != 0)
      refusal = "execute buffer not mapped";
    else if (multi && e.buffer_id > available)
      refusal = "execute buffer size";
    else if (!multi && !ids.empty() && ids.count(e.buffer_id) == 0)
      refusal = "execute buffer id not in the network";
    if (refusal != nullptr) {
      release();
      return reject(refusal);
    }
    request.buffers.push_back(
        sim_exec_buffer{static_cast<uint32_t>(e.npu_addr), e.buffer_id, m->memory + (m->size - available), available});
  }
  sim_exec_hook hook;
  uint32_t layer_ticks = 0, extra_ticks = 0;
  {
    std::shared_lock<std::shared_mutex> lock(config_mutex_);
    hook = exec_hook_;
    layer_ticks = config_.layer_ticks;
    extra_ticks = config_.overall_extra_ticks;
  }
  {
    std::lock_guard<std::mutex> lock(npu.mutex);
    npu.last_exec = *rec;
    npu.last_exec_entries.assign(entries, entries + rec->num_buffer_entries);
    npu.exec_stamp = stamp_.fetch_add(1, kRelaxed) + 1;
  }
  executions_.fetch_add(1, kRelaxed);
  if (stats_needed != 0) {
    auto* raw = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(rec->stats_buffer));
    const uint32_t n = flags == YKM_NPU_EXEC_STATS_LAYERS ? layers : 0;
    const uint32_t overall = layers * layer_ticks + extra_ticks;
    std::memcpy(raw, &overall, 4);
    std::memcpy(raw + 4, &layers, 4);
    for (uint32_t i = 0; i < n; ++i) std::memcpy(raw + 8 + 4 * static_cast<size_t>(i), &layer_ticks, 4);
  }
  const uint32_t now = running_.fetch_add(1, kRelaxed) + 1;
  uint32_t seen = max_running_.load(kRelaxed);
  while (now > seen && !max_running_.compare_exchange_weak(seen, now, kRelaxed)) {
  }
  const int rc = hook ? hook(request) : 0;
  running_.fetch_sub(1, kRelaxed);
  release();
  if (rc != 0) {
    errno = EIO;
    return -1;
  }
  return 0;
}
