#pragma once

// The layer lists of published networks at the sizes they are published
// and deployed at, written once as walks over a network: each walk calls
// the layer functions of `Net` in the network's order and wires the maps
// they return as the network does. Two walkers read them: the recorder of
// npu_lut_layers.h, which keeps the accelerator layers the built-in
// performance tables are tuned for, and the tests' network builder, which
// appends the networks to a graph through the graph API.
//
// A walker `Net` has a map type `Net::map` with members x (width), y
// (height) and c (depth), and these layer functions, each returning the map
// it produces:
//   conv(in, kx, ky, c, stride, pad_rule, pad, act, dilation)
//   conv1x1(in, c, stride, act)
//   depthwise(in, stride, dilation, act, k, pad_rule)  k x k, one per channel
//   add(a, b, act), mul(a, b)                 element-wise; b may be 1x1
//   concat(maps)                              along the depth
//   max_pool(in, k, stride, pad_rule)
//   global_avg_pool(in)                       the whole map to 1x1
//   padded_avg_pool(in)                       3x3, stride 1, padding left out
//   up_conv(in, c, act)                       2x2 stride-2 transposed conv
//   resize(in, out_x, out_y, align_corners)   bilinear
//   prelu(in), hard_swish(in), sigmoid(in), tanh(in)  activations alone
//   depth_to_space(in, block)
//   classifier(in, classes)                   the fully connected logits
// Activations that follow a layer are named by `act`.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace published {

// TensorFlow SAME, TensorFlow VALID, or an explicit symmetric pad (Caffe).
enum class pad_rule { same, valid, explicit_pad };

// What follows a layer: the activation, or none.
enum class act { relu6, relu, linear, prelu, hard_swish, tanh };

inline uint32_t div_up(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

// MobileNet v1's 13 depthwise-separable blocks after its 3x3 stride-2 stem;
// `features` receives every block's output.
template <class Net, class Map = typename Net::map>
Map mobilenet_v1_features(Net& n, Map m, std::vector<Map>& features) {
  m = n.conv(m, 3, 3, 32, 2);
  const struct {
    uint32_t c, s;
  } blocks[] = {{64, 1},  {128, 2}, {128, 1}, {256, 2}, {256, 1}, {512, 2}, {512, 1},
                {512, 1}, {512, 1}, {512, 1}, {512, 1}, {1024, 2}, {1024, 1}};
  for (const auto& b : blocks) {
    m = n.conv1x1(n.depthwise(m, b.s), b.c);
    features.push_back(m);
  }
  return m;
}

// MobileNet v1 as a 1001-class classifier; the logits.
template <class Net, class Map = typename Net::map>
Map mobilenet_v1(Net& n, Map image) {
  std::vector<Map> features;
  const Map m = mobilenet_v1_features(n, image, features);
  return n.classifier(n.global_avg_pool(m), 1001);
}

// SSD on MobileNet v1: four extra feature maps, then a box and a class
// predictor on the last two backbone maps and on each extra one (3 anchors
// on the first map, 6 on the others; 91 classes). The predictors, box then
// class for each map.
template <class Net, class Map = typename Net::map>
std::vector<Map> ssd_mobilenet_v1(Net& n, Map image) {
  std::vector<Map> features;
  mobilenet_v1_features(n, image, features);
  std::vector<Map> heads = {features[10], features[12]};
  const struct {
    uint32_t mid, c;
  } extras[] = {{256, 512}, {128, 256}, {128, 256}, {64, 128}};
  Map e = features[12];
  for (const auto& x : extras) {
    e = n.conv(n.conv1x1(e, x.mid), 3, 3, x.c, 2);
    heads.push_back(e);
  }
  std::vector<Map> predictors;
  for (size_t i = 0; i < heads.size(); ++i) {
    const uint32_t anchors = i == 0 ? 3 : 6;
    predictors.push_back(n.conv1x1(heads[i], anchors * 4, 1, act::linear));
    predictors.push_back(n.conv1x1(heads[i], anchors * 91, 1, act::linear));
  }
  return predictors;
}

// An inverted residual block: a 1x1 expansion by t (none when t is 1), a
// depthwise convolution, both followed by `a`, a linear 1x1 projection to
// c, and the input added back when the stride keeps the map and c its
// depth.
template <class Net, class Map = typename Net::map>
Map inverted_residual(Net& n, const Map& m, uint32_t t, uint32_t c, uint32_t s, uint32_t dilation, act a) {
  Map e = t == 1 ? m : n.conv1x1(m, m.c * t, 1, a);
  e = n.conv1x1(n.depthwise(e, s, dilation, a), c, 1, act::linear);
  return s == 1 && m.c == c ? n.add(e, m, act::linear) : e;
}

// A stage of inverted residual blocks: expansion t, depth c, the number of
// blocks and the first block's stride.
struct residual_stage {
  uint32_t t, c, count, s;
};

// MobileNet v2's inverted residual blocks after its stem. output_stride 32
// is the classifier; 16 is DeepLab's backbone, whose last strided stage is
// dilated instead.
template <class Net, class Map = typename Net::map>
Map mobilenet_v2_backbone(Net& n, Map m, uint32_t output_stride) {
  m = n.conv(m, 3, 3, 32, 2);
  const residual_stage blocks[] = {{1, 16, 1, 1}, {6, 24, 2, 2},  {6, 32, 3, 2}, {6, 64, 4, 2},
                                   {6, 96, 3, 1}, {6, 160, 3, 2}, {6, 320, 1, 1}};
  uint32_t stride = 2;
  uint32_t dilation = 1;
  for (const auto& b : blocks) {
    for (uint32_t i = 0; i < b.count; ++i) {
      uint32_t s = i == 0 ? b.s : 1;
      if (s == 2 && stride == output_stride) {
        s = 1;
        dilation = 2;
      } else if (s == 2) {
        stride *= 2;
      }
      m = inverted_residual(n, m, b.t, b.c, s, i == 0 ? 1 : dilation, act::relu6);
    }
  }
  return m;
}

template <class Net, class Map = typename Net::map>
Map mobilenet_v2(Net& n, Map image) {
  const Map m = mobilenet_v2_backbone(n, image, 32);
  return n.classifier(n.global_avg_pool(n.conv1x1(m, 1280)), 1001);
}

// DeepLab v3 on a MobileNet v2 backbone at output stride 16: the ASPP's
// 1x1 branch and its image pooling branch resized back to the map,
// concatenated and projected, the logits of the 21 PASCAL VOC classes, and
// their resize to the input with aligned corners.
template <class Net, class Map = typename Net::map>
Map deeplab_v3(Net& n, Map image) {
  const Map m = mobilenet_v2_backbone(n, image, 16);
  const Map branch = n.conv1x1(m, 256);
  const Map pooled = n.resize(n.conv1x1(n.global_avg_pool(m), 256), m.x, m.y, true);
  const Map p = n.conv1x1(n.concat({branch, pooled}), 256);
  return n.resize(n.conv1x1(p, 21, 1, act::linear), image.x, image.y, true);
}

// ResNet-50 as first published: a padded 7x7 stem and the stride on each
// stage's first 1x1 convolution, whose block adds a projection shortcut.
template <class Net, class Map = typename Net::map>
Map resnet50(Net& n, Map image) {
  Map m = n.conv(image, 7, 7, 64, 2, pad_rule::explicit_pad, 3, act::relu);
  m = n.max_pool(m, 3, 2, pad_rule::same);
  const struct {
    uint32_t mid, c, count, s;
  } stages[] = {{64, 256, 3, 1}, {128, 512, 4, 2}, {256, 1024, 6, 2}, {512, 2048, 3, 2}};
  for (const auto& st : stages) {
    for (uint32_t i = 0; i < st.count; ++i) {
      const uint32_t s = i == 0 ? st.s : 1;
      Map b = n.conv1x1(m, st.mid, s, act::relu);
      b = n.conv(b, 3, 3, st.mid, 1, pad_rule::explicit_pad, 1, act::relu);
      b = n.conv1x1(b, st.c, 1, act::linear);
      const Map shortcut = i == 0 ? n.conv1x1(m, st.c, s, act::linear) : m;
      m = n.add(b, shortcut, act::relu);
    }
  }
  return n.classifier(n.global_avg_pool(m), 1000);
}

// Inception v3 at 299: the stem, three 35x35 blocks of 1x1, 5x5, double 3x3
// and pooled branches, a reduction, four 17x17 blocks of factorised 7x7
// branches, a reduction and two expanded 8x8 blocks, each block's branches
// concatenated in this order.
template <class Net, class Map = typename Net::map>
Map inception_v3(Net& n, Map image) {
  const pad_rule valid = pad_rule::valid;
  Map m = n.conv(image, 3, 3, 32, 2, valid);
  m = n.conv(m, 3, 3, 32, 1, valid);
  m = n.conv(m, 3, 3, 64);
  m = n.max_pool(m, 3, 2, valid);
  m = n.conv1x1(m, 80);
  m = n.conv(m, 3, 3, 192, 1, valid);
  m = n.max_pool(m, 3, 2, valid);
  for (uint32_t pool_c : {32u, 64u, 64u}) {
    const Map b1 = n.conv1x1(m, 64);
    const Map b5 = n.conv(n.conv1x1(m, 48), 5, 5, 64);
    const Map b3 = n.conv(n.conv(n.conv1x1(m, 64), 3, 3, 96), 3, 3, 96);
    const Map bp = n.conv1x1(n.padded_avg_pool(m), pool_c);
    m = n.concat({b1, b5, b3, bp});
  }
  {
    const Map r1 = n.conv(m, 3, 3, 384, 2, valid);
    const Map r3 = n.conv(n.conv(n.conv1x1(m, 64), 3, 3, 96), 3, 3, 96, 2, valid);
    const Map rp = n.max_pool(m, 3, 2, valid);
    m = n.concat({r1, r3, rp});
  }
  for (uint32_t c : {128u, 160u, 160u, 192u}) {
    const Map b1 = n.conv1x1(m, 192);
    const Map b7 = n.conv(n.conv(n.conv1x1(m, c), 7, 1, c), 1, 7, 192);
    Map d = n.conv1x1(m, c);
    d = n.conv(n.conv(n.conv(d, 1, 7, c), 7, 1, c), 1, 7, c);
    const Map bd = n.conv(d, 7, 1, 192);
    const Map bp = n.conv1x1(n.padded_avg_pool(m), 192);
    m = n.concat({b1, b7, bd, bp});
  }
  {
    const Map r3 = n.conv(n.conv1x1(m, 192), 3, 3, 320, 2, valid);
    const Map r7 = n.conv(n.conv(n.conv(n.conv1x1(m, 192), 7, 1, 192), 1, 7, 192), 3, 3, 192, 2, valid);
    const Map rp = n.max_pool(m, 3, 2, valid);
    m = n.concat({r3, r7, rp});
  }
  for (int i = 0; i < 2; ++i) {
    const Map b1 = n.conv1x1(m, 320);
    const Map a = n.conv1x1(m, 384);
    const Map a1 = n.conv(a, 3, 1, 384);
    const Map a2 = n.conv(a, 1, 3, 384);
    const Map b = n.conv(n.conv1x1(m, 448), 3, 3, 384);
    const Map b31 = n.conv(b, 3, 1, 384);
    const Map b13 = n.conv(b, 1, 3, 384);
    const Map bp = n.conv1x1(n.padded_avg_pool(m), 192);
    m = n.concat({b1, a1, a2, b31, b13, bp});
  }
  return n.classifier(n.global_avg_pool(m), 1001);
}

// The nearest multiple of 8 to v, at least 8 and not below 0.9 v, as
// MobileNet v3 rounds its squeeze-and-excite depths.
inline uint32_t make_divisible(uint32_t v) {
  const uint32_t rounded = std::max<uint32_t>(8, (v + 4) / 8 * 8);
  return rounded * 10 < v * 9 ? rounded + 8 : rounded;
}

// MobileNet v3-Small at 224, as its reference implementation lays it out:
// a hard-swish stem, eleven bottlenecks (expansion unless it keeps the
// depth, depthwise, squeeze-and-excite where marked, linear projection,
// the input added back where stride 1 keeps the depth), a 1x1 to 576,
// the pool, a 1x1 to 1024 and the 1001 logits. The excitation gates the
// depthwise output with a sigmoid of two 1x1 convolutions over its pool
// (the operation set has no hard sigmoid).
template <class Net, class Map = typename Net::map>
Map mobilenet_v3_small(Net& n, Map image) {
  Map m = n.conv(image, 3, 3, 16, 2, pad_rule::same, 0, act::hard_swish);
  const struct {
    uint32_t k, exp, c;
    bool se;
    act a;
    uint32_t s;
  } blocks[] = {{3, 16, 16, true, act::relu, 2},        {3, 72, 24, false, act::relu, 2},
                {3, 88, 24, false, act::relu, 1},       {5, 96, 40, true, act::hard_swish, 2},
                {5, 240, 40, true, act::hard_swish, 1}, {5, 240, 40, true, act::hard_swish, 1},
                {5, 120, 48, true, act::hard_swish, 1}, {5, 144, 48, true, act::hard_swish, 1},
                {5, 288, 96, true, act::hard_swish, 2}, {5, 576, 96, true, act::hard_swish, 1},
                {5, 576, 96, true, act::hard_swish, 1}};
  for (const auto& b : blocks) {
    const Map in = m;
    Map e = b.exp == m.c ? m : n.conv1x1(m, b.exp, 1, b.a);
    e = n.depthwise(e, b.s, 1, b.a, b.k);
    if (b.se) {
      const Map squeeze = n.conv1x1(n.global_avg_pool(e), make_divisible(b.exp / 4), 1, act::relu);
      e = n.mul(e, n.sigmoid(n.conv1x1(squeeze, b.exp, 1, act::linear)));
    }
    e = n.conv1x1(e, b.c, 1, act::linear);
    m = b.s == 1 && in.c == b.c ? n.add(e, in, act::linear) : e;
  }
  m = n.conv1x1(m, 576, 1, act::hard_swish);
  m = n.conv1x1(n.global_avg_pool(m), 1024, 1, act::hard_swish);
  return n.classifier(m, 1001);
}

// U-Net with padded convolutions, which keep each level's size so that the
// skip path concatenates without cropping: four levels of two 3x3
// convolutions and a 2x2 max pool from 64 to 512 channels, two 3x3
// convolutions of 1024, four decoder stages of a 2x2 up-convolution
// halving the channels, its concatenation behind the level's skip path and
// two 3x3 convolutions, then a 1x1 convolution to the classes.
template <class Net, class Map = typename Net::map>
Map unet(Net& n, Map image, uint32_t classes) {
  std::vector<Map> skips;
  Map m = image;
  uint32_t c = 64;
  for (int level = 0; level < 4; ++level, c *= 2) {
    m = n.conv(n.conv(m, 3, 3, c, 1, pad_rule::same, 0, act::relu), 3, 3, c, 1, pad_rule::same, 0, act::relu);
    skips.push_back(m);
    m = n.max_pool(m, 2, 2, pad_rule::same);
  }
  m = n.conv(n.conv(m, 3, 3, c, 1, pad_rule::same, 0, act::relu), 3, 3, c, 1, pad_rule::same, 0, act::relu);
  for (int level = 3; level >= 0; --level) {
    c /= 2;
    m = n.concat({skips[static_cast<size_t>(level)], n.up_conv(m, c, act::relu)});
    m = n.conv(n.conv(m, 3, 3, c, 1, pad_rule::same, 0, act::relu), 3, 3, c, 1, pad_rule::same, 0, act::relu);
  }
  return n.conv1x1(m, classes, 1, act::linear);
}

// MobileFaceNet at 112: MobileNet v2 bottlenecks with PReLU after every
// non-linear layer, a 1x1 to 512, a linear 7x7 global depthwise
// convolution and the linear 128-d embedding.
template <class Net, class Map = typename Net::map>
Map mobilefacenet(Net& n, Map image) {
  Map m = n.conv(image, 3, 3, 64, 2, pad_rule::same, 0, act::prelu);
  m = n.depthwise(m, 1, 1, act::prelu);
  const residual_stage blocks[] = {{2, 64, 5, 2}, {4, 128, 1, 2}, {2, 128, 6, 1}, {4, 128, 1, 2}, {2, 128, 2, 1}};
  for (const auto& b : blocks) {
    for (uint32_t i = 0; i < b.count; ++i) {
      m = inverted_residual(n, m, b.t, b.c, i == 0 ? b.s : 1, 1, act::prelu);
    }
  }
  m = n.conv1x1(m, 512, 1, act::prelu);
  m = n.depthwise(m, 1, 1, act::linear, 7, pad_rule::valid);
  return n.conv1x1(m, 128, 1, act::linear);
}

// ESPCN's 3x super-resolution of the luma of a 640x360 frame (1080p out):
// 5x5 to 64 and 3x3 to 32 with tanh, 3x3 to the 9 sub-pixels, and the
// depth-to-space shuffle that places them.
template <class Net, class Map = typename Net::map>
Map espcn(Net& n, Map image) {
  Map m = n.conv(image, 5, 5, 64, 1, pad_rule::same, 0, act::tanh);
  m = n.conv(m, 3, 3, 32, 1, pad_rule::same, 0, act::tanh);
  m = n.conv(m, 3, 3, 9, 1, pad_rule::same, 0, act::linear);
  return n.depth_to_space(m, 3);
}

}  // namespace published
