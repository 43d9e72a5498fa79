// A test's end of the console wire: it collects what the terminal receives, as a terminal program
// would show it, from the moment it is attached.
#pragma once

#include <string>
#include <string_view>

#include "chip/chip.h"

class ConsoleCapture : public sim::ConsoleSink {
 public:
  explicit ConsoleCapture(sim::Chip& chip) : chip_(chip) { chip_.terminal.attach(this); }
  ~ConsoleCapture() override { chip_.terminal.attach(nullptr); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  void received(std::string_view bytes) override { bytes_ += bytes; }
  const std::string& bytes() const { return bytes_; }
  void clear() { bytes_.clear(); }

 private:
  sim::Chip& chip_;
  std::string bytes_;
};
