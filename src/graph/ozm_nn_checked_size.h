#ifndef OZM_NN_CHECKED_SIZE_H
#define OZM_NN_CHECKED_SIZE_H

#include <cstdint>
#include <type_traits>
#include <vector>

// Sizes, counts and offsets that come from shapes, files or callers are
// combined here, in 64 bits, against an explicit bound; a false result means
// the value does not fit and nothing may be allocated or indexed with it.
struct ozm_nn_checked_size {
    static constexpr uint64_t kU32Limit = 0xFFFFFFFFull;

    static bool mul(uint64_t a, uint64_t b, uint64_t limit, uint64_t& out) {
        if (a != 0 && b > limit / a) {
            return false;
        }
        out = a * b;
        return out <= limit;
    }

    static bool add(uint64_t a, uint64_t b, uint64_t limit, uint64_t& out) {
        if (a > limit || b > limit - a) {
            return false;
        }
        out = a + b;
        return true;
    }

    // Product of dimension sizes; false for a negative size or a product
    // above the limit. An empty list gives 1.
    template <typename Int>
    static bool product(const std::vector<Int>& dims, uint64_t limit, uint64_t& out) {
        uint64_t count = 1;
        for (Int d : dims) {
            if constexpr (std::is_signed<Int>::value) {
                if (d < 0) {
                    return false;
                }
            }
            if (!mul(count, static_cast<uint64_t>(d), limit, count)) {
                return false;
            }
        }
        out = count;
        return true;
    }
};

#endif
