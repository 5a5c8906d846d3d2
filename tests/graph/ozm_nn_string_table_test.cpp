/*
 * Checks the text tables of the enumerations and the stream operators that print from them. One
 * table-driven case walks each printed enumeration through its valid values and then through
 * values outside them. The other cases compare chosen rows with their literal text, since printing
 * alone could not reveal a wrong word in a table, and show that printing adds nothing around the
 * name.
 */
#include "graph/ozm_nn_string_table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Takes a plain number so that values without an enumerator can be printed too. Every instance has
// the same signature, which lets one table hold the printers of different enumerations.
template <typename E>
std::string print(uint32_t value) {
    std::ostringstream os;
    E e = static_cast<E>(value);
    os << e;
    return os.str();
}

// Every printed enumeration: each valid row prints its table text, and the
// INVALID value, the next one and a negative value print the fixed text.
struct table_case {
    const char* name;
    const std::string* table;
    // Counts the closing INVALID row too, so valid values run from 0 to rows - 2.
    uint32_t rows;
    std::string (*printer)(uint32_t);
    const char* invalid_text;
};

const table_case kTables[] = {
    {"node type", ozm_node_type_table, 6, print<ozm_nn_node_type>, "INVALID ozm_nn_node_type"},
    {"op type", ozm_op_type_table, 79, print<ozm_nn_op_type>, "INVALID ozm_nn_op_type"},
    {"port type", ozm_port_type_table, 3, print<ozm_nn_port_type>, "INVALID ozm_nn_port_type"},
    {"quant type", ozm_quantization_type_table, 11, print<ozm_nn_quant_type>,
     "INVALID ozm_nn_quant_type"},
    {"padding", ozm_padding_type_table, 7, print<ozm_nn_padding_type>,
     "INVALID ozm_nn_padding_type"},
    {"property", ozm_property_type_table, 27, print<ozm_nn_op_prop>, "INVALID ozm_nn_op_prop"},
    {"fused activation", ozm_fused_activation_table, 12, print<ozm_nn_fused_activation>,
     "INVALID ozm_nn_fused_activation"},
};

TEST(ozm_nn_string_table, PrintsEveryValidRowAndFixedTextOtherwise) {
    for (const table_case& c : kTables) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.table[c.rows - 1], "INVALID");
        for (uint32_t v = 0; v + 1 < c.rows; ++v) {
            EXPECT_EQ(c.printer(v), c.table[v]) << v;
        }
        // The table's last row says just "INVALID", but the printer must answer with the longer
        // text that names the type.
        EXPECT_EQ(c.printer(c.rows - 1), c.invalid_text);
        // This value is one past the end of the table, so the printer must check the range before
        // it indexes.
        EXPECT_EQ(c.printer(c.rows), c.invalid_text);
        // As an unsigned number, -1 is 0xFFFFFFFF, which an upper bound on a signed value would
        // miss.
        EXPECT_EQ(c.printer(static_cast<uint32_t>(-1)), c.invalid_text);
    }
}

TEST(ozm_nn_string_table, RowsSpellTheEnumerators) {
    struct row {
        const std::string& text;
        const char* expected;
    };
    // Rows deep inside a table, such as 56 and 77, would show a missing or doubled row before
    // them. The ozm_kwyf_status_table rows are checked here because kTables has no entry for that
    // table.
    const row rows[] = {
        {ozm_node_type_table[3], "CONSTANT_DATA"},
        {ozm_op_type_table[0], "UNKNOWN"},
        {ozm_op_type_table[28], "RESIZE_NEAREST_NEIGHBOR"},
        {ozm_op_type_table[56], "UNISEQ_LSTM"},
        {ozm_op_type_table[77], "GLOBAL_AVERAGE_POOL"},
        {ozm_quantization_type_table[7], "TF8_PerChan"},
        {ozm_quantization_type_table[9], "TF32_PerChan"},
        {ozm_padding_type_table[5], "OZM_NN_PADDING_CAFFE_SAME"},
        {ozm_property_type_table[25], "CONSTFILL_CONFIG"},
        {ozm_fused_activation_table[10], "LEAKYRELU"},
        {ozm_kwyf_status_table[0], "DEFAULT"},
        {ozm_kwyf_status_table[2], "ENABLED"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(r.text, r.expected);
    }
    EXPECT_EQ(print<ozm_nn_op_type>(OZM_NN_OP_GLOBAL_AVERAGE_POOL), "GLOBAL_AVERAGE_POOL");
    EXPECT_EQ(print<ozm_nn_op_prop>(OZM_NN_PROP_CONSTFILL_CONFIG), "CONSTFILL_CONFIG");
}

TEST(ozm_nn_string_table, PrintingAppendsNoSeparator) {
    std::ostringstream os;
    ozm_nn_node_type node = OZM_NN_NODE_OP;
    ozm_nn_port_type port = OZM_NN_PORT_INPUT;
    // The names run together, so a caller who wants a gap must write it.
    os << node << port;
    EXPECT_EQ(os.str(), "OPINPUT");
}

}  // namespace
