// The console on a pseudo-terminal, as a board's serial port appears to a terminal program.
#pragma once

#include <string>

namespace sim::session {

// Opens one, raw at 115200 8-N-1 so that every byte passes unchanged, and returns its master side
// (-1 on failure) with the slave's path in `path`. The slave stays open here, so that a terminal
// program may come and go.
int openConsolePty(std::string& path);

}  // namespace sim::session
