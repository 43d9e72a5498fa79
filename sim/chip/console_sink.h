// What listens at the far end of the console port's wire: it gets every byte the terminal model
// receives from UART0, as it comes (kGarbled for a character the terminal could not read). A
// terminal on stdout, a pseudo-terminal and a test all attach to the chip this way; what they
// type reaches the wire through Chip::type.
#pragma once

#include <string_view>

namespace sim {

class ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;
  virtual void received(std::string_view bytes) = 0;
};

}  // namespace sim
