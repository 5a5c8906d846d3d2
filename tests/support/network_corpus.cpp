#include "support/network_corpus.h"

#include <sstream>
#include <string>

#include "targets/ozm_nn_lut_base.h"
#include "zubrant_wyx_nn.h"

namespace {

using map = network_builder::map;

// A tuning table for hardware 2.0 of one row, for a layer the corpus
// networks do not have: it changes no choice, and shows whether the table
// reaches the compile.
std::vector<uint8_t> tuning_table() {
    ozm_nn_lut_base lut;
    std::ostringstream os;
    if (lut.init({"a,1,c,d,{{(npu_op_type)0,{8,8,16},{8,8,32},{3,3,16,32},{1,1},{1,1},219},1,"
                  "{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18}}"}) != 0 ||
        lut.set_platform(OZM_NN_PLATFORM_HW_V20) != 0 || lut.serialize(os) != 0) {
        return {};
    }
    const std::string bytes = os.str();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// With its own tuning table, as a framework may ship one with the model.
void mobilenet_v1_224(network_builder& b) {
    b.tuning_table(tuning_table());
    b.output({b.softmax(published::mobilenet_v1(b, b.input(224, 224, 3)))});
}

void mobilenet_v2_224(network_builder& b) {
    b.output({b.softmax(published::mobilenet_v2(b, b.input(224, 224, 3)))});
}

void resnet50_224(network_builder& b) {
    b.output({b.softmax(published::resnet50(b, b.input(224, 224, 3)))});
}

void inception_v3_299(network_builder& b) {
    b.output({b.softmax(published::inception_v3(b, b.input(299, 299, 3)))});
}

void ssd_mobilenet_v1_300(network_builder& b) {
    b.output(published::ssd_mobilenet_v1(b, b.input(300, 300, 3)));
}

void deeplab_v3_513(network_builder& b) {
    b.output({b.argmax(published::deeplab_v3(b, b.input(513, 513, 3)))});
}

constexpr ozm_nn_op_type kConv = OZM_NN_OP_CONV2D;
constexpr ozm_nn_op_type kDepthwise = OZM_NN_OP_DEPTHWISE_CONV2D;
constexpr ozm_nn_op_type kAdd = OZM_NN_OP_ELEMENTWISE_ADD;
constexpr ozm_nn_op_type kAvgPool = OZM_NN_OP_AVGPOOL;
constexpr ozm_nn_op_type kMaxPool = OZM_NN_OP_MAXPOOL;
constexpr ozm_nn_op_type kFullyConnected = OZM_NN_OP_FULLY_CONNECTED;
constexpr ozm_nn_op_type kResize = OZM_NN_OP_RESIZE_BILINEAR;
constexpr ozm_nn_op_type kResizeNearest = OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR;
constexpr ozm_nn_op_type kMul = OZM_NN_OP_ELEMENTWISE_MUL;
constexpr ozm_nn_op_type kDeconv = OZM_NN_OP_DECONV;
constexpr ozm_nn_op_type kPRelu = OZM_NN_OP_PRELU;
constexpr ozm_nn_op_type kDepthToSpace = OZM_NN_OP_DEPTH2SPACE;
constexpr network_builder::weight_kind kPerChannel = network_builder::weight_kind::per_channel;
constexpr network_builder::weight_kind kPerTensor = network_builder::weight_kind::per_tensor;

void mobilenet_v3_small_224(network_builder& b) {
    b.output({b.softmax(published::mobilenet_v3_small(b, b.input(224, 224, 3)))});
}

void unet_256(network_builder& b) {
    b.output({published::unet(b, b.input(256, 256, 1), 2)});
}

void mobilefacenet_112(network_builder& b) {
    b.output({published::mobilefacenet(b, b.input(112, 112, 3))});
}

void espcn_640x360(network_builder& b) {
    b.output({published::espcn(b, b.input(640, 360, 1))});
}

// 16-bit activations: the same layers, logits from a 1x1 convolution.
void mobilenet_v1_224_16bit(network_builder& b) {
    b.output({published::mobilenet_v1(b, b.input(224, 224, 3))});
}

// Which networks give each target its layers:
// - io: every network; one input each, 12 outputs in SSD;
// - convolution (and the fully connected classifier): every network; the
//   classifier in both MobileNets, ResNet-50, Inception v3 and MobileNet v3;
// - depthwise convolution: the MobileNets, SSD, DeepLab v3 (dilated),
//   MobileFaceNet (a 7x7 valid one);
// - deconvolution: U-Net's up-convolutions;
// - custom operation: ESPCN's depth-to-space;
// - concatenation: Inception v3, DeepLab v3, U-Net;
// - PReLU: MobileFaceNet;
// - average-pool scaling (padded pools): Inception v3;
// - pool (max and average): ResNet-50, Inception v3, U-Net, the global
//   pools of all classifiers, MobileNet v3's split 56x56 pool;
// - element-wise add and subtract: MobileNet v2, ResNet-50, DeepLab v3,
//   MobileNet v3, MobileFaceNet (no network subtracts);
// - element-wise multiply: MobileNet v3's excitations and hard swishes;
// - resize: DeepLab v3 (bilinear), MobileNet v3 (nearest-neighbour, the
//   gates' broadcast).
// 16-bit activations: MobileNet v1 in 16 bits, and again with real biases
// (of up to 0.5), which its depthwise layers scale past 32 bits outside the
// 16-lane mode: it prepares on neither version (the test says where it
// stops and why).
// Per-channel weights: the two MobileNets and ResNet-50, each beside its
// per-tensor twin, with the same layers (the classifier's weights stay
// per-tensor).
//
// Accelerator layers by hand from the layer lists (the CPU tail is not
// one; concatenations are none either, their producers write their slices
// of the output), the same on both versions unless said:
// - MobileNet v1: a stem and 13 pointwise convolutions, 13 depthwise ones,
//   the pool and the classifier's matrix product, into which prepare folds
//   its bias and requantisation: 14 + 13 + 1 + 1 = 29.
// - MobileNet v2: the stem, 17 projections, 16 expansions and the 1x1 to
//   1280; 17 depthwise; the 10 additions of the blocks whose input and
//   output agree; the pool and the classifier: 35 + 17 + 10 + 2 = 64.
// - ResNet-50: the stem, 16 blocks of three convolutions and the 4
//   projection shortcuts; the stem's max pool; 16 additions (the relu after
//   each is the addition's output range); the pool and the classifier:
//   53 + 1 + 16 + 2 = 72.
// - Inception v3: the stem's 5 convolutions and 2 max pools; three 35x35
//   blocks of 7 convolutions and a padded average pool; the first
//   reduction's 4 convolutions and max pool; four 17x17 blocks of 10
//   convolutions and a pool; the second reduction's 6 convolutions and max
//   pool; two 8x8 blocks of 9 convolutions and a pool; the global pool and
//   the classifier: 94 convolutions, 4 max pools, 10 average pools, 1 = 109.
//   On hardware 2.0 the stem's first convolution reads the image with the
//   image-major kernel and writes 16 bits, which the next convolution
//   cannot read: a 1x1 max pool between them keeps 8-bit data for it.
// - SSD MobileNet v1: the backbone's 14 convolutions and 13 depthwise ones,
//   4 extra maps of two convolutions and a box and a class predictor on
//   each of 6 maps: 14 + 8 + 12 = 34 convolutions, 13 depthwise, 12 outputs.
// - DeepLab v3: the MobileNet v2 backbone's 34 convolutions, 17 depthwise
//   ones and 10 additions, the ASPP's 1x1 branch, pooled 1x1, projection
//   and logits, the pool, the pooled branch's resize to the map and the
//   logits' resize to the image: 38 + 17 + 10 + 1 + 2 = 68, then the argmax.
// - MobileNet v3-Small: the stem, 10 expansions, 9 excitations of two 1x1
//   convolutions, 11 projections, the 1x1 to 576 and the one to 1024: 42;
//   11 depthwise; 6 additions; 11 average pools: the 9 excitations' and
//   the last, and the first excitation's 56x56 pool is split in two (a
//   global pool of 2048 or more elements is); each gate is broadcast over
//   its map by a 1x1 max pool and a nearest-neighbour resize (9 each); 17
//   multiplies: the 9 excitations' and the 8 hard swishes behind depthwise
//   layers, which stand alone as a multiply by one (those behind
//   convolutions, like the gates' sigmoids, fold into them); the
//   classifier: 42 + 11 + 6 + 11 + 18 + 17 + 1 = 106.
// - U-Net: 8 encoder, 2 bottom and 8 decoder convolutions and the 1x1 to
//   the classes: 19; 4 up-convolutions; 4 max pools, and 4 more copying the
//   skip paths into their concatenations, since each skip producer also
//   feeds its level's pool and cannot write into the slice itself:
//   19 + 4 + 8 = 31. On hardware 2.0 the first convolution writes 16 bits
//   for the second: 32.
// - MobileFaceNet: the stem, 15 expansions and 15 projections, the 1x1 to
//   512 and the embedding: 33; 17 depthwise (the one after the stem, 15
//   and the global 7x7); 12 additions; 33 PReLUs, each with a 1x1 max pool
//   behind it that gives its consumers their 8-bit range back: 128. On
//   hardware 2.0 the stem writes 16 bits, which its PReLU cannot read: 129.
// - ESPCN: 3 convolutions (their tanh folds into them) and the
//   depth-to-space shuffle, a custom operation: 4; on hardware 2.0 the first
//   convolution writes 16 bits for the second: 5.
// - MobileNet v1 in 16 bits: as in 8 bits with the logits from a 1x1
//   convolution: 15 + 13 + 1 = 29; the stem's image-major output is 16-bit
//   already, so hardware 2.0 adds nothing.

}  // namespace

std::map<ozm_nn_op_type, uint32_t> corpus_network::layers_on(size_t version) const {
    std::map<ozm_nn_op_type, uint32_t> by_op;
    for (const corpus_layers& l : layers) by_op[l.op] += l.count;
    if (version == 1) {
        for (const corpus_layers& l : hw20_extra) by_op[l.op] += l.count;
    }
    return by_op;
}

uint32_t corpus_network::layer_count(size_t version) const {
    uint32_t count = 0;
    for (const auto& l : layers_on(version)) count += l.second;
    return count;
}

const std::vector<corpus_network>& network_corpus() {
    // Made on first use: other programs register their cases from the rows
    // while their static objects are made.
    static const std::vector<corpus_network> corpus = {
        {"mobilenet_v1_224", mobilenet_v1_224, 1,
         {{kConv, 14}, {kDepthwise, 13}, {kAvgPool, 1}, {kFullyConnected, 1}}, {}, 0, corpus_tail::softmax, 1},
        {"mobilenet_v1_224_per_channel", mobilenet_v1_224, 1,
         {{kConv, 14}, {kDepthwise, 13}, {kAvgPool, 1}, {kFullyConnected, 1}}, {}, 0, corpus_tail::softmax, 1,
         kPerChannel},
        {"mobilenet_v2_224", mobilenet_v2_224, 1,
         {{kConv, 35}, {kDepthwise, 17}, {kAdd, 10}, {kAvgPool, 1}, {kFullyConnected, 1}}, {}, 0, corpus_tail::softmax, 0},
        {"mobilenet_v2_224_per_channel", mobilenet_v2_224, 1,
         {{kConv, 35}, {kDepthwise, 17}, {kAdd, 10}, {kAvgPool, 1}, {kFullyConnected, 1}}, {}, 0, corpus_tail::softmax, 0,
         kPerChannel},
        {"resnet50_224", resnet50_224, 1,
         {{kConv, 53}, {kMaxPool, 1}, {kAdd, 16}, {kAvgPool, 1}, {kFullyConnected, 1}}, {}, 0, corpus_tail::softmax, 0},
        {"resnet50_224_per_channel", resnet50_224, 1,
         {{kConv, 53}, {kMaxPool, 1}, {kAdd, 16}, {kAvgPool, 1}, {kFullyConnected, 1}}, {}, 0, corpus_tail::softmax, 0,
         kPerChannel},
        {"inception_v3_299", inception_v3_299, 1,
         {{kConv, 94}, {kMaxPool, 4}, {kAvgPool, 10}, {kFullyConnected, 1}}, {{kMaxPool, 1}}, 0, corpus_tail::softmax, 0},
        {"ssd_mobilenet_v1_300", ssd_mobilenet_v1_300, 1, {{kConv, 34}, {kDepthwise, 13}}, {}, 0, corpus_tail::none, 0},
        {"deeplab_v3_513", deeplab_v3_513, 1,
         {{kConv, 38}, {kDepthwise, 17}, {kAdd, 10}, {kAvgPool, 1}, {kResize, 2}}, {}, 0, corpus_tail::argmax, 0},
        {"mobilenet_v3_small_224", mobilenet_v3_small_224, 1,
         {{kConv, 42}, {kDepthwise, 11}, {kAdd, 6}, {kAvgPool, 11}, {kMaxPool, 9}, {kResizeNearest, 9}, {kMul, 17},
          {kFullyConnected, 1}},
         {}, 0, corpus_tail::softmax, 0},
        {"unet_256", unet_256, 1, {{kConv, 19}, {kDeconv, 4}, {kMaxPool, 8}}, {{kMaxPool, 1}}, 0, corpus_tail::none, 0},
        {"mobilefacenet_112", mobilefacenet_112, 1, {{kConv, 33}, {kDepthwise, 17}, {kAdd, 12}, {kPRelu, 33}, {kMaxPool, 33}},
         {{kMaxPool, 1}}, 0, corpus_tail::none, 0},
        {"espcn_640x360", espcn_640x360, 1, {{kConv, 3}, {kDepthToSpace, 1}}, {{kMaxPool, 1}}, 1, corpus_tail::none, 0},
        {"mobilenet_v1_224_16bit", mobilenet_v1_224_16bit, 2, {{kConv, 15}, {kDepthwise, 13}, {kAvgPool, 1}}, {}, 0,
         corpus_tail::none, 0},
        {"mobilenet_v1_224_16bit_real_biases", mobilenet_v1_224_16bit, 2,
         {{kConv, 15}, {kDepthwise, 13}, {kAvgPool, 1}}, {}, 0, corpus_tail::none, 0, kPerTensor, true, {false, false}},
    };
    return corpus;
}

std::unique_ptr<network_builder> build_network(const corpus_network& network) {
    auto b = std::make_unique<network_builder>(1, network.element_size, network.weights);
    if (network.real_biases) {
        b->use_real_biases();
    }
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
