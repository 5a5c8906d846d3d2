#ifndef OZM_NN_EXPORT_H
#define OZM_NN_EXPORT_H

// The core is compiled with hidden visibility; the classes and tables that
// the shared library offers to its callers carry this mark.
#define OZM_NN_EXPORT __attribute__((visibility("default")))

#endif
