/*
 * Tests the shared path from quantization parameters to a finished lookup table, mostly through a
 * probe around the sigmoid that exposes internal state. A typical case sets the output and input
 * info, calls generate, then compares the status, the printed message, the descriptor words or the
 * image with expected values. The table sizes are class-wide and follow the hardware version, so
 * tests that depend on the version open a version scope before they construct the object. Status 6
 * goes with the input message; status 5 goes with the fit message or a null argument.
 */
#include "numeric/ozm_nn_cubic_base.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "numeric/ozm_nn_cubic_leakyrelu.h"
#include "numeric/ozm_nn_cubic_sigmoid.h"
#include "numeric/ozm_nn_cubic_tanh.h"
#include "numeric/ozm_nn_cubic_probe.h"

namespace {

using sigmoid_probe = ozm_nn_cubic_probe<ozm_nn_cubic_sigmoid>;

// Failure tests compare the whole captured stdout with these texts, so a changed word, a missing
// newline or a second message breaks them.
const std::string kInputMessage = "cubic input quantization cannot be done.\n";
const std::string kFitMessage = "cubic lut1 generation error: BVLS doesn't converge.\n";
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::string hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    // Four bytes hold the separator, two hex digits and the terminator exactly. The first value
    // gets no separator, so the string has no leading space.
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%s%02x", s.empty() ? "" : " ", b);
        s += buf;
    }
    return s;
}

TEST(ozm_nn_cubic_base, constructors_describe_their_hardware_version) {
    struct version_case {
        uint32_t version;
        uint32_t bitlen, lut0_items, lut1_items, lut0_bytes, lut1_bytes;
    };
    // Going back to version 1 after version 2 shows that construction sets the class-wide sizes
    // anew. Version 7 expects the same sizes as version 2. LUT1 takes 8 bytes an item (32 * 8 =
    // 256, 64 * 8 = 512) and LUT0 takes 2 (16 * 2 = 32).
    const version_case cases[] = {
        {1, 21, 16, 32, 32, 256},
        {2, 22, 16, 64, 32, 512},
        {1, 21, 16, 32, 32, 256},
        {7, 22, 16, 64, 32, 512},
    };
    for (const version_case& c : cases) {
        SCOPED_TRACE(c.version);
        // The scope must precede the construction, which is when the sizes are taken from the
        // version.
        hw_version_scope hw(c.version);
        ozm_nn_cubic_sigmoid cubic;
        EXPECT_EQ(ozm_nn_cubic_base::APPROXIMATION_INPUT_BITLEN, c.bitlen);
        EXPECT_EQ(ozm_nn_cubic_base::LUT0_ITEM_NUM, c.lut0_items);
        EXPECT_EQ(ozm_nn_cubic_base::LUT1_ITEM_NUM, c.lut1_items);
        EXPECT_EQ(ozm_nn_cubic_base::LUT0_BYTESIZE, c.lut0_bytes);
        EXPECT_EQ(ozm_nn_cubic_base::LUT1_BYTESIZE, c.lut1_bytes);
        EXPECT_EQ(cubic.get_func_type(), OZM_NN_CUBIC_SIGMOID);
    }
}

// Construction sets class-wide sizes, so eight threads that build and compile for the same version
// must still see sizes that match their own image.
TEST(ozm_nn_cubic_base, concurrent_compiles_of_one_version_agree) {
    hw_version_scope hw(2);
    std::vector<std::thread> compiles;
    // Each thread counts in its own element, so no lock is needed, and the counts are read after
    // the joins. A thread whose four rounds succeed leaves 4.
    std::vector<int> good(8, 0);
    for (int t = 0; t < 8; ++t) {
        compiles.emplace_back([&good, t] {
            for (int i = 0; i < 4; ++i) {
                ozm_nn_cubic_sigmoid cubic;
                cubic.set_output_info(0.0f, 1.0f, 1.0f / 255, 0, 8, false);
                cubic.set_input_info(-8.0f, 8.0f, 0.001f, 32);
                npu_cubic_descriptor d{};
                if (cubic.generate() == 0 && cubic.get_npu_cubic_descriptor(&d) == 0 && d.lut1 != nullptr &&
                    d.lut1->size() == ozm_nn_cubic_base::LUT1_BYTESIZE) {
                    ++good[t];
                }
            }
        });
    }
    for (std::thread& t : compiles) {
        t.join();
    }
    EXPECT_EQ(good, std::vector<int>(8, 4));
}

struct input_case {
    const char* name;
    uint32_t version;
    int bits;
    float min, max, scale;
    uint32_t k, in_mult;
};

TEST(ozm_nn_cubic_base, input_conditioning) {
    // Worked example: 1000 / 0.001 is 1e6 units, which needs 21 signed bits, and the expected k is
    // 21 - 15 = 6 on later hardware and 21 - 16 = 5 on 1.1. A range of 10 needs 15 bits, so k
    // stays 0 on both. The 1e9 rows would need 41 bits but stop at 32, giving 17 and 16.
    const input_case cases[] = {
        {"16-bit, later hardware", 2, 16, -1.0f, 1.0f, 1.0f, 0, 32767},
        {"32-bit small range, later", 2, 32, -10.0f, 6.0f, 0.001f, 0, 0},
        {"32-bit wide range, later", 2, 32, -1000.0f, 1000.0f, 0.001f, 6, 0},
        {"32-bit small range, 1.1", 1, 32, -10.0f, 6.0f, 0.001f, 0, 32767},
        {"32-bit wide range, 1.1", 1, 32, -1000.0f, 1000.0f, 0.001f, 5, 32767},
        {"32 bits at most, later", 2, 32, -1e9f, 1e9f, 0.001f, 17, 0},
        {"32 bits at most, 1.1", 1, 32, -1e9f, 1e9f, 0.001f, 16, 32767},
    };
    for (const input_case& c : cases) {
        SCOPED_TRACE(c.name);
        hw_version_scope hw(c.version);
        sigmoid_probe cubic;
        cubic.set_input_info(c.min, c.max, c.scale, c.bits);
        ASSERT_EQ(cubic.preprocess_input_info(), 0u);
        npu_cubic_descriptor d{};
        ASSERT_EQ(cubic.get_npu_cubic_descriptor(&d), 0u);
        EXPECT_EQ(d.k, c.k);
        EXPECT_EQ(d.in_mult, c.in_mult);
        EXPECT_EQ(d.in_offset, 0u);
        // The domain is the B-bit word's range in input steps.
        const int b = c.version == 1 ? 21 : 22;
        // ldexp returns a double, so the product is formed in double and rounded to float once.
        // The upper end lies one step closer to zero than the lower, as in two's complement.
        EXPECT_EQ(cubic.domain_min(), static_cast<float>(cubic.input_step() * -std::ldexp(1.0, b - 1)));
        EXPECT_EQ(cubic.domain_max(), static_cast<float>((std::ldexp(1.0, b - 1) - 1) * cubic.input_step()));
    }

    hw_version_scope hw(2);
    sigmoid_probe cubic;
    cubic.set_input_info(-1.0f, 1.0f, 1.0f, 16);
    ASSERT_EQ(cubic.preprocess_input_info(), 0u);
    // The multiplier 32767 falls just short of 2^15, which stretches the step from 1/64 to 32768 /
    // 32767 / 64. Then 2^21 steps reach -32769 instead of -32768, and the upper end is one step
    // less, 32768.984375.
    EXPECT_EQ(cubic.input_step(), 0.015625476837158203f);
    EXPECT_EQ(cubic.domain_min(), -32769.0f);
    EXPECT_EQ(cubic.domain_max(), 32768.984375f);
}

// The object first compiles a good image, so every row can also check that a refused input leaves
// the earlier domain and image in place.
TEST(ozm_nn_cubic_base, inputs_that_cannot_be_conditioned) {
    // In the half-unit row 0.0004 / 0.001 is 0.4 units, which rounds to zero and counts as no
    // range. In the last row the scale itself fits a float, but a 16-bit domain reaches about
    // 32769 times the scale, past the float limit of about 3.4e38.
    const struct {
        const char* name;
        int bits;
        float min, max, scale;
    } cases[] = {
        {"8-bit input", 8, -1.0f, 1.0f, 0.01f},
        {"zero range", 32, 0.0f, 0.0f, 0.001f},
        {"range below half a unit", 32, -0.0004f, 0.0004f, 0.001f},
        {"zero scale, 32-bit", 32, -1.0f, 1.0f, 0.0f},
        {"zero scale, 16-bit", 16, -1.0f, 1.0f, 0.0f},
        {"negative scale", 16, -1.0f, 1.0f, -1.0f},
        {"NaN scale", 32, -1.0f, 1.0f, kNaN},
        {"infinite scale", 16, -1.0f, 1.0f, kInf},
        {"infinite minimum", 32, -kInf, 1.0f, 0.001f},
        {"NaN maximum", 32, -1.0f, kNaN, 0.001f},
        {"domain beyond float", 16, -1.0f, 1.0f, 3e38f},
    };
    hw_version_scope hw(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sigmoid_probe cubic;
        cubic.set_output_info(0.0f, 1.0f, 1.0f / 255, 0, 8, false);
        cubic.set_input_info(-8.0f, 8.0f, 0.001f, 32);
        ASSERT_EQ(cubic.generate(), 0u);
        // This has to be a copy: lut1() refers to the object's own image, and a reference would
        // compare that image with itself.
        const std::vector<uint8_t> lut = cubic.lut1();
        const float domain = cubic.domain_max();

        cubic.set_input_info(c.min, c.max, c.scale, c.bits);
        testing::internal::CaptureStdout();
        EXPECT_EQ(cubic.generate(), 6u);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), kInputMessage);
        EXPECT_EQ(cubic.domain_max(), domain);
        EXPECT_EQ(cubic.lut1(), lut) << "the previous image stays";
    }
}

// The input failure decides the status of generate, yet the output words are still filled in, so a
// descriptor read after status 6 carries a valid m, p and out_offset but no image.
TEST(ozm_nn_cubic_base, failed_input_conditioning_still_conditions_the_output) {
    hw_version_scope hw(2);
    sigmoid_probe cubic;
    cubic.set_output_info(0.0f, 1.0f, 1.0f / 255, 0, 8, false);
    cubic.set_input_info(-1.0f, 1.0f, 0.01f, 8);
    testing::internal::CaptureStdout();
    EXPECT_EQ(cubic.generate(), 6u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kInputMessage);
    npu_cubic_descriptor d{};
    ASSERT_EQ(cubic.get_npu_cubic_descriptor(&d), 0u);
    EXPECT_EQ(d.m, 1u);
    EXPECT_EQ(d.p, 8u);
    // The value is -128 * 256 - 128: the unsigned output's shift of 128 scaled by 2^8 to match p =
    // 8, and a further -128 that goes with 16-bit input on later hardware but not with 32-bit
    // input.
    EXPECT_EQ(d.out_offset, -32896) << "8-bit unsigned output, input not 32-bit";
    EXPECT_EQ(d.lut1, nullptr);
}

// Speculation divides the negative output end by alpha and still reports success: -1 / 0 gives
// minus infinity and -1 / NaN gives NaN. The bad range is refused later, when generate conditions
// the input.
TEST(ozm_nn_cubic_base, zero_alpha_leaky_relu_is_refused) {
    hw_version_scope hw(2);
    for (float alpha : {0.0f, kNaN}) {
        SCOPED_TRACE(alpha);
        ozm_nn_cubic_leakyrelu cubic(alpha);
        cubic.set_output_info(-1.0f, 6.0f, 7.0f / 255, 0, 8, false);
        float min = 0, max = 0;
        ASSERT_EQ(cubic.speculate_input_range(&min, &max), 0u);
        EXPECT_FALSE(std::isfinite(min));
        cubic.set_input_info(min, max, 0.001f, 32);
        testing::internal::CaptureStdout();
        EXPECT_EQ(cubic.generate(), 6u);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), kInputMessage);
    }
}

TEST(ozm_nn_cubic_base, samples_that_are_not_numbers_fail_the_fit) {
    hw_version_scope hw(2);
    {
        SCOPED_TRACE("zero output range");
        sigmoid_probe cubic;
        // A range from 0.5 to 0.5 has no width to divide by, so the output map cannot yield usable
        // samples. The input is valid here, which is why the status is 5 and not 6.
        cubic.set_output_info(0.5f, 0.5f, 0.0f, 0, 16, false);
        cubic.set_input_info(-8.0f, 8.0f, 0.001f, 32);
        testing::internal::CaptureStdout();
        EXPECT_EQ(cubic.generate(), 5u);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), kFitMessage);
        EXPECT_TRUE(cubic.lut1().empty());
    }
    {
        // tanh's quotient of exponentials overflows to NaN beyond 44.
        SCOPED_TRACE("tanh over a wide domain");
        ozm_nn_cubic_probe<ozm_nn_cubic_tanh> cubic;
        cubic.set_output_info(-1.0f, 1.0f, 2.0f / 255, 0, 8, true);
        // The range of -1 to 1 does not narrow a 16-bit domain. At scale 0.01 the domain reaches
        // about 0.01 * 32769 = 327.69, well past the point where tanh stops being a number.
        cubic.set_input_info(-1.0f, 1.0f, 0.01f, 16);
        testing::internal::CaptureStdout();
        EXPECT_EQ(cubic.generate(), 5u);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), kFitMessage);
        EXPECT_TRUE(cubic.lut1().empty());
    }
}

// Sigmoid that stops being a number at 2.6: the fit fails on the segment
// that reaches it.
struct broken_sigmoid : ozm_nn_cubic_sigmoid {
    float original_func(float x) const override {
        // Samples lie 0.512 / 32 = 0.016 apart, so segment 5 reads numbers at 2.56, 2.576 and
        // 2.592 and gets its first NaN at 2.608.
        return x >= 2.6f ? kNaN : ozm_nn_cubic_sigmoid::original_func(x);
    }
};

TEST(ozm_nn_cubic_base, a_failed_fit_keeps_the_segments_before_it) {
    hw_version_scope hw(2);
    ozm_nn_cubic_probe<broken_sigmoid> cubic;
    cubic.set_output_info(0.0f, 1.0f, 1.0f / 255, 0, 8, false);
    cubic.set_input_info(-8.0f, 8.0f, 0.001f, 32);
    testing::internal::CaptureStdout();
    EXPECT_EQ(cubic.generate(), 5u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kFitMessage);
    // Segments are 0.512 wide from 0; segment 5 starts at 2.56.
    for (int i = 0; i < 4; ++i) {
        // Segments 0 to 4 are kept and the failed one adds nothing, so the four coefficient lists
        // stay the same length.
        EXPECT_EQ(cubic.coeff(i).size(), 5u);
    }
    npu_cubic_descriptor d{};
    cubic.get_npu_cubic_descriptor(&d);
    // Coefficients alone do not make an image: the descriptor reports null because the failed fit
    // left nothing packed.
    EXPECT_EQ(d.lut1, nullptr);
}

// The map takes an activation value y to (y - centre) * gain. For 8-bit output the upper end moves
// out by 1/256 of the range, here from 1 to 1.00390625, so the centre is half of that and the gain
// is 2 divided by it.
TEST(ozm_nn_cubic_base, output_map_widens_an_8_bit_range) {
    sigmoid_probe cubic;
    cubic.set_output_info(0.0f, 1.0f, 1.0f / 255, 0, 8, false);
    // init_func derives the centre and gain from the stored output info, so it has to run again
    // after each set_output_info.
    cubic.init_func();
    EXPECT_EQ(cubic.output_centre(), 0.501953125f);
    EXPECT_EQ(cubic.output_gain(), 2.0f / 1.00390625f);
    EXPECT_FLOAT_EQ(cubic.output_gain(), 1.9922179f);
    EXPECT_EQ(cubic.get_target_val(0.0f), (0.5f - 0.501953125f) * (2.0f / 1.00390625f));

    // A 16-bit range is not widened: -1 to 1 keeps centre 0 and gain 1.
    cubic.set_output_info(-1.0f, 1.0f, 2.0f / 65535, 0, 16, true);
    cubic.init_func();
    EXPECT_EQ(cubic.output_centre(), 0.0f);
    EXPECT_EQ(cubic.output_gain(), 1.0f);
}

// The in_mult, p and out_offset values are those of the NPU descriptor. The cref fields hold the
// two words that can differ in the cref descriptor.
struct descriptor_case {
    uint32_t version;
    int in_bits, out_bits;
    bool is_signed;
    uint32_t in_mult, p;
    int32_t out_offset;
    uint32_t cref_p;
    int32_t cref_out_offset;
};

TEST(ozm_nn_cubic_base, descriptor_words) {
    // p is unsigned, so a shift of -8 is stored as its 32-bit two's-complement pattern.
    const uint32_t minus8 = static_cast<uint32_t>(-8);
    // For 16-bit input on version 1 the cref p is the NPU p less 8: 16 becomes 8, and 0 becomes
    // -8. For 16-bit input and 8-bit output on version 2 p agrees, but the offsets differ: -32896
    // against -128 for unsigned output. In the other rows both descriptors hold the same words.
    const descriptor_case cases[] = {
        {1, 16, 8, true, 32767, 16, 0, 8, 0},
        {1, 16, 8, false, 32767, 16, -128, 8, -128},
        {1, 16, 16, true, 32767, 0, 0, minus8, 0},
        {1, 16, 16, false, 32767, 0, -32768, minus8, -32768},
        {1, 32, 8, true, 32767, 8, 0, 8, 0},
        {1, 32, 8, false, 32767, 8, -128, 8, -128},
        {1, 32, 16, true, 32767, 0, 0, 0, 0},
        {1, 32, 16, false, 32767, 0, -32768, 0, -32768},
        {2, 16, 8, true, 32767, 8, -128, 8, 0},
        {2, 16, 8, false, 32767, 8, -32896, 8, -128},
        {2, 16, 16, true, 32767, 0, 0, 0, 0},
        {2, 16, 16, false, 32767, 0, -32768, 0, -32768},
        {2, 32, 8, true, 0, 8, 0, 8, 0},
        {2, 32, 8, false, 0, 8, -128, 8, -128},
        {2, 32, 16, true, 0, 0, 0, 0, 0},
        {2, 32, 16, false, 0, 0, -32768, 0, -32768},
    };
    for (const descriptor_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hw " << c.version << ", in " << c.in_bits << ", out " << c.out_bits
                                        << (c.is_signed ? " signed" : " unsigned"));
        hw_version_scope hw(c.version);
        sigmoid_probe cubic;
        const float steps = c.out_bits == 8 ? 255.0f : 65535.0f;
        cubic.set_output_info(0.0f, 1.0f, 1.0f / steps, 0, c.out_bits, c.is_signed);
        // Scale 0.0005 gives 16-bit input a domain of about 32769 * 0.0005 = 16.4 on either side,
        // wide enough for the range of -8 to 8.
        cubic.set_input_info(-8.0f, 8.0f, c.in_bits == 16 ? 0.0005f : 0.001f, c.in_bits);
        ASSERT_EQ(cubic.generate(), 0u);
        npu_cubic_descriptor d{};
        ASSERT_EQ(cubic.get_npu_cubic_descriptor(&d), 0u);
        EXPECT_EQ(d.k, 0u);
        EXPECT_EQ(d.in_mult, c.in_mult);
        EXPECT_EQ(d.in_offset, 0u);
        EXPECT_EQ(d.m, 1u);
        EXPECT_EQ(d.p, c.p);
        EXPECT_EQ(d.out_offset, c.out_offset);
        EXPECT_EQ(d.lut0, nullptr);
        // The pointers are compared, not the contents: the descriptor borrows the image held by
        // the cubic object, so it must not outlive that object.
        ASSERT_EQ(d.lut1, &cubic.lut1());
        EXPECT_EQ(d.lut1->size(), c.version == 1 ? 256u : 512u);

        cref_cubic_descriptor r{};
        ASSERT_EQ(cubic.get_cref_cubic_descriptor(&r), 0u);
        EXPECT_EQ(r.k, d.k);
        EXPECT_EQ(r.in_mult, d.in_mult);
        EXPECT_EQ(r.m, d.m);
        EXPECT_EQ(r.p, c.cref_p);
        EXPECT_EQ(r.out_offset, c.cref_out_offset);
        EXPECT_EQ(r.lut1, d.lut1);

        // k starts at -1 because 0 is the expected result, and an output left unwritten would
        // otherwise pass.
        int m = 0, p = 0, k = -1;
        ASSERT_EQ(cubic.get_m_p_k(&m, &p, &k), 0u);
        EXPECT_EQ(m, 1);
        EXPECT_EQ(p, static_cast<int>(c.p));
        EXPECT_EQ(k, 0);
    }
}

TEST(ozm_nn_cubic_base, getters_refuse_null_outputs) {
    sigmoid_probe cubic;
    int v = 7;
    EXPECT_EQ(cubic.get_m_p_k(nullptr, &v, &v), 5u);
    EXPECT_EQ(cubic.get_m_p_k(&v, nullptr, &v), 5u);
    EXPECT_EQ(cubic.get_m_p_k(&v, &v, nullptr), 5u);
    // The null checks come before any write, so a refused call leaves the valid outputs untouched.
    EXPECT_EQ(v, 7);
    EXPECT_EQ(cubic.get_npu_cubic_descriptor(nullptr), 5u);
    EXPECT_EQ(cubic.get_cref_cubic_descriptor(nullptr), 5u);
    EXPECT_EQ(cubic.speculate_input_range(nullptr, nullptr), 5u);
    npu_cubic_descriptor d{};
    // A non-null pointer is planted so that the test can tell a getter that writes null from one
    // that skips the field. It is never dereferenced.
    d.lut1 = reinterpret_cast<const std::vector<uint8_t>*>(&d);
    ASSERT_EQ(cubic.get_npu_cubic_descriptor(&d), 0u);
    EXPECT_EQ(d.lut1, nullptr) << "no image before generate";
}

// A descriptor taken before a second generate keeps pointing at the image, because the same vector
// is refilled in place.
TEST(ozm_nn_cubic_base, regenerating_refills_the_same_image) {
    hw_version_scope hw(2);
    sigmoid_probe cubic;
    cubic.set_output_info(0.0f, 1.0f, 1.0f / 255, 0, 8, false);
    cubic.set_input_info(-8.0f, 8.0f, 0.001f, 32);
    ASSERT_EQ(cubic.generate(), 0u);
    npu_cubic_descriptor before{};
    cubic.get_npu_cubic_descriptor(&before);
    // The bytes are copied out because the next generate rewrites the vector behind before.lut1.
    const std::vector<uint8_t> first = *before.lut1;
    ASSERT_EQ(cubic.generate(), 0u);
    EXPECT_EQ(*before.lut1, first) << "the fit is deterministic";
    npu_cubic_descriptor after{};
    cubic.get_npu_cubic_descriptor(&after);
    EXPECT_EQ(after.lut1, before.lut1);

    // A reset drops the fitted coefficients as well as the packed image.
    EXPECT_EQ(cubic.reset_luts(), 0u);
    EXPECT_TRUE(cubic.lut1().empty());
    EXPECT_TRUE(cubic.coeff(0).empty());
}

TEST(ozm_nn_cubic_base, lut1_packing) {
    // The first row packs to 0.5 * 2^17 = 65536 at bit 0, 0.25 * 2^15 = 8192 at bit 18, -0.125 *
    // 2^15 = -4096 in 15 bits at bit 34, and 0.0625 * 2^15 = 2048 at bit 49. Together they make
    // 0x1001c00080010000, stored lowest byte first. An upper bound such as 1.0 would need 131072,
    // one more than the 18-bit field holds, so it becomes 131071. In the last row rounding down
    // would turn -1e-10 into -1 and fill the field with ones.
    const struct {
        const char* name;
        float c0, c1, c2, c3;
        const char* bytes;
    } cases[] = {
        {"worked example", 0.5f, 0.25f, -0.125f, 0.0625f, "00 00 01 80 00 c0 01 10"},
        {"upper bounds become the largest fields", 1.0f, 1.0f, 0.5f, 0.5f, "ff ff fd ff fd ff fe 7f"},
        {"lower bounds", -1.0f, -1.0f, -0.5f, -0.5f, "00 00 02 00 02 00 01 80"},
        {"far out of range saturates", 1e30f, -1e30f, 3.0f, -3.0f, "ff ff 01 00 fe ff 00 80"},
        {"coefficient 3 of 0.5", 0.0f, 0.0f, 0.0f, 0.5f, "00 00 00 00 00 00 fe 7f"},
        {"coefficient 3 of -0.5", 0.0f, 0.0f, 0.0f, -0.5f, "00 00 00 00 00 00 00 80"},
        {"truncation toward zero", -1e-10f, 1e-10f, 0.0f, 0.0f, "00 00 00 00 00 00 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sigmoid_probe cubic;
        ASSERT_EQ(cubic.pack({c.c0}, {c.c1}, {c.c2}, {c.c3}), 0u);
        EXPECT_EQ(hex(cubic.lut1()), c.bytes);
    }

    sigmoid_probe two;
    // Each segment takes its own eight bytes, in segment order, so the first eight match the
    // worked example.
    ASSERT_EQ(two.pack({0.5f, 0.0f}, {0.25f, 0.0f}, {-0.125f, 0.0f}, {0.0625f, -0.5f}), 0u);
    EXPECT_EQ(hex(two.lut1()), "00 00 01 80 00 c0 01 10 00 00 00 00 00 00 00 80");

    for (float bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        sigmoid_probe cubic;
        testing::internal::CaptureStdout();
        // Finite values beyond the bounds saturate, but NaN and infinity are refused. The bad
        // value sits in the second segment, which shows that the valid first one is not left
        // behind as a partial image.
        EXPECT_EQ(cubic.pack({0.5f, 0.5f}, {0.0f, 0.0f}, {0.0f, bad}, {0.0f, 0.0f}), 5u);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), kFitMessage);
        EXPECT_TRUE(cubic.lut1().empty());
    }
}

}  // namespace
