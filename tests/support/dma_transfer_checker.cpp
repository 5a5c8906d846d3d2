#include "support/dma_transfer_checker.h"

#include <algorithm>
#include <map>

#include "support/dma_blob_reader.h"
#include "support/dma_byte_set.h"
#include "support/dma_element_order.h"
#include "support/dma_register_image.h"
#include "support/dma_tensor_bytes.h"
#include "support/dma_transfer_decoder.h"

namespace wyx_test {

namespace {

constexpr uint64_t kTcmBytes[] = {32768, 65536, 32768};
// The CPC program configures the data items' images in this order; the DMA
// block lays them out in item order.
constexpr uint32_t kProgramOrder[] = {0, 1, 2, 3, 5, 4};
// START_ADDR is the third word of the register block on both channels, the
// block the third word of an image.
constexpr uint32_t kStartAddrInPiece = 8 + 8;

// Behaviours the checks would report that are intended; a finding one of
// them covers is counted under its name instead.
struct dma_exception {
    const char* name;
    const char* why;
};
constexpr dma_exception kOneTensorTwice{
    "element-wise inputs of one tensor",
    "an element-wise layer whose two inputs are one tensor reads the second block at distance 0"};

std::string hex(uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), digits[v % 16]);
        v /= 16;
    } while (v != 0);
    return "0x" + s;
}

struct layer_transfer {
    uint32_t item = 0;
    bool described = false;
    std::string buffer;
    dma_byte_set bytes;  // in the buffer
    dma_transfer transfer;
};

class layer_checks {
public:
    // `piece_ends`: per chunk, where the images of the layers checked so far end.
    layer_checks(const dma_network& net, const dma_blob_reader& blob, const dma_blob_layer& placed,
                 const dma_layer_plan& plan, std::map<uint32_t, uint64_t>& piece_ends, dma_check_report& report)
        : net_(net), blob_(blob), placed_(placed), plan_(plan), piece_ends_(piece_ends), report_(report) {}

    void run() {
        uint64_t expected[kDmaItems] = {};
        if (!lay_out(expected)) {
            return;
        }
        std::vector<uint32_t> items;
        for (uint32_t item : kProgramOrder) {
            if (plan_.has_image[item]) {
                items.push_back(item);
            }
        }
        if (placed_.dma.size() != items.size()) {
            find("", "CPC config_dma",
                 "the program configures " + std::to_string(placed_.dma.size()) + " DMA images, the layer has " +
                     std::to_string(items.size()));
            return;
        }
        for (size_t k = 0; k < items.size(); ++k) {
            const uint32_t item = items[k];
            const dma_blob_command& cmd = placed_.dma[k];
            if (cmd.output != (item == kDmaOutputItem) || cmd.block_offset != expected[item]) {
                find(plan_.section[item], "CPC config_dma",
                     "configures the " + std::string(cmd.output ? "write" : "read") + " channel from DMA block offset " +
                         std::to_string(cmd.block_offset) + ", the image lies at " + std::to_string(expected[item]));
                continue;
            }
            check_transfer(item, cmd);
        }
        check_output();
        check_inputs();
        check_reads_inside_inputs();
        if (plan_.elementwise) {
            check_element_order();
        }
    }

private:
    // Where each image of the layer lies in its chunk's DMA block: one after
    // another in item order, each as long as its own length word says.
    bool lay_out(uint64_t (&expected)[kDmaItems]) {
        uint64_t& next = piece_ends_[placed_.chunk_id];
        for (uint32_t item = 0; item < kDmaItems; ++item) {
            if (!plan_.has_image[item]) {
                continue;
            }
            const uint64_t at = placed_.dma_block + next;
            if (at + 4 > placed_.dma_block_end) {
                find(plan_.section[item], "DMA block", "the image would start past the chunk's DMA block");
                return false;
            }
            const uint8_t* p = blob_.data() + at;
            expected[item] = next;
            next += uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
        }
        return true;
    }

    void find(const std::string& section, const std::string& reg, const std::string& what) {
        report_.findings.push_back({plan_.name, section, reg, what});
    }

    void accept(const dma_exception& e, const std::string& section) {
        report_.accepted.push_back(std::string(e.name) + ": " + plan_.name + " " + section);
    }

    void check_transfer(uint32_t item, const dma_blob_command& cmd) {
        const std::string& section = plan_.section[item];
        const bool read = !cmd.output;
        const dma_channel channel = read ? dma_channel::read : dma_channel::write;
        const uint64_t at = placed_.dma_block + cmd.block_offset;
        const dma_register_image image(channel, net_.version, blob_.data() + at, placed_.dma_block_end - at);
        dma_transfer t = dma_transfer_decoder::decode(image);
        if (read) {
            t.tcm_id = cmd.channel;
            ++report_.reads;
        } else {
            ++report_.writes;
        }
        check_tcm(section, t);
        layer_transfer& lt = transfers_[item];
        lt.item = item;
        if (!t.undescribable.empty()) {
            report_.undescribed.push_back(plan_.name + " " + section + ": " + t.undescribable);
            return;
        }
        check_increments(item, section, t);
        const uint32_t location = static_cast<uint32_t>(at - placed_.chunk_offset) + kStartAddrInPiece;
        lt.buffer = blob_.symbol_at(placed_.chunk_id, location);
        const auto reg = [&](dma_field f) { return std::string(dma_register_name(channel, f)); };
        if (lt.buffer.empty()) {
            find(section, reg(dma_field::start_addr), "no patch record names the buffer of its start address");
            return;
        }
        const auto buffer = net_.buffers.find(lt.buffer);
        if (buffer == net_.buffers.end()) {
            find(section, reg(dma_field::start_addr), "names buffer " + lt.buffer + ", which the compile did not make");
            return;
        }
        const dma_byte_set footprint = dma_transfer_decoder::footprint(t);
        if (footprint.empty()) {
            find(section, reg(dma_field::dimension), "moves no bytes");
            return;
        }
        const uint64_t first = t.start_addend + footprint.first();
        const uint64_t end = t.start_addend + footprint.end();
        if (end > buffer->second) {
            find(section, reg(dma_field::start_addr),
                 "touches bytes " + std::to_string(first) + " to " + std::to_string(end - 1) + " of buffer " +
                     lt.buffer + ", which holds " + std::to_string(buffer->second) + ": " +
                     std::to_string(end - buffer->second) + " bytes past its end");
            return;
        }
        lt.bytes.add(footprint, t.start_addend);
        lt.transfer = t;
        lt.described = true;
    }

    void check_tcm(const std::string& section, const dma_transfer& t) {
        const bool read = t.channel == dma_channel::read;
        if (t.tcm_id >= 3) {
            find(section, read ? "CPC config_dma" : dma_register_name(t.channel, dma_field::client_id),
                 "names TCM " + std::to_string(t.tcm_id) + "; there are three");
            return;
        }
        const uint64_t buffer = dma_transfer_decoder::tcm_buffer_bytes(t);
        const uint64_t used = t.client_start + t.buffers * buffer;
        if (used > kTcmBytes[t.tcm_id]) {
            find(section, dma_register_name(t.channel, dma_field::client_start_addr),
                 "starts at " + hex(t.client_start) + " of TCM " + std::to_string(t.tcm_id) + " with " +
                     std::to_string(t.buffers) + " buffers of " + std::to_string(buffer) + " bytes: ends at " +
                     hex(used) + ", past its " + hex(kTcmBytes[t.tcm_id]) + " bytes");
        }
        if (!read && dma_transfer_decoder::tile_bytes(t) > t.client_block) {
            find(section, dma_register_name(t.channel, dma_field::client_blk_size),
                 "a tile of " + std::to_string(dma_transfer_decoder::tile_bytes(t)) +
                     " bytes is larger than its TCM block of " + std::to_string(t.client_block));
        }
    }

    void check_increments(uint32_t item, const std::string& section, const dma_transfer& t) {
        const uint64_t rows = std::max(t.dims[2].block, t.dims[2].last_block);
        if (t.mode >= 1 && rows > 1 && t.row_incr == 0) {
            if (item == 0 && rows == 2 && plan_.elementwise_one_tensor) {
                accept(kOneTensorTwice, section);
            } else {
                find(section, dma_register_name(t.channel, dma_field::row_incr),
                     "a block of " + std::to_string(rows) + " rows advances by no row increment: every row moves the "
                     "first row's bytes again");
            }
        }
        const uint64_t pixels = std::max(t.dims[1].block, t.dims[1].last_block);
        if (t.mode == 2 && pixels > 1 && t.dim0_incr == 0) {
            find(section, dma_register_name(t.channel, dma_field::dim0_incr),
                 "a block repeated " + std::to_string(pixels) + " times advances by no dimension increment");
        }
    }

    void check_output() {
        const auto it = transfers_.find(kDmaOutputItem);
        if (!plan_.has_output || it == transfers_.end() || !it->second.described) {
            return;
        }
        const layer_transfer& w = it->second;
        const std::string& section = plan_.section[kDmaOutputItem];
        const dma_tensor_place& out = plan_.output;
        if (w.buffer != out.buffer) {
            find(section, "DMA_WR_START_ADDR",
                 "writes buffer " + w.buffer + "; its output was planned in buffer " + out.buffer);
            return;
        }
        uint64_t at = 0;
        if (w.bytes.first_missing_from(dma_tensor_bytes::allocated(out), at)) {
            find(section, "block movement",
                 "writes byte " + std::to_string(at) + " of " + out.buffer + ", outside its output's planned range (" +
                     dma_tensor_bytes::position(out, at) + ")");
        }
        if (dma_tensor_bytes::valid(out).first_missing_from(w.bytes, at)) {
            find(section, "block movement",
                 "leaves byte " + std::to_string(at) + " of its output unwritten (" +
                     dma_tensor_bytes::position(out, at) + ")");
        }
    }

    void check_inputs() {
        std::map<std::string, dma_byte_set> read;
        std::string section;
        for (uint32_t item : {0u, 5u}) {
            const auto it = transfers_.find(item);
            if (it == transfers_.end()) {
                continue;
            }
            if (!it->second.described) {
                return;
            }
            read[it->second.buffer].add(it->second.bytes);
            section = plan_.section[item];
        }
        if (read.empty()) {
            return;
        }
        for (const dma_tensor_place& in : plan_.inputs) {
            uint64_t at = 0;
            const dma_byte_set needed = dma_tensor_bytes::valid(in, plan_.columns, plan_.rows);
            if (needed.first_missing_from(read[in.buffer], at)) {
                find(section, "block movement",
                     "does not read byte " + std::to_string(at) + " of its input in " + in.buffer + " (" +
                         dma_tensor_bytes::position(in, at) + ")");
            }
        }
    }

    // A feature-map read stays inside the tensors it reads: the positions
    // memory planning gave the layer's inputs in the read's buffer and the
    // slack their storage holds behind them (an element-wise layer reads
    // both of its inputs with one transfer). The buffer alone bounds it too
    // loosely, since the other tensors of the intermediate buffer (or the
    // other items of a kernel built on its own) lie behind them.
    void check_reads_inside_inputs() {
        for (uint32_t item : {0u, 5u}) {
            const auto it = transfers_.find(item);
            if (it == transfers_.end() || !it->second.described || it->second.bytes.empty()) {
                continue;
            }
            const layer_transfer& r = it->second;
            dma_byte_set inputs;
            const dma_tensor_place* last = nullptr;
            for (const dma_tensor_place& in : plan_.inputs) {
                if (in.buffer == r.buffer) {
                    inputs.add(dma_tensor_bytes::allocated(in));
                    last = &in;
                }
            }
            if (last == nullptr) {
                continue;  // a constant, read from the network data
            }
            uint64_t at = 0;
            if (r.bytes.first_missing_from(inputs, at)) {
                const uint64_t past = r.bytes.end() > inputs.end() ? r.bytes.end() - inputs.end() : 0;
                find(plan_.section[item], "block movement",
                     "reads byte " + std::to_string(at) + " of " + r.buffer + ", outside its input's planned range (" +
                         dma_tensor_bytes::position(*last, at) + "): the read ends " + std::to_string(past) +
                         " bytes past the input");
            }
        }
    }

    void check_element_order() {
        std::vector<dma_element_order::channel> channels;
        for (const auto& [item, lt] : transfers_) {
            if (lt.described) {
                channels.push_back({item, &lt.transfer, lt.buffer});
            }
        }
        dma_element_order::check(plan_, channels, report_);
    }

    const dma_network& net_;
    const dma_blob_reader& blob_;
    const dma_blob_layer& placed_;
    const dma_layer_plan& plan_;
    std::map<uint32_t, uint64_t>& piece_ends_;
    dma_check_report& report_;
    std::map<uint32_t, layer_transfer> transfers_;
};

}  // namespace

dma_check_report dma_transfer_checker::check(const dma_network& network) {
    dma_check_report report;
    report.compiled = true;
    report.version = network.version;
    report.layers = static_cast<uint32_t>(network.layers.size());
    const dma_blob_reader blob(network.blob.data(), network.blob.size());
    if (!blob.valid()) {
        report.failure = "blob: " + blob.error();
        return report;
    }
    if (blob.layers().size() != network.layers.size()) {
        report.failure = "the blob holds " + std::to_string(blob.layers().size()) + " layer programs, the compile " +
                         std::to_string(network.layers.size()) + " layers";
        return report;
    }
    std::map<uint32_t, uint64_t> piece_ends;
    for (size_t i = 0; i < network.layers.size(); ++i) {
        layer_checks(network, blob, blob.layers()[i], network.layers[i], piece_ends, report).run();
    }
    return report;
}

}  // namespace wyx_test
