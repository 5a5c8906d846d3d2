#include "graph/ozm_nn_serializer.h"

#include <cstring>

int ozm_nn_serializer::serialize(std::ostream& os, const std::string& s) {
    const unsigned int n = static_cast<unsigned int>(s.size() + 1);
    if (serialize_pod(os, n) != ok) {
        return stream_failed;
    }
    os.write(s.c_str(), static_cast<std::streamsize>(n));
    return status(os);
}

int ozm_nn_serializer::deserialize(std::istream& is, std::string& s) {
    unsigned int n = 0;
    if (deserialize_pod(is, n) != ok) {
        return stream_failed;
    }
    std::vector<char> bytes;
    if (!ozm_nn_stream_limit::read_bytes(is, n, bytes)) {
        return stream_failed;
    }
    const void* nul = n > 0 ? std::memchr(bytes.data(), '\0', bytes.size()) : nullptr;
    const size_t len = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - bytes.data()) : bytes.size();
    s.assign(bytes.data(), len);
    return ok;
}
