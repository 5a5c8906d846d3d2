#include "graph/ozm_nn_storage_memory.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

constexpr uintptr_t kHuge = uintptr_t{2} << 20;

std::atomic<ozm_nn_storage_memory::observer> g_observer{nullptr};

void tell(int64_t bytes) {
    if (ozm_nn_storage_memory::observer watch = g_observer.load(std::memory_order_relaxed)) {
        watch(bytes);
    }
}

#if defined(__unix__)
size_t page_size() {
    static const size_t page = [] {
        const long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<size_t>(p) : size_t{4096};
    }();
    return page;
}

// `length` bytes (whole pages) of fresh mapping whose first byte is on a
// 2 MiB boundary, offered huge pages: more is mapped, then the pages before
// the boundary and past the end are given back.
uint8_t* map_aligned(size_t length) {
    if (length > SIZE_MAX - kHuge) {
        return nullptr;
    }
    const size_t reserved = length + kHuge;
    void* base = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    const uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
    if (first > start) {
        ::munmap(base, first - start);
    }
    const uintptr_t end = start + reserved;
    if (end > first + length) {
        ::munmap(reinterpret_cast<void*>(first + length), end - (first + length));
    }
#if defined(MADV_HUGEPAGE)
    (void)::madvise(reinterpret_cast<void*>(first), length, MADV_HUGEPAGE);  // a hint only
#endif
    return reinterpret_cast<uint8_t*>(first);
}

// The mapped blocks handed out, by first byte, with their lengths, and the
// region blocks are being taken from: its pages from `next` on have not
// been handed out. The region's untaken pages are unmapped when it is
// replaced, or when no block taken from it is live any more.
class mapped_blocks {
public:
    uint8_t* take(uint64_t bytes) {
        const size_t page = page_size();
        if (bytes > SIZE_MAX - kHuge - page) {
            return nullptr;
        }
        const size_t length = (static_cast<size_t>(bytes) + page - 1) / page * page;
        std::lock_guard<std::mutex> hold(lock_);
        uint8_t* data = nullptr;
        const bool own = length > ozm_nn_storage_memory::kRegionBytes / 2;
        if (own) {
            data = map_aligned(length);
        } else {
            if (region_ == nullptr || static_cast<size_t>(region_end_ - next_) < length) {
                drop_region();
                region_ = map_aligned(ozm_nn_storage_memory::kRegionBytes);
                if (region_ == nullptr) {
                    return nullptr;
                }
                next_ = region_;
                region_end_ = region_ + ozm_nn_storage_memory::kRegionBytes;
            }
            data = next_;
        }
        if (data == nullptr) {
            return nullptr;
        }
        try {
            lengths_.emplace(reinterpret_cast<uintptr_t>(data), length);
        } catch (const std::bad_alloc&) {
            if (own) {
                ::munmap(data, length);
            }
            return nullptr;
        }
        if (!own) {
            next_ += length;
            ++live_;
        }
        tell(static_cast<int64_t>(length));
        return data;
    }

    // The block's length if it is one, after it is unmapped; 0 otherwise.
    size_t give_back(uint8_t* data) {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = lengths_.find(reinterpret_cast<uintptr_t>(data));
        if (it == lengths_.end()) {
            return 0;
        }
        const size_t length = it->second;
        lengths_.erase(it);
        ::munmap(data, length);
        if (region_ != nullptr && data >= region_ && data < region_end_ && --live_ == 0) {
            drop_region();
        }
        tell(-static_cast<int64_t>(length));
        return length;
    }

    bool holds(const uint8_t* data) {
        std::lock_guard<std::mutex> hold(lock_);
        return lengths_.count(reinterpret_cast<uintptr_t>(data)) != 0;
    }

private:
    void drop_region() {
        if (region_ != nullptr && region_end_ > next_) {
            ::munmap(next_, static_cast<size_t>(region_end_ - next_));
        }
        region_ = next_ = region_end_ = nullptr;
        live_ = 0;
    }

    std::mutex lock_;
    std::unordered_map<uintptr_t, size_t> lengths_;
    uint8_t* region_ = nullptr;
    uint8_t* next_ = nullptr;
    uint8_t* region_end_ = nullptr;
    size_t live_ = 0;  // blocks taken from the region and not given back
};

mapped_blocks& blocks() {
    static mapped_blocks* all = new mapped_blocks;  // outlives every tensor
    return *all;
}

bool page_aligned(const uint8_t* data) {
    return data != nullptr && (reinterpret_cast<uintptr_t>(data) & (page_size() - 1)) == 0;
}
#endif

}  // namespace

uint8_t* ozm_nn_storage_memory::allocate(uint64_t bytes, bool zeroed) {
#if defined(__unix__)
    if (bytes >= kMappedFrom) {
        if (uint8_t* data = blocks().take(bytes)) {
            return data;  // fresh pages read as zero
        }
    }
#endif
    if (bytes > SIZE_MAX) {
        return nullptr;
    }
    const size_t size = bytes == 0 ? 1 : static_cast<size_t>(bytes);
    uint8_t* data = new (std::nothrow) uint8_t[size];
    if (data != nullptr && zeroed) {
        std::memset(data, 0, size);
    }
    return data;
}

bool ozm_nn_storage_memory::mapped(const uint8_t* data) {
#if defined(__unix__)
    return page_aligned(data) && blocks().holds(data);
#else
    (void)data;
    return false;
#endif
}

void ozm_nn_storage_memory::release(uint8_t* data) {
#if defined(__unix__)
    // Mapped blocks start on a page; array new seldom returns such an
    // address, so small storage seldom takes the lock.
    if (page_aligned(data) && blocks().give_back(data) != 0) {
        return;
    }
#endif
    delete[] data;
}

void ozm_nn_storage_memory::set_observer(observer watch) { g_observer.store(watch, std::memory_order_relaxed); }
