#include "compiler/ozm_nn_span_ostreambuf.h"

ozm_nn_span_ostreambuf::ozm_nn_span_ostreambuf(uint8_t* begin, size_t size) {
    char* first = reinterpret_cast<char*>(begin);
    setp(first, first + size);
}

ozm_nn_span_ostreambuf::int_type ozm_nn_span_ostreambuf::overflow(int_type) { return traits_type::eof(); }

ozm_nn_span_ostreambuf::pos_type ozm_nn_span_ostreambuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                                 std::ios_base::openmode which) {
    // Only the position is reported; the buffer is written front to back.
    if (off != 0 || dir != std::ios_base::cur || (which & std::ios_base::out) == 0) {
        return pos_type(off_type(-1));
    }
    return pos_type(static_cast<off_type>(written()));
}
