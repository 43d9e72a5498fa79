/*
 * Ties one run's function table, frame file and clock accounting together, with the profile
 * sending its frames straight to the file.
 */
#include "profile/run_profile.h"

#include "profile/summary.h"

namespace sim::profile {

RunProfile::RunProfile(std::vector<Symbol> symbols, const std::string& path,
                       const std::string& name)
    : path_(path),
      functions_(std::move(symbols)),
      file_(path, name + ", clocks of the system clock"),
      profile_(functions_, &file_) {}

std::string RunProfile::finish(std::uint64_t at) {
  // Closing the open frames still writes events, so this comes before file_.finish() ends the
  // event list.
  profile_.finish(at);
  const bool written = file_.finish(profile_.clocks(), functions_);
  return summary(profile_, functions_,
                 written ? "frames in " + path_ + " (speedscope)" : "cannot write " + path_);
}

}  // namespace sim::profile
