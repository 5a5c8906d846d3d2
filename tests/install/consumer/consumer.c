/*
 * A user's program against an installed runtime: the public header alone,
 * the graph API through the shared library, and the compile driver's
 * exported record operations present in it. Exits 0 when all hold.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>

#include "zubrant_wyx_nn.h"

int main(void) {
    static const char* const exported[] = {
        "temp_network_scan",      "append_node",           "dump_list",          "dump_node_info",
        "create_new_output_node", "create_new_input_node", "build_node_id_list", "build_nodes_list",
    };
    int failures = 0;
    for (unsigned i = 0; i < sizeof exported / sizeof exported[0]; ++i) {
        if (dlsym(RTLD_DEFAULT, exported[i]) == NULL) {
            fprintf(stderr, "not exported: %s\n", exported[i]);
            ++failures;
        }
    }
    int32_t version = 0;
    if (zubrant_wyx_nn_version(&version) != 0) {
        fprintf(stderr, "version failed\n");
        ++failures;
    }
    uint32_t graph = 0;
    if (zubrant_wyx_nn_init(&graph) != 0) {
        fprintf(stderr, "init failed\n");
        return 1;
    }
    if (zubrant_wyx_nn_teardown(graph) != 0) {
        fprintf(stderr, "teardown failed\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
