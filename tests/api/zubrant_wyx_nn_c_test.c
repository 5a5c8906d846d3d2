/*
 * A C caller of the graph API: the public header compiles as C11 on its
 * own, its records have the sizes and offsets callers lay out by hand, and
 * a graph can be created, configured, built and torn down through the
 * shared library. Exits 0 when every check holds.
 */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "zubrant_wyx_nn.h"

/* The layout checks fail at compile time, before anything runs. main then takes one graph from
   creation to teardown, mixing calls that must succeed with calls that must be refused with a
   particular code. The order matters, since some codes depend on what the graph has already been
   through. A mismatch is printed and counted without stopping the run, and the count decides the
   exit code. */
_Static_assert(sizeof(input) == 8, "input record");
_Static_assert(sizeof(output) == 48, "output record");
/* The rank and eight sizes of 4 bytes each come first: 4 + 8 * 4 = 36. */
_Static_assert(offsetof(output, elementsize) == 36, "output element size");
_Static_assert(offsetof(output, stepsize) == 44, "output step size");
_Static_assert(sizeof(zubrant_wyx_nn_tensordef) == 40, "tensordef record");
_Static_assert(offsetof(zubrant_wyx_nn_tensordef, data) == 16, "tensordef data");
/* The data pointer starts at 16, so 24 holds only where pointers take 8 bytes. */
_Static_assert(offsetof(zubrant_wyx_nn_tensordef, dataLen) == 24, "tensordef length");
_Static_assert(offsetof(zubrant_wyx_nn_tensordef, data_valid_len) == 28, "tensordef valid length");
_Static_assert(sizeof(zubrant_wyx_nn_hw_tensor) == 136, "hw tensor record");
_Static_assert(offsetof(zubrant_wyx_nn_hw_tensor, element_size) == 4, "hw tensor element size");
_Static_assert(offsetof(zubrant_wyx_nn_hw_tensor, num_dims) == 8, "hw tensor dimension count");
_Static_assert(offsetof(zubrant_wyx_nn_hw_tensor, dims) == 12, "hw tensor dimension 0");
_Static_assert(offsetof(zubrant_wyx_nn_hw_tensor, dims[1]) == 24, "hw tensor dimension 1");
/* Dimensions are 12 bytes apart (24 - 12), so the third starts at 12 + 2 * 12 = 36 and its length
   lies 8 bytes in, at 44. */
_Static_assert(offsetof(zubrant_wyx_nn_hw_tensor, dims[2].length) == 44, "hw tensor dimension 2 length");
_Static_assert(offsetof(zubrant_wyx_nn_hw_tensor, one) == 48, "hw tensor word 48");
_Static_assert(offsetof(zubrant_wyx_nn_hw_tensor, batches) == 52, "hw tensor batches");
_Static_assert(offsetof(zubrant_wyx_nn_hw_tensor, max_batches) == 56, "hw tensor batch maximum");
_Static_assert(offsetof(zubrant_wyx_nn_hw_tensor, required_size) == 108, "hw tensor required size");
_Static_assert(offsetof(zubrant_wyx_nn_hw_tensor, buffer_size) == 112, "hw tensor buffer size");
_Static_assert(offsetof(zubrant_wyx_nn_hw_tensor, fd) == 116, "hw tensor descriptor");
_Static_assert(offsetof(zubrant_wyx_nn_hw_tensor, handle) == 120, "hw tensor handle");
_Static_assert(offsetof(zubrant_wyx_nn_hw_tensor, buffer_id) == 128, "hw tensor buffer id");

static int failures = 0;

static void expect(int actual, int expected, const char* what) {
  if (actual != expected) {
    fprintf(stderr, "%s: %d, expected %d\n", what, actual, expected);
    ++failures;
  }
}

int main(void) {
  int32_t version = 0;
  expect(zubrant_wyx_nn_version(&version), ZUBRANT_WYX_NN_OK, "version");
  /* A mismatch is printed in decimal, where this value reads 131328. */
  expect(version, 0x20100, "version value");
  expect(strcmp(wyx_zubrant_nn_op_names[0], "INPUT"), 0, "first operation name");
  /* Catches a name table and an operation count that have drifted apart at the end. */
  expect(strcmp(wyx_zubrant_nn_op_names[ZUBRANT_WYX_NN_OP_COUNT - 1], "Requantize_16_8"), 0, "last operation name");

  uint32_t id = 0;
  expect(zubrant_wyx_nn_init(&id), ZUBRANT_WYX_NN_OK, "init");
  uint32_t groups = 2;
  /* Must come before the first append; the identical call further down is refused for that reason
     alone. */
  expect(zubrant_wyx_nn_set_config_params(id, ZUBRANT_WYX_NN_CONFIG_PREALLOC_GROUPS, &groups, sizeof groups),
         ZUBRANT_WYX_NN_OK, "preallocated groups");
  expect(zubrant_wyx_nn_set_config_params(id, 99, NULL, 0), ZUBRANT_WYX_NN_BAD_CONFIG, "unknown configuration");

  /* Rank 4 uses the first four sizes; the remaining four are filler. */
  const output shape = {4, {1, 2, 2, 8, 0, 0, 0, 0}, 1, 0, 0.0f};
  expect(zubrant_wyx_nn_append_node(id, 0x1000, 0, 0, NULL, 0, &shape, 1), ZUBRANT_WYX_NN_OK, "append input");
  /* An edge names its source by node id and output index, here output 0 of the node just appended. */
  const input from_input = {0x1000, 0};
  expect(zubrant_wyx_nn_append_node(id, 0x2000, 1, 0, &from_input, 1, NULL, 0), ZUBRANT_WYX_NN_OK,
         "append output");
  expect(zubrant_wyx_nn_set_config_params(id, ZUBRANT_WYX_NN_CONFIG_PREALLOC_GROUPS, &groups, sizeof groups),
         ZUBRANT_WYX_NN_WRONG_STATE, "preallocated groups after an append");

  zubrant_wyx_nn_tensordef in = {1, 2, 2, 8, NULL, 0, 0, 0};
  zubrant_wyx_nn_tensordef out = {0, 0, 0, 0, NULL, 0, 0, 0};
  /* The tensors carry no buffers, but the code expected is the one for the missing prepare. */
  expect(zubrant_wyx_nn_execute_new(id, &in, 1, &out, 1), ZUBRANT_WYX_NN_NOT_PREPARED, "execute before prepare");
  expect(zubrant_wyx_nn_teardown(id), ZUBRANT_WYX_NN_OK, "teardown");
  /* The first teardown removed the graph, so its id must no longer be found. */
  expect(zubrant_wyx_nn_teardown(id), ZUBRANT_WYX_NN_NOT_FOUND, "second teardown");
  return failures == 0 ? 0 : 1;
}
