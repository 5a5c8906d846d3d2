// Every network of the corpus, appended through the graph API as a
// framework hands it over, on both accelerator versions of the simulated
// device: prepare puts every layer but the CPU tail on the accelerator,
// execute fills every output, and the serialised network restores into a
// graph of the same layers and blob that executes to the same bytes. What
// each DMA image of the compiled network moves passes the transfer checks,
// and the weights of the per-channel rows reach the device as what they
// stand for (support/per_channel_weight_check.h).
// One case per network and version; the whole corpus runs in every build,
// aarch64 under qemu included (about two minutes there on eight
// processors, U-Net the longest case at some 40 seconds).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "api/fuzz_seed_writer.h"
#include "api/wyx_compiler_controller.h"
#include "api/restored_network.h"
#include "platform/android_log.h"
#include "platform/android_log_capture.h"
#include "platform/sim_npu_device.h"
#include "runtime/wyx_hw_query.h"
#include "support/dma_appended_check.h"
#include "support/layer_recording_factory.h"
#include "support/network_corpus.h"
#include "support/per_channel_weight_check.h"
#include "zubrant_wyx_nn.h"

namespace {

struct hardware {
    const char* name;
    uint32_t version;  // as the device reports it
    uint32_t kind;     // as the runtime names it
};

constexpr hardware kVersions[] = {{"hw11", 0x10010000u, WYX_HW_VERSION_1_1}, {"hw20", 0x20010000u, WYX_HW_VERSION_2_0}};

// The device's answer: every byte of every output a fixed function of the
// input, so that two executions agree only when they read the same input
// and write the same outputs. The corpus networks have one input.
int mix_input(const sim_exec_request& r) {
    if (r.buffers.size() < 2 || r.buffers.front().available == 0) return -1;
    const sim_exec_buffer& in = r.buffers.front();
    for (size_t k = 1; k < r.buffers.size(); ++k) {
        const sim_exec_buffer& out = r.buffers[k];
        for (uint32_t i = 0; i < out.available; ++i) {
            out.memory[i] = static_cast<uint8_t>(in.memory[(i * 7 + k) % in.available] ^ (0x5A + k));
        }
    }
    return 0;
}

uint32_t tail_flags(corpus_tail tail) {
    const uint32_t softmax = WYX_TAIL_SOFTMAX, argmax = WYX_TAIL_ARGMAX;
    return tail == corpus_tail::softmax ? softmax : tail == corpus_tail::argmax ? argmax : 0u;
}

// Caller tensors for a network's graph inputs or outputs, the inputs filled
// with a fixed pattern.
struct tensors {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<zubrant_wyx_nn_tensordef> defs;

    explicit tensors(const std::vector<network_builder::map>& maps, bool fill) {
        uint32_t seed = 7;
        for (const network_builder::map& m : maps) {
            std::vector<uint8_t> b(size_t{m.x} * m.y * m.c * m.element_size);
            for (uint8_t& v : b) v = static_cast<uint8_t>(fill ? (seed = seed * 1664525u + 1013904223u) >> 24 : 0);
            bytes.push_back(std::move(b));
        }
        for (size_t i = 0; i < maps.size(); ++i) {
            const uint32_t length = static_cast<uint32_t>(bytes[i].size());
            defs.push_back({1, maps[i].y, maps[i].x, maps[i].c, bytes[i].data(), length, length, 0});
        }
    }
};

// Executes the graph once on the fixed input; the output bytes, after
// checking every output's dimensions and valid length.
std::vector<std::vector<uint8_t>> execute(uint32_t graph, const network_builder& b) {
    tensors in(b.inputs(), true);
    tensors out(b.outputs(), false);
    EXPECT_EQ(zubrant_wyx_nn_execute_new(graph, in.defs.data(), static_cast<uint32_t>(in.defs.size()),
                                         out.defs.data(), static_cast<uint32_t>(out.defs.size())),
              0);
    for (size_t i = 0; i < out.defs.size(); ++i) {
        const network_builder::map& m = b.outputs()[i];
        const zubrant_wyx_nn_tensordef& d = out.defs[i];
        EXPECT_EQ((std::vector<uint32_t>{1, m.y, m.x, m.c}),
                  (std::vector<uint32_t>{d.batches, d.height, d.width, d.depth}))
            << "output " << i;
        EXPECT_EQ(d.data_valid_len, out.bytes[i].size()) << "output " << i;
    }
    return out.bytes;
}

uint32_t layers_of(uint32_t graph) {
    uint32_t layers = 0;
    EXPECT_EQ(zubrant_wyx_nn_get_num_nodes_in_graph(graph, &layers), 0);
    return layers;
}

// Layers with a custom section, as the blob header counts them.
uint32_t custom_layers_of(const std::vector<uint8_t>& blob) {
    uint32_t count = 0;
    if (blob.size() >= 56) std::memcpy(&count, &blob[52], 4);
    return count;
}

struct corpus_case {
    size_t network;
    size_t version;
};

class NetworkCorpus : public ::testing::TestWithParam<corpus_case> {
protected:
    void SetUp() override {
        sim_npu_config config;
        config.hw_version = kVersions[GetParam().version].version;
        sim_npu_device::instance().reset(config);
        sim_npu_device::instance().set_exec_hook(mix_input);
    }
    void TearDown() override {
        for (uint32_t g : graphs_) zubrant_wyx_nn_teardown(g);
        sim_npu_device::instance().set_exec_hook(nullptr);
        sim_npu_device::instance().reset();
    }
    uint32_t new_graph() {
        uint32_t g = 0;
        EXPECT_EQ(zubrant_wyx_nn_init(&g), 0);
        graphs_.push_back(g);
        return g;
    }
    // The whole round trip; it stops where a step that the next ones need
    // fails.
    void round_trip(const corpus_network& n) {
        const uint32_t first = new_graph();
        std::unique_ptr<network_builder> b;
        ASSERT_EQ(append_network(n, first, &b), 0);
        if (GetParam().version == 1) {
            write_fuzz_seed(b->records(), n.name);  // one seed a network
        }
        if (!n.prepares_on(GetParam().version)) {
            refused(first, *b);
            return;
        }
        // What every DMA image of the compiled network moves, and what
        // the weights of its per-channel layers are on the device.
        const bool per_channel = n.weights == network_builder::weight_kind::per_channel;
        wyx_test::per_channel_weight_report weights;
        const wyx_test::dma_check_report dma = wyx_test::dma_check_appended(first, [&](ozm_nn_compiler_base& c) {
            if (per_channel) weights = wyx_test::check_per_channel_weights(c, *b);
        });
        EXPECT_TRUE(dma.clean()) << dma.text();
        if (per_channel) {
            EXPECT_TRUE(weights.clean(b->per_channel_layers().size())) << weights.text();
        }
        EXPECT_EQ(dma.layers, n.layer_count(GetParam().version));
        const std::map<ozm_nn_op_type, uint32_t> by_op = n.layers_on(GetParam().version);
        const auto depthwise = by_op.find(OZM_NN_OP_DEPTHWISE_CONV2D);
        EXPECT_EQ(dma.depthwise_biases, depthwise == by_op.end() ? 0u : depthwise->second);
        ASSERT_EQ(zubrant_wyx_nn_prepare(first), 0);
        EXPECT_EQ(wyx_controller_get_hw_version(), kVersions[GetParam().version].kind);
        EXPECT_EQ(layers_of(first), n.layer_count(GetParam().version));
        wyx_graph_context* ctx = graph_id_table_lookup(first);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->cpu_tail_flags, tail_flags(n.tail));
        const std::vector<uint8_t> blob = unpatched_blob(first);
        EXPECT_EQ(custom_layers_of(blob), n.custom_layers);
        const std::vector<std::vector<uint8_t>> before = execute(first, *b);
        size_t nonzero = 0;
        for (const std::vector<uint8_t>& o : before) {
            for (uint8_t v : o) nonzero += v != 0;
        }
        EXPECT_GT(nonzero, 0u) << "the outputs carry what the device wrote";

        const uint32_t second = restored_copy(first);
        ASSERT_NE(second, 0u);
        graphs_.push_back(second);
        EXPECT_EQ(layers_of(second), n.layer_count(GetParam().version));
        EXPECT_EQ(execute(second, *b), before);
        EXPECT_EQ(unpatched_blob(second), blob);
    }

    // A network with real biases, whose scaled codes no tiling outside the
    // 16-lane mode keeps in 32 bits: prepare stops at the first depthwise
    // layer that no 16-lane tiling takes either, and says which bias does
    // not fit. On hardware 1.1, which has no 16-lane mode, that is the first
    // depthwise layer; on 2.0 the first of stride 2, the layers of stride 1
    // before it taking the 16-lane mode, which does not scale.
    void refused(uint32_t graph, const network_builder& b) {
        android_log_capture::instance().clear();
        EXPECT_EQ(zubrant_wyx_nn_prepare(graph), ZUBRANT_WYX_NN_COMPILE_FAILED);
        const uint32_t layer = first_depthwise(b, GetParam().version == 1 ? 2u : 0u);
        ASSERT_NE(layer, 0u);
        char lead[64];
        std::snprintf(lead, sizeof lead, "Error: depthwise layer _%x: its bias ", layer);
        uint32_t lines = 0;
        for (const android_log_capture::line& line : android_log_capture::instance().lines()) {
            if (line.prio != ANDROID_LOG_ERROR || line.text.rfind("Error: depthwise layer _", 0) != 0) {
                continue;
            }
            ++lines;
            EXPECT_EQ(line.text.rfind(lead, 0), 0u) << line.text << " (expected " << lead << ")";
            for (const char* part : {" in channel ", " (code ", "), which a tiling outside the 16-lane mode scales by 16 to ",
                                     ", does not fit 32 bits, and no 16-lane tiling takes the layer"}) {
                EXPECT_NE(line.text.find(part), std::string::npos) << line.text;
            }
        }
        EXPECT_EQ(lines, 1u);
    }

    // The first depthwise super node of the records of stride `stride` (0:
    // any); its stride is input 6, a constant whose height carries it.
    static uint32_t first_depthwise(const network_builder& b, uint32_t stride) {
        constexpr uint32_t kDepthwise16 = 396;  // DepthwiseSupernode_16x16p32to16
        const _graph_node_list* list = b.records().list();
        const auto height_of = [list](uint32_t constant) {
            for (const _node* r = list->head; r != nullptr; r = r->next) {
                if (r->kind == 1 && r->node_id == constant) return r->words[1];
            }
            return 0u;
        };
        for (const _node* r = list->head; r != nullptr; r = r->next) {
            if (r->kind == 0 && r->words[0] == kDepthwise16 && r->words[2] > 6 &&
                (stride == 0 || height_of(r->inputs[6].src_id) == stride)) {
                return r->node_id;
            }
        }
        return 0;
    }

    std::vector<uint32_t> graphs_;
};

TEST_P(NetworkCorpus, PreparesExecutesAndRestoresToTheSameOutputs) {
    round_trip(network_corpus()[GetParam().network]);
}

// The compile driver over the same records, with a compiler that lets the
// test see the layers it emitted: every one is an operation the row names,
// as often as it names it; and the graph it compiled holds the network's
// own tuning table, whichever version that was made for.
TEST_P(NetworkCorpus, EmitsTheLayersOfItsLayerList) {
    const corpus_network& n = network_corpus()[GetParam().network];
    const uint32_t graph = new_graph();
    ASSERT_EQ(append_network(n, graph), 0);
    wyx_graph_context* ctx = graph_id_table_lookup(graph);
    ASSERT_NE(ctx, nullptr);
    layer_recording_factory factory;
    if (!n.prepares_on(GetParam().version)) {
        EXPECT_NE(wyx_compiler_optimizer(ctx, kVersions[GetParam().version].kind, factory), 0);
        return;
    }
    ASSERT_EQ(wyx_compiler_optimizer(ctx, kVersions[GetParam().version].kind, factory), 0);
    std::map<ozm_nn_op_type, uint32_t> emitted;
    for (const ozm_nn_exe_sequence_item_info& layer : factory.layers()) {
        ++emitted[static_cast<ozm_nn_op_type>(layer.op_type)];
    }
    EXPECT_EQ(emitted, n.layers_on(GetParam().version));
    EXPECT_EQ(factory.tuning_rows(), n.tuning_rows);
}

std::vector<corpus_case> all_cases() {
    std::vector<corpus_case> cases;
    for (size_t n = 0; n < network_corpus().size(); ++n) {
        for (size_t v = 0; v < 2; ++v) cases.push_back({n, v});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Networks, NetworkCorpus, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<corpus_case>& info) {
                             return std::string(network_corpus()[info.param.network].name) + "_" +
                                    kVersions[info.param.version].name;
                         });

}  // namespace
