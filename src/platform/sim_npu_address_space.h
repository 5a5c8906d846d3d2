#pragma once

#include <cstdint>
#include <deque>
#include <map>

// The simulated accelerator's address space: hands out the addresses of
// mappings and takes them back, reusing freed ranges as an IOMMU does.
//
// Invariant: a freed range is not handed out again while it is among the
// last `quarantine_bytes` of address space freed (its own length counted),
// so an address a caller keeps after unmapping it stays refused until at
// least that much more has been unmapped after it. Only a request that no
// free range can serve takes quarantined ranges back early, oldest first:
// refusing it while addresses are idle would fail callers that did nothing
// wrong. A guard page follows every range, so an access that runs past the
// end of one buffer never lands in its neighbour.
//
// Not thread-safe: the device calls it under the lock of its mapping table,
// so that an address is reused only once its old mapping has left the table.
class sim_npu_address_space {
 public:
  static constexpr uint32_t kBase = 0x10000000;
  static constexpr uint64_t kLimit = 0xFFFFF000;
  static constexpr uint32_t kGuard = 4096;
  static constexpr uint64_t kQuarantineBytes = uint64_t{1} << 30;

  explicit sim_npu_address_space(uint32_t base = kBase, uint64_t limit = kLimit,
                                 uint64_t quarantine_bytes = kQuarantineBytes);

  // The address of `size` bytes, followed by a guard page; 0 when no range
  // is large enough even with every quarantined range taken back.
  uint32_t take(uint32_t size);
  // Returns what take(size) gave at `addr` into quarantine.
  void give_back(uint32_t addr, uint32_t size);

  // A new budget; ranges past it leave the quarantine at once, oldest first.
  void set_quarantine_limit(uint64_t bytes);
  uint64_t quarantined_bytes() const { return quarantined_; }

 private:
  struct range {
    uint32_t start;
    uint64_t length;
  };
  using free_map = std::map<uint32_t, uint64_t>;  // start -> end, disjoint, never adjacent
  // Moves the oldest quarantined range into the free map, merged with its
  // neighbours; the free range that now holds it.
  free_map::iterator release_oldest();
  // Cuts `need` bytes from the front of a free range; its start.
  uint32_t cut(free_map::iterator it, uint64_t need);

  uint64_t quarantine_limit_;
  free_map free_;
  std::deque<range> quarantine_;  // oldest first
  uint64_t quarantined_ = 0;
};
