#include "compiler/ozm_nn_blob_base.h"

#include <cstring>
#include <fstream>
#include <istream>
#include <new>
#include <ostream>
#include <streambuf>
#include <unordered_map>

#include "compiler/ozm_nn_node_name.h"
#include "graph/ozm_nn_checked_size.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_graph_traverser_top.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_storage_memory.h"
#include "graph/ozm_nn_tensor.h"

namespace {

// Header word positions.
constexpr size_t kMagicAt = 0;
constexpr size_t kTotalAt = 8;
constexpr size_t kDataSizeAt = 28;
constexpr size_t kSecondMagicAt = 32;
constexpr size_t kDataMarkAt = 40;

constexpr uint32_t kWeightsKind = 2;
constexpr uint32_t kBiasKind = 3;

uint32_t word_at(const uint8_t* image, size_t at) {
    return static_cast<uint32_t>(image[at]) | static_cast<uint32_t>(image[at + 1]) << 8 |
           static_cast<uint32_t>(image[at + 2]) << 16 | static_cast<uint32_t>(image[at + 3]) << 24;
}

void put_word(uint8_t* image, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        image[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Writes over a byte vector from its start and appends whatever runs past
// its end, so a size hint only sets the least the data may take.
class ozm_nn_blob_buf_output : public std::streambuf {
public:
    explicit ozm_nn_blob_buf_output(std::vector<uint8_t>& bytes) : bytes_(bytes) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const size_t count = static_cast<size_t>(n);
        const size_t overwrite = pos_ < bytes_.size() ? std::min(count, bytes_.size() - pos_) : 0;
        if (overwrite != 0) {
            std::memcpy(bytes_.data() + pos_, s, overwrite);
        }
        bytes_.insert(bytes_.end(), s + overwrite, s + count);
        pos_ += count;
        return n;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char ch = traits_type::to_char_type(c);
        xsputn(&ch, 1);
        return c;
    }

private:
    std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
};

// The data area of an image, read without seeking. A size hint may have
// left zeros behind the graph file, and the graph reader refuses leftover
// bytes only in a stream that reports its length; reading still ends at
// the area's end, and unknown-length reads grow only with the bytes there.
class data_area : public std::streambuf {
public:
    data_area(const uint8_t* begin, uint32_t size) {
        char* b = const_cast<char*>(reinterpret_cast<const char*>(begin));
        setg(b, b, b + size);
    }
};

// The data size of an image whose header holds together: the magic words,
// a nonzero data size marked at 40, and a total of exactly header plus
// data. 0 for anything else.
uint32_t accepted_data_size(const uint8_t* image) {
    if (image == nullptr) {
        return 0;
    }
    const uint32_t total = word_at(image, kTotalAt);
    const uint32_t data = word_at(image, kDataSizeAt);
    if (total == 0 || data == 0 || word_at(image, kMagicAt) != ozm_nn_blob_base::kMagic ||
        word_at(image, kSecondMagicAt) != ozm_nn_blob_base::kMagic ||
        word_at(image, kDataMarkAt) != data + ozm_nn_blob_base::kMagic ||
        static_cast<uint64_t>(total) != static_cast<uint64_t>(data) + ozm_nn_blob_base::kHeaderSize) {
        return 0;
    }
    return data;
}

// Drops whatever data the tensor owned and gives it new bytes from offset
// 0: borrowed, or array-new allocated and owned.
void replace_data(ozm_nn_tensor& tensor, uint8_t* data, uint32_t size, bool owned) {
    ozm_nn_data_storage& storage = tensor.storage();
    if (tensor.data_ownership()) {
        ozm_nn_storage_memory::release(storage.data);
    }
    storage.data = data;
    storage.offset = 0;
    storage.size = size;
    tensor.set_data_ownership(owned);
}

}  // namespace

ozm_nn_blob_base::ozm_nn_blob_base() = default;

ozm_nn_blob_base::~ozm_nn_blob_base() = default;

uint32_t ozm_nn_blob_base::populate_to_blob(ozm_nn_graph& graph, uint32_t size_hint, ozm_nn_blob_buf_info& out) {
    std::vector<uint8_t> data(size_hint, 0);
    ozm_nn_blob_buf_output buffer(data);
    std::ostream os(&buffer);
    // An image of a graph that did not serialise whole would read back
    // as a different graph, or not at all.
    const uint32_t status = graph.serialize(os, false);
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    uint64_t total = 0;
    if (!ozm_nn_checked_size::add(kHeaderSize, data.size(), ozm_nn_checked_size::kU32Limit, total)) {
        return OZM_NN_STATUS_FAILURE;
    }
    std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[total]());
    if (!image) {
        return OZM_NN_STATUS_FAILURE;
    }
    const uint32_t data_size = static_cast<uint32_t>(data.size());
    put_word(image.get(), kMagicAt, kMagic);
    put_word(image.get(), kTotalAt, static_cast<uint32_t>(total));
    put_word(image.get(), kDataSizeAt, data_size);
    put_word(image.get(), kSecondMagicAt, kMagic);
    put_word(image.get(), kDataMarkAt, data_size + kMagic);
    std::memcpy(image.get() + kHeaderSize, data.data(), data.size());
    image_ = std::move(image);
    out.data = image_.get();
    out.size = static_cast<uint32_t>(total);
    return OZM_NN_STATUS_OK;
}

ozm_nn_graph* ozm_nn_blob_base::get_graph(void* image) {
    const auto* bytes = static_cast<const uint8_t*>(image);
    const uint32_t data_size = accepted_data_size(bytes);
    if (data_size == 0) {
        return nullptr;
    }
    std::unique_ptr<ozm_nn_graph> graph(ozm_nn_factory::get().create_graph(""));
    if (!graph) {
        return nullptr;
    }
    data_area buffer(bytes + kHeaderSize, data_size);
    std::istream is(&buffer);
    const uint32_t status = is ? graph->deserialize(is) : static_cast<uint32_t>(OZM_NN_STATUS_STREAM);
    if (status != OZM_NN_STATUS_OK) {
        ozm_nn_logging::error("Fail to serialize the blob: ret=%d\n", static_cast<int>(status));
        return nullptr;
    }
    return graph.release();
}

ozm_nn_graph* ozm_nn_blob_base::get_graph(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    uint8_t lead[kDataSizeAt];
    if (!file.read(reinterpret_cast<char*>(lead), sizeof(lead))) {
        return nullptr;
    }
    const uint32_t total = word_at(lead, kTotalAt);
    if (word_at(lead, kMagicAt) != kMagic || total < kHeaderSize) {
        return nullptr;
    }
    // The announced size is only trusted as far as the file backs it: a
    // short file is refused before anything is allocated for it.
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    if (length < 0 || static_cast<uint64_t>(length) < total) {
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[total]);
    file.seekg(0, std::ios::beg);
    if (!image || !file.read(reinterpret_cast<char*>(image.get()), total)) {
        return nullptr;
    }
    return get_graph(image.get());
}

ozm_nn_graph* ozm_nn_blob_base::get_graph(void* image, const std::vector<ozm_nn_layer_info>& layers) {
    std::unique_ptr<ozm_nn_graph> graph(get_graph(image));
    if (!graph || populate_graph(graph.get(), layers) != OZM_NN_STATUS_OK) {
        return nullptr;
    }
    return graph.release();
}

uint32_t ozm_nn_blob_base::populate_graph(ozm_nn_graph* graph, const std::vector<ozm_nn_layer_info>& layers) {
    if (graph == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_graph_traverser_top order(*graph, TRAVERSE_OP | TRAVERSE_INPUT | TRAVERSE_OUTPUT);
    order.init();
    // A later node of the same normalised name replaces an earlier one.
    std::unordered_map<std::string, ozm_nn_node_base*> by_name;
    for (ozm_nn_node_base* node : order) {
        if (node != nullptr && node->type() == OZM_NN_NODE_OP) {
            by_name[normalize_string(node->name())] = node;
        }
    }
    for (const ozm_nn_layer_info& layer : layers) {
        auto found = by_name.find(normalize_string(layer.name));
        if (found == by_name.end()) {
            ozm_nn_logging::error("Populate graph: fail to find the layer: %s\n", layer.name);
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        ozm_nn_node_base* node = found->second;
        uint32_t status = OZM_NN_STATUS_OK;
        switch (node->op_type()) {
            case OZM_NN_OP_CONV2D:
            case OZM_NN_OP_DEPTHWISE_CONV2D:
            case OZM_NN_OP_DECONV:
            case OZM_NN_OP_DEPTHWISE_DECONV:
            case OZM_NN_OP_FULLY_CONNECTED:
            case OZM_NN_OP_BATCHNORM:
                status = setup_weight_bias_tensor(node, layer, kWeightsKind, 1) |
                         setup_weight_bias_tensor(node, layer, kBiasKind, 2);
                break;
            case OZM_NN_OP_PRELU:
                status = setup_weight_bias_tensor(node, layer, kBiasKind, 1);
                break;
            default:
                ozm_nn_logging::warn("Warning Populate graph: does not expect constant data: %s\n", layer.name);
                break;
        }
        if (status != OZM_NN_STATUS_OK) {
            return status;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_blob_base::setup_weight_bias_tensor(ozm_nn_node_base* node, const ozm_nn_layer_info& layer,
                                                    uint32_t kind, uint32_t input_port) {
    ozm_nn_port_base* port = node != nullptr ? node->get_port(OZM_NN_PORT_INPUT, static_cast<int>(input_port))
                                             : nullptr;
    ozm_nn_tensor* tensor = port != nullptr ? port->tensor() : nullptr;
    if (tensor == nullptr) {
        ozm_nn_logging::error("Populate graph: no tensor\n");
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint64_t elements = 1;
    bool fits = true;
    for (const ozm_nn_layout_per_dim& entry : tensor->storage().layout) {
        fits = fits && ozm_nn_checked_size::mul(elements, entry.size, ozm_nn_checked_size::kU32Limit, elements);
    }
    uint64_t expected = 0;
    fits = fits && ozm_nn_checked_size::mul(elements, tensor->element_size(), ozm_nn_checked_size::kU32Limit,
                                            expected);
    const ozm_nn_layer_data* item = nullptr;
    for (const ozm_nn_layer_data& d : layer.data) {
        if (d.kind == kind) {
            item = &d;
            break;
        }
    }
    if (item == nullptr) {
        ozm_nn_logging::error("Populate graph: no tensor type\n");
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    tensor->storage().offset = 0;
    const ozm_nn_quant_type own = tensor->quantization().type;
    const ozm_nn_quant_type given = item->quant.type;
    const auto unsupported = [&]() {
        ozm_nn_logging::error("Unsupported quantization type: node: %d ozm_layer: %d\n", static_cast<int>(own),
                              static_cast<int>(given));
        return static_cast<uint32_t>(OZM_NN_STATUS_INVALID_ARGUMENT);
    };
    if (own == given) {
        if (!fits || item->size != expected) {
            ozm_nn_logging::error("Populate graph: expected size:%d actual size: %d \n", static_cast<int>(expected),
                                  static_cast<int>(item->size));
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        replace_data(*tensor, item->data, static_cast<uint32_t>(expected), false);
        return OZM_NN_STATUS_OK;
    }
    if (own != OZM_NN_QUANT_NONE || !fits) {
        return unsupported();
    }
    const uint32_t count = static_cast<uint32_t>(elements);
    const uint32_t limit = static_cast<uint32_t>(std::min<uint64_t>(item->size, ozm_nn_checked_size::kU32Limit));
    std::unique_ptr<uint8_t[]> floats;
    if (given == OZM_NN_QUANT_TF8) {
        if (item->size * 4 != expected) {
            return unsupported();
        }
        floats = to_float(count, item->data, item->quant.offset, limit, item->quant.scale);
    } else if (given == OZM_NN_QUANT_TF32) {
        if (item->size != expected) {
            return unsupported();
        }
        floats = to_float(count, reinterpret_cast<const int32_t*>(item->data), item->quant.offset, limit,
                          item->quant.scale);
    } else {
        return unsupported();
    }
    if (!floats) {
        return OZM_NN_STATUS_FAILURE;
    }
    replace_data(*tensor, floats.release(), static_cast<uint32_t>(expected), true);
    return OZM_NN_STATUS_OK;
}

std::string ozm_nn_blob_base::normalize_string(const std::string& name) { return ozm_nn_normalized_name(name, false); }

template <typename T>
std::unique_ptr<uint8_t[]> ozm_nn_blob_base::to_float(uint32_t count, const T* data, int32_t offset, uint32_t limit,
                                                      float scale) {
    if (static_cast<uint64_t>(count) * sizeof(T) > limit) {
        ozm_nn_logging::error("to_float: out of bound!\n");
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[static_cast<size_t>(count) * sizeof(float)]);
    if (!out) {
        return nullptr;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < count; ++i) {
        T stored;
        std::memcpy(&stored, bytes + static_cast<size_t>(i) * sizeof(T), sizeof(T));
        const float value = static_cast<float>(static_cast<int64_t>(stored) + offset) * scale;
        std::memcpy(out.get() + static_cast<size_t>(i) * sizeof(float), &value, sizeof(float));
    }
    return out;
}

template std::unique_ptr<uint8_t[]> ozm_nn_blob_base::to_float<uint8_t>(uint32_t, const uint8_t*, int32_t, uint32_t,
                                                                        float);
template std::unique_ptr<uint8_t[]> ozm_nn_blob_base::to_float<int32_t>(uint32_t, const int32_t*, int32_t, uint32_t,
                                                                        float);
