#include "runtime/wyx_execute.h"
#include "runtime/wyx_execute_pool.h"

void wyx_execute_run_job(wyx_execute_job* job) { job->status = 1; }
