// The blob of the bundled network, compiled by the pipeline, and the blob
// of its layers as the kernels alone build them, on both hardware
// versions, compared with the committed SHA-256 of their bytes: every build
// (the host's and the aarch64 one under emulation) must write the same
// bytes, and a compile must write the same bytes every time.
//
// A deliberate change to what the compiler writes regenerates the
// reference with:
//   WYX_UPDATE_REFERENCE=1 ./build/bin/compiler_tests --gtest_filter='ReferenceBlob.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/bundled_compile_fixture.h"
#include "compiler/kernel_layers_fixture.h"
#include "compiler/ozm_nn_assembler_file.h"
#include "sections/npu_hw_scope.h"
#include "support/sha256.h"

namespace {

const char kUpdateCommand[] = "WYX_UPDATE_REFERENCE=1 ./build/bin/compiler_tests --gtest_filter='ReferenceBlob.*'";

std::string reference_path() {
    const std::string here = __FILE__;
    return here.substr(0, here.find_last_of('/')) + "/reference/bundled_layers_blob.sha256";
}

// "<version> <digest>" lines; '#' starts a comment.
std::map<std::string, std::string> read_reference() {
    std::map<std::string, std::string> digests;
    std::ifstream in(reference_path());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string version, digest;
        if (fields >> version >> digest) digests[version] = digest;
    }
    return digests;
}

void write_reference(const std::map<std::string, std::string>& digests) {
    std::ofstream out(reference_path());
    out << "# SHA-256 of the bundled network's blobs per hardware version: its layers as the kernels\n"
        << "# build them (1.1, 2.0) and the header and chunks of the whole network compiled\n"
        << "# (compiled-1.1, compiled-2.0).\n"
        << "# Regenerate after a deliberate change: " << kUpdateCommand << "\n";
    for (const auto& d : digests) out << d.first << ' ' << d.second << '\n';
}

// conv 3x3 /2 3->16, then depthwise 3x3 16, conv 1x1 16->16 twice,
// depthwise 3x3 /2 16, conv 1x1 16->32 on a 32x32x3 image, each layer with
// its own four buffers.
std::string bundled_layers_blob(npu_version version, uint32_t alignment) {
    npu_hw_scope hw(version);
    const kernel_test::ti_layer dw16{16, 16, 16, 16, 16, 3, 3, 1, 1, NPU_QUANT_TF8, true};
    const kernel_test::conv_layer pw16{16, 16, 16, 16, 16, 16, 1, 1, 1, 0};
    std::vector<std::unique_ptr<npu_kernel>> layers;
    layers.push_back(kernel_layers::conv_layer({32, 32, 3, 16, 16, 16, 3, 3, 2, 1}, "conv1", 1));
    layers.push_back(kernel_layers::depthwise_layer(dw16, "dw1", 5));
    layers.push_back(kernel_layers::conv_layer(pw16, "pw1", 9));
    layers.push_back(kernel_layers::depthwise_layer(dw16, "dw2", 13));
    layers.push_back(kernel_layers::conv_layer(pw16, "pw2", 17));
    layers.push_back(kernel_layers::depthwise_layer({16, 16, 16, 8, 8, 3, 3, 2, 1, NPU_QUANT_TF8, true}, "dw3", 21));
    layers.push_back(kernel_layers::conv_layer({8, 8, 16, 8, 8, 32, 1, 1, 1, 0}, "pw3", 25));
    ozm_nn_assembler_file file(alignment);
    return kernel_layers::assemble(layers, file);
}

// Everything before the patch table (all of a blob without symbols).
std::vector<uint8_t> header_and_chunks(const std::vector<uint8_t>& blob) {
    uint32_t end = 0;
    if (blob.size() >= 64) std::memcpy(&end, &blob[40], 4);
    if (end == 0 || end > blob.size()) end = static_cast<uint32_t>(blob.size());
    return std::vector<uint8_t>(blob.begin(), blob.begin() + end);
}

TEST(ReferenceBlob, TheBundledLayersWriteTheCommittedBytes) {
    std::map<std::string, std::string> digests;
    digests["1.1"] = test_support::sha256_hex(bundled_layers_blob(NPU_VERSION_1_1, 16));
    digests["2.0"] = test_support::sha256_hex(bundled_layers_blob(NPU_VERSION_2_0, 32));
    for (const uint32_t hw_v2 : {0u, 1u}) {
        const bundled_compile::result first = bundled_compile::compile(hw_v2);
        const bundled_compile::result again = bundled_compile::compile(hw_v2);
        ASSERT_FALSE(first.blob.empty()) << first.status;
        // The symbols of graph inputs and outputs name tensor ids, which
        // the process hands out afresh to every graph; the header and the
        // chunks before the tables name none.
        const std::vector<uint8_t> program = header_and_chunks(first.blob);
        EXPECT_EQ(program, header_and_chunks(again.blob)) << "two compiles of one network wrote different chunks";
        digests[hw_v2 != 0 ? "compiled-2.0" : "compiled-1.1"] = test_support::sha256_hex(program.data(), program.size());
    }
    const char* update = std::getenv("WYX_UPDATE_REFERENCE");
    if (update != nullptr && *update != '\0') {
        write_reference(digests);
        std::cout << "reference written: " << reference_path() << "\n";
        return;
    }
    const std::map<std::string, std::string> reference = read_reference();
    for (const auto& d : digests) {
        const auto found = reference.find(d.first);
        ASSERT_NE(found, reference.end()) << "no reference for " << d.first << " in " << reference_path();
        EXPECT_EQ(d.second, found->second) << "hardware " << d.first << ": the blob's bytes changed; after a "
                                           << "deliberate change regenerate with " << kUpdateCommand;
    }
}

TEST(ReferenceBlob, Sha256OfKnownMessages) {
    EXPECT_EQ(test_support::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(test_support::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(test_support::sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

}  // namespace
