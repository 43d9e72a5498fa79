// Reads a bridge console transcript back into what it says: the start banner, full-ring
// messages and each tick's trace, per revision. Every line feed left the part as "\r\n"; the
// parser undoes that first, so typed bytes of any value (line feeds too) come back unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sessions {

struct TickTrace {
  std::string taken;               // bytes the tick took from the console ring, in order
  std::string refused;             // of those, the ones traced "(0)" (lost at the transmit ring)
  std::string sent;                // decimal values printed for the transmit ring, as bytes
  std::string received;            // bytes printed back from the SPI receive ring
  std::vector<std::string> dumps;  // the storage dumps, 4 bytes each
};

struct Transcript {
  std::vector<TickTrace> ticks;
  int fullConsoleRingMessages = 0;
  int fullSsiRingMessages = 0;
  bool banner = false;
};

// Throws std::runtime_error with the offset and what was expected when the text does not parse.
Transcript parseTranscript(int revision, const std::string& console);

std::string undoLineEndings(const std::string& console);

}  // namespace sessions
