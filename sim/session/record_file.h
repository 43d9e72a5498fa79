// The register record as a file: one line per register access or event, in the order they
// happened (chip/record.h gives the format).
#pragma once

#include <string>

#include "chip/record.h"

namespace sim::session {

// False when the file cannot be written.
bool writeRecord(const std::string& path, const Record& record);

}  // namespace sim::session
