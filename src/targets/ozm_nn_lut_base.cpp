/*
 * Keeps tuning rows in one array that is filled either from printed text rows or from a stream,
 * and written back to a stream. Both ways collect rows in a vector first and hand it to
 * replace_rows, which swaps the array and its count together. The text path picks the lowest tick
 * for each layer description, then parses the winners; the stream path reads the parts in the
 * order in which they are written. The table starts with one reference and deletes itself when the
 * count reaches zero.
 */
#include "targets/ozm_nn_lut_base.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "graph/ozm_nn_serializer.h"

namespace {

// The counted u32 arrays of a stored row, in stored order: where the
// elements live in the row and how many the row can hold.
struct lut_array_field {
    size_t offset;
    uint32_t max;
};

// The order here is part of both formats: write_row and read_row follow it in the stream, and
// parse_lut_string uses it to hand out text fields. The sizes 3, 3, 4, 2 and 2 add up to 14 words,
// which with op_type make the 15 fields ahead of the quantisation word.
constexpr lut_array_field lut_dim_fields[] = {
    {offsetof(ozm_lut_param, input), 3},
    {offsetof(ozm_lut_param, output), 3},
    {offsetof(ozm_lut_param, kernel), 4},
    {offsetof(ozm_lut_param, stride), 2},
    {offsetof(ozm_lut_param, padding), 2},
};
constexpr lut_array_field lut_value_field = {offsetof(ozm_lut_param, values), ozm_lut_param::value_count};

// Commas that close the layer description of a text row (the key) and
// those before it that are not part of it.
constexpr uint32_t text_key_first_comma = 4;
// Counting from 1, the comma after OP is the 5th, the 14 array values end with commas 6 to 19, and
// the one after QUANT is the 20th, so the key covers op_type, arrays and quantisation.
constexpr uint32_t text_key_last_comma = 20;
// Decimal fields of a text row's description and value part.
constexpr size_t text_field_count = 15 + 1 + 1 + ozm_lut_param::value_count;

uint32_t* field_at(ozm_lut_param& row, const lut_array_field& f) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(&row) + f.offset);
}
const uint32_t* field_at(const ozm_lut_param& row, const lut_array_field& f) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(&row) + f.offset);
}

int write_array(std::ostream& os, const ozm_lut_param& row, const lut_array_field& f) {
    const uint32_t* p = field_at(row, f);
    int st = ozm_nn_serializer::serialize(os, f.max);
    for (uint32_t i = 0; i < f.max; ++i) {
        st |= ozm_nn_serializer::serialize(os, p[i]);
    }
    return st;
}

// A count outside 1..max reads no element and gives 5; the elements not
// read keep what the row held.
uint32_t read_array(std::istream& is, ozm_lut_param& row, const lut_array_field& f) {
    uint32_t count = 0;
    if (ozm_nn_serializer::deserialize(is, count) != 0) {
        return ozm_nn_lut_base::stream_failed;
    }
    // The count comes from the stream, and this check keeps the loop below inside the row's array.
    // The stream stays just after the count word, so the caller's next read starts there.
    if (count == 0 || count > f.max) {
        return ozm_nn_lut_base::bad_value;
    }
    uint32_t* p = field_at(row, f);
    uint32_t st = 0;
    for (uint32_t i = 0; i < count; ++i) {
        st |= static_cast<uint32_t>(ozm_nn_serializer::deserialize(is, p[i]));
    }
    return st;
}

int write_row(std::ostream& os, const ozm_lut_param& row) {
    int st = ozm_nn_serializer::serialize(os, row.op_type);
    for (const lut_array_field& f : lut_dim_fields) {
        st |= write_array(os, row, f);
    }
    st |= ozm_nn_serializer::serialize_pod(os, row.quantization);
    st |= ozm_nn_serializer::serialize(os, row.implementation_id);
    st |= write_array(os, row, lut_value_field);
    return st;
}

// Must take the parts in the order write_row uses, since nothing in the stream tells them apart.
// Statuses are combined by OR, so 3 and 5 together give 7: test the result for nonzero rather than
// for one code.
uint32_t read_row(std::istream& is, ozm_lut_param& row) {
    uint32_t st = static_cast<uint32_t>(ozm_nn_serializer::deserialize(is, row.op_type));
    for (const lut_array_field& f : lut_dim_fields) {
        st |= read_array(is, row, f);
    }
    st |= static_cast<uint32_t>(ozm_nn_serializer::deserialize_pod(is, row.quantization));
    st |= static_cast<uint32_t>(ozm_nn_serializer::deserialize(is, row.implementation_id));
    st |= read_array(is, row, lut_value_field);
    return st;
}

bool parse_decimal(const std::string& text, uint64_t max, uint64_t& out) {
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t') {
        ++begin;
    }
    // strtoull would accept a sign and turn -1 into a huge value, and would give 0 for empty text;
    // asking for a digit first rules out both.
    if (*begin < '0' || *begin > '9') {
        return false;
    }
    // strtoull sets errno on overflow but never clears it, so an older error would otherwise
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(begin, &end, 10);
    while (*end == ' ' || *end == '\t') {
        ++end;
    }
    if (errno != 0 || *end != '\0' || v > max) {
        return false;
    }
    out = v;
    return true;
}

// A field of a text row. The rows the kernels print give an unset value,
// and the implementation id of kernels without one, as -1: read as the
// 32-bit all-ones word; the 64-bit quantisation word has no such form.
bool parse_row_field(const std::string& text, uint64_t max, uint64_t& out) {
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    if (max == 0xFFFFFFFFull && first != std::string::npos &&
        text.compare(first, last - first + 1, "-1") == 0) {
        out = 0xFFFFFFFFull;
        return true;
    }
    return parse_decimal(text, max, out);
}

}  // namespace

// What the graph model, which sees the table by a forward declaration only,
// asks of it.
ozm_nn_lut* ozm_nn_lut::create() { return new (std::nothrow) ozm_nn_lut_base(); }

ozm_nn_lut_base* ozm_nn_lut::table_of(ozm_nn_lut& lut) { return static_cast<ozm_nn_lut_base*>(&lut); }

ozm_nn_lut& ozm_nn_lut::interface_of(ozm_nn_lut_base& table) { return table; }

void ozm_nn_lut::table_add_ref(ozm_nn_lut_base& table) { table.add_ref(); }

uint32_t ozm_nn_lut::table_rows(const ozm_nn_lut_base& table) {
    return table.lut() == nullptr ? 0 : table.lut_size();
}

uint32_t ozm_nn_lut::table_deserialize(ozm_nn_lut_base& table, std::istream& is,
                                       uint32_t graph_version) {
    return table.deserialize(is, graph_version);
}

ozm_nn_lut_base::~ozm_nn_lut_base() { delete[] rows_; }

void ozm_nn_lut_base::add_ref() { ++ref_count_; }

uint32_t ozm_nn_lut_base::ref_count() const { return ref_count_; }

const ozm_lut_param* ozm_nn_lut_base::lut() const { return rows_; }

uint32_t ozm_nn_lut_base::lut_size() const { return row_count_; }

// Deletes the object itself, so it must come from new, as in create(), and a caller may not touch
// it after giving up its reference. The count is a plain integer: holders on different threads
// need their own locking. Returning ok after the delete reads no member, as it is a static
// constant.
uint32_t ozm_nn_lut_base::rm_ref() {
    if (--ref_count_ == 0) {
        delete this;
    }
    return ok;
}

uint32_t ozm_nn_lut_base::set_platform(ozm_nn_platform platform) {
    platform_ = platform;
    return ok;
}

uint32_t ozm_nn_lut_base::platform() const { return platform_; }

// Without rows only a zero count is written, with no platform word; deserialize_v2 therefore stops
// at a zero count.
uint32_t ozm_nn_lut_base::serialize(std::ostream& os) {
    const uint32_t count = rows_ != nullptr ? row_count_ : 0;
    int st = ozm_nn_serializer::serialize(os, count);
    if (count > 0) {
        st |= ozm_nn_serializer::serialize(os, platform_);
        for (uint32_t i = 0; i < count; ++i) {
            st |= write_row(os, rows_[i]);
        }
    }
    return st != 0 ? stream_failed : ok;
}

uint32_t ozm_nn_lut_base::deserialize(std::istream& is) { return deserialize_v2(is); }

uint32_t ozm_nn_lut_base::deserialize(std::istream& is, uint32_t graph_version) {
    // Older graph files have no platform word, so reading them as v2 would take the first row's
    // op_type for the platform.
    return graph_version >= first_platform_version ? deserialize_v2(is) : deserialize_v1(is);
}

// platform_ keeps its value, as this form carries none. An unreadable or zero count returns ok and
// leaves the current rows in place.
uint32_t ozm_nn_lut_base::deserialize_v1(std::istream& is) {
    uint32_t count = 0;
    if (ozm_nn_serializer::deserialize(is, count) != 0 || count == 0) {
        return ok;
    }
    return read_rows(is, count);
}

uint32_t ozm_nn_lut_base::deserialize_v2(std::istream& is) {
    uint32_t count = 0;
    if (ozm_nn_serializer::deserialize(is, count) != 0) {
        return stream_failed;
    }
    if (count == 0) {
        return ok;
    }
    uint32_t platform = 0;
    if (ozm_nn_serializer::deserialize(is, platform) != 0 || platform > OZM_NN_PLATFORM_ANY) {
        return stream_failed;
    }
    platform_ = platform;
    return read_rows(is, count);
}

// Rows are collected one by one, so a count the stream cannot back costs
// only the rows actually present. Every row is read even after a row with
// a bad array count; a failed stream ends the loop because every later read
// would fail too. The table then holds the rows read, the last one partly.
uint32_t ozm_nn_lut_base::read_rows(std::istream& is, uint32_t count) {
    std::vector<ozm_lut_param> rows;
    uint32_t st = ok;
    for (uint32_t i = 0; i < count; ++i) {
        rows.emplace_back();
        st |= read_row(is, rows.back());
        if (is.fail()) {
            st |= stream_failed;
            break;
        }
    }
    replace_rows(rows);
    return st;
}

void ozm_nn_lut_base::replace_rows(std::vector<ozm_lut_param>& rows) {
    delete[] rows_;
    // Cleared before the allocation, so that a throwing new does not leave a pointer to the freed
    // array for the destructor to delete again.
    rows_ = nullptr;
    row_count_ = static_cast<uint32_t>(rows.size());
    if (!rows.empty()) {
        rows_ = new ozm_lut_param[rows.size()];
        std::copy(rows.begin(), rows.end(), rows_);
    }
}

// In "a,b,c" the 2nd comma gives 3; asking for a 3rd gives 5, the length. Callers therefore detect
// a missing character by a result >= size().
uint32_t ozm_nn_lut_base::find_nth_of(const std::string& text, uint32_t n, char ch) {
    if (n == 0 || text.empty()) {
        return 0xFFFFFFFFu;
    }
    uint32_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ch && ++seen == n) {
            return static_cast<uint32_t>(i);
        }
    }
    return static_cast<uint32_t>(text.size());
}

uint32_t ozm_nn_lut_base::parse_tick(const std::string& line, uint32_t& tick) {
    if (line.empty()) {
        return bad_value;
    }
    const uint32_t first = find_nth_of(line, 1, ',');
    const uint32_t second = find_nth_of(line, 2, ',');
    if (second >= line.size()) {
        return bad_value;
    }
    uint64_t v = 0;
    if (!parse_decimal(line.substr(first + 1, second - first - 1), 0xFFFFFFFFu, v)) {
        return bad_value;
    }
    tick = static_cast<uint32_t>(v);
    return ok;
}

uint32_t ozm_nn_lut_base::parse_config(const std::string& line, std::string& key, std::string& value) {
    if (line.empty()) {
        return bad_value;
    }
    const uint32_t key_start = find_nth_of(line, text_key_first_comma, ',');
    const uint32_t key_end = find_nth_of(line, text_key_last_comma, ',');
    if (key_end >= line.size()) {
        return bad_value;
    }
    // The key keeps its closing comma, so key + value is again the unbroken text that
    // parse_lut_string expects.
    key = line.substr(key_start + 1, key_end - key_start);
    value = line.substr(key_end + 1);
    return ok;
}

uint32_t ozm_nn_lut_base::find_best_lut_string(const std::vector<std::string>& rows, best_map& best) {
    for (const std::string& line : rows) {
        uint32_t tick = 0;
        std::string key;
        std::string value;
        uint32_t st = parse_tick(line, tick);
        if (st == ok) {
            st = parse_config(line, key, value);
        }
        if (st != ok) {
            return st;
        }
        auto it = best.find(key);
        if (it == best.end()) {
            best.emplace(key, std::make_pair(tick, value));
        } else if (tick < it->second.first) {
            // Strictly lower, so of equal ticks the earlier line stays: ticks 90, 70, 70 keep the
            // second line.
            it->second = std::make_pair(tick, value);
        }
    }
    return ok;
}

uint32_t ozm_nn_lut_base::parse_lut_string(const std::string& line, ozm_lut_param& row) {
    if (line.empty()) {
        return bad_value;
    }
    // Fields start after the first closing bracket and end at the last brace. Inner braces only
    // group values, so they are dropped and the rest is split at commas.
    const size_t open = line.find(')');
    const size_t close = line.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close <= open) {
        return bad_value;
    }
    std::string body;
    for (char c : line.substr(open + 1, close - open - 1)) {
        if (c != '{' && c != '}') {
            body.push_back(c);
        }
    }
    std::vector<uint64_t> fields;
    size_t from = 0;
    // With <= a trailing comma still yields one more, empty field, which parse_row_field refuses.
    // For "7,3" the fields start at 0 and 2, and from = 4 ends the loop.
    while (from <= body.size()) {
        size_t comma = body.find(',', from);
        if (comma == std::string::npos) {
            comma = body.size();
        }
        uint64_t v = 0;
        if (fields.size() == text_field_count) {
            return bad_value;
        }
        // The quantisation word is the one 64-bit field.
        const uint64_t max = fields.size() == 15 ? ~0ull : 0xFFFFFFFFull;
        if (!parse_row_field(body.substr(from, comma - from), max, v)) {
            return bad_value;
        }
        fields.push_back(v);
        from = comma + 1;
    }
    if (fields.size() != text_field_count) {
        return bad_value;
    }
    ozm_lut_param parsed{};
    size_t next = 0;
    parsed.op_type = static_cast<uint32_t>(fields[next++]);
    for (const lut_array_field& f : lut_dim_fields) {
        uint32_t* p = field_at(parsed, f);
        for (uint32_t i = 0; i < f.max; ++i) {
            p[i] = static_cast<uint32_t>(fields[next++]);
        }
    }
    parsed.quantization = fields[next++];
    parsed.implementation_id = static_cast<uint32_t>(fields[next++]);
    for (uint32_t& v : parsed.values) {
        v = static_cast<uint32_t>(fields[next++]);
    }
    // Text has no reserved field, so row's own value is carried over the assignment below.
    parsed.reserved = row.reserved;
    row = parsed;
    return ok;
}

// An empty list returns before the old table is touched. Otherwise the table is replaced even on
// failure, so callers must go by the status. The map is sorted by key text, and that becomes the
// row order.
uint32_t ozm_nn_lut_base::init(const std::vector<std::string>& rows) {
    if (rows.empty()) {
        return bad_value;
    }
    best_map best;
    const uint32_t chosen = find_best_lut_string(rows, best);
    std::vector<ozm_lut_param> parsed(best.size());
    uint32_t st = chosen;
    if (chosen == ok) {
        size_t i = 0;
        for (const auto& kv : best) {
            st = parse_lut_string(kv.first + kv.second.second, parsed[i++]);
            if (st != ok) {
                break;
            }
        }
    }
    replace_rows(parsed);
    return st;
}
