/*
 * Two compile-time tables indexed by pass id hold the passes that each pass must come after and
 * the names shown for them. A constexpr helper builds the dependency rows and their order is
 * checked during compilation, so a row can be found by indexing with the id, without a search. The
 * name lookup adds a range check in front of the second table.
 */
#include "passes/ozm_nn_graph_transform.h"

namespace {

// Unused id slots stay 0, which is also a valid pass id, so a reader has to stop at count.
// after(7, {5, 1}) gives pass 7, count 2 and ids 5, 1, 0 and so on. The row for pass 22 fills all
// 10 slots; an eleventh id would index past the array and fail to compile in the constexpr table.
constexpr ozm_nn_transform_dependency after(uint32_t pass, std::initializer_list<uint32_t> ids) {
    ozm_nn_transform_dependency row{pass, 0, {}};
    for (uint32_t id : ids) {
        row.ids[row.count++] = id;
    }
    return row;
}

}  // namespace

// Declared extern in the header, so the table keeps external linkage.
constexpr ozm_nn_transform_dependency ozm_nn_transform_dependencies[OZM_NN_TRANSFORM_COUNT] = {
    after(0, {}),
    after(1, {2, 5, 13, 14, 17}),
    after(2, {}),
    after(3, {18, 19, 24}),
    after(4, {}),
    after(5, {}),
    after(6, {18, 12, 5, 17, 2, 14, 1, 26, 28}),
    after(7, {5, 1}),
    after(8, {21}),
    after(9, {}),
    after(10, {6, 7}),
    after(11, {27}),
    after(12, {8, 7, 5}),
    after(13, {2, 5, 14, 17}),
    after(14, {2}),
    after(15, {8, 18, 27, 19, 6, 30}),
    after(16, {1}),
    after(17, {}),
    after(18, {}),
    after(19, {17}),
    after(20, {14, 12, 6, 22}),
    after(21, {}),
    after(22, {18, 12, 5, 17, 2, 14, 1, 15, 26, 27}),
    after(23, {22, 7, 15, 26, 27}),
    after(24, {26, 18}),
    after(25, {28}),
    after(26, {18}),
    after(27, {}),
    after(28, {}),
    after(29, {0, 4, 5, 9, 12, 21}),
    after(30, {}),
    after(31, {19}),
};

namespace {

constexpr bool rows_in_id_order() {
    for (uint32_t i = 0; i < OZM_NN_TRANSFORM_COUNT; ++i) {
        if (ozm_nn_transform_dependencies[i].pass != i) {
            return false;
        }
    }
    return true;
}
static_assert(rows_in_id_order(), "one dependency row per pass id, in id order");

// Position alone ties a name to its id, so a new name goes at the index of its enumerator; entry 7
// is "fold conv".
constexpr const char* name_table[OZM_NN_TRANSFORM_COUNT] = {
    "fold quantize to input",
    "fold_batchnorm_into_conv_and_deconv",
    "move activation after depth2space",
    "add pass through",
    "fold reshape",
    "fold requantize",
    "fold relu/clamp into previous conv/pool/deconv",
    "fold conv",
    "transform_concat",
    "fold pad",
    "standalone relu/clamp/relux",
    "add 1x1 max pool after prelu",
    "remove nop + quantize/dequantize pair",
    "insert zero bias",
    "conv2d + depth2space",
    "fixing quantization",
    "transform bn into 1x1 depthconv",
    "support depthconv channel multipler (for 1 input channel)",
    "add elementwise nodes",
    "Convert image major format input to channel major format",
    "insert crop",
    "fold dequantize to output",
    "fold cubic-approximations into previous conv",
    "standalone cubic approximation node",
    "broadcast elementwise input tensors",
    "global pool split",
    "fold manually assembled hswish",
    "transform prelu to leakyrelu",
    "transform reduce to pooling node",
    "transform input+output graph to input+maxpool+output graph",
    "handle per-channel weights",
    "vesk txtn quantization fix",
};

}  // namespace

// Ids 0 to 31 read the table and 32 already gives the empty string, so a caller can build a
// std::string from the result without a null test.
const char* ozm_nn_graph_transform_name(uint32_t id) { return id < OZM_NN_TRANSFORM_COUNT ? name_table[id] : ""; }
