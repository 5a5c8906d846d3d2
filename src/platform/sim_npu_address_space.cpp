#include "platform/sim_npu_address_space.h"

#include <iterator>

sim_npu_address_space::sim_npu_address_space(uint32_t base, uint64_t limit, uint64_t quarantine_bytes)
    : quarantine_limit_(quarantine_bytes) {
  if (limit > base) free_.emplace(base, limit);
}

uint32_t sim_npu_address_space::take(uint32_t size) {
  const uint64_t need = uint64_t{size} + kGuard;
  for (auto it = free_.begin(); it != free_.end(); ++it)
    if (it->second - it->first >= need) return cut(it, need);
  // Nothing free fits: only a range merged from a quarantined one can.
  while (!quarantine_.empty()) {
    const free_map::iterator merged = release_oldest();
    if (merged->second - merged->first >= need) return cut(merged, need);
  }
  return 0;
}

void sim_npu_address_space::give_back(uint32_t addr, uint32_t size) {
  const uint64_t length = uint64_t{size} + kGuard;
  quarantine_.push_back(range{addr, length});
  quarantined_ += length;
  set_quarantine_limit(quarantine_limit_);
}

void sim_npu_address_space::set_quarantine_limit(uint64_t bytes) {
  quarantine_limit_ = bytes;
  while (quarantined_ > quarantine_limit_) release_oldest();
}

sim_npu_address_space::free_map::iterator sim_npu_address_space::release_oldest() {
  const range r = quarantine_.front();
  quarantine_.pop_front();
  quarantined_ -= r.length;
  uint64_t end = r.start + r.length;
  free_map::iterator next = free_.lower_bound(r.start);
  if (next != free_.end() && next->first == end) {
    end = next->second;
    next = free_.erase(next);
  }
  if (next != free_.begin()) {
    const free_map::iterator prev = std::prev(next);
    if (prev->second == r.start) {
      prev->second = end;
      return prev;
    }
  }
  return free_.emplace_hint(next, r.start, end);
}

uint32_t sim_npu_address_space::cut(free_map::iterator it, uint64_t need) {
  const uint32_t start = it->first;
  const uint64_t end = it->second;
  const free_map::iterator next = free_.erase(it);
  if (start + need < end) free_.emplace_hint(next, static_cast<uint32_t>(start + need), end);
  return start;
}
