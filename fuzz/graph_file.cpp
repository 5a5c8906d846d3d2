// Reads arbitrary bytes as a graph file, through a stream that knows its
// length (a file) and through one that does not (a caller's buffer), and
// writes whatever was read back out again.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_logging.h"

namespace {

class unseekable_buf : public std::streambuf {
public:
    unseekable_buf(const uint8_t* data, size_t size) {
        char* p = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
        setg(p, p, p + size);
    }
};

void read_and_write(std::istream& is) {
    std::unique_ptr<ozm_nn_graph> made(ozm_nn_factory::get().create_graph("fuzz"));
    auto* graph = static_cast<ozm_nn_graph_base*>(made.get());
    graph->deserialize(is);
    std::ostringstream os;
    graph->serialize(os, true);
    std::unique_ptr<ozm_nn_graph_base> copy(graph->clone());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ozm_nn_logging::set_level(0);
    std::istringstream seekable(std::string(reinterpret_cast<const char*>(data), size));
    read_and_write(seekable);
    unseekable_buf buf(data, size);
    std::istream unseekable(&buf);
    read_and_write(unseekable);
    return 0;
}
