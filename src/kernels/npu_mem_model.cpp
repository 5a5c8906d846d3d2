/*
 * Answers each timing query with a logged message and a fixed 1.0, whatever the transaction.
 */
#include "kernels/npu_mem_model.h"

#include "graph/npu_log.h"

npu_mem_model::~npu_mem_model() = default;

double npu_mem_model::get_time(const npu_mem_transaction&) {
  npu_log::get_singleton()->print(2, "unexpected call!\n");
  return 1.0;
}

int npu_mem_model::init_model(const std::string&) { return 0; }
