#ifndef NETWORK_CORPUS_H
#define NETWORK_CORPUS_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "graph/ozm_nn_enums.h"
#include "support/network_builder.h"

// Real networks as frameworks hand them to the graph API, each from its
// published layer list at its usual input size, with what prepare makes of
// them. Other tests take the rows as they are: build a row's records,
// append them to a graph and prepare it.
enum class corpus_tail { none, softmax, argmax };

// How many layers prepare emits as one operation type.
struct corpus_layers {
    ozm_nn_op_type op;
    uint32_t count;
};

struct corpus_network {
    const char* name;
    // Appends the whole network, graph input to graph outputs.
    void (*build)(network_builder& b);
    uint32_t element_size;  // of the activations: 1 or 2
    // The layers prepare puts on the accelerator by operation type on
    // hardware 1.1, and what hardware 2.0 emits beyond them.
    std::vector<corpus_layers> layers;
    std::vector<corpus_layers> hw20_extra;
    // Of the layers, those that run as custom operations.
    uint32_t custom_layers;
    corpus_tail tail;
    // The rows of the tuning table the network carries, which the graph
    // that is compiled must hold on either version.
    uint32_t tuning_rows;
    // Per-channel rows are their per-tensor twins' layer lists with the
    // weights a post-training quantisation gives (network_builder.h).
    network_builder::weight_kind weights = network_builder::weight_kind::per_tensor;
    // Biases of real values whatever their codes (network_builder.h), and
    // whether prepare takes the network on hardware 1.1 (version 0) and 2.0
    // (1): it refuses a depthwise layer that no tiling keeps with its
    // scaled biases in 32 bits.
    bool real_biases = false;
    bool prepares[2] = {true, true};

    bool prepares_on(size_t version) const { return prepares[version]; }

    // The layers by operation type on hardware 1.1 (version 0) or 2.0 (1),
    // and their number (the network's layer count).
    std::map<ozm_nn_op_type, uint32_t> layers_on(size_t version) const;
    uint32_t layer_count(size_t version) const;
};

const std::vector<corpus_network>& network_corpus();

// The row's records, built from seed 1 with the row's kind of weights.
std::unique_ptr<network_builder> build_network(const corpus_network& network);

// Builds the row and appends it to a graph in state 1, which it first sets
// to keep copies of appended arrays, so the records need not outlive the
// call; `built` receives the builder when given. The number of failed calls.
int append_network(const corpus_network& network, uint32_t graph, std::unique_ptr<network_builder>* built = nullptr);

#endif
