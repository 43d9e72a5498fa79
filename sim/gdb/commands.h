// What the stub does with each packet from gdb while the core is halted: the requests on
// registers, memory, breakpoints and watchpoints, resuming, and gdb's queries (queries.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "debuggee.h"

namespace sim::gdb {

enum class Resume : std::uint8_t { run, step, detach, kill };

struct Outcome {
  // The payloads to send back, in order: usually one; none for `k`, which has no reply, and
  // console output before the reply for `monitor`.
  std::vector<std::string> replies;
  // Set when the packet ends the halt.
  std::optional<Resume> resume;
};

inline Outcome reply(std::string payload) {
  return Outcome{{std::move(payload)}, std::nullopt};
}

// `lastStop` is the stop reply of the current halt, which `?` repeats.
Outcome execute(Debuggee& core, std::string_view packet, std::string_view lastStop);

// The `q` packets: facts about the target and the session, and `monitor` commands.
Outcome query(Debuggee& core, std::string_view packet);

}  // namespace sim::gdb
