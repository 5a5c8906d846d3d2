#ifndef OZM_NN_STREAM_LIMIT_H
#define OZM_NN_STREAM_LIMIT_H

#include <cstdint>
#include <istream>
#include <limits>
#include <vector>

#include "graph/ozm_nn_export.h"

// What an input stream can still deliver. Every count read from a graph
// file or a stored table is bounded here against the bytes that remain
// before it sizes an allocation, so a hostile count costs at most the
// bytes actually present. Exported: the serializer's header-only readers,
// which callers of the library compile into their own code, call it.
class OZM_NN_EXPORT ozm_nn_stream_limit {
public:
    // Returned by remaining() for a stream that reports no positions.
    static constexpr uint64_t unknown = std::numeric_limits<uint64_t>::max();

    // Bytes between the stream's read position and its end; 0 for a failed
    // stream; `unknown` when the stream cannot seek (a read-only memory
    // buffer, a pipe). The read position and the state are left as they were.
    static uint64_t remaining(std::istream& is);

    // Whether count elements of unit bytes each can still be in the stream:
    // false when the product overflows 64 bits or exceeds what is known to
    // remain. A stream of unknown length passes; its readers grow their
    // buffers as bytes arrive instead of trusting the count.
    static bool may_hold(std::istream& is, uint64_t count, uint64_t unit);

    // Reads exactly n bytes into out (replacing its contents). A stream of
    // known length that holds fewer bytes fails at once without allocating;
    // one of unknown length is read in bounded chunks so that memory grows
    // only with the bytes delivered. A short read sets the failbit and
    // returns false.
    static bool read_bytes(std::istream& is, uint64_t n, std::vector<char>& out);
};

#endif
