// A GDB remote serial protocol server for the emulated core: gdb (gdb-multiarch with the image's
// ELF) connects to 127.0.0.1:PORT and gets what a board's debug probe gives: registers (the core
// registers, the floating-point registers and the system registers, described to gdb as a
// Cortex-M4F), memory read and write (flash included, so that `load` works), software and
// hardware breakpoints, watchpoints on SRAM, single step, continue, Ctrl-C and `monitor reset`.
//
// The stub ties the socket (connection.h), the packet layer (framing.h) and what each packet does
// (commands.h) to the core's halts: one stop reply for each halt.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "commands.h"
#include "connection.h"
#include "debuggee.h"
#include "framing.h"

namespace sim::gdb {

class GdbStub {
 public:
  // Listens on 127.0.0.1:port and waits for gdb to connect. Throws std::runtime_error.
  explicit GdbStub(int port);
  explicit GdbStub(Connection connection) : connection_(std::move(connection)) {}

  int connection() const { return connection_.descriptor(); }

  using Resume = gdb::Resume;
  // The core is halted: tells gdb why (a stop reply such as "S05", unless `announce` is false
  // because gdb has not asked yet), then serves its requests until it resumes the core. A Ctrl-C
  // that came while the core was halted, or with the packet that resumes it, stops that resume at
  // once, before any instruction: its stop reply "S02" goes out here and serving goes on.
  Resume serve(Debuggee& core, const std::string& stopReply, bool announce = true);
  // While the core runs: true when gdb asked for it to stop (Ctrl-C), sent a packet, or went away.
  bool interruptRequested();
  // The session ends: gdb learns the exit status and the connection closes.
  void exited(int code);

 private:
  void halted(const std::string& stopReply, bool announce);
  std::optional<std::string> nextPacket();
  bool take(bool wait);
  void send(const std::string& payload);

  Connection connection_;
  Framing framing_;
  std::string lastStop_ = "S05";
};

}  // namespace sim::gdb
