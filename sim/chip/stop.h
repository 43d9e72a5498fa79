// How the chip model ends a run the part could not go on with, or that the part would do
// differently from what the firmware expects.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace sim {

enum class StopKind : std::uint8_t {
  busFault,     // the part answers with a bus fault (no device there, closed clock gate)
  violation,    // the part would go wrong without a fault: a rule of the part was broken
  notModelled,  // the part has it, the model does not: it stops rather than guess
  parked,       // the core loops where only a reset gets it out
  hung,         // the core waits for something that can no longer happen
};

// Exit status of a simulator run that ends this way: 3 when the firmware did what the part does
// not allow, 4 when the core stopped making progress.
inline constexpr int kExitFault = 3;
inline constexpr int kExitHung = 4;

class Stop : public std::runtime_error {
 public:
  Stop(StopKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  StopKind kind() const { return kind_; }
  int exitCode() const {
    return kind_ == StopKind::parked || kind_ == StopKind::hung ? kExitHung : kExitFault;
  }

 private:
  StopKind kind_;
};

}  // namespace sim
