#ifndef FUZZ_SEED_WRITER_H
#define FUZZ_SEED_WRITER_H

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/node_list_builder.h"

// Writes `bytes` as the seed `name` of the fuzz target `target` when
// WYX_FUZZ_SEED_DIR is set (the build's seed directory).
inline void write_fuzz_bytes(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
    const char* dir = std::getenv("WYX_FUZZ_SEED_DIR");
    if (dir == nullptr || *dir == '\0') {
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(std::string(dir) + "/" + target, ignored);
    std::string file = std::string(dir) + "/" + target + "/";
    for (char c : name) {
        file += (c == ' ' || c == '/') ? '_' : c;
    }
    std::ofstream os(file, std::ios::binary);
    os.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Writes a node list as a seed of the append_nodes fuzz target when
// WYX_FUZZ_SEED_DIR is set. The byte form, little-endian, one record after
// another: a tag byte (0 operation, 1 constant, 2 empty constant), then
//   operation: u32 id, u32 operation, u32 padding, u8 inputs, u8 outputs,
//              per input u32 source, u32 index,
//              per output u8 rank, u8 element size, min(rank, 8) x u32 size;
//   constant:  u32 id, u32 batches, height, width, depth, u16 length, bytes;
//   empty:     u32 id, u32 batches, height, width, depth, u32 length.
inline void write_fuzz_seed(node_list_builder& b, const std::string& name) {
    if (std::getenv("WYX_FUZZ_SEED_DIR") == nullptr) {
        return;
    }
    std::vector<uint8_t> bytes;
    auto u8 = [&bytes](uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); };
    auto u16 = [&u8](uint32_t v) {
        u8(v);
        u8(v >> 8);
    };
    auto u32 = [&u16](uint32_t v) {
        u16(v);
        u16(v >> 16);
    };
    for (const _node* n = b.list()->head; n != nullptr; n = n->next) {
        u8(n->kind);
        u32(n->node_id);
        if (n->kind == 0) {
            u32(n->words[0]);
            u32(n->words[1]);
            const uint32_t inputs = n->inputs != nullptr && n->words[2] < 256 ? n->words[2] : 0;
            const uint32_t outputs = n->outputs != nullptr && n->words[3] < 256 ? n->words[3] : 0;
            u8(inputs);
            u8(outputs);
            for (uint32_t i = 0; i < inputs; ++i) {
                u32(n->inputs[i].src_id);
                u32(n->inputs[i].output_idx);
            }
            for (uint32_t i = 0; i < outputs; ++i) {
                const output& o = n->outputs[i];
                u8(o.rank);
                u8(o.elementsize);
                for (uint32_t d = 0; d < o.rank && d < 8; ++d) {
                    u32(o.max_sizes[d]);
                }
            }
        } else {
            u32(n->words[0]);
            u32(n->words[1]);
            u32(n->words[2]);
            u32(n->words[3]);
            if (n->kind == 1) {
                const uint32_t length = n->data != nullptr && n->data_len < 65536 ? n->data_len : 0;
                u16(length);
                bytes.insert(bytes.end(), n->data, n->data + length);
            } else {
                u32(n->data_len);
            }
        }
    }
    write_fuzz_bytes("append_nodes", name, bytes);
}

#endif
