#pragma once

// Names of the instruction fields, indexed by field code; a field's listing
// item is built from its entry.
extern const char* const field_name[95];
