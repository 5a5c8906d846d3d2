// The compile driver's exported record operations that no path of the
// library takes beyond linking a record.
#include <gtest/gtest.h>

#include "api/wyx_compiler_controller.h"
#include "api/wyx_graph_context.h"

namespace {

_node record(uint32_t id, uint32_t kind = WYX_NODE_OPERATION, uint32_t outputs = 0) {
    _node n{};
    n.record_size = sizeof(_node);
    n.kind = kind;
    n.node_id = id;
    n.words[3] = outputs;
    return n;
}

TEST(CompilerExports, AppendNodeLinksAtTheTailAndClearsTheNextLink) {
    _graph_node_list list{};
    _node a = record(1), b = record(2), stray = record(9);
    a.next = &stray;
    b.next = &stray;
    append_node(&list, &a);
    EXPECT_EQ(list.head, &a);
    EXPECT_EQ(a.next, nullptr);
    append_node(&list, &b);
    EXPECT_EQ(list.head, &a);
    EXPECT_EQ(list.tail, &b);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(list.count, 2u);

    append_node(nullptr, &a);
    append_node(&list, nullptr);
    EXPECT_EQ(list.count, 2u);
    dump_list(&list);
    dump_list(nullptr);
    EXPECT_EQ(list.tail, &b);
}

TEST(CompilerExports, DumpNodeInfoGivesTheIdOrTheOutputCount) {
    const _node op = record(0x42, WYX_NODE_OPERATION, 3);
    const _node anonymous = record(0xFFFFFFFF, WYX_NODE_OPERATION, 3);
    const _node constant = record(0xFFFFFFFF, WYX_NODE_CONSTANT, 3);
    EXPECT_EQ(dump_node_info(&op, 0), 0x42);
    EXPECT_EQ(dump_node_info(&anonymous, 0), 3);
    EXPECT_EQ(dump_node_info(&constant, 0), 0);
    EXPECT_EQ(dump_node_info(nullptr, 0), -1);
}

TEST(CompilerExports, CpuPartBuildersLeaveTheListAsItWas) {
    _graph_node_list list{};
    _node a = record(1);
    append_node(&list, &a);
    _graph_node_list copy{};
    uint32_t ids[4] = {7, 7, 7, 7};
    EXPECT_EQ(create_new_input_node(&list, 5), nullptr);
    EXPECT_EQ(create_new_output_node(&list, 6), nullptr);
    EXPECT_EQ(build_node_id_list(&list, ids, 4), 0u);
    EXPECT_EQ(build_nodes_list(&list, &copy), 0u);
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(list.head, &a);
    EXPECT_EQ(list.tail, &a);
    EXPECT_EQ(copy.head, nullptr);
    EXPECT_EQ(ids[0], 7u);
}

}  // namespace
