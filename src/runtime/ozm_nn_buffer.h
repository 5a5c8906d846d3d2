#pragma once

// A device buffer the compiler writes between native() and complete().
class ozm_nn_buffer {
 public:
  virtual ~ozm_nn_buffer() = default;
  // Starts CPU access and returns the buffer's CPU address.
  virtual void* native() = 0;
  // Ends CPU access; 0 or -1.
  virtual int complete() = 0;
};
