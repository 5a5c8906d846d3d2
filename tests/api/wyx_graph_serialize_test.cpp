// The serialised prepared network: size formula, header bytes, what the
// writer leaves alone, the round trip, and the reader's refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "api/fuzz_seed_writer.h"
#include "api/wyx_graph_serialize.h"
#include "api/wyx_network_fixture.h"

namespace {

// Pins the byte layout of a prepared network written to a flat buffer, by checking words at
// literal offsets and by damaging them before a restore. The fixture compiles a small graph into
// info_, written() turns that into bytes, and read() restores bytes into restored_ through a
// second allocator on the same context. Tests compare the two networks, or change a copy of a good
// buffer with set_word and expect the reader to refuse it. A change of the layout has to be
// carried through the offsets and tables below.
uint32_t word(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// The caller keeps at + 4 within the buffer. The bytes go in host order, as word() takes them out,
// and memcpy lets the offset be unaligned.
void set_word(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

class SerializedNetwork : public NetworkFixture {
protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        ASSERT_EQ(compile(small_graph("g")), 0);
        // Set after the compile, so the written words hold known values whatever the compile left
        // in these fields.
        info_.power_level = 3;
        info_.dcvs_value = 7;
        info_.reserved = 0x55;
        info_.flags = 3;
        ASSERT_EQ(allocator_init(&restore_allocator_, ctx_), 0u);
    }
    void TearDown() override {
        // Goes in reverse order of set-up: the restored network's records first, then the
        // allocator it was read with, and last the context under both, which the base class tears
        // down.
        wyx_network_info_free_io(&restored_);
        allocator_deinit(restore_allocator_);
        NetworkFixture::TearDown();
    }
    // The fill shows through wherever the writer stores nothing, which is how a test tells a
    // skipped word from one written as zero. The check is an EXPECT because a function that
    // returns a value cannot use ASSERT.
    std::vector<uint8_t> written(uint8_t fill = 0) {
        std::vector<uint8_t> b(static_cast<size_t>(wyx_serialized_network_size(info_)), fill);
        EXPECT_EQ(wyx_write_network(info_, settings_out_, b.data(), static_cast<uint32_t>(b.size()), ctx_), 0);
        return b;
    }
    int32_t read(const std::vector<uint8_t>& b) {
        // Releasing and zeroing the previous result lets a test call this in a loop, and means
        // that records found null after a refusal are not judged by an earlier restore's pointers.
        wyx_network_info_free_io(&restored_);
        restored_ = wyx_network_info{};
        return wyx_read_network(b.data(), static_cast<uint32_t>(b.size()), restore_allocator_, &restored_,
                                &settings_in_, ctx_);
    }

    ozm_nn_allocator* restore_allocator_ = nullptr;
    // Four different values, so two settings stored in each other's place would show. They land at
    // offsets 60, 68, 72 and 76.
    wyx_network_settings settings_out_ = {0x100, 2, 1, 5};
    wyx_network_settings settings_in_{};
    wyx_network_info restored_{};
};

TEST_F(SerializedNetwork, size_formula_and_header) {
    // 172 is the fixed part: header 52, settings block 28, payload block 20, network block 36, and
    // 12 each ahead of the blob, the network data and the intermediates. One input and one output
    // take a 692-byte record each, and two io entries take 20 bytes each.
    const uint64_t size = 172 + info_.blob.size + info_.network_data.size + 692 * 2 + 20 * 2;
    EXPECT_EQ(wyx_serialized_network_size(info_), size);
    const std::vector<uint8_t> b = written();
    EXPECT_EQ(std::memcmp(b.data(), "WYX\0", 4), 0);
    // Pairs of offset and expected word. Blocks start at 52, 80, 100 and 136, each with its own
    // size in its first word. The words at 16 and 92 count the bytes that remain: from the end of
    // the header, and from the start of the payload block.
    const std::pair<size_t, uint32_t> words[] = {
        {4, 52},   {8, 0x200},   {12, 0},     {16, uint32_t(size - 52)}, {24, 8},  {36, 100}, {40, 0x20100},
        {44, 0},   {48, 0},      {52, 28},    {60, 0x100},  {68, 2},  {72, 1},   {76, 5},
        {80, 20},  {84, 1},      {88, 0},     {92, uint32_t(size - 80)}, {96, 0},  {100, 36},
        {104, 0x200}, {108, 1},  {112, 1},    {116, 3},     {120, 3}, {124, 7},  {128, 0x55}, {132, 3},
        {136, 12}, {140, info_.blob.size}};
    for (const auto& w : words) {
        EXPECT_EQ(word(b, w.first), w.second) << "offset " << w.first;
    }
    EXPECT_EQ(std::memcmp(&b[148], info_.blob.cpu_addr, info_.blob.size), 0);
    write_fuzz_bytes("deserialize", "compiled", b);
}

TEST_F(SerializedNetwork, writer_leaves_unwritten_words_alone) {
    const std::vector<uint8_t> b = written(0xA5);
    // These are the offsets the header table above passes over. Their content comes from the
    // caller's buffer, so two writes of one network match byte for byte only if both buffers began
    // with the same fill.
    for (size_t at : {20, 28, 32, 56, 64, 144}) {
        EXPECT_EQ(word(b, at), 0xA5A5A5A5u) << "offset " << at;
    }
}

TEST_F(SerializedNetwork, writer_needs_the_whole_size) {
    std::vector<uint8_t> b(static_cast<size_t>(wyx_serialized_network_size(info_)), 0x11);
    // The buffer really has its full size and just the stated size is one short, so a writer that
    // ran on would stay inside the vector and be caught by the fill comparison. The size therefore
    // has to be checked before the first byte is stored.
    EXPECT_EQ(wyx_write_network(info_, settings_out_, b.data(), static_cast<uint32_t>(b.size() - 1), ctx_), -13);
    EXPECT_EQ(b, std::vector<uint8_t>(b.size(), 0x11));
    EXPECT_EQ(wyx_write_network(info_, settings_out_, b.data(), static_cast<uint32_t>(b.size()), ctx_), 0);
}

TEST_F(SerializedNetwork, round_trip_restores_every_count_id_size_and_description) {
    ASSERT_EQ(read(written()), 0);
    EXPECT_EQ(settings_in_.cpu_tail_flags, 0x100u);
    EXPECT_EQ(settings_in_.prealloc_groups, 2u);
    EXPECT_EQ(settings_in_.host_execution, 1u);
    EXPECT_EQ(settings_in_.dsp_flags, 5u);
    EXPECT_EQ(restored_.num_inputs, info_.num_inputs);
    EXPECT_EQ(restored_.num_outputs, info_.num_outputs);
    EXPECT_EQ(restored_.num_io_entries, info_.num_io_entries);
    EXPECT_EQ(restored_.num_layers, info_.num_layers);
    EXPECT_EQ(restored_.power_level, 3u);
    EXPECT_EQ(restored_.dcvs_value, 7u);
    EXPECT_EQ(restored_.reserved, 0x55u);
    EXPECT_EQ(restored_.flags, 3u);
    EXPECT_EQ(restored_.network_data_id, info_.network_data_id);
    EXPECT_EQ(restored_.intermediates_id, info_.intermediates_id);
    EXPECT_EQ(restored_.blob.size, info_.blob.size);
    EXPECT_EQ(restored_.network_data.size, info_.network_data.size);
    EXPECT_EQ(restored_.intermediates.size, info_.intermediates.size);
    // The restored blob must have memory of its own; otherwise the byte comparison below would
    // compare the original with itself.
    EXPECT_NE(restored_.blob.cpu_addr, info_.blob.cpu_addr);
    EXPECT_EQ(std::memcmp(restored_.blob.cpu_addr, info_.blob.cpu_addr, info_.blob.size), 0);
    EXPECT_EQ(std::memcmp(restored_.network_data.cpu_addr, info_.network_data.cpu_addr, info_.network_data.size), 0);
    for (uint32_t i = 0; i < info_.num_inputs; ++i) {
        EXPECT_EQ(restored_.inputs[i].mem.size, info_.inputs[i].mem.size);
        EXPECT_EQ(std::memcmp(&restored_.inputs[i].desc, &info_.inputs[i].desc, sizeof(wyx_buffer_desc)), 0);
    }
    for (uint32_t i = 0; i < info_.num_outputs; ++i) {
        EXPECT_EQ(std::memcmp(&restored_.outputs[i].desc, &info_.outputs[i].desc, sizeof(wyx_buffer_desc)), 0);
    }
    EXPECT_EQ(std::memcmp(restored_.io_entries, info_.io_entries, 20 * info_.num_io_entries), 0);
}

TEST_F(SerializedNetwork, network_without_data_restores_an_empty_record) {
    // Must precede written(), since the size computation and the writer both take the length from
    // info_.
    info_.network_data.size = 0;
    const std::vector<uint8_t> b = written();
    write_fuzz_bytes("deserialize", "no-network-data", b);
    ASSERT_EQ(read(b), 0);
    EXPECT_EQ(restored_.network_data.size, 0u);
    EXPECT_EQ(restored_.network_data.cpu_addr, nullptr);
}

struct refusal_case {
    const char* what;
    // Edits a fresh copy of a good buffer and may change its length as well as its words. Some
    // values are chosen to wrap: 0x40000000 inputs of 692 bytes multiply to 0 in 32 bits, and a
    // blob size of 0xFFFFFFF0 added to offset 148 gives 132.
    std::function<void(std::vector<uint8_t>&)> damage;
    // In the table below, -14 goes with the total size and the header words, -13 with block sizes
    // and counts that do not fit, and -7 with the payload block.
    int32_t result;
    // Part of a log line, not the whole of it. Versions may appear there in decimal: 0x20000 is
    // logged as 131072.
    const char* message;
};

// Offsets of the written file: blob block at 136, the blob at 148.
const refusal_case kRefusals[] = {
    {"one byte longer", [](std::vector<uint8_t>& b) { b.push_back(0); }, -14,
     "deserialize buffer size: "},
    {"shorter than a header", [](std::vector<uint8_t>& b) { b.resize(40); }, -14, "doesnt match header contents"},
    {"signature", [](std::vector<uint8_t>& b) { b[1] = 'Z'; }, -14, "do_graph_deserialize: Invalid signature"},
    {"header size", [](std::vector<uint8_t>& b) { set_word(b, 4, 48); }, -14,
     "do_graph_deserialize: Invalid header size 48, expecting 52"},
    {"newer version", [](std::vector<uint8_t>& b) { set_word(b, 8, 0x201); }, -14,
     "do_graph_deserialize: Invalid version 0x201, expecting <= 0x200"},
    {"network version", [](std::vector<uint8_t>& b) { set_word(b, 40, 0x20000); }, -14,
     "do_graph_deserialize: NN version mismatch - Saved as: 131072 vs expected 131328"},
    {"execution type", [](std::vector<uint8_t>& b) { set_word(b, 24, 7); }, -14,
     "do_graph_deserialize: Execution environment was: 7 vs expected 8"},
    {"compiler version", [](std::vector<uint8_t>& b) { set_word(b, 36, 101); }, -14,
     "do_graph_deserialize: Compiler version mismatch - Saved as: 101 vs expected 100"},
    {"settings block too large", [](std::vector<uint8_t>& b) { set_word(b, 52, 32); }, -13,
     "mismatch in expected structure size"},
    {"settings block too small", [](std::vector<uint8_t>& b) { set_word(b, 52, 4); }, -13,
     "mismatch in expected structure size"},
    {"payload block too large", [](std::vector<uint8_t>& b) { set_word(b, 80, 24); }, -7,
     "wyx_zubrant_runtime_deserialize_network error: 1"},
    {"payload marker", [](std::vector<uint8_t>& b) { set_word(b, 84, 2); }, -7,
     "wyx_zubrant_runtime_deserialize_network error: 1"},
    {"network block past the end", [](std::vector<uint8_t>& b) { set_word(b, 100, 0x7FFFFFFF); }, -13,
     "network block"},
    {"network block too small", [](std::vector<uint8_t>& b) { set_word(b, 100, 8); }, -13, "network block"},
    {"blob larger than the buffer", [](std::vector<uint8_t>& b) { set_word(b, 140, 0xFFFFFFF0); }, -13,
     "blob block"},
    {"blob header size below its words", [](std::vector<uint8_t>& b) { set_word(b, 136, 4); }, -13, "blob block"},
    {"empty blob", [](std::vector<uint8_t>& b) { set_word(b, 140, 0); }, -13, ""},
    {"input count beyond the records", [](std::vector<uint8_t>& b) { set_word(b, 108, 0x40000000); }, -13,
     "buffer descriptions"},
    {"no inputs or outputs", [](std::vector<uint8_t>& b) { set_word(b, 108, 0); set_word(b, 112, 0); }, -13,
     "buffer descriptions"},
};

TEST_F(SerializedNetwork, reader_refuses_what_does_not_fit) {
    const std::vector<uint8_t> good = written();
    for (const refusal_case& c : kRefusals) {
        std::vector<uint8_t> b = good;
        c.damage(b);
        // Without this, a message logged by an earlier case could satisfy the check for this one.
        android_log_capture::instance().clear();
        EXPECT_EQ(read(b), c.result) << c.what;
        EXPECT_TRUE(logged(c.message)) << c.what;
        // A refusal must leave no half-built records behind, as the caller gets an error and no
        // network to release.
        EXPECT_EQ(restored_.inputs, nullptr) << c.what;
        EXPECT_EQ(restored_.io_entries, nullptr) << c.what;
    }
}

// The description records follow the intermediate block.
TEST_F(SerializedNetwork, reader_validates_the_descriptions) {
    const std::vector<uint8_t> good = written();
    const size_t records = 148 + info_.blob.size + 12 + info_.network_data.size + 12;
    // Guards the computed offset: if the layout moved, the cases would damage other bytes and
    // might be refused for the wrong reason.
    ASSERT_EQ(word(good, records), 692u);
    // A record holds its own size at 0, the buffer size at 4 and the description at 8. The
    // description starts with the dimension count, then has room for sixteen dimensions of 40
    // bytes, which end at 4 + 640 = 644; the quantisation word is at 648. The small graph's input
    // needs 1 x 2 x 2 x 3 = 12 bytes, so a buffer size of 2 is too small.
    const std::pair<const char*, std::function<void(std::vector<uint8_t>&)>> cases[] = {
        {"record size below a record", [&](std::vector<uint8_t>& b) { set_word(b, records, 100); }},
        {"record size past the end", [&](std::vector<uint8_t>& b) { set_word(b, records, 0x10000000); }},
        {"seventeen dimensions", [&](std::vector<uint8_t>& b) { set_word(b, records + 8, 17); }},
        {"no dimensions", [&](std::vector<uint8_t>& b) { set_word(b, records + 8, 0); }},
        {"buffer smaller than its dimensions", [&](std::vector<uint8_t>& b) { set_word(b, records + 4, 2); }},
        {"unknown quantisation", [&](std::vector<uint8_t>& b) { set_word(b, records + 8 + 648, 3); }},
        // Depth-32: width blocks of 32 with 65536 bytes apart, 1024 rows and
        // 4-byte depth elements need 2^33 bytes, which wrap to 0 in 32 bits;
        // the strides alone multiply to only 2^26.
        {"depth-32 size past 32 bits", [&](std::vector<uint8_t>& b) {
             const size_t desc = records + 8;
             set_word(b, desc, 3);
             // Type, element size, block size and stride, in the order the loop stores them.
             // 0x10000 x 0x400 is 2^26, and the 32 lanes of 4 bytes add the factor 2^7 that takes
             // the product to 2^33.
             const uint32_t dims[3][4] = {{0, 1, 32, 0x10000}, {2, 4, 1, 1}, {1, 1, 1, 0x400}};
             for (size_t i = 0; i < 3; ++i) {
                 const size_t dim = desc + 4 + 40 * i;
                 set_word(b, dim, dims[i][0]);       // type
                 set_word(b, dim + 12, dims[i][1]);  // element size
                 set_word(b, dim + 24, dims[i][2]);  // block size
                 set_word(b, dim + 32, dims[i][3]);  // stride
             }
         }},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> b = good;
        c.second(b);
        EXPECT_EQ(read(b), -13) << c.first;
        EXPECT_EQ(restored_.inputs, nullptr) << c.first;
    }
}

// Real network buffers: what a compile describes (innermost first, the
// batch record's stride the buffer's size) restores when the record's size
// word is exactly that stride, and is refused when any element its layout
// addresses lies past the buffer.
struct description_case {
    const char* what;
    // Innermost dimension first. Type 0 is width, 1 height and 2 depth; the batch dimension, type
    // 3, is added by the test.
    uint32_t dims[3][5];  // type, element size, count, block size, stride
    // Offset of the first element in each dimension, in the order of dims. {0, 1, 0} moves the
    // image one pixel along its width, so its last pixel ends 3 bytes past a buffer that it
    // otherwise fills exactly.
    uint32_t paddings[3];
    uint32_t batch_stride;
    // Stored in the record apart from batch_stride, so that a case can make the two disagree.
    uint32_t size;
    int32_t result;
};

constexpr uint32_t kImage = 224 * 224 * 3;
constexpr uint32_t kFeatures = 7 * 7 * 1024;
// 224x224x3 depth-innermost; 7x7x1024 depth-32, width blocks of 32 lanes;
// 1x1x128 depth-32 with 30724 pixels to a row (a row of 30724 x 32 lanes,
// four groups deep: 3933 KiB).
#define IMAGE_DIMS {{2, 1, 3, 1, 3}, {0, 1, 224, 1, 224}, {1, 1, 224, 1, 224}}
// A row of one group is 7 pixels x 32 lanes = 224 bytes; 1024 / 32 = 32 groups make 7168 bytes,
// and 7 rows make 50176, which is kFeatures.
#define D32_DIMS {{0, 1, 7, 32, 7}, {2, 1, 1024, 1, 1024}, {1, 1, 7, 1, 7}}
#define WIDE_ROW_DIMS {{0, 1, 1, 32, 30724}, {2, 1, 128, 1, 128}, {1, 1, 1, 1, 1}}
// 983168 bytes for one group's row, times 128 / 32 = 4 groups, gives 3932672.
constexpr uint32_t kWideRow = 30724 * 32 * 4;

const description_case kDescriptions[] = {
    // Its four strides multiply to 2^33 and more; the buffer is 150528 bytes.
    {"a 224x224x3 image", IMAGE_DIMS, {}, kImage, kImage, 0},
    {"the image in a buffer one byte short", IMAGE_DIMS, {}, kImage, kImage - 1, -13},
    {"the image in a buffer one byte past its stride", IMAGE_DIMS, {}, kImage, kImage + 1, -13},
    {"the image starting one pixel in", IMAGE_DIMS, {0, 1, 0}, kImage, kImage, -13},
    {"7x7x1024 in depth-32 groups", D32_DIMS, {}, kFeatures, kFeatures, 0},
    {"the depth-32 groups in a buffer one byte short", D32_DIMS, {}, kFeatures, kFeatures - 1, -13},
    {"the depth-32 groups in a buffer one byte past", D32_DIMS, {}, kFeatures, kFeatures + 1, -13},
    {"the depth-32 groups starting one row down", D32_DIMS, {0, 0, 1}, kFeatures, kFeatures, -13},
    // A size word of a gigabyte over a row its layout addresses in 3933
    // KiB is refused; a batch stride that says the same is the
    // description's own size (an execute copies and fills the row alone).
    {"a wide depth-32 row", WIDE_ROW_DIMS, {}, kWideRow, kWideRow, 0},
    {"a wide row whose size word says a gigabyte", WIDE_ROW_DIMS, {}, kWideRow, 0x40000080, -13},
    {"a wide row whose stride and size say a gigabyte", WIDE_ROW_DIMS, {}, 0x40000080, 0x40000080, 0},
    // Strides whose elements share bytes address less than their elements
    // take: depth rows of 2 bytes under 3 depth bytes, and rows of 0 bytes
    // that put 4143972352 x 2 pixels on 3 bytes (a restored network whose
    // execute copied those 3 bytes for minutes).
    {"the image in depth rows of 2 bytes", {{2, 1, 3, 1, 2}, {0, 1, 224, 1, 224}, {1, 1, 224, 1, 224}}, {}, kImage,
     kImage, -13},
    {"every pixel on one depth row", {{2, 1, 3, 1, 0}, {0, 0, 4143972352u, 0, 2}, {1, 1, 2, 1, 2}}, {}, 12, 12, -13},
};
#undef IMAGE_DIMS
#undef D32_DIMS
#undef WIDE_ROW_DIMS

TEST_F(SerializedNetwork, reader_bounds_what_a_description_addresses) {
    const std::vector<uint8_t> good = written();
    const size_t records = 148 + info_.blob.size + 12 + info_.network_data.size + 12;
    for (const description_case& c : kDescriptions) {
        std::vector<uint8_t> b = good;
        set_word(b, records + 4, c.size);
        const size_t desc = records + 8;
        // Three dimensions from the table and the batch. Only the first record, the input's, is
        // rewritten; the output's stays as compiled.
        set_word(b, desc, 4);
        for (size_t i = 0; i < 4; ++i) {
            const size_t dim = desc + 4 + 40 * i;
            const uint32_t batch[5] = {3, 1, 0, 0, c.batch_stride};
            const uint32_t* d = i < 3 ? c.dims[i] : batch;
            // Clears what the compile stored, so that words the table does not cover are zero. It
            // has to come before the words are set.
            std::memset(&b[dim], 0, 40);
            set_word(b, dim, d[0]);       // type
            set_word(b, dim + 12, d[1]);  // element size
            set_word(b, dim + 16, d[2]);  // count
            set_word(b, dim + 24, d[3]);  // block size
            set_word(b, dim + 28, i < 3 ? c.paddings[i] : 0);
            set_word(b, dim + 32, d[4]);  // stride
        }
        EXPECT_EQ(read(b), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(restored_.inputs[0].mem.size, c.size) << c.what;
        } else {
            // Mutations of a refused description cross the reader's bound.
            write_fuzz_bytes("deserialize", std::string("description ") + c.what, b);
        }
    }
}

}  // namespace
