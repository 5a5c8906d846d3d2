/*
 * Finds how many bytes a stream can still give by seeking its buffer to the end and back, and
 * holds requested sizes against that number. may_hold and read_bytes both begin with remaining,
 * and both let a size through when the answer is unknown. The seeks go to the buffer itself, so
 * the stream's state flags do not change.
 */
#include "graph/ozm_nn_stream_limit.h"

#include <algorithm>

#include "graph/ozm_nn_checked_size.h"

uint64_t ozm_nn_stream_limit::remaining(std::istream& is) {
    std::streambuf* sb = is.rdbuf();
    if (sb == nullptr) {
        return unknown;
    }
    if (!is.good()) {
        return 0;  // every further read fails anyway
    }
    const std::streampos here = sb->pubseekoff(0, std::ios::cur, std::ios::in);
    if (here == std::streampos(-1)) {
        return unknown;
    }
    const std::streampos end = sb->pubseekoff(0, std::ios::end, std::ios::in);
    // The position is put back before end is examined, so that a failed end seek also leaves the
    // reader where it was.
    sb->pubseekpos(here, std::ios::in);
    if (end == std::streampos(-1) || end < here) {
        return unknown;
    }
    return static_cast<uint64_t>(end - here);
}

bool ozm_nn_stream_limit::may_hold(std::istream& is, uint64_t count, uint64_t unit) {
    uint64_t bytes = 0;
    if (!ozm_nn_checked_size::mul(count, unit, std::numeric_limits<uint64_t>::max(), bytes)) {
        return false;
    }
    const uint64_t left = remaining(is);
    return left == unknown || bytes <= left;
}

bool ozm_nn_stream_limit::read_bytes(std::istream& is, uint64_t n, std::vector<char>& out) {
    out.clear();
    const uint64_t left = remaining(is);
    if (left != unknown && n > left) {
        is.setstate(std::ios::failbit);
        return false;
    }
    // Unknown length: never reserve more than one chunk ahead of the data.
    constexpr uint64_t chunk = 1u << 20;
    // With a known length one step reads everything; otherwise 2.5 MiB arrives in steps of 1, 1
    // and 0.5 MiB.
    const uint64_t step_max = left != unknown ? n : chunk;
    while (out.size() < n) {
        const size_t have = out.size();
        const size_t step = static_cast<size_t>(std::min<uint64_t>(step_max, n - have));
        out.resize(have + step);
        is.read(out.data() + have, static_cast<std::streamsize>(step));
        if (!is) {
            out.resize(have + static_cast<size_t>(std::max<std::streamsize>(is.gcount(), 0)));
            return false;
        }
    }
    return true;
}
