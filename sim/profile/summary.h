// The profile's text at the end of a run (stderr, like --stats): the run's clocks and the core's
// busy share, each exception's entries, latency and duration, and the functions that took the
// most clocks.
#pragma once

#include <string>

#include "profile/functions.h"
#include "profile/profile.h"

namespace sim::profile {

// `written`: what the frames went to, for the first line.
std::string summary(const Profile& profile, const FunctionTable& functions,
                    const std::string& written);

}  // namespace sim::profile
