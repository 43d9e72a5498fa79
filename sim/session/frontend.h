// The simulator front end: the command line, the terminal and the session around a core. The
// native binaries (sim/<image>, the firmware compiled for the host) and the emulator (the exact
// image for the part) share it, so every option behaves the same with both.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "session/options.h"

namespace sim::session {

inline constexpr int kExitUsage = 2;

// What a core does in a session. `prepare` runs before the session begins, with the user's
// terminal as it was: what may fail or wait goes there (a debugger's port, options the core
// refuses); a std::exception from it ends the run with exit 2 and its message. `start` runs the
// core inside the session and never returns (the session ends the process).
struct Core {
  std::function<void(const Options&)> prepare;
  std::function<void(const Options&)> start;
};

// Parses `args` (everything after the program or image name), sets up the session and runs the
// core. Returns an exit status only for usage errors, --help and a failed `prepare`.
int run(const std::vector<std::string>& args, const std::string& image, const Core& core);

// Lines for stderr at the end of the session (--stack, --stats), in the order added.
void reportAtEnd(std::function<std::string()> report);
// Called at the end of the session with its exit status, before the process ends (a debugger's
// connection learns the status).
void onEnd(std::function<void(int)> action);

}  // namespace sim::session
