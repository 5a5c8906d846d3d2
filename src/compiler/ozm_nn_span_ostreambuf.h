#ifndef OZM_NN_SPAN_OSTREAMBUF_H
#define OZM_NN_SPAN_OSTREAMBUF_H

#include <cstddef>
#include <cstdint>
#include <streambuf>

#include "graph/ozm_nn_export.h"

// An output buffer over exactly [begin, begin + size): a write that would
// pass the end fails (the stream goes bad) instead of growing or spilling
// into memory behind it. The write position is its offset from begin.
class OZM_NN_EXPORT ozm_nn_span_ostreambuf : public std::streambuf {
public:
    ozm_nn_span_ostreambuf(uint8_t* begin, size_t size);

    size_t written() const { return static_cast<size_t>(pptr() - pbase()); }

protected:
    int_type overflow(int_type c) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
};

#endif
