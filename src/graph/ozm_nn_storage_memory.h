#ifndef OZM_NN_STORAGE_MEMORY_H
#define OZM_NN_STORAGE_MEMORY_H

#include <cstdint>

#include "graph/ozm_nn_export.h"

// Where a tensor's bytes live. Small storage is array new. Storage of
// 64 KiB or more (a layer's weights in a converted form) is mapped: taken
// in whole pages, one after another, from a region that starts on a 2 MiB
// boundary and is offered huge pages, so that writing a network's
// converted weights takes a fault per 2 MiB instead of one per small page,
// and the pages come from the system already zero. Each mapped block is
// unmapped when it is given back, so what is held is what is live.
// Storage past a region's size is a mapping of its own, aligned the same
// way. Either kind is given back through release, which tells them apart;
// so a tensor's owned storage may come from here or from array new.
class OZM_NN_EXPORT ozm_nn_storage_memory {
public:
    // The size from which storage is mapped.
    static constexpr uint64_t kMappedFrom = uint64_t{64} << 10;
    // The regions mapped blocks are taken from; a block of more than half
    // of one is mapped on its own.
    static constexpr uint64_t kRegionBytes = uint64_t{32} << 20;

    // `bytes` of storage (at least one byte), all zero when `zeroed`;
    // null when there is no memory for it.
    static uint8_t* allocate(uint64_t bytes, bool zeroed);
    // Gives back storage from allocate or from array new; null is ignored.
    static void release(uint8_t* data);
    // Whether the storage is a mapped block of allocate.
    static bool mapped(const uint8_t* data);

    // Told of every mapped block's length as it is made (positive) and
    // given back (negative), for accounting of what is held; null for none.
    using observer = void (*)(int64_t bytes);
    static void set_observer(observer watch);
};

#endif
