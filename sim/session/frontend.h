// The simulator front end: the command line, the terminal and the session around a core. The
// native binaries (sim/<image>, the firmware compiled for the host) and the emulator (the exact
// image for the part) share it, so every option behaves the same with both.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "options.h"

namespace sim::session {

inline constexpr int kExitUsage = 2;

// Starts the core inside the board's session; it never returns (the session ends the process).
using Start = std::function<void(const Options&)>;

// Parses `args` (everything after the program or image name), sets up the session and calls
// `start`. Returns an exit status only for usage errors and --help.
int run(const std::vector<std::string>& args, const std::string& image, const Start& start);

// Lines for stderr at the end of the session (--stack, --stats), in the order added.
void reportAtEnd(std::function<std::string()> report);
// Called at the end of the session with its exit status, before the process ends (a debugger's
// connection learns the status).
void onEnd(std::function<void(int)> action);

}  // namespace sim::session
