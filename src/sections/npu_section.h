#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "sections/npu_patch_info.h"
#include "sections/npu_section_type.h"

// Base of every command section a kernel produces for one layer.
//
// Contract with the blob assembler: get_size gives exactly the bytes the
// piece takes in the blob (what generateAcoSection writes, plus the lead the
// assembler writes itself in front of CPC and CAL pieces); every patch
// record's location is a byte offset inside that piece; the assembler calls
// get_patch_info once, after the section is complete.
class OZM_NN_EXPORT npu_section {
 public:
  npu_section(npu_section_type type, std::string name);
  virtual ~npu_section();

  npu_section(const npu_section&) = delete;
  npu_section& operator=(const npu_section&) = delete;

  // Writes the header line; derived sections call it first, then write their
  // body. -1 for a kind outside 1 to 6 (the line is then left unfinished).
  virtual int generate(std::ostream& out);
  // The binary piece; the base writes nothing.
  virtual int generateAcoSection(std::ostream& out);
  // Stores the piece's byte size; the base leaves size alone.
  virtual int get_size(int& size);
  // Derived sections may finish their records here first.
  virtual std::vector<npu_patch_info>& get_patch_info();

  const std::string& getName() const { return name_; }
  npu_section_type get_type() const { return type_; }

 protected:
  std::vector<npu_patch_info>& patches() { return patch_info_; }
  const std::vector<npu_patch_info>& patches() const { return patch_info_; }

 private:
  npu_section_type type_;
  std::string name_;
  std::vector<npu_patch_info> patch_info_;
};
