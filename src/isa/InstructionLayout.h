#pragma once

#include <cstddef>
#include <cstdint>

// The one description of an instruction family's fields for one hardware
// version. Each row is a field (or a word item that has no field): how the
// field is built, where the word carries it and what the word carries there,
// and how the listing shows it. The encoder walks the rows by position, the
// printer walks them in table order, which is the listing's order.

// What the instruction word carries in a row's bits.
enum class WordSource : uint8_t {
  none,                // not in the word: the bits stay zero (gaps are zero)
  value,               // the field's value, set or not
  value_or,            // the field's value, or arg when the value is 0
  one_unless_set_zero, // 0 only when the field is set with value 0, else 1
  constant,            // arg
  ns,                  // the instruction's Ns
  ns_or_one,           // Ns, or 1 when Ns is 0
  tag,                 // the instruction's tag
  operand_tag,         // the tag of operand arg
  operand_tag_by_rsb,  // the tag of operand arg when its RSB is not 255, else 0
  operand_vld_by_rsb,  // 1 when operand arg's RSB is not 255
  operand_tag_by_tag,  // the tag of operand arg when it is not 255, else 0
  operand_vld_by_tag,  // 1 when operand arg's tag is not 255
  opcode,              // the kind's entry of the family's opcode table
};

struct WordItem {
  WordSource source;
  uint32_t arg;
};

// How the listing shows a row.
enum class ListingItem : uint8_t {
  field,   // the field's item (named, or its bare text in text mode)
  ns,      // the field's item, after a nonzero Ns that fits is stored in it
  loop,    // ", lN=" count " xx " stride; the stride is field `pair`
  hidden,  // not printed
};

struct FieldRow {
  static constexpr uint8_t kNoField = 0xFF;  // a word item without a field

  uint8_t field;     // index of the field in the instruction, or kNoField
  uint8_t code;      // index into field_name
  uint8_t width;     // field width; also the number of bits the word carries
  uint8_t word;      // the word that holds the field's least significant bit
  uint8_t bit;       // the first bit in that word
  WordItem item;     // what the word carries there
  ListingItem show;
  bool text_mode;
  bool mandatory;
  uint8_t pair;      // for loop rows: the stride field
};

// In the alternate word form (the CU nopc word) a field's bits carry
// something else.
struct AlternateItem {
  uint8_t field;
  WordItem item;
};

// The word header that closes every 128-bit word: RSS + 8 x word index,
// the unit number, and the constant 1.
struct WordHeader {
  uint8_t rss_bits;
  uint8_t unit_bits;
  uint8_t one_bits;
};

constexpr WordHeader kHeader11{5, 5, 4};
constexpr WordHeader kHeader20{6, 5, 3};

constexpr uint32_t kPayloadBits = 114;
constexpr uint32_t kUnitFromRsb = 0xFF;  // the unit number is the RSB member

struct InstructionLayout {
  const FieldRow* rows;
  size_t row_count;
  size_t field_count;     // fields the instruction holds (row field ids below it)
  uint32_t words;         // 128-bit words per instruction
  WordHeader header;
  uint32_t unit;          // unit number in the header, or kUnitFromRsb
  int absent_position;    // position-list entry of a word without the field
  uint32_t operand_count; // operands printed: A always, the others when present
  const char* const* mnemonics;
  size_t mnemonic_count;
  const uint32_t* opcodes;  // null for families without opcodes
  size_t opcode_count;
  const AlternateItem* alternates;
  size_t alternate_count;
};

// Shorthands for the word items of the family tables.
namespace word {
constexpr WordItem none{WordSource::none, 0};
constexpr WordItem value{WordSource::value, 0};
constexpr WordItem value_or(uint32_t when_zero) { return {WordSource::value_or, when_zero}; }
constexpr WordItem one_unless_set_zero{WordSource::one_unless_set_zero, 0};
constexpr WordItem constant(uint32_t v) { return {WordSource::constant, v}; }
constexpr WordItem ns{WordSource::ns, 0};
constexpr WordItem ns_or_one{WordSource::ns_or_one, 0};
constexpr WordItem tag{WordSource::tag, 0};
constexpr WordItem operand_tag(uint32_t i) { return {WordSource::operand_tag, i}; }
constexpr WordItem operand_tag_by_rsb(uint32_t i) { return {WordSource::operand_tag_by_rsb, i}; }
constexpr WordItem operand_vld_by_rsb(uint32_t i) { return {WordSource::operand_vld_by_rsb, i}; }
constexpr WordItem operand_tag_by_tag(uint32_t i) { return {WordSource::operand_tag_by_tag, i}; }
constexpr WordItem operand_vld_by_tag(uint32_t i) { return {WordSource::operand_vld_by_tag, i}; }
constexpr WordItem opcode{WordSource::opcode, 0};
}  // namespace word
