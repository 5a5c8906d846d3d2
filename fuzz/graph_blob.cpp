// Reads arbitrary bytes as a graph blob image, from a file (whose length
// bounds what the header may announce) and from memory when the bytes hold
// the whole announced image, and attaches layer data to what was read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "compiler/ozm_nn_blob_base.h"
#include "graph/ozm_nn_graph.h"
#include "graph/ozm_nn_logging.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ozm_nn_logging::set_level(0);
    ozm_nn_blob_base blob;
    const std::string path = "/tmp/fuzz_graph_blob_" + std::to_string(static_cast<long>(getpid()));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::unique_ptr<ozm_nn_graph> from_file(blob.get_graph(path));
    std::remove(path.c_str());

    uint32_t total = 0;
    if (size >= 12) {
        std::memcpy(&total, data + 8, 4);
    }
    if (size < 44 || total > size) {
        return 0;  // an image in memory must hold what its header announces
    }
    std::vector<uint8_t> image(data, data + size);
    std::vector<uint8_t> weights(64, 1);
    ozm_nn_layer_data item;
    item.kind = 2;
    item.data = weights.data();
    item.size = weights.size();
    const std::vector<ozm_nn_layer_info> layers{{0, "conv", {item}}};
    std::unique_ptr<ozm_nn_graph> from_memory(blob.get_graph(image.data(), layers));
    return 0;
}
