#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/ozm_nn_blob_base.h"
#include "compiler_test_support.h"
#include "graph/graph_test_builder.h"

namespace {

uint32_t word(const uint8_t* image, size_t at) {
    uint32_t v;
    std::memcpy(&v, image + at, 4);
    return v;
}

void set_word(uint8_t* image, size_t at, uint32_t v) { std::memcpy(image + at, &v, 4); }

std::vector<uint8_t> copy_of(const ozm_nn_blob_buf_info& info) {
    return std::vector<uint8_t>(info.data, info.data + info.size);
}

// A float tensor of the given shape with a plain layout (depth innermost).
ozm_nn_tensor* float_tensor(const std::string& name, ozm_nn_quant_type kind, const ozm_nn_tensor_shape& s) {
    ozm_nn_tensor* t = ozm_nn_factory::get().create_tensor(
        name, kind == OZM_NN_QUANT_NONE ? OZM_NN_DATA_FLOAT32 : OZM_NN_DATA_UINT8, s,
        kind == OZM_NN_QUANT_NONE ? ozm_nn_quant() : ozm_nn_quant(kind, -1.0f, 1.0f, false, false));
    t->storage().layout = {{OZM_NN_DIM_DEPTH, 0, static_cast<uint32_t>(s[3]), static_cast<uint32_t>(s[3])},
                           {OZM_NN_DIM_WIDTH, 0, static_cast<uint32_t>(s[2]), static_cast<uint32_t>(s[2])},
                           {OZM_NN_DIM_HEIGHT, 0, static_cast<uint32_t>(s[1]), static_cast<uint32_t>(s[1])},
                           {OZM_NN_DIM_BATCH, 0, static_cast<uint32_t>(s[0]), static_cast<uint32_t>(s[0])}};
    return t;
}

// input -> CONV2D "Conv_1/Weights" (3x3 single-channel weights and one
// bias of the given kinds) -> output.
std::unique_ptr<ozm_nn_graph_base> conv_graph(ozm_nn_quant_type weights, ozm_nn_quant_type bias) {
    graph_test_builder b;
    ozm_nn_node_base* in = b.input(1);
    ozm_nn_node_base* conv = b.op(2, OZM_NN_OP_CONV2D);
    conv->set_name("Conv_1/Weights");
    ozm_nn_node_base* w = b.constant(3);
    ozm_nn_node_base* c = b.constant(4);
    w->port(OZM_NN_PORT_OUTPUT, 0)->set_tensor(float_tensor("w", weights, {1, 3, 3, 1}));
    c->port(OZM_NN_PORT_OUTPUT, 0)->set_tensor(float_tensor("b", bias, {1, 1, 1, 1}));
    b.connect(in, conv, 0);
    b.connect(w, conv, 1);
    b.connect(c, conv, 2);
    b.connect(conv, b.output(5), 0);
    return std::unique_ptr<ozm_nn_graph_base>(b.release());
}

size_t serialised_size(ozm_nn_graph_base& g) {
    std::ostringstream os;
    EXPECT_EQ(g.serialize(os, false), 0u);
    return os.str().size();
}

ozm_nn_node_base* node_named(ozm_nn_graph& g, const std::string& name) {
    std::vector<ozm_nn_node*> convs;
    static_cast<ozm_nn_graph_base&>(g).get_op_nodes(convs, OZM_NN_OP_CONV2D);
    for (ozm_nn_node* n : convs) {
        if (n->name() == name) {
            return static_cast<ozm_nn_node_base*>(n);
        }
    }
    return nullptr;
}

TEST(blob, ImageIsTheHeaderThenTheSerialisation) {
    auto g = conv_graph(OZM_NN_QUANT_NONE, OZM_NN_QUANT_NONE);
    const size_t s = serialised_size(*g);
    ASSERT_LT(s, 1000u);
    ozm_nn_blob_base blob;
    ozm_nn_blob_buf_info info;
    ASSERT_EQ(blob.populate_to_blob(*g, 0, info), 0u);
    ASSERT_EQ(info.size, 156u + s);

    struct size_case {
        uint32_t hint;
        uint32_t data;
    };
    // A hint above the serialisation leaves a zero tail.
    for (const size_case& c : {size_case{1000, 1000}, size_case{4096, 4096}}) {
        ASSERT_EQ(blob.populate_to_blob(*g, c.hint, info), 0u);
        ASSERT_EQ(info.size, 156u + c.data);
        EXPECT_EQ(word(info.data, 0), 0x00020000u);
        EXPECT_EQ(word(info.data, 4), 0u);
        EXPECT_EQ(word(info.data, 8), 156u + c.data);
        EXPECT_EQ(word(info.data, 28), c.data);
        EXPECT_EQ(word(info.data, 32), 0x00020000u);
        EXPECT_EQ(word(info.data, 36), 0u);
        EXPECT_EQ(word(info.data, 40), 0x00020000u + c.data);
        for (size_t at : {12u, 24u, 44u, 152u}) {
            EXPECT_EQ(word(info.data, at), 0u) << at;
        }
        EXPECT_EQ(info.data[156 + c.data - 1], 0u);
        std::unique_ptr<ozm_nn_graph> back(blob.get_graph(info.data));
        ASSERT_NE(back, nullptr) << c.hint;
        EXPECT_NE(node_named(*back, "Conv_1/Weights"), nullptr);
    }
}

TEST(blob, RefusesImagesWhoseHeaderDoesNotHoldTogether) {
    auto g = conv_graph(OZM_NN_QUANT_NONE, OZM_NN_QUANT_NONE);
    ozm_nn_blob_base blob;
    ozm_nn_blob_buf_info info;
    ASSERT_EQ(blob.populate_to_blob(*g, 0, info), 0u);
    const std::vector<uint8_t> good = copy_of(info);
    const uint32_t data = word(good.data(), 28);
    struct bad_case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const bad_case cases[] = {
        {"first magic", 0, 0x00020001u},
        {"second magic", 32, 0},
        {"data mark", 40, 0x00020000u + data + 1},
        {"total one past header and data", 8, 156 + data + 1},
        {"total one short", 8, 156 + data - 1},
        {"no total", 8, 0},
        {"no data", 28, 0},
    };
    for (const bad_case& c : cases) {
        std::vector<uint8_t> image = good;
        set_word(image.data(), c.at, c.value);
        EXPECT_EQ(blob.get_graph(image.data()), nullptr) << c.what;
    }
    EXPECT_EQ(blob.get_graph(static_cast<void*>(nullptr)), nullptr);

    // A header that holds together over bytes that are no graph file.
    std::vector<uint8_t> image = good;
    std::memset(image.data() + 156, 0xEE, data);
    log_level_guard level;
    ozm_nn_logging::set_level(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(blob.get_graph(image.data()), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Fail to serialize the blob: ret="), std::string::npos);
}

// Writes an image the fuzz target starts from.
void save_seed(const std::string& name, const ozm_nn_blob_buf_info& info) {
    const char* dir = std::getenv("WYX_FUZZ_SEED_DIR");
    if (dir == nullptr) return;
    const std::string target = std::string(dir) + "/graph_blob";
    mkdir(dir, 0755);
    mkdir(target.c_str(), 0755);
    std::ofstream(target + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(info.data), info.size);
}

TEST(blob, ReadsAFileOnlyWhenItHoldsTheWholeImage) {
    auto g = conv_graph(OZM_NN_QUANT_NONE, OZM_NN_QUANT_NONE);
    ozm_nn_blob_base blob;
    ozm_nn_blob_buf_info info;
    ASSERT_EQ(blob.populate_to_blob(*g, 0, info), 0u);
    save_seed("conv", info);
    const std::string path = testing::TempDir() + "blob_test.bin";
    const auto write = [&](size_t bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(info.data), bytes);
    };
    write(info.size);
    std::unique_ptr<ozm_nn_graph> back(blob.get_graph(path));
    ASSERT_NE(back, nullptr);
    EXPECT_NE(node_named(*back, "Conv_1/Weights"), nullptr);

    write(info.size - 1);
    EXPECT_EQ(blob.get_graph(path), nullptr);
    write(27);  // not even the words the size is read from
    EXPECT_EQ(blob.get_graph(path), nullptr);
    std::remove(path.c_str());
    EXPECT_EQ(blob.get_graph(path), nullptr);
}

TEST(blob, NamesNormaliseToLowerCaseLettersDigitsAndUnderscores) {
    EXPECT_EQ(ozm_nn_blob_base::normalize_string("Conv_1/Weights"), "conv_1_weights");
    EXPECT_EQ(ozm_nn_blob_base::normalize_string("conv_1_weights"), "conv_1_weights");
    EXPECT_EQ(ozm_nn_blob_base::normalize_string("$a.B"), "_a_b");
}

class layer_data : public testing::Test {
protected:
    // The graph read back from an image of a graph with tensors of the
    // given kinds, with the layers attached.
    std::unique_ptr<ozm_nn_graph> read(ozm_nn_quant_type weights, ozm_nn_quant_type bias,
                                       const std::vector<ozm_nn_layer_info>& layers) {
        auto g = conv_graph(weights, bias);
        ozm_nn_blob_buf_info info;
        EXPECT_EQ(blob_.populate_to_blob(*g, 0, info), 0u);
        testing::internal::CaptureStdout();
        std::unique_ptr<ozm_nn_graph> back(blob_.get_graph(info.data, layers));
        log_ = testing::internal::GetCapturedStdout();
        return back;
    }
    static ozm_nn_tensor* port_tensor(ozm_nn_graph& g, int port) {
        return node_named(g, "Conv_1/Weights")->port(OZM_NN_PORT_INPUT, port)->tensor();
    }
    static ozm_nn_layer_data item(uint32_t kind, ozm_nn_quant_type type, std::vector<uint8_t>& bytes,
                                  int32_t offset = 0, float scale = 1.0f) {
        ozm_nn_layer_data d;
        d.kind = kind;
        d.quant.type = type;
        d.quant.offset = offset;
        d.quant.scale = scale;
        d.data = bytes.data();
        d.size = bytes.size();
        return d;
    }

    log_level_guard level_;
    ozm_nn_blob_base blob_;
    std::string log_;
};

TEST_F(layer_data, QuantisedDataBecomesFloatForFloatTensors) {
    std::vector<uint8_t> weights{0, 1, 2, 126, 127, 128, 129, 254, 255};
    std::vector<uint8_t> bias(4);
    const int32_t word_value = 10;
    std::memcpy(bias.data(), &word_value, 4);
    // Another spelling of the node's name.
    const std::vector<ozm_nn_layer_info> layers{
        {7, "conv_1_weights",
         {item(2, OZM_NN_QUANT_TF8, weights, -128, 0.5f), item(3, OZM_NN_QUANT_TF32, bias, 2, 0.25f)}}};
    auto g = read(OZM_NN_QUANT_NONE, OZM_NN_QUANT_NONE, layers);
    ASSERT_NE(g, nullptr) << log_;
    ozm_nn_tensor* w = port_tensor(*g, 1);
    ASSERT_EQ(w->storage().size, 36u);
    EXPECT_TRUE(w->data_ownership());
    std::vector<float> values(9);
    std::memcpy(values.data(), w->storage().data, 36);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(values[i], 0.5f * (static_cast<float>(weights[i]) - 128.0f)) << i;
    }
    float b = 0;
    std::memcpy(&b, port_tensor(*g, 2)->storage().data, 4);
    EXPECT_EQ(b, 3.0f);
}

TEST_F(layer_data, MatchingKindsLendTheCallersBytes) {
    std::vector<uint8_t> weights(9, 7);
    std::vector<uint8_t> bias(1, 3);
    const std::vector<ozm_nn_layer_info> layers{
        {0, "CONV_1.WEIGHTS", {item(3, OZM_NN_QUANT_TF8, bias), item(2, OZM_NN_QUANT_TF8, weights)}}};
    auto g = read(OZM_NN_QUANT_TF8, OZM_NN_QUANT_TF8, layers);
    ASSERT_NE(g, nullptr) << log_;
    EXPECT_EQ(port_tensor(*g, 1)->storage().data, weights.data());
    EXPECT_EQ(port_tensor(*g, 1)->storage().size, 9u);
    EXPECT_FALSE(port_tensor(*g, 1)->data_ownership());
    EXPECT_EQ(port_tensor(*g, 2)->storage().data, bias.data());
}

TEST_F(layer_data, RefusesDataThatDoesNotFitTheTensor) {
    ozm_nn_logging::set_level(1);
    std::vector<uint8_t> nine(9);
    std::vector<uint8_t> eight(8);
    std::vector<uint8_t> ten(10);
    std::vector<uint8_t> one(1);
    std::vector<uint8_t> four(4);
    struct refuse_case {
        const char* what;
        ozm_nn_quant_type tensors;
        std::vector<ozm_nn_layer_info> layers;
        const char* message;
    };
    const refuse_case cases[] = {
        {"unknown layer", OZM_NN_QUANT_TF8, {{0, "conv_2", {}}}, "Populate graph: fail to find the layer: conv_2\n"},
        {"no weights item", OZM_NN_QUANT_TF8, {{0, "conv_1_weights", {item(3, OZM_NN_QUANT_TF8, one)}}},
         "Populate graph: no tensor type\n"},
        {"one byte short", OZM_NN_QUANT_TF8,
         {{0, "conv_1_weights", {item(2, OZM_NN_QUANT_TF8, eight), item(3, OZM_NN_QUANT_TF8, one)}}},
         "Populate graph: expected size:9 actual size: 8 \n"},
        {"one byte over", OZM_NN_QUANT_TF8,
         {{0, "conv_1_weights", {item(2, OZM_NN_QUANT_TF8, ten), item(3, OZM_NN_QUANT_TF8, one)}}},
         "Populate graph: expected size:9 actual size: 10 \n"},
        {"TF8 into float of another count", OZM_NN_QUANT_NONE,
         {{0, "conv_1_weights", {item(2, OZM_NN_QUANT_TF8, eight), item(3, OZM_NN_QUANT_TF32, four)}}},
         "Unsupported quantization type: node: 0 ozm_layer: 3\n"},
        {"TF16 into float", OZM_NN_QUANT_NONE,
         {{0, "conv_1_weights", {item(2, OZM_NN_QUANT_TF16, nine), item(3, OZM_NN_QUANT_TF32, four)}}},
         "Unsupported quantization type: node: 0 ozm_layer: 4\n"},
    };
    for (const refuse_case& c : cases) {
        EXPECT_EQ(read(c.tensors, c.tensors, c.layers), nullptr) << c.what;
        EXPECT_NE(log_.find(c.message), std::string::npos) << c.what << ": " << log_;
    }
}

TEST_F(layer_data, ToFloatRefusesToReadPastItsLimit) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_NE(ozm_nn_blob_base::to_float<uint8_t>(4, bytes, 0, 4, 1.0f), nullptr);
    EXPECT_EQ(ozm_nn_blob_base::to_float<uint8_t>(5, bytes, 0, 4, 1.0f), nullptr);
    const int32_t words[2] = {-3, 5};
    auto out = ozm_nn_blob_base::to_float<int32_t>(2, words, 1, 8, 2.0f);
    ASSERT_NE(out, nullptr);
    float second;
    std::memcpy(&second, out.get() + 4, 4);
    EXPECT_EQ(second, 12.0f);
    EXPECT_EQ(ozm_nn_blob_base::to_float<int32_t>(3, words, 0, 8, 1.0f), nullptr);
}

}  // namespace
