// The console port's far end in a session, as a serial device is: bytes in and out on file
// descriptors. A terminal on stdin and stdout, a pseudo-terminal's master side, or any program's
// pipe attach the same way; what arrives on `in` is typed on the wire as it comes.
#pragma once

#include <string>
#include <string_view>

#include "chip/console_sink.h"

namespace sim::session {

class Console : public ConsoleSink {
 public:
  // `in` -1: nothing is typed from here. `endKey` -1: every byte is passed (a serial device);
  // otherwise that byte ends the session (Ctrl-] on a terminal).
  Console(int in, int out, int endKey);

  // Received bytes are written out in pieces of `chunk` bytes, or at flush(); 1 writes each
  // byte at once.
  void setChunk(std::size_t chunk) { chunk_ = chunk; }
  void received(std::string_view bytes) override;
  void flush();

  int input() const { return in_; }
  // Reads what was typed (the call must not block: `input()` is readable). False when the input
  // ended or the end key came; `typed` then holds what came before it.
  bool read(std::string& typed);

 private:
  int in_, out_, endKey_;
  std::size_t chunk_ = 1;
  std::string buffer_;
};

}  // namespace sim::session
