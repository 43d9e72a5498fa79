#include "gdb_stub.h"

#include <cstdio>

namespace sim::gdb {

GdbStub::GdbStub(int port) : connection_(Connection::accept(port)) {}

void GdbStub::halted(const std::string& stopReply, bool announce) {
  lastStop_ = stopReply;
  if (announce)
    send(stopReply);
}

GdbStub::Resume GdbStub::serve(Debuggee& core, const std::string& stopReply, bool announce) {
  halted(stopReply, announce);
  for (;;) {
    const std::optional<std::string> packet = nextPacket();
    if (!packet) {
      connection_.close();
      return Resume::kill;
    }
    const Outcome outcome = execute(core, *packet, lastStop_);
    for (const std::string& reply : outcome.replies)
      send(reply);
    if (!outcome.resume)
      continue;
    if (*outcome.resume == Resume::detach || *outcome.resume == Resume::kill) {
      connection_.close();
      return *outcome.resume;
    }
    // An interrupt that came while halted, or with the resume itself: the core would stop before
    // its first instruction, so it stays where it is and gdb hears of the one stop.
    if (framing_.takeInterrupt()) {
      halted("S02", true);
      continue;
    }
    return *outcome.resume;
  }
}

std::optional<std::string> GdbStub::nextPacket() {
  for (;;) {
    if (std::optional<std::string> packet = framing_.packet())
      return packet;
    if (!take(true))
      return std::nullopt;
  }
}

// What gdb has sent, into the framing, and its acks back; false when gdb has gone.
bool GdbStub::take(bool wait) {
  std::string bytes;
  const bool open = connection_.receive(bytes, wait);
  connection_.send(framing_.receive(bytes));
  return open;
}

void GdbStub::send(const std::string& payload) {
  connection_.send(framing_.frame(payload));
}

bool GdbStub::interruptRequested() {
  if (!connection_.open())
    return false;
  if (!take(false))
    return true;  // gone: the core stops, and serve() notices
  // The interrupt is taken here: the stop reply that answers it is the halt's own.
  return framing_.takeInterrupt() || framing_.hasPacket();
}

void GdbStub::exited(int code) {
  if (!connection_.open())
    return;
  char reply[8];
  (void)std::snprintf(reply, sizeof reply, "W%02x", code & 0xFF);
  send(reply);
  connection_.close();
}

}  // namespace sim::gdb
