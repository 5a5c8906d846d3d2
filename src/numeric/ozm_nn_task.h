#ifndef OZM_NN_TASK_H
#define OZM_NN_TASK_H

// One unit of work for ozm_nn_thread_pool. The pool copies the record and
// passes the argument to the function unchanged; it never owns the argument.
struct ozm_nn_task {
    int (*function)(void*);
    void* argument;
};

#endif
