#ifndef WYX_TESTS_PLANNING_NETWORKS_H
#define WYX_TESTS_PLANNING_NETWORKS_H

// Networks for judging memory planning: the bundled network and blocks of
// MobileNet v2, ResNet-50 and Inception v3, each a list of layers in
// execution order with the bytes of the activation each one produces
// (depth in blocks of 32, 8-bit). The harness plans them with the memory
// planning stage over stand-in targets of those sizes and computes the
// lower bound: the largest total of live activation bytes at any step.

#include <algorithm>
#include <map>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../graph/graph_test_builder.h"
#include "../targets/fake_context.h"
#include "compiler/ozm_nn_compiler_mem.h"
#include "graph/ozm_nn_graph_traverser_base.h"
#include "kernels/npu_mem_model.h"
#include "runtime/ozm_nn_allocator.h"
#include "runtime/ozm_nn_buffer.h"
#include "targets/npu_perf_model.h"
#include "targets/ozm_nn_target_elementwise_op.h"

namespace planning_test {

struct layer {
    ozm_nn_op_type op;
    std::vector<int> inputs;  // earlier layers; -1 is the graph input
    uint32_t bytes;           // of the activation it produces
    bool graph_output;        // feeds the graph output
};

struct network {
    std::string name;
    std::vector<layer> layers;
};

inline uint32_t fmap(uint32_t h, uint32_t w, uint32_t c) {
    const uint32_t blocks = (c + 31) / 32;
    return (h * w * blocks * 32 + 255) / 256 * 256;
}

// Appends layers and hands back the index of the last one.
class recorder {
public:
    explicit recorder(network& n) : n_(n) {}
    int add(ozm_nn_op_type op, std::vector<int> inputs, uint32_t bytes) {
        n_.layers.push_back({op, std::move(inputs), bytes, false});
        return static_cast<int>(n_.layers.size()) - 1;
    }
    int conv(int from, uint32_t h, uint32_t w, uint32_t c) { return add(OZM_NN_OP_CONV2D, {from}, fmap(h, w, c)); }
    int dw(int from, uint32_t h, uint32_t w, uint32_t c) {
        return add(OZM_NN_OP_DEPTHWISE_CONV2D, {from}, fmap(h, w, c));
    }
    int sum(int a, int b, uint32_t h, uint32_t w, uint32_t c) {
        return add(OZM_NN_OP_ELEMENTWISE_ADD, {a, b}, fmap(h, w, c));
    }
    void finish() { n_.layers.back().graph_output = true; }

private:
    network& n_;
};

inline std::vector<network> bundled_networks() {
    std::vector<network> nets;
    {
        // The tools' bundled network on its 32 x 32 x 3 image.
        network n{"bundled", {}};
        recorder r(n);
        int x = r.conv(-1, 16, 16, 16);
        x = r.dw(x, 16, 16, 16);
        x = r.conv(x, 16, 16, 32);
        x = r.dw(x, 8, 8, 32);
        r.conv(x, 8, 8, 32);
        r.finish();
        nets.push_back(n);
    }
    {
        // MobileNet v2 at 224: the stem, then inverted residual blocks of
        // stages 2 and 3 (expand 6, a residual addition from the second
        // block of a stage on).
        network n{"mobilenet_v2", {}};
        recorder r(n);
        int x = r.conv(-1, 112, 112, 32);
        x = r.dw(x, 112, 112, 32);
        x = r.conv(x, 112, 112, 16);
        struct stage {
            uint32_t size, in_c, out_c, repeats;
        };
        const stage stages[] = {{56, 16, 24, 2}, {28, 24, 32, 3}};
        uint32_t h = 112;
        for (const stage& s : stages) {
            uint32_t c = s.in_c;
            for (uint32_t i = 0; i < s.repeats; ++i) {
                int e = r.conv(x, h, h, c * 6);
                h = s.size;
                e = r.dw(e, h, h, c * 6);
                e = r.conv(e, h, h, s.out_c);
                x = i == 0 ? e : r.sum(x, e, h, h, s.out_c);
                c = s.out_c;
            }
        }
        r.finish();
        nets.push_back(n);
    }
    {
        // ResNet-50 stage 2 at 56 x 56: three bottlenecks, the first with
        // a projection shortcut.
        network n{"resnet50_stage2", {}};
        recorder r(n);
        int x = r.conv(-1, 56, 56, 64);
        for (int i = 0; i < 3; ++i) {
            const int shortcut = i == 0 ? r.conv(x, 56, 56, 256) : x;
            int y = r.conv(x, 56, 56, 64);
            y = r.conv(y, 56, 56, 64);
            y = r.conv(y, 56, 56, 256);
            x = r.sum(shortcut, y, 56, 56, 256);
        }
        r.finish();
        nets.push_back(n);
    }
    {
        // Inception v3 block A at 35 x 35: four branches joined by a
        // concatenation, twice.
        network n{"inception_v3_a", {}};
        recorder r(n);
        int x = r.conv(-1, 35, 35, 192);
        for (int i = 0; i < 2; ++i) {
            const int b1 = r.conv(x, 35, 35, 64);
            int b2 = r.conv(x, 35, 35, 48);
            b2 = r.conv(b2, 35, 35, 64);
            int b3 = r.conv(x, 35, 35, 64);
            b3 = r.conv(b3, 35, 35, 96);
            b3 = r.conv(b3, 35, 35, 96);
            const int b4 = r.conv(x, 35, 35, 64);
            x = r.add(OZM_NN_OP_CONCAT, {b1, b2, b3, b4}, fmap(35, 35, 288));
        }
        r.conv(x, 35, 35, 64);
        r.finish();
        nets.push_back(n);
    }
    return nets;
}

// The compiler as memory planning sees it: an empty order (the harness
// places the nodes itself) and device buffers on the heap.
class planning_context : public target_test::fake_context {
public:
    class no_order : public ozm_nn_graph_traverser_base {
    public:
        uint32_t init() override { return 0; }
        uint32_t count() override { return 0; }
        ozm_nn_node_base*& operator[](int) override { return none_; }

    private:
        ozm_nn_node_base* none_ = nullptr;
    };
    // Nothing is placed, so a buffer needs an address and no bytes.
    class address_only_buffer : public ozm_nn_buffer {
    public:
        void* native() override { return &byte_; }
        int complete() override { return 0; }

    private:
        uint8_t byte_ = 0;
    };
    class address_only_allocator : public ozm_nn_allocator {
    public:
        ozm_nn_buffer* alloc(uint32_t, uint32_t, uint32_t) override { return &buffer_; }
        void free(ozm_nn_buffer*) override {}

    private:
        address_only_buffer buffer_;
    };

    ozm_nn_allocator* get_allocator() override { return &allocator_; }
    ozm_nn_graph_traverser_base* get_graph_traverser() override { return &order_; }

private:
    address_only_allocator allocator_;
    no_order order_;
};

// A processed target of fixed sizes.
class sized_target : public ozm_nn_target_base {
public:
    sized_target(npu_perf_model& model, ozm_nn_node_base& node, ozm_nn_compiler_internal& context, uint32_t d)
        : ozm_nn_target_base(model, node, context) {
        dynamic_size_ = d;
        process();
    }
protected:
    uint32_t do_process() override { return 0; }
};

// An addition of fixed output size: the region protocol is the real
// target's.
class sized_elementwise : public ozm_nn_target_elementwise_op {
public:
    sized_elementwise(npu_perf_model& model, ozm_nn_node_base& node, ozm_nn_compiler_internal& context, uint32_t d)
        : ozm_nn_target_elementwise_op(model, node, context), bytes_(d) {
        process();
    }

protected:
    uint32_t do_process() override {
        dynamic_size_ = bytes_;
        return 0;
    }

private:
    uint32_t bytes_;
};

// One network's graph with a target per layer, planned by the stage.
class harness {
public:
    explicit harness(const network& net) : net_(net) {
        context_.set(OZM_NN_COMPILE_PROP_MEMORY_REUSE, 1);
        ozm_nn_node_base* in = b_.input(1);
        own(in, 0);
        order_.push_back(in);
        for (size_t i = 0; i < net.layers.size(); ++i) {
            const layer& l = net.layers[i];
            ozm_nn_node_base* n = b_.op(static_cast<uint32_t>(100 + i), l.op);
            int port = 0;
            for (int from : l.inputs) {
                b_.connect(from < 0 ? in : nodes_[static_cast<size_t>(from)], n, port++);
            }
            nodes_.push_back(n);
            order_.push_back(n);
            if (l.op == OZM_NN_OP_ELEMENTWISE_ADD) {
                sizes_[n].reset(new sized_elementwise(model_, *n, context_, l.bytes));
                context_.targets[n] = sizes_[n].get();
            } else {
                own(n, l.bytes);
            }
        }
        for (size_t i = 0; i < net.layers.size(); ++i) {
            if (net.layers[i].graph_output) {
                ozm_nn_node_base* out = b_.output(static_cast<uint32_t>(10 + i));
                b_.connect(nodes_[i], out);
                order_.push_back(out);
                own(out, 0);
            }
        }
    }

    // The planned peak of the intermediate buffer; 0 when planning failed.
    uint32_t plan() {
        // Every plan from scratch: no offsets, no reserved regions.
        for (auto& entry : sizes_) {
            entry.second->set_data_offset(ozm_nn_target_base::unset_offset, ozm_nn_target_base::unset_offset);
            if (auto* sum = dynamic_cast<ozm_nn_target_elementwise_op*>(entry.second.get())) {
                sum->set_input_allocated(0, ozm_nn_target_base::unset_offset);
            }
        }
        stage_.cleanup();
        context_.get_bin_info().clear();
        stage_.compile(b_.graph());  // a fresh offset allocator over an empty order
        context_.get_bin_info().clear();
        for (ozm_nn_node_base* n : order_) {
            if (stage_.calculate_node_mem_size(n, sizes_[n].get()) != 0) {
                return 0;
            }
        }
        uint8_t *s = nullptr, *d = nullptr;
        uint32_t offset = 0;
        return stage_.allocate_mem(s, d, offset) == 0 ? stage_.peak() : 0;
    }

    // Largest total of the activations live at one step of the order: each
    // from the step that makes it to the last step that reads it; the
    // producers of a concatenation make its output; what goes to the graph
    // output lives in the output's own buffer.
    uint64_t lower_bound() const {
        const size_t n = net_.layers.size();
        std::vector<size_t> first(n), last(n);
        std::vector<int> owner(n);
        for (size_t i = 0; i < n; ++i) {
            first[i] = last[i] = i;
            owner[i] = static_cast<int>(i);
        }
        for (size_t i = 0; i < n; ++i) {
            for (int from : net_.layers[i].inputs) {
                if (from < 0) {
                    continue;
                }
                if (net_.layers[i].op == OZM_NN_OP_CONCAT) {
                    owner[static_cast<size_t>(from)] = static_cast<int>(i);
                    first[i] = std::min(first[i], first[static_cast<size_t>(from)]);
                } else {
                    const size_t t = static_cast<size_t>(owner[static_cast<size_t>(from)]);
                    last[t] = std::max(last[t], i);
                }
            }
        }
        uint64_t best = 0;
        for (size_t step = 0; step < n; ++step) {
            uint64_t live = 0;
            for (size_t t = 0; t < n; ++t) {
                if (owner[t] == static_cast<int>(t) && !net_.layers[t].graph_output && first[t] <= step &&
                    step <= last[t]) {
                    live += net_.layers[t].bytes;
                }
            }
            best = std::max(best, live);
        }
        return best;
    }

private:
    void own(ozm_nn_node_base* n, uint32_t bytes) {
        sizes_[n].reset(new sized_target(model_, *n, context_, bytes));
        context_.targets[n] = sizes_[n].get();
    }

    const network& net_;
    graph_test_builder b_;
    planning_context context_;
    npu_mem_model mem_;
    npu_perf_model model_{mem_};
    std::vector<ozm_nn_node_base*> nodes_;
    std::vector<ozm_nn_node_base*> order_;
    std::map<ozm_nn_node_base*, std::unique_ptr<ozm_nn_target_base>> sizes_;
    ozm_nn_compiler_mem stage_{context_};
};

}  // namespace planning_test

#endif
