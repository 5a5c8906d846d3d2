#ifndef NETWORK_CORPUS_H
#define NETWORK_CORPUS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "support/network_builder.h"

// Real networks as frameworks hand them to the graph API, each from its
// published layer list at its usual input size, with what prepare makes of
// them. Other tests take the rows as they are: build a row's records,
// append them to a graph and prepare it.
enum class corpus_tail { none, softmax, argmax };

struct corpus_network {
    const char* name;
    // Appends the whole network, graph input to graph outputs.
    void (*build)(network_builder& b);
    uint32_t element_size;  // of the activations: 1 or 2
    // The layers prepare puts on the accelerator (the network's layer
    // count), and of them the custom operations.
    uint32_t layers;
    uint32_t custom_layers;
    corpus_tail tail;
    // Null, or the open fault that keeps the network from preparing; a run
    // over such a row expects it to fail there and reports when it stops.
    const char* pending;
};

const std::vector<corpus_network>& network_corpus();

// The row's records, built from seed 1.
std::unique_ptr<network_builder> build_network(const corpus_network& network);

// Builds the row and appends it to a graph in state 1, which it first sets
// to keep copies of appended arrays, so the records need not outlive the
// call; `built` receives the builder when given. The number of failed calls.
int append_network(const corpus_network& network, uint32_t graph, std::unique_ptr<network_builder>* built = nullptr);

#endif
