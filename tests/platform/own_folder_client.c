/*
 * A client that finds the runtime only by the path it is given: no run
 * path of its own and no library path in the environment name the folder
 * that holds the runtime and the remote-call library beside it. Creating a
 * graph needs the remote-call library, so the runtime has to find it in
 * its own folder. Exits 0 when a graph is created and torn down.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

typedef int32_t (*init_fn)(uint32_t*);
typedef int32_t (*teardown_fn)(uint32_t);

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <path of the runtime library>\n", argv[0]);
        return 2;
    }
    void* runtime = dlopen(argv[1], RTLD_NOW);
    if (runtime == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    init_fn init = (init_fn)dlsym(runtime, "zubrant_wyx_nn_init");
    teardown_fn teardown = (teardown_fn)dlsym(runtime, "zubrant_wyx_nn_teardown");
    if (init == NULL || teardown == NULL) {
        fprintf(stderr, "the graph API is not exported\n");
        return 1;
    }
    uint32_t graph = 0;
    const int32_t created = init(&graph);
    if (created != 0) {
        fprintf(stderr, "zubrant_wyx_nn_init: %d\n", (int)created);
        return 1;
    }
    if (teardown(graph) != 0) {
        fprintf(stderr, "zubrant_wyx_nn_teardown failed\n");
        return 1;
    }
    return 0;
}
