#include "support/network_corpus.h"

#include "zubrant_wyx_nn.h"

namespace {

using map = network_builder::map;

void mobilenet_v1_224(network_builder& b) {
    b.output({b.softmax(published::mobilenet_v1(b, b.input(224, 224, 3)))});
}

void mobilenet_v2_224(network_builder& b) {
    b.output({b.softmax(published::mobilenet_v2(b, b.input(224, 224, 3)))});
}

// Accelerator layers by hand from the layer lists (the CPU tail is not
// one):
// - MobileNet v1: a stem, 13 depthwise and 13 pointwise convolutions, the
//   pool and the classifier's matrix product, into which prepare folds its
//   bias and requantisation: 29.
// - MobileNet v2: a stem, the first block's depthwise and projection, 16
//   blocks of expansion, depthwise and projection, the 10 additions of the
//   blocks whose input and output agree, the 1x1 to 1280, the pool and the
//   classifier: 1 + 2 + 48 + 10 + 1 + 1 + 1 = 64.
const std::vector<corpus_network> kCorpus = {
    {"mobilenet_v1_224", mobilenet_v1_224, 1, 29, 0, corpus_tail::softmax, nullptr},
    {"mobilenet_v2_224", mobilenet_v2_224, 1, 64, 0, corpus_tail::softmax, nullptr},
};

}  // namespace

const std::vector<corpus_network>& network_corpus() { return kCorpus; }

std::unique_ptr<network_builder> build_network(const corpus_network& network) {
    auto b = std::make_unique<network_builder>(1, network.element_size);
    network.build(*b);
    return b;
}

int append_network(const corpus_network& network, uint32_t graph, std::unique_ptr<network_builder>* built) {
    std::unique_ptr<network_builder> b = build_network(network);
    int failures = zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0) != 0;
    failures += b->append_to(graph);
    if (built != nullptr) {
        *built = std::move(b);
    }
    return failures;
}
