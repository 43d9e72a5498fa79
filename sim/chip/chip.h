// The chip model: the part at the level of its registers. Whatever runs the firmware (the native
// core for the host build, the emulated core for the exact image) hands it every bus access to the
// peripheral and system-control ranges, tells it the time, and asks it which exception to take.
//
// The model keeps its own register facts: it shares no constant with the firmware's register
// layer, so a wrong address, bit or divisor in the firmware shows as a fault or as wrong bytes on
// the terminal instead of being agreed with.
//
// Strict where the part is strict, and only there: an access the part answers with a bus fault, a
// write that makes the part misbehave (a clock lost, a character garbled, a timer changed while it
// counts) and anything the model does not model throw a Stop that names the register, the value
// and what the part would do. What the part tolerates (reserved bits, a read-only register
// written, bits naming no source) is a caution (chip/findings.h): the run goes on with what the
// part does, unless the findings are strict.
//
// Its blocks are members by their own names; they reach each other through the chip.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chip/core_registers.h"
#include "chip/dwt.h"
#include "chip/exceptions.h"
#include "chip/findings.h"
#include "chip/fpu.h"
#include "chip/gpio.h"
#include "chip/interrupts.h"
#include "chip/mpu.h"
#include "chip/probe.h"
#include "chip/record.h"
#include "chip/scb.h"
#include "chip/ssi.h"
#include "chip/stop.h"
#include "chip/sysctl.h"
#include "chip/systick.h"
#include "chip/terminal.h"
#include "chip/time.h"
#include "chip/timer.h"
#include "chip/uart.h"

namespace sim {

// Address ranges the model answers; flash and SRAM belong to whoever runs the code.
inline constexpr std::uint32_t kPeripheralStart = 0x40000000u;
inline constexpr std::uint32_t kPeripheralEnd = 0x40100000u;  // exclusive
inline constexpr std::uint32_t kSystemStart = 0xE0000000u;
inline constexpr std::uint32_t kSystemEnd = 0xE0100000u;  // exclusive
// The bit-band aliases: a word per bit of SRAM's first megabyte and of the peripheral range.
inline constexpr std::uint32_t kSramAliasStart = 0x22000000u;
inline constexpr std::uint32_t kPeripheralAliasStart = 0x42000000u;
inline constexpr std::uint32_t kPeripheralAliasEnd = 0x44000000u;  // exclusive

// The byte the terminal shows for a character it could not receive (wrong baud rate, wrong line
// settings, cut off): the Unicode replacement character, in UTF-8.
inline constexpr std::string_view kGarbled = "\xEF\xBF\xBD";

class Chip {
 public:
  Chip();
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;

  // Power-on reset: every register at its reset value, time 0, nothing on the line, the record
  // and the findings cleared (their settings stay).
  void reset();

  // ---- the bus --------------------------------------------------------------------------------
  // An access of `size` bytes (4, 2 or 1) by the core at the current time; a narrower one at its
  // address within the word, its value in the low bits. The peripheral bit-band alias is a
  // read-modify-write of its target register. Throws Stop.
  std::uint32_t read(std::uint32_t address, unsigned size = 4);
  void write(std::uint32_t address, std::uint32_t value, unsigned size = 4);
  // True when reading `address` changes nothing (a status register, not a FIFO): a core that reads
  // it again and again with nothing else happening waits for time alone.
  bool readIsPure(std::uint32_t address) const;
  // What a read would return now, without its effects, clock gates or record: for tests and for a
  // debugger. Throws Stop where there is no register.
  std::uint32_t peek(std::uint32_t address) const;
  // A word read at `address` now would be pure, its gate open, and return `value`.
  bool wouldRead(std::uint32_t address, std::uint32_t value) const;
  // The register's name for messages: "UART0 FR".
  std::string registerName(std::uint32_t address) const;

  // ---- time -----------------------------------------------------------------------------------
  Picos now() const { return now_; }
  // The system clock as RCC and RCC2 select it.
  std::uint32_t clockHz() const { return sysctl.clockHz(); }
  // The next instant at which something happens by itself (kNever for none).
  Picos nextEvent() const { return staleEvents_ == 0 ? nextEvent_ : lookUpNextEvent(); }
  // The next event may make an exception due that the core, masked as given, would take.
  bool nextEventMayInterrupt(const Masks& masks) const;
  // Moves time on to `at`, running every event on the way in order.
  void advanceTo(Picos at);
  // Nothing from outside happens after `at`: no byte arrives on the line, no timer times out, no
  // receive time-out. Transmitters still finish, so that a run can end with everything sent.
  void setHorizon(Picos at);
  // An event from outside (the terminal, a timer period) still happens at `at`.
  bool external(Picos at) const { return at <= horizon_; }

  // ---- exceptions -----------------------------------------------------------------------------
  // Where the core fetches vectors (VTOR).
  std::uint32_t vectorTableAddress() const { return scb.vectorTable(); }
  // What a core's access that met a bus error was.
  enum class BusAccess : std::uint8_t { read, write, fetch };
  // Exception entry and return as every core reports them: the controller's state moves on
  // (pending to active; active to done, a level line still high pending again), and the probe
  // and the record learn of it ("enter N", "return N"). A tail-chain is a return and an entry.
  void exceptionEntered(unsigned exception);
  void exceptionReturned(unsigned exception);

  // ---- the console terminal, on UART0's pins ----------------------------------------------------
  // Bytes typed at 115200 baud, 8-N-1: the first starts at `at`, or when earlier text has left the
  // line, and each takes 10 bit times.
  void type(Picos at, std::string_view bytes);
  // No UART has anything queued or on the line.
  bool transmittersIdle() const;

  // Waveforms: the lines' activity goes to `probe` from now on (nullptr: nowhere).
  void setProbe(Probe* to) { probe = to; }

  // ---- the pins -------------------------------------------------------------------------------
  // From outside, at `at`: pin `pin` of GPIO port `port` (0 for A) driven low (0) or high (1), or
  // let go (-1). Nothing from outside happens after the horizon.
  void drivePin(unsigned port, unsigned pin, int level, Picos at) {
    gpio.at(port).driveAt(at, pin, level);
  }
  // Where a stop that comes from an event (not from an access) goes: a session ends there. Without
  // one it is thrown out of advanceTo.
  void onEventStop(std::function<void(const Stop&)> handler) { eventStop_ = std::move(handler); }

  // ---- what the blocks ask of each other --------------------------------------------------------
  // A record event at the current time.
  void event(std::string text) { record.event(now_, std::move(text)); }
  // A caution about register `reg` (chip/findings.h), recorded as an event; throws when strict.
  void caution(Caution kind, const std::string& reg, const std::string& message);
  // The system clock changes rate now: the blocks that count it go on at the new rate.
  void clockChanged(std::uint32_t fromHz, std::uint32_t toHz);
  // What a system reset (AIRCR.SYSRESETREQ) does to the chip.
  void systemReset();
  // Something may have changed what is scheduled: the next event is looked up afresh.
  void eventsChanged() { staleEvents_ = kAllStale; }
  // Only `block`'s own schedule may have changed (a block without one: any may have).
  void eventsChanged(const Peripheral* block);

  Record record;
  Findings findings;
  Exceptions exceptions;
  Terminal terminal;
  Probe* probe = nullptr;

  Sysctl sysctl;
  std::array<Gpio, Gpio::kPorts> gpio;  // ports A to F
  std::array<Uart, 3> uarts;
  Ssi ssi0;
  std::array<Timer, Timer::kCount> timers;
  SysTick systick;
  Interrupts nvic;
  SystemControl scb;
  Mpu mpu;
  Dwt dwt;
  Fpu fpu;
  CoreRegisters core;

 private:
  // A modelled block in the peripheral range and the clock gate in front of it (system control has
  // none).
  struct Mapped {
    Peripheral* block;
    std::optional<Gate> gate;
  };
  struct Decoded {
    Peripheral* block;
    const Register* reg;
    const Gate* gate;  // the clock gate in front of it, if any
  };
  // A few registers decoded last, by their address's low bits: a poll, and the register written
  // between polls, each keep their own.
  struct DecodedAt {
    std::uint32_t address = 0;
    Decoded decoded{};
  };
  // The block and register at `address`, or a Stop; what was decoded is remembered, since a
  // polling core asks for the same registers again and again.
  Decoded decode(std::uint32_t address, bool isWrite, std::uint32_t value) const {
    const DecodedAt& known = decoded_[(address >> 2) % decoded_.size()];
    if (known.decoded.block != nullptr && address == known.address)
      return known.decoded;
    return decodeAfresh(address, isWrite, value);
  }
  Decoded decodeAfresh(std::uint32_t address, bool isWrite, std::uint32_t value) const;
  void checkGate(const Decoded& d, std::uint32_t address, bool isWrite, std::uint32_t value) const;
  // A narrower access to a register that takes only words: what the part does with it.
  void subWord(const Decoded& d, std::uint32_t address, unsigned size, bool isWrite,
               std::uint32_t value);
  // The target of a peripheral alias address: its byte (or halfword, or word) and the bit.
  struct BitBand {
    std::uint32_t address;
    unsigned bit;
  };
  static BitBand bitBandTarget(std::uint32_t alias, unsigned size);
  // The interrupt lines after `changed` acted (nullptr, or a block without a line: every line). A
  // block's lines depend on its own state alone, and the exceptions' side of a steady line is
  // kept by the exceptions themselves (a return re-pends a line still high).
  void updateLines(const Peripheral* changed = nullptr);

  Picos now_ = 0;
  Picos horizon_ = kNever;
  std::array<bool, kInterruptCount> lines_{};  // the levels last driven, for the probe
  // Every interrupt line with the block that drives it, a block's lines side by side.
  struct LineSource {
    const Peripheral* block;
    unsigned interrupt;
    bool (*level)(const Peripheral&);
  };
  std::vector<LineSource> lineSources_;
  void listLines();
  Picos lookUpNextEvent() const;

  std::vector<Mapped> peripherals_;  // the peripheral range, by base
  // The system blocks, by base; those at 0xE000E000 have disjoint registers.
  std::vector<Peripheral*> systemBlocks_;
  std::vector<Peripheral*> timed_;  // blocks with events or a clock
  std::function<void(const Stop&)> eventStop_;

  // Each timed block's next event as last asked, and which of them must be asked again: a block's
  // schedule changes only through what it does, so one access costs one block's look.
  static constexpr std::uint32_t kAllStale = ~0u;
  mutable std::vector<Picos> eventAt_;
  mutable std::uint32_t staleEvents_ = kAllStale;
  mutable Picos nextEvent_ = kNever;
  mutable std::size_t nextIndex_ = 0;  // the block it is in
  mutable std::array<DecodedAt, 16> decoded_{};
};

}  // namespace sim
