/*
 * Gives assembler tests sections whose size, content and patch records they choose. Each fake
 * derives from a real section class and overrides what the assembler asks of it, while fake_layers
 * creates the fakes, keeps them alive and hands out references the test can adjust before
 * assembling. The size reported includes the lead, but the body written leaves it out. le_bytes
 * builds expected bytes, and rd32 and rd16 read values back out of an image.
 */
#ifndef ACO_FAKE_SECTIONS_H
#define ACO_FAKE_SECTIONS_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "sections/npu_cal_section.h"
#include "sections/npu_cpc_section.h"
#include "sections/npu_custom_cmd_section.h"
#include "sections/npu_dma_section_input.h"

// Sections of exact sizes for assembler tests: a piece of `size` bytes whose
// body (the piece without the lead the assembler writes) is `fill` bytes,
// with the patch records a test gives it. A CPC fake still counts its
// program's entries the way a real one does.
namespace aco_test {

template <typename Base>
class fake_section : public Base {
public:
    template <typename... Args>
    fake_section(uint32_t size, uint32_t lead, uint8_t fill, Args&&... args)
        : Base(std::forward<Args>(args)...), size_(size), lead_(lead), fill_(fill) {}

    // For a CPC section the real get_size runs first for its side effect, the entry count, and its
    // result is dropped. The fake size is stored even when size_status reports a failure.
    int get_size(int& size) override {
        if constexpr (std::is_base_of<npu_cpc_section, Base>::value) {
            int program = 0;
            Base::get_size(program);
        }
        ++size_calls;
        size = static_cast<int>(size_);
        return size_status;
    }
    int generateAcoSection(std::ostream& out) override {
        // A size of 32 with a lead of 16 gives 16 fill bytes. The subtraction is unsigned, so size
        // must not be smaller than lead.
        const std::string body(size_ - lead_ + extra_bytes, static_cast<char>(fill_));
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
        return body_status;
    }
    std::vector<npu_patch_info>& get_patch_info() override { return records; }

    void patch(const std::string& symbol, uint32_t location, int32_t addend = 0) {
        npu_patch_info p;
        p.symbol = symbol;
        p.location = location;
        p.section_type = this->get_type();
        p.addend = addend;
        records.push_back(p);
    }

    std::vector<npu_patch_info> records;
    int size_status = 0;
    int body_status = 0;
    uint32_t extra_bytes = 0;  // written beyond the reported size
    int size_calls = 0;

private:
    uint32_t size_;
    uint32_t lead_;
    uint8_t fill_;
};

using fake_cal = fake_section<npu_cal_section>;
using fake_dma = fake_section<npu_dma_section_input>;
using fake_cpc = fake_section<npu_cpc_section>;
using fake_custom = fake_section<npu_custom_cmd_section>;

// The sections of the layers of one test, owned here.
class fake_layers {
public:
    explicit fake_layers(uint32_t alignment = 16) : alignment_(alignment) {}

    // The lead is the alignment, so size has to be at least that, 16 by default. Names count up
    // from cal0.
    fake_cal& cal(uint32_t size, uint8_t fill) {
        return own(cals_, new fake_cal(size, alignment_, fill, "cal" + std::to_string(cals_.size())));
    }
    fake_dma& dma(uint32_t size, uint8_t fill) {
        return own(dmas_, new fake_dma(size, 0, fill, "dma" + std::to_string(dmas_.size())));
    }
    fake_cpc& cpc(uint32_t size, uint8_t fill) {
        return own(cpcs_, new fake_cpc(size, 4, fill, "cpc" + std::to_string(cpcs_.size()), false));
    }
    fake_custom& custom(uint32_t size, uint8_t fill) {
        return own(customs_, new fake_custom(size, 0, fill, "custom" + std::to_string(customs_.size()), 1u));
    }

private:
    template <typename T>
    static T& own(std::vector<std::unique_ptr<T>>& list, T* section) {
        // The list takes ownership. It stores pointers, so references handed out earlier stay
        // valid when it grows.
        list.emplace_back(section);
        return *section;
    }

    uint32_t alignment_;
    std::vector<std::unique_ptr<fake_cal>> cals_;
    std::vector<std::unique_ptr<fake_dma>> dmas_;
    std::vector<std::unique_ptr<fake_cpc>> cpcs_;
    std::vector<std::unique_ptr<fake_custom>> customs_;
};

// Little-endian bytes written the way the format tables describe them.
struct le_bytes {
    std::vector<uint8_t> b;

    le_bytes& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    // Low byte first: 0x1234 is appended as 34 12, and u32 builds on this with the low half first.
    le_bytes& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    le_bytes& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    le_bytes& fill(uint32_t n, uint8_t v) {
        b.insert(b.end(), n, v);
        return *this;
    }
    le_bytes& zeros(uint32_t n) { return fill(n, 0); }
    le_bytes& text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
};

// Bytes 78 56 34 12 give 0x12345678. The casts keep the top byte from being shifted into the sign
// bit of an int, and at() throws when fewer than four bytes remain.
inline uint32_t rd32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8 |
           static_cast<uint32_t>(b.at(at + 2)) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}

inline uint16_t rd16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

}  // namespace aco_test

#endif
