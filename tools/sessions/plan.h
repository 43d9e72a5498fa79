// Seeded random typing for whole sessions of the bridge images, and the check that every byte
// typed is accounted for: traced by a tick in the order typed, reported by a full-ring message,
// or lost by the console port itself (recorded by the chip model).
#pragma once

#include <string>
#include <vector>

#include "console_parser.h"

namespace sessions {

struct Burst {
  double at;  // seconds after reset
  std::string bytes;
};

struct Plan {
  unsigned seed = 0;
  double seconds = 0;
  std::vector<Burst> bursts;
  std::string typed;  // every byte, in the order it reaches the line
};

struct PlanShape {
  // Bursts right before and right after some ticks (the moments where timing decides which tick
  // takes a byte).
  bool nearTicks = true;
  // Otherwise: no byte arrives closer than this to a tick.
  double tickMargin = 0.010;
};

// Bursts of 1 to 40 bytes of any value at random times; the last second stays quiet so the
// final tick drains what was typed.
Plan makePlan(unsigned seed, double seconds, const PlanShape& shape);

// Simulator options for the plan, with the record written to `record`.
std::vector<std::string> argumentsOf(const Plan& plan, const std::string& record);

// What the record says the console port lost: the bytes, and whether any met a full receive
// FIFO (rather than a receiver that was off).
struct LineLosses {
  std::string bytes;
  bool overrun = false;
};
LineLosses lossesIn(const std::string& recordPath);

// Everything wrong with a session's console output, empty when nothing is.
std::vector<std::string> accountFor(int revision, const Plan& plan, const std::string& console,
                                    const LineLosses& losses);

// The console with the banner's addresses (which each build takes from its own image) replaced,
// so that two cores' transcripts compare.
std::string withoutAddresses(const std::string& console);

}  // namespace sessions
