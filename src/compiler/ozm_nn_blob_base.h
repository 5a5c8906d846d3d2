#ifndef OZM_NN_BLOB_BASE_H
#define OZM_NN_BLOB_BASE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/ozm_nn_blob.h"

class ozm_nn_node_base;

// The image: a 156-byte header, then the graph file written without
// tensor data. Little-endian header words:
//   0 0x00020000, 8 total size (156 + data size), 28 data size,
//   32 0x00020000, 40 data size + 0x00020000; every other byte 0.
// Layer data attached after reading is borrowed when its quantisation
// matches the tensor's, and converted to float (owned) when the tensor is
// float and the data quantised.
class OZM_NN_EXPORT ozm_nn_blob_base : public ozm_nn_blob {
public:
    static constexpr uint32_t kHeaderSize = 156;
    static constexpr uint32_t kMagic = 0x00020000u;

    ozm_nn_blob_base();
    ~ozm_nn_blob_base() override;

    ozm_nn_graph* get_graph(const std::string& path) override;
    ozm_nn_graph* get_graph(void* image) override;
    ozm_nn_graph* get_graph(void* image, const std::vector<ozm_nn_layer_info>& layers) override;
    uint32_t populate_to_blob(ozm_nn_graph& graph, uint32_t size_hint, ozm_nn_blob_buf_info& out) override;

    uint32_t populate_graph(ozm_nn_graph* graph, const std::vector<ozm_nn_layer_info>& layers);
    uint32_t setup_weight_bias_tensor(ozm_nn_node_base* node, const ozm_nn_layer_info& layer, uint32_t kind,
                                      uint32_t input_port);
    static std::string normalize_string(const std::string& name);
    // count floats (float)(data[i] + offset) * scale, as bytes for a
    // tensor to own; null with a log line when count elements of T exceed
    // the limit in bytes.
    template <typename T>
    static std::unique_ptr<uint8_t[]> to_float(uint32_t count, const T* data, int32_t offset, uint32_t limit,
                                               float scale);

private:
    std::unique_ptr<uint8_t[]> image_;
};

#endif
