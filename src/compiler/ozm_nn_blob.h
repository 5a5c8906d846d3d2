#ifndef OZM_NN_BLOB_H
#define OZM_NN_BLOB_H

#include <cstdint>
#include <string>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_quant.h"

class ozm_nn_graph;

// The image a blob container last wrote; the container keeps the bytes.
struct ozm_nn_blob_buf_info {
    uint8_t* data = nullptr;
    uint32_t size = 0;
};

// One data item of a layer: kind 2 the weights, 3 the bias (or a PReLU's
// slopes). The bytes are the caller's.
struct ozm_nn_layer_data {
    uint32_t kind = 0;
    ozm_nn_quant quant;
    uint8_t* data = nullptr;
    uint64_t size = 0;
};

// A layer's constant data, matched to an operation node by name.
struct ozm_nn_layer_info {
    uint32_t id = 0;  // not used for matching
    std::string name;
    std::vector<ozm_nn_layer_data> data;
};

// A self-contained byte image of a graph's structure, and graphs read
// back from one. Graphs returned belong to the caller; null on failure.
class OZM_NN_EXPORT ozm_nn_blob {
public:
    virtual ~ozm_nn_blob() {}

    virtual ozm_nn_graph* get_graph(const std::string& path) = 0;
    // The image must hold as many bytes as its header announces.
    virtual ozm_nn_graph* get_graph(void* image) = 0;
    // As get_graph(image), then attaches the layers' weights and biases.
    virtual ozm_nn_graph* get_graph(void* image, const std::vector<ozm_nn_layer_info>& layers) = 0;
    // Writes the image of a graph, at least size_hint bytes of data; `out`
    // stays valid until the next call or the container's deletion.
    virtual uint32_t populate_to_blob(ozm_nn_graph& graph, uint32_t size_hint, ozm_nn_blob_buf_info& out) = 0;
};

#endif
