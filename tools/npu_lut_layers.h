#pragma once

// The layers the built-in performance tables are tuned for: every
// convolution, depthwise convolution, residual addition, max pool, average
// pool (padded ones run as scaling layers) and bilinear resize of
// MobileNet v1 and v2, ResNet-50, Inception v3, DeepLab v3 and the SSD
// detection heads, then the max pools of VGG-16 (and its SSD300 and SSD512
// backbones), YOLO-tiny, GoogLeNet, AlexNet and SqueezeNet, the padded
// average pools of Inception v2 (and SSD on it) and Inception v4, and
// U-Net's up-convolutions, at the input sizes those networks are published
// and deployed at. npu_lut_gen searches each one with the compiler's own
// kernel search; the list's order decides which layers a table of a given
// size holds, so layers are only ever added as a new group at the end.

#include <cstdint>
#include <vector>

#include "kernels/npu_kernel_enums.h"

namespace npu_lut {

struct layer {
  npu_op_type op;
  uint32_t in_x, in_y, in_c;
  uint32_t out_x, out_y, out_c;
  uint32_t k_x, k_y;  // window width and height; 0 for additions
  uint32_t stride_x, stride_y;
  uint32_t pad_x, pad_y;  // front padding the accelerator applies
  uint32_t dilation;      // depthwise only
};

struct fmap {
  uint32_t x, y, c;
};

// TensorFlow SAME, TensorFlow VALID, or an explicit symmetric pad (Caffe).
enum class pad_rule { same, valid, explicit_pad };

// Records layers as a network is walked; each call returns the feature
// map it produces.
class network {
 public:
  explicit network(std::vector<layer>& out) : out_(out) {}

  fmap conv(fmap in, uint32_t kx, uint32_t ky, uint32_t c, uint32_t s = 1,
            pad_rule rule = pad_rule::same, uint32_t pad = 0) {
    return window(NPU_OP_CONVOLUTION, in, kx, ky, c, s, rule, pad, 1);
  }
  fmap conv1x1(fmap in, uint32_t c, uint32_t s = 1) { return conv(in, 1, 1, c, s); }
  fmap depthwise(fmap in, uint32_t s = 1, uint32_t dilation = 1) {
    return window(NPU_OP_DEPTHWISE, in, 3, 3, in.c, s, pad_rule::same, 0, dilation);
  }
  fmap add(fmap in) {
    out_.push_back({NPU_OP_ELEMENTWISE_ADD, in.x, in.y, in.c, in.x, in.y, in.c, 0, 0, 1, 1, 0, 0, 1});
    return in;
  }
  fmap max_pool(fmap in, uint32_t k, uint32_t s, pad_rule rule) {
    return window(NPU_OP_MAX_POOL, in, k, k, in.c, s, rule, 0, 1);
  }
  // A 2x2 stride-2 transposed convolution to c channels.
  fmap up_conv(fmap in, uint32_t c) {
    const fmap o{in.x * 2, in.y * 2, c};
    out_.push_back({NPU_OP_DECONV, in.x, in.y, in.c, o.x, o.y, c, 2, 2, 2, 2, 0, 0, 1});
    return o;
  }
  // The whole map into one value per channel.
  fmap global_avg_pool(fmap in) {
    out_.push_back({NPU_OP_AVERAGE_POOL, in.x, in.y, in.c, 1, 1, in.c, in.x, in.y, 1, 1, 0, 0, 1});
    return {1, 1, in.c};
  }
  // A bilinear resize to out_x by out_y: the resize target's window is 1x1
  // for a 1x1 input, 3x3 with aligned corners, else 2x2, and it pads by
  // one with aligned corners.
  fmap resize(fmap in, uint32_t out_x, uint32_t out_y, bool align_corners) {
    const bool single = in.x == 1 && in.y == 1;
    const uint32_t k = single ? 1 : align_corners ? 3 : 2;
    const uint32_t pad = !single && align_corners ? 1 : 0;
    out_.push_back({NPU_OP_SCALING, in.x, in.y, in.c, out_x, out_y, in.c, k, k, 1, 1, pad, pad, 1});
    return {out_x, out_y, in.c};
  }
  // A 3x3 average pool of stride 1 whose divisor leaves the padding out:
  // a scaling layer with a window of weights per output pixel.
  fmap padded_avg_pool(fmap in) { return window(NPU_OP_SCALING, in, 3, 3, in.c, 1, pad_rule::same, 0, 1); }

 private:
  static uint32_t extent(uint32_t in, uint32_t k, uint32_t s, pad_rule rule, uint32_t pad,
                         uint32_t dilation) {
    const uint32_t span = (k - 1) * dilation + 1;
    switch (rule) {
      case pad_rule::same:
        return (in + s - 1) / s;
      case pad_rule::valid:
        return (in - span) / s + 1;
      default:
        return (in + 2 * pad - span) / s + 1;
    }
  }
  static uint32_t front_pad(uint32_t in, uint32_t out, uint32_t k, uint32_t s, pad_rule rule,
                            uint32_t pad, uint32_t dilation) {
    if (rule == pad_rule::explicit_pad) {
      return pad;
    }
    if (rule == pad_rule::valid) {
      return 0;
    }
    const int64_t total = int64_t{out - 1} * s + int64_t{k - 1} * dilation + 1 - in;
    return total <= 0 ? 0 : static_cast<uint32_t>(total / 2);
  }
  fmap window(npu_op_type op, fmap in, uint32_t kx, uint32_t ky, uint32_t c, uint32_t s,
              pad_rule rule, uint32_t pad, uint32_t dilation) {
    const fmap o{extent(in.x, kx, s, rule, pad, dilation), extent(in.y, ky, s, rule, pad, dilation), c};
    out_.push_back({op, in.x, in.y, in.c, o.x, o.y, o.c, kx, ky, s, s,
                    front_pad(in.x, o.x, kx, s, rule, pad, dilation),
                    front_pad(in.y, o.y, ky, s, rule, pad, dilation), dilation});
    return o;
  }

  std::vector<layer>& out_;
};

inline void mobilenet_v1(std::vector<layer>& out, uint32_t size, bool ssd = false) {
  network n(out);
  fmap m = n.conv({size, size, 3}, 3, 3, 32, 2);
  const struct {
    uint32_t c, s;
  } blocks[] = {{64, 1},  {128, 2}, {128, 1}, {256, 2}, {256, 1}, {512, 2}, {512, 1},
                {512, 1}, {512, 1}, {512, 1}, {512, 1}, {1024, 2}, {1024, 1}};
  std::vector<fmap> features;
  for (const auto& b : blocks) {
    m = n.conv1x1(n.depthwise(m, b.s), b.c);
    features.push_back(m);
  }
  if (!ssd) {
    n.conv1x1(n.global_avg_pool(m), 1001);
    return;
  }
  // SSD: four extra feature maps, then a box and a class predictor on the
  // last two backbone maps and on each extra one (3 anchors on the first
  // map, 6 on the others; 91 classes).
  std::vector<fmap> heads = {features[10], features[12]};
  const struct {
    uint32_t mid, c;
  } extras[] = {{256, 512}, {128, 256}, {128, 256}, {64, 128}};
  fmap e = features[12];
  for (const auto& x : extras) {
    e = n.conv(n.conv1x1(e, x.mid), 3, 3, x.c, 2);
    heads.push_back(e);
  }
  for (size_t i = 0; i < heads.size(); ++i) {
    const uint32_t anchors = i == 0 ? 3 : 6;
    n.conv1x1(heads[i], anchors * 4);
    n.conv1x1(heads[i], anchors * 91);
  }
}

// output_stride 32 is the classifier; 16 is DeepLab's backbone, whose last
// strided stage is dilated instead.
inline fmap mobilenet_v2_backbone(network& n, fmap m, uint32_t output_stride) {
  m = n.conv(m, 3, 3, 32, 2);
  const struct {
    uint32_t t, c, count, s;
  } blocks[] = {{1, 16, 1, 1}, {6, 24, 2, 2}, {6, 32, 3, 2}, {6, 64, 4, 2},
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
      const fmap in = m;
      fmap e = b.t == 1 ? m : n.conv1x1(m, m.c * b.t);
      e = n.conv1x1(n.depthwise(e, s, i == 0 ? 1 : dilation), b.c);
      m = s == 1 && in.c == b.c ? n.add(e) : e;
    }
  }
  return m;
}

inline void mobilenet_v2(std::vector<layer>& out, uint32_t size) {
  network n(out);
  const fmap m = mobilenet_v2_backbone(n, {size, size, 3}, 32);
  n.conv1x1(n.global_avg_pool(n.conv1x1(m, 1280)), 1001);
}

// DeepLab v3 on a MobileNet v2 backbone at output stride 16: the ASPP's
// 1x1 branch and image pooling branch, their projection and the logits of
// the 21 PASCAL VOC classes.
inline void deeplab_v3(std::vector<layer>& out, uint32_t size) {
  network n(out);
  const fmap m = mobilenet_v2_backbone(n, {size, size, 3}, 16);
  n.conv1x1(m, 256);
  n.conv1x1(n.global_avg_pool(m), 256);
  const fmap p = n.conv1x1({m.x, m.y, 512}, 256);
  n.conv1x1(p, 21);
}

// DeepLab v3's two resizes, with aligned corners: the image pooling branch
// back to the map, and the logits to the input.
inline void deeplab_v3_resizes(std::vector<layer>& out, uint32_t size) {
  network n(out);
  const uint32_t map = (size + 15) / 16;
  n.resize({1, 1, 256}, map, map, true);
  n.resize({map, map, 21}, size, size, true);
}

// ResNet-50 as first published: a padded 7x7 stem and the stride on each
// stage's first 1x1 convolution.
inline void resnet50(std::vector<layer>& out, uint32_t size) {
  network n(out);
  fmap m = n.conv({size, size, 3}, 7, 7, 64, 2, pad_rule::explicit_pad, 3);
  m = n.max_pool(m, 3, 2, pad_rule::same);
  const struct {
    uint32_t mid, c, count, s;
  } stages[] = {{64, 256, 3, 1}, {128, 512, 4, 2}, {256, 1024, 6, 2}, {512, 2048, 3, 2}};
  for (const auto& st : stages) {
    for (uint32_t i = 0; i < st.count; ++i) {
      const uint32_t s = i == 0 ? st.s : 1;
      fmap b = n.conv1x1(m, st.mid, s);
      b = n.conv(b, 3, 3, st.mid, 1, pad_rule::explicit_pad, 1);
      b = n.conv1x1(b, st.c);
      if (i == 0) {
        n.conv1x1(m, st.c, s);  // projection shortcut
      }
      m = n.add(b);
    }
  }
  n.conv1x1(n.global_avg_pool(m), 1000);
}

inline void inception_v3(std::vector<layer>& out, uint32_t size) {
  network n(out);
  const pad_rule valid = pad_rule::valid;
  fmap m = n.conv({size, size, 3}, 3, 3, 32, 2, valid);
  m = n.conv(m, 3, 3, 32, 1, valid);
  m = n.conv(m, 3, 3, 64);
  m = n.max_pool(m, 3, 2, valid);
  m = n.conv1x1(m, 80);
  m = n.conv(m, 3, 3, 192, 1, valid);
  m = n.max_pool(m, 3, 2, valid);
  // 35 x 35: three blocks of 1x1, 5x5, double 3x3 and pooled branches.
  for (uint32_t pool_c : {32u, 64u, 64u}) {
    n.conv1x1(m, 64);
    n.conv(n.conv1x1(m, 48), 5, 5, 64);
    n.conv(n.conv(n.conv1x1(m, 64), 3, 3, 96), 3, 3, 96);
    n.conv1x1(n.padded_avg_pool(m), pool_c);
    m = {m.x, m.y, 64 + 64 + 96 + pool_c};
  }
  // Reduction to 17 x 17.
  const fmap r1 = n.conv(m, 3, 3, 384, 2, valid);
  n.conv(n.conv(n.conv1x1(m, 64), 3, 3, 96), 3, 3, 96, 2, valid);
  n.max_pool(m, 3, 2, valid);
  m = {r1.x, r1.y, 384 + 96 + m.c};
  // 17 x 17: factorised 7x7 blocks.
  for (uint32_t c : {128u, 160u, 160u, 192u}) {
    n.conv1x1(m, 192);
    n.conv(n.conv(n.conv1x1(m, c), 7, 1, c), 1, 7, 192);
    fmap d = n.conv1x1(m, c);
    d = n.conv(n.conv(n.conv(d, 1, 7, c), 7, 1, c), 1, 7, c);
    n.conv(d, 7, 1, 192);
    n.conv1x1(n.padded_avg_pool(m), 192);
    m = {m.x, m.y, 768};
  }
  // Reduction to 8 x 8.
  const fmap r2 = n.conv(n.conv1x1(m, 192), 3, 3, 320, 2, valid);
  n.conv(n.conv(n.conv(n.conv1x1(m, 192), 7, 1, 192), 1, 7, 192), 3, 3, 192, 2, valid);
  n.max_pool(m, 3, 2, valid);
  m = {r2.x, r2.y, 320 + 192 + 768};
  // 8 x 8: expanded blocks.
  for (int i = 0; i < 2; ++i) {
    n.conv1x1(m, 320);
    const fmap a = n.conv1x1(m, 384);
    n.conv(a, 3, 1, 384);
    n.conv(a, 1, 3, 384);
    const fmap b = n.conv(n.conv1x1(m, 448), 3, 3, 384);
    n.conv(b, 3, 1, 384);
    n.conv(b, 1, 3, 384);
    n.conv1x1(n.padded_avg_pool(m), 192);
    m = {m.x, m.y, 2048};
  }
  n.conv1x1(n.global_avg_pool(m), 1001);
}

// The max pools of networks that pool with a window: VGG-16 (2x2, stride
// 2, after each stage; 224 classifier, the SSD300 and SSD512 backbones
// with their 3x3 stride-1 pool5), YOLOv2/v3-tiny (2x2 stride 2, then a
// 2x2 stride-1 pool at the last map), GoogLeNet (3x3 stride-2 reductions
// and each inception module's 3x3 stride-1 pool branch), AlexNet and
// SqueezeNet 1.0 and 1.1 (3x3 stride 2). Caffe's rounded-up output sizes
// are those of SAME or VALID here, so the rules below reproduce them.
inline void vgg16_pools(std::vector<layer>& out, uint32_t size, bool ssd) {
  network n(out);
  fmap m{size, size, 64};
  for (uint32_t c : {64u, 128u, 256u, 512u}) {
    m = n.max_pool({m.x, m.y, c}, 2, 2, pad_rule::same);
  }
  if (ssd) {
    n.max_pool(m, 3, 1, pad_rule::same);  // pool5 keeps fc6's map
  } else {
    n.max_pool(m, 2, 2, pad_rule::same);
  }
}

inline void yolo_tiny_pools(std::vector<layer>& out, uint32_t size) {
  network n(out);
  fmap m{size, size, 16};
  for (uint32_t c : {16u, 32u, 64u, 128u, 256u}) {
    m = n.max_pool({m.x, m.y, c}, 2, 2, pad_rule::same);
  }
  n.max_pool({m.x, m.y, 512}, 2, 1, pad_rule::same);
}

inline void googlenet_pools(std::vector<layer>& out, uint32_t size) {
  network n(out);
  const uint32_t m1 = (size + 1) / 2;  // the 7x7 stride-2 stem
  fmap m = n.max_pool({m1, m1, 64}, 3, 2, pad_rule::same);
  m = n.max_pool({m.x, m.y, 192}, 3, 2, pad_rule::same);
  for (uint32_t c : {192u, 256u}) {
    n.max_pool({m.x, m.y, c}, 3, 1, pad_rule::same);
  }
  m = n.max_pool({m.x, m.y, 480}, 3, 2, pad_rule::same);
  for (uint32_t c : {480u, 512u, 528u}) {
    n.max_pool({m.x, m.y, c}, 3, 1, pad_rule::same);
  }
  m = n.max_pool({m.x, m.y, 832}, 3, 2, pad_rule::same);
  n.max_pool(m, 3, 1, pad_rule::same);
}

inline void alexnet_pools(std::vector<layer>& out) {
  network n(out);
  const fmap m = n.max_pool({55, 55, 96}, 3, 2, pad_rule::valid);
  n.max_pool(n.max_pool({m.x, m.y, 256}, 3, 2, pad_rule::valid), 3, 2, pad_rule::valid);
}

inline void squeezenet_pools(std::vector<layer>& out, uint32_t conv1_size, uint32_t c1, uint32_t c2,
                             uint32_t c3) {
  network n(out);
  fmap m = n.max_pool({conv1_size, conv1_size, c1}, 3, 2, pad_rule::valid);
  m = n.max_pool({m.x, m.y, c2}, 3, 2, pad_rule::valid);
  n.max_pool({m.x, m.y, c3}, 3, 2, pad_rule::valid);
}

// The padded 3x3 stride-1 average pools (padding left out of the divisor)
// of Inception v2's modules, as classifier at 224 and as SSD backbone at
// 300, and of Inception v4's A, B and C blocks at 299.
inline void inception_v2_avg_pools(std::vector<layer>& out, uint32_t size) {
  network n(out);
  const uint32_t m1 = (size + 1) / 2;       // 7x7 stride-2 stem
  const uint32_t m2 = (m1 + 1) / 2;         // 3x3 stride-2 max pool
  const uint32_t m3 = (m2 + 1) / 2;         // 3x3 stride-2 max pool
  n.padded_avg_pool({m3, m3, 192});         // Mixed_3b
  n.padded_avg_pool({m3, m3, 256});         // Mixed_3c
  const uint32_t m4 = (m3 + 1) / 2;
  n.padded_avg_pool({m4, m4, 576});         // Mixed_4b..4e
  const uint32_t m5 = (m4 + 1) / 2;
  n.padded_avg_pool({m5, m5, 1024});        // Mixed_5b
}

inline void inception_v4_avg_pools(std::vector<layer>& out) {
  network n(out);
  n.padded_avg_pool({35, 35, 384});
  n.padded_avg_pool({17, 17, 1024});
  n.padded_avg_pool({8, 8, 1536});
}

// U-Net's up-convolutions, at the 572 x 572 input it was published with
// (its 3x3 convolutions are unpadded, so each map shrinks by 4 before it is
// doubled).
inline void unet_up_convs(std::vector<layer>& out) {
  network n(out);
  fmap m{28, 28, 1024};
  for (uint32_t c : {512u, 256u, 128u, 64u}) {
    m = n.up_conv(m, c);
    m = {m.x - 4, m.y - 4, c};
  }
}

// The list in the groups it grew by; the tables take their rows group by
// group, each group in every data form before the next, so a new group
// never displaces a row of an earlier one.
inline std::vector<std::vector<layer>> layer_groups() {
  std::vector<std::vector<layer>> groups(2);
  std::vector<layer>& out = groups[0];
  mobilenet_v1(out, 224);
  mobilenet_v2(out, 224);
  resnet50(out, 224);
  inception_v3(out, 299);
  mobilenet_v1(out, 300, true);  // SSD
  deeplab_v3(out, 513);
  for (uint32_t size : {192u, 160u, 128u}) {
    mobilenet_v1(out, size);
    mobilenet_v2(out, size);
  }
  mobilenet_v2(out, 96);
  deeplab_v3_resizes(groups[1], 513);
  groups.emplace_back();
  std::vector<layer>& pools = groups.back();
  vgg16_pools(pools, 224, false);
  vgg16_pools(pools, 300, true);  // SSD300
  vgg16_pools(pools, 512, true);  // SSD512
  yolo_tiny_pools(pools, 416);
  googlenet_pools(pools, 224);
  alexnet_pools(pools);
  squeezenet_pools(pools, 111, 96, 256, 512);  // 1.0
  squeezenet_pools(pools, 111, 64, 128, 256);  // 1.1
  yolo_tiny_pools(pools, 608);
  yolo_tiny_pools(pools, 320);
  inception_v2_avg_pools(pools, 224);
  inception_v2_avg_pools(pools, 300);  // SSD
  inception_v4_avg_pools(pools);
  unet_up_convs(pools);
  return groups;
}

}  // namespace npu_lut
