// The bundled network prepared through the graph API, serialised and
// restored: both graphs execute to the same outputs, and their blobs hold
// the same bytes apart from the buffer addresses each load patched in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../tools/bundled_network.h"
#include "api/restored_network.h"
#include "platform/sim_npu_device.h"

namespace {

// The device's answer: every output byte a fixed function of the input.
int mix_input(const sim_exec_request& r) {
    if (r.buffers.size() < 2) return -1;
    const sim_exec_buffer& in = r.buffers.front();
    const sim_exec_buffer& out = r.buffers.back();
    if (in.available == 0) return -1;
    const uint32_t n = static_cast<uint32_t>(bundled::output_shape().h * bundled::output_shape().w *
                                             bundled::output_shape().d);
    for (uint32_t i = 0; i < n && i < out.available; ++i) {
        out.memory[i] = static_cast<uint8_t>(in.memory[(i * 7) % in.available] ^ 0x5A);
    }
    return 0;
}

std::vector<uint8_t> execute(uint32_t graph, const std::vector<uint8_t>& image) {
    using namespace bundled;
    const shape s = output_shape();
    std::vector<uint8_t> result(size_t{s.h} * s.w * s.d, 0);
    zubrant_wyx_nn_tensordef in{};
    in.batches = 1;
    in.height = kInputHeight;
    in.width = kInputWidth;
    in.depth = kInputDepth;
    in.data = const_cast<uint8_t*>(image.data());
    in.dataLen = in.data_valid_len = static_cast<uint32_t>(image.size());
    zubrant_wyx_nn_tensordef out{};
    out.batches = 1;
    out.height = s.h;
    out.width = s.w;
    out.depth = s.d;
    out.data = result.data();
    out.dataLen = out.data_valid_len = static_cast<uint32_t>(result.size());
    EXPECT_EQ(zubrant_wyx_nn_execute_new(graph, &in, 1, &out, 1), 0);
    EXPECT_EQ(out.data_valid_len, result.size());
    return result;
}

TEST(BundledNetworkRoundTrip, ARestoredNetworkExecutesAndHoldsTheSameBlob) {
    sim_npu_device::instance().set_exec_hook(mix_input);
    uint32_t first = 0;
    ASSERT_EQ(zubrant_wyx_nn_init(&first), 0);
    ASSERT_EQ(zubrant_wyx_nn_set_config_params(first, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0);
    ASSERT_EQ(append_bundled_network(first, [](const char*, int rc) { return rc; }), 0);
    ASSERT_EQ(zubrant_wyx_nn_prepare(first), 0);
    uint32_t layers = 0;
    EXPECT_EQ(zubrant_wyx_nn_get_num_nodes_in_graph(first, &layers), 0);
    EXPECT_EQ(layers, bundled::kLayerCount);

    const uint32_t second = restored_copy(first);
    ASSERT_NE(second, 0u);

    const std::vector<uint8_t> input =
        bundled::pattern(size_t{bundled::kInputHeight} * bundled::kInputWidth * bundled::kInputDepth, 7);
    const std::vector<uint8_t> a = execute(first, input);
    const std::vector<uint8_t> b = execute(second, input);
    EXPECT_EQ(a, b);
    size_t nonzero = 0;
    for (uint8_t v : a) nonzero += v != 0;
    EXPECT_GT(nonzero, 0u);

    const std::vector<uint8_t> blob_a = unpatched_blob(first);
    const std::vector<uint8_t> blob_b = unpatched_blob(second);
    ASSERT_FALSE(blob_a.empty());
    EXPECT_EQ(blob_a, blob_b);

    EXPECT_EQ(zubrant_wyx_nn_teardown(second), 0);
    EXPECT_EQ(zubrant_wyx_nn_teardown(first), 0);
    sim_npu_device::instance().set_exec_hook(nullptr);
}

}  // namespace
