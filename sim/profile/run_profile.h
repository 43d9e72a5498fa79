// A profile of one run, as the emulator's --profile makes it: the functions of the image, the
// frames written to a speedscope file as they come, and the summary at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "profile/functions.h"
#include "profile/profile.h"
#include "profile/speedscope.h"

namespace sim::profile {

class RunProfile {
 public:
  // Throws std::runtime_error when `path` cannot be written.
  RunProfile(std::vector<Symbol> symbols, const std::string& path, const std::string& name);

  emulated::Observer& observer() { return profile_; }
  // The run ended at `at` clocks: the file is completed, and the summary returned.
  std::string finish(std::uint64_t at);

 private:
  std::string path_;
  FunctionTable functions_;
  SpeedscopeFile file_;
  Profile profile_;
};

}  // namespace sim::profile
