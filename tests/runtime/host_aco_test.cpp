#include "runtime/host_aco.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "runtime/aco_blob_builder.h"

namespace {

uint32_t rd32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}

void write_seed(const std::string& name, const std::vector<uint8_t>& bytes) {
  const char* dir = std::getenv("WYX_FUZZ_SEED_DIR");
  if (dir == nullptr) return;
  const std::string sub = std::string(dir) + "/blob";
  ::mkdir(dir, 0755);
  ::mkdir(sub.c_str(), 0755);
  std::ofstream(sub + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

struct Blob {
  explicit Blob(const aco_blob_builder& b) : builder(b), bytes(b.build()) {}
  int init() { return host_aco_init_container(&c, bytes.data(), static_cast<uint32_t>(bytes.size())); }
  aco_blob_builder builder;
  std::vector<uint8_t> bytes;
  host_aco_container c{};
};

TEST(HostAcoTest, HeaderCheckAcceptsMajorZeroToTwoExceptOnePointOne) {
  struct Case {
    uint32_t version;
    int expected;
  } cases[] = {{0x00020001, 0}, {0x00010000, 0}, {0x0000FFFF, 0}, {0x00010001, -1}, {0x00030000, -1}, {0xFFFF0000, -1}};
  for (const Case& k : cases) {
    aco_blob_builder b = aco_blob_builder::typical(k.version);
    Blob blob(b);
    EXPECT_EQ(host_aco_verify_header(blob.bytes.data()), k.expected) << std::hex << k.version;
    EXPECT_EQ(blob.init(), k.expected) << std::hex << k.version;
  }
  Blob bad(aco_blob_builder::typical());
  bad.bytes[2] = 'a';
  EXPECT_EQ(host_aco_verify_header(bad.bytes.data()), -1);
  host_aco_container untouched{};
  EXPECT_EQ(host_aco_init_container(&untouched, bad.bytes.data(), static_cast<uint32_t>(bad.bytes.size())), -1);
  EXPECT_EQ(untouched.blob, nullptr);
}

TEST(HostAcoTest, PatchByEncodedIdAddsAddendInEveryChunk) {
  Blob blob(aco_blob_builder::typical());
  write_seed("typical_v2", blob.bytes);
  ASSERT_EQ(blob.init(), 0);
  ASSERT_EQ(host_aco_patch_by_encoded_id(&blob.c, 4294967295u, 0x80000000u), 0);
  const uint32_t c0 = blob.builder.chunk_offset(0), c1 = blob.builder.chunk_offset(1);
  EXPECT_EQ(rd32(blob.bytes, c0 + 100), 0x80000010u);
  EXPECT_EQ(rd32(blob.bytes, c1 + 40), 0x80000020u);
  EXPECT_EQ(rd32(blob.bytes, c0 + 120), 0u);  // another symbol's field
  // The 32-bit sum wraps.
  ASSERT_EQ(host_aco_patch_by_encoded_id_v2(&blob.c, 3, 0xFFFFFFFCu), 0);
  EXPECT_EQ(rd32(blob.bytes, c1 + 60), 4u);
  EXPECT_EQ(host_aco_patch_by_encoded_id(&blob.c, 77, 1), -1);
}

TEST(HostAcoTest, OldLayoutWritesTheValueWithoutAddend) {
  aco_blob_builder b = aco_blob_builder::typical(0x0000FFFF);
  Blob blob(b);
  write_seed("typical_v1", blob.bytes);
  ASSERT_EQ(blob.init(), 0);
  ASSERT_EQ(host_aco_patch_by_encoded_id(&blob.c, 4294967295u, 0x1234), 0);
  EXPECT_EQ(rd32(blob.bytes, blob.builder.chunk_offset(1) + 40), 0x1234u);
  ASSERT_EQ(host_aco_patch_by_name_v1(&blob.c, "$_3", 5), 0);
  EXPECT_EQ(rd32(blob.bytes, blob.builder.chunk_offset(0) + 140), 5u);
}

TEST(HostAcoTest, VersionOneZeroUsesEighteenByteLocations) {
  Blob blob(aco_blob_builder::typical(0x00010000));
  ASSERT_EQ(blob.init(), 0);
  ASSERT_EQ(host_aco_patch_by_id(&blob.c, 0, 0x100), 0);
  EXPECT_EQ(rd32(blob.bytes, blob.builder.chunk_offset(0) + 100), 0x110u);
}

TEST(HostAcoTest, BitFieldWritesTouchOnlyTheirBits) {
  struct Case {
    uint16_t width, bits, offset;
    uint32_t value;
    int status;
    std::vector<uint8_t> before, after;
  } cases[] = {
      {2, 8, 4, 0xAB, 0, {0xFF, 0xFF}, {0xBF, 0xFA}},
      {2, 8, 4, 0x00, 0, {0xFF, 0xFF}, {0x0F, 0xF0}},
      {4, 32, 0, 0x11223344, 0, {0, 0, 0, 0}, {0x44, 0x33, 0x22, 0x11}},
      {1, 3, 5, 0x5, 0, {0x1F}, {0xBF}},
      {8, 33, 0, 1, -1, {1, 2, 3, 4}, {1, 2, 3, 4}},   // more than 32 bits
      {2, 10, 8, 1, -1, {1, 2}, {1, 2}},               // beyond the field
      {20, 8, 128, 1, -1, {9}, {9}},                   // beyond the bit bucket
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> chunk_bytes(64, 0);
    std::memcpy(&chunk_bytes[16], k.before.data(), k.before.size());
    host_aco_chunk chunk;
    host_aco_init_chunk(&chunk, chunk_bytes.data(), 64);
    host_aco_location loc{0, k.width, k.bits, k.offset, 16};
    EXPECT_EQ(host_aco_patch_chunk_loc_v1(&chunk, &loc, k.value), k.status) << k.width << "/" << k.bits;
    EXPECT_EQ(std::vector<uint8_t>(chunk_bytes.begin() + 16, chunk_bytes.begin() + 16 + k.after.size()), k.after)
        << k.width << "/" << k.bits << "/" << k.offset;
  }
}

TEST(HostAcoTest, InitChunkKeepsTheLastSectionOfKindsOneToThree) {
  std::vector<uint8_t> c(64, 0);
  const uint16_t kinds[] = {1, 6, 3, 3};
  c[10] = 4;
  for (int i = 0; i < 4; ++i) std::memcpy(&c[12 + 8 * i], &kinds[i], 2);
  host_aco_chunk chunk;
  EXPECT_EQ(host_aco_init_chunk(&chunk, c.data(), 64), 0);
  EXPECT_EQ(chunk.cp_section, &c[12]);
  EXPECT_EQ(chunk.dma_section, nullptr);
  EXPECT_EQ(chunk.cal_section, &c[36]);
  EXPECT_EQ(chunk.data, c.data());
}

TEST(HostAcoTest, SymbolWithoutLocations) {
  aco_blob_builder b = aco_blob_builder::typical();
  b.symbols.push_back({"$_5", 9, {}});
  Blob blob(b);
  ASSERT_EQ(blob.init(), 0);
  EXPECT_EQ(host_aco_patch_by_id(&blob.c, 3, 1), 0);
  host_aco_location loc;
  EXPECT_EQ(host_aco_get_variable_info(&blob.c, "$_5", &loc), -1);
  EXPECT_EQ(host_aco_get_variable_address(&blob.c, "$_5"), 0xFFFFFFFFu);
  uint32_t n = 0;
  EXPECT_EQ(host_aco_get_num_loc_by_enc_id(&blob.c, 5, &n), -1);
}

TEST(HostAcoTest, VariableInfoListsLocationsWithoutAddend) {
  aco_blob_builder b = aco_blob_builder::typical();
  b.symbols[2].base = 0x44;
  Blob blob(b);
  ASSERT_EQ(blob.init(), 0);
  host_aco_location* locs = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(host_aco_get_variable_info_by_encoded_id(&blob.c, 3, &locs, &n), 0);
  ASSERT_EQ(n, 3u);
  // The 14-byte records are packed: read their fields by value.
  const uint32_t chunk1 = locs[1].chunk_id, loc1 = locs[1].location, loc2 = locs[2].location;
  EXPECT_EQ(chunk1, 9u);
  EXPECT_EQ(loc1, 60u);
  EXPECT_EQ(loc2, 64u);
  std::free(locs);
  EXPECT_EQ(host_aco_get_num_loc_by_enc_id(&blob.c, 3, &n), 0);
  EXPECT_EQ(n, 3u);
  host_aco_location first;
  ASSERT_EQ(host_aco_get_variable_info(&blob.c, "$_3", &first), 0);
  const uint32_t first_location = first.location;
  EXPECT_EQ(first_location, 140u);
  EXPECT_EQ(host_aco_get_variable_address(&blob.c, "$_3"), 0x44u);
  EXPECT_NE(host_aco_get_extern_entry_by_encoded_id(&blob.c, 4294967294u), nullptr);
  EXPECT_EQ(host_aco_get_extern_entry(&blob.c, 9), nullptr);
}

TEST(HostAcoTest, GlobalPatchAddsEachRecordsBase) {
  aco_blob_builder b = aco_blob_builder::typical();
  b.symbols[1].base = 0x1000;
  Blob blob(b);
  ASSERT_EQ(blob.init(), 0);
  EXPECT_EQ(host_aco_global_patch(&blob.c, 0x20), 0);
  EXPECT_EQ(rd32(blob.bytes, blob.builder.chunk_offset(0) + 120), 0x1020u);
  EXPECT_EQ(rd32(blob.bytes, blob.builder.chunk_offset(0) + 140), 0x20u);
  host_aco_container none{};
  EXPECT_EQ(host_aco_global_patch(&none, 1), -1);
}

TEST(HostAcoTest, TablesOutsideTheBlobAreAbsent) {
  Blob blob(aco_blob_builder::typical());
  const uint32_t symtab = rd32(blob.bytes, 28);
  uint32_t too_big = static_cast<uint32_t>(blob.bytes.size()) - symtab + 1;
  std::memcpy(&blob.bytes[36], &too_big, 4);
  ASSERT_EQ(blob.init(), 0);
  EXPECT_EQ(blob.c.symbol_table, nullptr);
  EXPECT_NE(blob.c.patch_table, nullptr);
  EXPECT_EQ(host_aco_patch_by_encoded_id(&blob.c, 3, 1), -1);
  EXPECT_EQ(host_aco_get_symbol_entry(&blob.c, "$_3"), nullptr);
}

// Blobs that lie about their own structure are refused, or (for counts that
// merely exceed their tables) read only as far as the tables go; nothing is
// read or written outside the blob.
TEST(HostAcoTest, LyingBlobsAreRefused) {
  struct Case {
    const char* name;
    void (*corrupt)(std::vector<uint8_t>&, const aco_blob_builder&);
    int status = -1;
  } cases[] = {
      {"record size 0", [](std::vector<uint8_t>& b, const aco_blob_builder&) { std::memset(&b[rd32(b, 40)], 0, 2); }},
      {"record size past table",
       [](std::vector<uint8_t>& b, const aco_blob_builder&) { b[rd32(b, 40)] = 0xFF, b[rd32(b, 40) + 1] = 0xFF; }},
      {"location count past record",
       [](std::vector<uint8_t>& b, const aco_blob_builder&) { b[rd32(b, 40) + 8] = 0xFF; }},
      {"huge record count", [](std::vector<uint8_t>& b, const aco_blob_builder&) { std::memset(&b[44], 0xFF, 4); }, 0},
      {"huge symbol count", [](std::vector<uint8_t>& b, const aco_blob_builder&) { std::memset(&b[32], 0x7F, 4); }, 0},
      {"chunk past blob",
       [](std::vector<uint8_t>& b, const aco_blob_builder& a) { std::memset(&b[a.chunk_offset(0) + 4], 0x7F, 4); }},
      {"chunk chain loops",
       [](std::vector<uint8_t>& b, const aco_blob_builder& a) {
         const uint32_t first = a.chunk_offset(0);
         std::memcpy(&b[a.chunk_offset(1) + 4], &first, 4);
       }},
      {"first chunk size past blob", [](std::vector<uint8_t>& b, const aco_blob_builder&) { std::memset(&b[20], 0x7F, 4); }},
      {"location past chunk",
       [](std::vector<uint8_t>& b, const aco_blob_builder&) {
         const uint32_t bad = 10000;
         std::memcpy(&b[rd32(b, 40) + 10 + 10], &bad, 4);
       }},
      // The first location of the network data lies in the 256-byte chunk
      // 7; a 4-byte field fits at 252 and not at 254.
      {"location ends at the chunk's end",
       [](std::vector<uint8_t>& b, const aco_blob_builder&) {
         const uint32_t last = 256 - 4;
         std::memcpy(&b[rd32(b, 40) + 10 + 10], &last, 4);
       },
       0},
      {"location two bytes before the chunk's end",
       [](std::vector<uint8_t>& b, const aco_blob_builder&) {
         const uint32_t past = 256 - 2;
         std::memcpy(&b[rd32(b, 40) + 10 + 10], &past, 4);
       }},
      // The first chunk, whose next-size field holds a size that passes the
      // bounds, so only the chain check stops the walk.
      {"chunk names itself as the next",
       [](std::vector<uint8_t>& b, const aco_blob_builder& a) {
         const uint32_t self = a.chunk_offset(0);
         std::memcpy(&b[self + 4], &self, 4);
       }},
      {"section count past chunk",
       [](std::vector<uint8_t>& b, const aco_blob_builder& a) { b[a.chunk_offset(1) + 10] = 0xFF; }},
  };
  for (const Case& k : cases) {
    Blob blob(aco_blob_builder::typical());
    k.corrupt(blob.bytes, blob.builder);
    write_seed(std::string("lying_") + std::to_string(&k - cases), blob.bytes);
    // Every later read must stay inside the exact-size copy (ASan checks).
    std::vector<uint8_t> exact(blob.bytes);
    host_aco_container c{};
    ASSERT_EQ(host_aco_init_container(&c, exact.data(), static_cast<uint32_t>(exact.size())), 0) << k.name;
    EXPECT_EQ(host_aco_patch_by_encoded_id(&c, 4294967295u, 1), k.status) << k.name;
    EXPECT_EQ(host_aco_get_extern_entry_by_encoded_id(&c, 77), nullptr) << k.name;
  }
}

TEST(HostAcoTest, SymbolNameWithoutTerminatorMatchesNothing) {
  Blob blob(aco_blob_builder::typical());
  const uint32_t symtab = rd32(blob.bytes, 28);
  std::memset(&blob.bytes[symtab + 2], 'x', 128);
  ASSERT_EQ(blob.init(), 0);
  EXPECT_EQ(host_aco_get_symbol_entry(&blob.c, std::string(128, 'x').c_str()), nullptr);
  EXPECT_NE(host_aco_get_symbol_entry(&blob.c, "$_3"), nullptr);
}

TEST(HostAcoTest, ShortBlobIsRefused) {
  std::vector<uint8_t> b(16, 0);
  std::memcpy(b.data(), "StAr", 4);
  host_aco_container c{};
  EXPECT_EQ(host_aco_init_container(&c, b.data(), 16), -1);
}

TEST(HostAcoTest, BitBucketFillsLeastSignificantFirst) {
  host_BitBucket bb{};
  EXPECT_EQ(host_BitBucket_PushBits(&bb, 0x5, 0, 4), 0);
  EXPECT_EQ(host_BitBucket_PushBits(&bb, 0xA, 0, 4), 0);
  EXPECT_EQ(bb.data[0], 0xA5);
  EXPECT_EQ(bb.index, 1);
  EXPECT_EQ(bb.pos, 0);

  host_BitBucket b2{};
  b2.pos = 4;
  EXPECT_EQ(host_BitBucket_PushBits(&b2, 0x3B, 0, 6), 0);  // 11 1011
  EXPECT_EQ(b2.data[0], 0xB0);
  EXPECT_EQ(b2.data[1], 0x03);
  EXPECT_EQ(b2.index, 1);
  EXPECT_EQ(b2.pos, 2);
  EXPECT_EQ(host_BitBucket_PushBits(&b2, 0xF0, 4, 4), 0);  // shifted value
  EXPECT_EQ(b2.data[1], 0x3F);

  host_BitBucket full{};
  for (int i = 0; i < 16; ++i) ASSERT_EQ(host_BitBucket_PushBits(&full, 0xFF, 0, 8), 0);
  const host_BitBucket before = full;
  EXPECT_EQ(host_BitBucket_PushBits(&full, 1, 0, 1), -1);
  EXPECT_EQ(std::memcmp(&before, &full, sizeof(full)), 0);
}

}  // namespace
