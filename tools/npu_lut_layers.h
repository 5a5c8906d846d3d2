#pragma once

// The layers the built-in performance tables are tuned for: every
// convolution, depthwise convolution, residual addition, max pool, average
// pool (padded ones run as scaling layers) and bilinear resize of
// MobileNet v1 and v2, ResNet-50, Inception v3, DeepLab v3 and the SSD
// detection heads (walked from their layer lists in published_networks.h),
// then the max pools of VGG-16 (and its SSD300 and SSD512
// backbones), YOLO-tiny, GoogLeNet, AlexNet and SqueezeNet, the padded
// average pools of Inception v2 (and SSD on it) and Inception v4,
// U-Net's up-convolutions and ENet's closing full convolution, at the
// input sizes those networks are published and deployed at. npu_lut_gen searches each one with the compiler's own
// kernel search; the list's order decides which layers a table of a given
// size holds, so layers are only ever added as a new group at the end.

#include <cstdint>
#include <vector>

#include "kernels/npu_kernel_enums.h"
#include "published_networks.h"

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

using published::pad_rule;
using published::act;

// Records layers as a network is walked (a walker of published_networks.h);
// each call returns the feature map it produces. Activations are not
// layers of their own here, and what the classifier's fully connected
// layer runs as is a 1x1 convolution.
class network {
 public:
  using map = fmap;

  explicit network(std::vector<layer>& out) : out_(out) {}

  // Which layers are kept: bilinear resizes, or every other layer.
  void keep(bool resizes, bool others) {
    keep_resizes_ = resizes;
    keep_others_ = others;
  }

  fmap conv(fmap in, uint32_t kx, uint32_t ky, uint32_t c, uint32_t s = 1,
            pad_rule rule = pad_rule::same, uint32_t pad = 0, act = act::relu6, uint32_t = 1) {
    return window(NPU_OP_CONVOLUTION, in, kx, ky, c, s, rule, pad, 1);
  }
  fmap conv1x1(fmap in, uint32_t c, uint32_t s = 1, act = act::relu6) { return conv(in, 1, 1, c, s); }
  fmap depthwise(fmap in, uint32_t s = 1, uint32_t dilation = 1, act = act::relu6, uint32_t k = 3,
                 pad_rule rule = pad_rule::same) {
    return window(NPU_OP_DEPTHWISE, in, k, k, in.c, s, rule, 0, dilation);
  }
  fmap add(fmap in, fmap, act = act::linear) {
    record({NPU_OP_ELEMENTWISE_ADD, in.x, in.y, in.c, in.x, in.y, in.c, 0, 0, 1, 1, 0, 0, 1});
    return in;
  }
  // Concatenations move no data the tables tune.
  fmap concat(const std::vector<fmap>& maps) {
    fmap o{maps[0].x, maps[0].y, 0};
    for (const fmap& m : maps) o.c += m.c;
    return o;
  }
  fmap classifier(fmap in, uint32_t classes) { return conv1x1(in, classes); }
  fmap max_pool(fmap in, uint32_t k, uint32_t s, pad_rule rule) {
    return window(NPU_OP_MAX_POOL, in, k, k, in.c, s, rule, 0, 1);
  }
  // A 2x2 stride-2 transposed convolution to c channels.
  fmap up_conv(fmap in, uint32_t c) {
    const fmap o{in.x * 2, in.y * 2, c};
    record({NPU_OP_DECONV, in.x, in.y, in.c, o.x, o.y, c, 2, 2, 2, 2, 0, 0, 1});
    return o;
  }
  // The whole map into one value per channel.
  fmap global_avg_pool(fmap in) {
    record({NPU_OP_AVERAGE_POOL, in.x, in.y, in.c, 1, 1, in.c, in.x, in.y, 1, 1, 0, 0, 1});
    return {1, 1, in.c};
  }
  // A bilinear resize to out_x by out_y: the resize target's window is 1x1
  // for a 1x1 input, 3x3 with aligned corners, else 2x2, and it pads by
  // one with aligned corners.
  fmap resize(fmap in, uint32_t out_x, uint32_t out_y, bool align_corners) {
    const bool single = in.x == 1 && in.y == 1;
    const uint32_t k = single ? 1 : align_corners ? 3 : 2;
    const uint32_t pad = !single && align_corners ? 1 : 0;
    if (keep_resizes_) {
      out_.push_back({NPU_OP_SCALING, in.x, in.y, in.c, out_x, out_y, in.c, k, k, 1, 1, pad, pad, 1});
    }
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
    record({op, in.x, in.y, in.c, o.x, o.y, o.c, kx, ky, s, s, front_pad(in.x, o.x, kx, s, rule, pad, dilation),
            front_pad(in.y, o.y, ky, s, rule, pad, dilation), dilation});
    return o;
  }
  void record(const layer& l) {
    if (keep_others_) out_.push_back(l);
  }

  std::vector<layer>& out_;
  bool keep_resizes_ = true;
  bool keep_others_ = true;
};

inline void mobilenet_v1(std::vector<layer>& out, uint32_t size, bool ssd = false) {
  network n(out);
  if (ssd) {
    published::ssd_mobilenet_v1(n, fmap{size, size, 3});
  } else {
    published::mobilenet_v1(n, fmap{size, size, 3});
  }
}

inline void mobilenet_v2(std::vector<layer>& out, uint32_t size) {
  network n(out);
  published::mobilenet_v2(n, fmap{size, size, 3});
}

// DeepLab v3 without its two resizes, which form a group of their own.
inline void deeplab_v3(std::vector<layer>& out, uint32_t size) {
  network n(out);
  n.keep(false, true);
  published::deeplab_v3(n, fmap{size, size, 3});
}

// DeepLab v3's two resizes, with aligned corners: the image pooling branch
// back to the map, and the logits to the input.
inline void deeplab_v3_resizes(std::vector<layer>& out, uint32_t size) {
  network n(out);
  n.keep(true, false);
  published::deeplab_v3(n, fmap{size, size, 3});
}

inline void resnet50(std::vector<layer>& out, uint32_t size) {
  network n(out);
  published::resnet50(n, fmap{size, size, 3});
}

inline void inception_v3(std::vector<layer>& out, uint32_t size) {
  network n(out);
  published::inception_v3(n, fmap{size, size, 3});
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

// ENet's closing full convolution: 2x2 at stride 2 from the 16 channels
// of its last bottleneck at half the input size to the classes, on CamVid
// at 480 x 360 (12 classes) and Cityscapes at 1024 x 512 (20).
inline void enet_full_convs(std::vector<layer>& out) {
  network n(out);
  n.up_conv({240, 180, 16}, 12);
  n.up_conv({512, 256, 16}, 20);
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
  groups.emplace_back();
  enet_full_convs(groups.back());
  return groups;
}

}  // namespace npu_lut
