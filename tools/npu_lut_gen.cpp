// Makes the built-in performance tables: every layer of npu_lut_layers.h
// is searched with the compiler's own kernel search on each hardware
// version, and the winning kernel and tiling become a table row, next to
// the rows that every build of the tables carries. A table takes, kind by
// kind, the first layers of the list until its row count of that kind is
// reached. A kind the list holds too few layers of would stay short; the
// counts reached are printed.
//
//   npu_lut_gen                 regenerates both tables and compares them
//                               with the ones built into the library
//   npu_lut_gen --write DIR     writes DIR/npu_lut_11.cpp and npu_lut_20.cpp
//
// Regenerating gives the same bytes: the search is deterministic and the
// layer list only grows by groups at its end.
//
// A searched row names the kernel the search chose, except a
// deconvolution's: the tables know deconvolutions by a loop-B kernel, the
// whole-kernel form (implementation 1) on hardware 1.1 and the phase-sliced
// one (2) on 2.0, both candidates of every deconvolution target, so those
// rows are tuned among that kernel's tilings alone. A hit then answers
// with loop B where the full search would take loop C.

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "graph/npu_log.h"
#include "kernels/npu_mem_model.h"
#include "npu_lut_candidates.h"
#include "npu_lut_layers.h"
#include "sections/npu_hw.h"
#include "targets/npu_hash_key.h"
#include "targets/npu_lut_tables.h"
#include "targets/npu_perf_model.h"

namespace {

constexpr uint32_t U = npu_param_unset;

// The rows every build of the tables carries, tuned before this generator,
// and where each stands in its table (the searched rows fill the others in
// order).
const npu_lut_param kGivenRows11[] = {
    {{0, {17, 17, 192}, {17, 17, 192}, {7, 1, 192, 192}, {1, 1}, {3, 0}, 0xdb}, 3, {17, 17, 32, 32, 7, 1, 2, 4, 2, 32, U, U, U, U, U, U, U}},
    {{4, {7, 7, 960}, {7, 7, 960}, {3, 3, 960, 1}, {1, 1}, {1, 1}, 0x1010000000000db}, U, {7, 3, 32, 32, 3, 3, 8, 8, 2, 32, 3, 1, 7, 7, U, U, U}},
    {{5, {56, 56, 24}, {56, 56, 24}, {0, 0, 0, 0}, {1, 1}, {0, 0}, 0xc3}, U, {U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U}},
    {{10, {32, 32, 96}, {64, 64, 96}, {2, 2, 96, 96}, {1, 1}, {0, 0}, 0x124}, 1, {64, 2, 32, 96, U, U, 2, 2, 1, 16, U, U, U, U, U, U, U}},
};
const uint32_t kGivenAt11[] = {0, 56, 59, 529};
// The scaling row keeps implementation 6, under which it was tuned. No
// kernel class has that number, so a lookup of its layer is a miss and the
// search answers.
const npu_lut_param kGivenRows20[] = {
    {{0, {224, 224, 3}, {112, 112, 64}, {7, 7, 3, 64}, {2, 2}, {3, 3}, 0xdc}, 4, {128, 3, 16, 3, 7, 7, 2, 1, 2, U, U, U, U, U, U, U, U}},
    {{9, {1, 1, 128}, {24, 24, 128}, {1, 1, 128, 1}, {1, 1}, {0, 0}, 0xdb}, 6, {24, 24, 32, 32, 1, 1, 16, 1, 16, 32, 1, 1, 24, 24, 0, 0, U}},
};
const uint32_t kGivenAt20[] = {0, 461};
static_assert(sizeof(kGivenAt11) / sizeof(kGivenAt11[0]) == sizeof(kGivenRows11) / sizeof(kGivenRows11[0]));
static_assert(sizeof(kGivenAt20) / sizeof(kGivenAt20[0]) == sizeof(kGivenRows20) / sizeof(kGivenRows20[0]));

struct kind_count {
  npu_op_type op;
  uint32_t rows;
};

struct table_spec {
  const char* name;  // also the file's stem
  npu_version version;
  const char* hardware;
  const npu_lut_param* given;
  const uint32_t* given_at;  // ascending
  size_t given_count;
  int32_t deconvolution;  // the implementation deconvolution rows are tuned with
  std::vector<kind_count> counts;
  const npu_lut_param* built_in;
  uint32_t built_in_count;
};

const char* const kKindNames[] = {"CONVOLUTION",     "MAX_POOL", "AVERAGE_POOL", "CMRN",
                                  "DEPTHWISE",       "ELEMENTWISE_ADD", "ELEMENTWISE_SUB",
                                  "CONCAT",          "RESHAPE",  "SCALING",      "DECONV",
                                  "ELEMENTWISE_MUL"};

struct table {
  std::vector<npu_lut_param> rows;
  std::map<uint32_t, uint32_t> by_kind;
};

table build(const table_spec& spec) {
  npu_hw::init(spec.version, false);
  table t;
  std::set<npu_hash_key> keys;
  for (size_t i = 0; i < spec.given_count; ++i) {
    keys.insert(npu_hash_key(spec.given[i].op_info));
    ++t.by_kind[spec.given[i].op_info.op];
  }
  std::vector<npu_lut_param> searched;
  std::map<uint32_t, uint32_t> wanted;
  for (const kind_count& k : spec.counts) {
    wanted[k.op] = k.rows;
  }
  npu_mem_model mem;
  npu_perf_model model(mem);
  for (const std::vector<npu_lut::layer>& group : npu_lut::layer_groups()) {
    for (const npu_lut::quant_variant& q : npu_lut::kQuantVariants) {
      for (const npu_lut::layer& l : group) {
        const npu_op_info info = npu_lut::op_info_of(l, q);
        if (t.by_kind[info.op] >= wanted[info.op] || keys.count(npu_hash_key(info)) != 0) {
          continue;
        }
        npu_lut_param row;
        const int32_t only = info.op == NPU_OP_DECONV ? spec.deconvolution : npu_lut::kAnyImplementation;
        if (!npu_lut::tune(info, model, row, only)) {
          continue;
        }
        keys.insert(npu_hash_key(row.op_info));
        searched.push_back(row);
        ++t.by_kind[info.op];
      }
    }
  }
  size_t next = 0;
  for (size_t i = 0; i < spec.given_count; ++i) {
    while (t.rows.size() < spec.given_at[i] && next < searched.size()) {
      t.rows.push_back(searched[next++]);
    }
    t.rows.push_back(spec.given[i]);
  }
  t.rows.insert(t.rows.end(), searched.begin() + static_cast<std::ptrdiff_t>(next), searched.end());
  return t;
}

std::string value_text(uint32_t v) { return v == U ? "U" : std::to_string(v); }

std::string render(const table_spec& spec, const table& t) {
  std::ostringstream os;
  os << "// Built-in performance table of hardware " << spec.hardware
     << ". Generated by tools/npu_lut_gen; do not edit.\n"
     << "#include \"targets/npu_lut_tables.h\"\n\n"
     << "namespace {\nconstexpr uint32_t U = npu_param_unset;\n}  // namespace\n\n"
     << "extern \"C\" {\n\n"
     << "const npu_lut_param " << spec.name << "[] = {\n";
  for (const npu_lut_param& r : t.rows) {
    const npu_op_info& o = r.op_info;
    char quant[32];
    std::snprintf(quant, sizeof quant, "0x%" PRIx64, o.quant);
    os << "    {{" << o.op << ", {" << o.input[0] << ", " << o.input[1] << ", " << o.input[2] << "}, {"
       << o.output[0] << ", " << o.output[1] << ", " << o.output[2] << "}, {" << o.kernel[0] << ", "
       << o.kernel[1] << ", " << o.kernel[2] << ", " << o.kernel[3] << "}, {" << o.stride[0] << ", "
       << o.stride[1] << "}, {" << o.padding[0] << ", " << o.padding[1] << "}, " << quant << "}, "
       << value_text(r.implementation_id) << ", {";
    for (uint32_t i = 0; i < npu_param_key_count; ++i) {
      os << (i == 0 ? "" : ", ") << value_text(r.values[i]);
    }
    os << "}},\n";
  }
  os << "};\n\n"
     << "const uint32_t npu_lut_size_" << (spec.name + std::strlen("npu_lut_")) << " = sizeof("
     << spec.name << ") / sizeof(" << spec.name << "[0]);\n\n"
     << "}\n";
  return os.str();
}

// The reserved word of the layer description is never part of a row.
bool same_rows(const std::vector<npu_lut_param>& a, const npu_lut_param* b, uint32_t count) {
  if (a.size() != count) {
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    npu_lut_param x = a[i];
    npu_lut_param y = b[i];
    std::memset(reinterpret_cast<uint8_t*>(&x.op_info) + 60, 0, 4);
    std::memset(reinterpret_cast<uint8_t*>(&y.op_info) + 60, 0, 4);
    if (std::memcmp(&x, &y, sizeof x) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string write_dir = argc == 3 && std::string(argv[1]) == "--write" ? argv[2] : "";
  if (argc != 1 && write_dir.empty()) {
    std::fprintf(stderr, "usage: %s [--write DIR]\n", argv[0]);
    return 2;
  }
  const table_spec specs[] = {
      {"npu_lut_11", NPU_VERSION_1_1, "1.1", kGivenRows11, kGivenAt11, sizeof(kGivenRows11) / sizeof(kGivenRows11[0]),
       npu_kernel_deconv_loopb_tnti::kImplementationId,
       {{NPU_OP_CONVOLUTION, 305}, {NPU_OP_DEPTHWISE, 156}, {NPU_OP_ELEMENTWISE_ADD, 38},
        {NPU_OP_MAX_POOL, 28}, {NPU_OP_AVERAGE_POOL, 20}, {NPU_OP_SCALING, 10}, {NPU_OP_DECONV, 4}},
       npu_lut_11, npu_lut_size_11},
      {"npu_lut_20", NPU_VERSION_2_0, "2.0", kGivenRows20, kGivenAt20, sizeof(kGivenRows20) / sizeof(kGivenRows20[0]),
       npu_kernel_deconv_loopb_tnti_numkxky::kImplementationId,
       {{NPU_OP_CONVOLUTION, 766}, {NPU_OP_DEPTHWISE, 218}, {NPU_OP_MAX_POOL, 133},
        {NPU_OP_ELEMENTWISE_ADD, 90}, {NPU_OP_SCALING, 41}, {NPU_OP_AVERAGE_POOL, 33}, {NPU_OP_DECONV, 1}},
       npu_lut_20, npu_lut_size_20},
  };
  npu_log::get_singleton()->set_level(0);
  int status = 0;
  for (const table_spec& spec : specs) {
    const table t = build(spec);
    for (const kind_count& k : spec.counts) {
      const uint32_t have = t.by_kind.count(k.op) ? t.by_kind.at(k.op) : 0;
      std::fprintf(stderr, "%s %-16s %4u of %4u rows\n", spec.name, kKindNames[k.op], have, k.rows);
    }
    if (!write_dir.empty()) {
      std::ofstream os(write_dir + "/" + spec.name + ".cpp", std::ios::trunc);
      os << render(spec, t);
      if (!os) {
        std::fprintf(stderr, "cannot write %s/%s.cpp\n", write_dir.c_str(), spec.name);
        status = 1;
      }
    } else if (!same_rows(t.rows, spec.built_in, spec.built_in_count)) {
      std::fprintf(stderr, "%s: the built-in table is not what the search makes; regenerate it\n",
                   spec.name);
      status = 1;
    }
  }
  return status;
}
