// A GDB remote serial protocol server for the emulated core: gdb (gdb-multiarch with the image's
// ELF) connects to 127.0.0.1:PORT and gets what a board's debug probe gives: registers (the core
// registers, the floating-point registers and the system registers, described to gdb as a
// Cortex-M4F), memory read and write (flash included, so that `load` works), software and
// hardware breakpoints, watchpoints on SRAM, single step, continue, Ctrl-C and `monitor reset`.
#pragma once

#include <cstdint>
#include <string>

namespace sim::gdb {

// What the stub needs of the core it debugs.
class Debuggee {
 public:
  virtual ~Debuggee() = default;
  // Registers by the numbers of the target description the stub hands to gdb.
  virtual unsigned registerCount() const = 0;
  virtual unsigned registerBytes(unsigned number) const = 0;
  virtual std::uint64_t readRegister(unsigned number) = 0;
  virtual void writeRegister(unsigned number, std::uint64_t value) = 0;
  virtual bool readMemory(std::uint32_t address, std::uint8_t* into, std::uint32_t length) = 0;
  virtual bool writeMemory(std::uint32_t address, const std::uint8_t* from,
                           std::uint32_t length) = 0;
  enum class Point : std::uint8_t { software, hardware, write, read, access };
  virtual bool insertPoint(Point kind, std::uint32_t address, std::uint32_t length) = 0;
  virtual bool removePoint(Point kind, std::uint32_t address, std::uint32_t length) = 0;
  virtual void resetTarget() = 0;
};

class GdbStub {
 public:
  // Listens on 127.0.0.1:port and waits for gdb to connect. Throws std::runtime_error.
  explicit GdbStub(int port);
  ~GdbStub();
  GdbStub(const GdbStub&) = delete;
  GdbStub& operator=(const GdbStub&) = delete;

  int connection() const { return connection_; }

  enum class Resume : std::uint8_t { run, step, detach, kill };
  // The core is halted: tells gdb why (a stop reply such as "S05", unless `announce` is false
  // because gdb has not asked yet), then serves its requests until it resumes the core.
  Resume serve(Debuggee& core, const std::string& stopReply, bool announce = true);
  // While the core runs: true when gdb asked for it to stop (Ctrl-C), or went away.
  bool interruptRequested();
  // The session ends: gdb learns the exit status and the connection closes.
  void exited(int code);

 private:
  bool readPacket(std::string& packet);
  void send(const std::string& payload);
  std::string handle(Debuggee& core, const std::string& packet, Resume& resume, bool& done);
  std::string monitor(Debuggee& core, const std::string& command);
  void close();

  int listener_ = -1;
  int connection_ = -1;
  std::string pending_;  // bytes read but not yet taken as a packet
  std::string lastStop_ = "S05";
};

}  // namespace sim::gdb
