#pragma once

// The core library is compiled with hidden visibility; the controller's C
// interface is what the shared runtime re-exports.
#define WYX_EXPORT __attribute__((visibility("default")))
