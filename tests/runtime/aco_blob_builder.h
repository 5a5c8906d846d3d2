#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Builds network blobs the way the compiler's assembler lays them out:
// header, chained chunks, symbol table and patch table.
struct aco_blob_builder {
  struct chunk {
    uint32_t id;
    uint32_t size;  // whole chunk, header included
    std::vector<uint16_t> section_kinds;
  };
  struct location {
    uint32_t chunk_id;
    uint16_t width;
    uint16_t bit_count;
    uint16_t bit_offset;
    uint32_t offset;  // from the chunk's first byte
    uint32_t addend;
  };
  struct symbol {
    std::string name;
    uint32_t base;
    std::vector<location> locations;
  };

  uint32_t version = 0x00020001;
  std::vector<chunk> chunks;
  std::vector<symbol> symbols;

  uint32_t location_size() const { return version < 0x00010000 ? 14 : 18; }

  uint32_t chunk_offset(size_t i) const {
    uint32_t off = 64;
    for (size_t k = 0; k < i; ++k) off += chunks[k].size;
    return off;
  }

  static void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
  static void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

  std::vector<uint8_t> build() const {
    const uint32_t symtab = chunk_offset(chunks.size());
    const uint32_t symtab_size = static_cast<uint32_t>(symbols.size() * 130);
    const uint32_t patch = symtab + symtab_size;
    uint32_t patch_size = 0;
    for (const symbol& s : symbols) patch_size += 10 + static_cast<uint32_t>(s.locations.size()) * location_size();
    std::vector<uint8_t> b(patch + patch_size, 0);
    std::memcpy(b.data(), "StAr", 4);
    put32(b, 4, 64);  // header size
    put32(b, 8, version);
    put32(b, 20, chunks.empty() ? 0 : chunks[0].size);
    put32(b, 28, symbols.empty() ? 0 : symtab);
    put32(b, 32, static_cast<uint32_t>(symbols.size()));
    put32(b, 36, symtab_size);
    put32(b, 40, symbols.empty() ? 0 : patch);
    put32(b, 44, static_cast<uint32_t>(symbols.size()));
    put32(b, 48, patch_size);
    for (size_t i = 0; i < chunks.size(); ++i) {
      const uint32_t at = chunk_offset(i);
      put32(b, at, chunks[i].id);
      const bool last = i + 1 == chunks.size();
      put32(b, at + 4, last ? 0 : chunk_offset(i + 1));
      put16(b, at + 8, static_cast<uint16_t>(last ? 0 : chunks[i + 1].size));
      put16(b, at + 10, static_cast<uint16_t>(chunks[i].section_kinds.size()));
      for (size_t k = 0; k < chunks[i].section_kinds.size(); ++k) {
        put16(b, at + 12 + 8 * k, chunks[i].section_kinds[k]);
        put16(b, at + 14 + 8 * k, 1);
        put32(b, at + 16 + 8 * k, 64);
      }
    }
    size_t rec = patch;
    for (size_t i = 0; i < symbols.size(); ++i) {
      const symbol& s = symbols[i];
      put16(b, symtab + 130 * i, static_cast<uint16_t>(i));
      std::memcpy(&b[symtab + 130 * i + 2], s.name.c_str(), s.name.size() + 1);
      const uint32_t size = 10 + static_cast<uint32_t>(s.locations.size()) * location_size();
      put16(b, rec, static_cast<uint16_t>(size));
      put16(b, rec + 2, static_cast<uint16_t>(i));
      put32(b, rec + 4, s.base);
      put16(b, rec + 8, static_cast<uint16_t>(s.locations.size()));
      size_t at = rec + 10;
      for (const location& l : s.locations) {
        put32(b, at, l.chunk_id);
        put16(b, at + 4, l.width);
        put16(b, at + 6, l.bit_count);
        put16(b, at + 8, l.bit_offset);
        put32(b, at + 10, l.offset);
        if (location_size() == 18) put32(b, at + 14, l.addend);
        at += location_size();
      }
      rec += size;
    }
    return b;
  }

  // Two chunks and three buffer symbols the way a compiled network has them:
  // network data, intermediates and one input, each with 32-bit fields.
  static aco_blob_builder typical(uint32_t version = 0x00020001) {
    aco_blob_builder a;
    a.version = version;
    a.chunks = {{7, 256, {1, 2, 3, 6}}, {9, 128, {3}}};
    a.symbols = {
        {"$_4294967295", 0, {{7, 4, 32, 0, 100, 0x10}, {9, 4, 32, 0, 40, 0x20}}},
        {"$_4294967294", 0, {{7, 4, 32, 0, 120, 0}}},
        {"$_3", 0, {{7, 4, 32, 0, 140, 0}, {9, 4, 32, 0, 60, 8}, {9, 4, 32, 0, 64, 0}}},
    };
    return a;
  }
};
