// Internal state and rules of the chip model. Everything in Model is guarded by Model::mutex; the
// driver operations reach it through Entry, tests and the front end through Chip and Lock.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hostchip/chip.h"
#include "hostchip/simulation.h"

namespace hostchip::detail {

inline constexpr Nanos kNever = std::numeric_limits<Nanos>::max();
inline constexpr int kInterruptSignal = SIGUSR1;
// A handler that has not returned after this long is taken for a parked core.
inline constexpr Nanos kParkedAfter = 2 * kSecond;

// ---- the chip's peripherals ---------------------------------------------------------------------

enum class Kind : std::uint8_t { gpio, uart, ssi, timer };

struct Peripheral {
  const char* name;
  Kind kind;
  std::uint32_t base;
  std::uint32_t gate;  // peripheral identifier: gating register in bits 31:28, bit in the rest
};

// What the modelled part has; every other base is a bus fault.
inline constexpr std::array<Peripheral, 6> kPeripherals{{
    {"GPIO A", Kind::gpio, 0x40004000u, 0x20000001u},
    {"SSI0", Kind::ssi, 0x40008000u, 0x10000010u},
    {"UART0", Kind::uart, 0x4000C000u, 0x10000001u},
    {"UART1", Kind::uart, 0x4000D000u, 0x10000002u},
    {"UART2", Kind::uart, 0x4000E000u, 0x10000004u},
    {"timer 0", Kind::timer, 0x40030000u, 0x10100001u},
}};
inline constexpr std::uint32_t kUart0Base = 0x4000C000u;
inline constexpr unsigned kUartCount = 3;
// Vector entries of the peripheral interrupt lines (entry = 16 + interrupt number).
inline constexpr std::array<unsigned, kUartCount> kUartEntry{21, 22, 49};
inline constexpr unsigned kSsi0Entry = 23;
inline constexpr unsigned kTimer0AEntry = 35;
inline constexpr unsigned kTimer0BEntry = 36;

// The board's terminal: 115200 baud, 8-N-1, so one byte every 10 bit times.
inline constexpr Nanos kTerminalBitsPerSecond = 115200;

struct SysCtlState {
  std::uint32_t clockHz = 16'000'000u;  // the internal 16 MHz oscillator after reset
  std::array<std::uint32_t, 3> rcgc{};  // gating registers 0..2
};

// Only what decides whether a pin carries its peripheral's signal.
struct GpioState {
  std::uint32_t afsel = 0, den = 0;
  std::uint32_t pctl = 0x11u;  // PA0, PA1 carry UART0 from reset
};

struct UartState {
  // Interrupt sources (RIS/IM bits).
  static constexpr std::uint32_t kRx = 0x10, kTx = 0x20, kRxTimeout = 0x40, kOverrun = 0x400;
  static constexpr std::uint32_t kSources = 0x7F2;
  static constexpr std::size_t kFifoDepth = 16;
  static constexpr std::size_t kRxTrigger = 8;  // half full, the reset trigger level
  static constexpr std::size_t kTxTrigger = 8;

  bool configured = false;  // UARTConfigSetExpClk seen since the gate opened
  bool enabled = false;     // UARTEN with TXE and RXE
  bool fifos = false;       // FEN; without it each FIFO holds one character
  std::uint32_t lcrh = 0;
  std::uint32_t divisor64 = 0;  // IBRD * 64 + FBRD
  std::uint32_t im = 0, ris = 0;
  std::deque<std::uint8_t> rx, tx;
  Nanos shiftEnd = kNever;     // end of the character in the transmit shift register
  Nanos rxTimeoutAt = kNever;  // 32 bit times after the last character received
  // The terminal's line into the receive pin: bytes and the time their stop bit ends.
  std::deque<std::pair<Nanos, std::uint8_t>> line;
  Nanos lineFree = 0;
  std::string transmitted;  // every byte given to UARTCharPut
  std::string terminal;     // what the terminal got and the front end has not taken yet
  std::string lost;         // typed or injected bytes the FIFO never held

  std::size_t depth() const { return fifos ? kFifoDepth : 1; }
};

struct SsiState {
  static constexpr std::size_t kFifoDepth = 8;
  static constexpr std::uint32_t kRxOverrun = 0x1;
  bool configured = false;
  bool enabled = false;   // SSE
  bool loopback = false;  // LBM
  bool slaveOutputOff = false;
  std::uint32_t cr0 = 0, cpsr = 0, width = 0, ris = 0, im = 0;
  std::deque<std::uint32_t> tx, rx;
  Nanos shiftEnd = kNever;
  std::uint32_t shifting = 0;
  std::vector<std::uint32_t> lost;
};

struct TimerState {
  static constexpr std::uint32_t kTimeoutA = 0x1;
  static constexpr std::uint32_t kSourcesA = 0x1F, kSourcesB = 0xF00;
  bool configured = false;
  bool periodic = false;
  bool enabledA = false;
  std::uint32_t loadA = 0xFFFFFFFFu;
  std::uint32_t imr = 0, ris = 0;
  Nanos deadline = kNever;
};

// One bit per vector entry, so finding the next interrupt is a few word operations.
class EntryBits {
 public:
  bool test(unsigned entry) const { return ((words_[entry / 64] >> (entry % 64)) & 1u) != 0; }
  void set(unsigned entry, bool on) {
    const std::uint64_t bit = std::uint64_t{1} << (entry % 64);
    words_[entry / 64] = on ? (words_[entry / 64] | bit) : (words_[entry / 64] & ~bit);
  }
  // Lowest entry set in both, 0 for none.
  static unsigned firstCommon(const EntryBits& a, const EntryBits& b) {
    for (unsigned w = 0; w < a.words_.size(); ++w) {
      if (const std::uint64_t both = a.words_[w] & b.words_[w]; both != 0) {
        return w * 64 + static_cast<unsigned>(__builtin_ctzll(both));
      }
    }
    return 0;
  }

 private:
  std::array<std::uint64_t, (kVectorCount + 63) / 64> words_{};
};

struct NvicState {
  EntryBits enabled, pending;
  std::array<bool, kVectorCount> level{};
  bool primask = false;  // interrupts are not masked at reset
  unsigned active = 0;
  Nanos activeSince = 0;
};

// ---- the record ---------------------------------------------------------------------------------

enum class Note : std::uint8_t { call, lostOverrun, lostReceiverOff, unsentNoPin, lostSsi, fault };

struct RecordEntry {
  Note note = Note::call;
  const char* name = "";
  std::uint8_t argc = 0;
  std::array<std::uint32_t, 6> args{};
};

// ---- the model ----------------------------------------------------------------------------------

class Model {
 public:
  Model();

  std::mutex mutex;  // guards everything below

  void resetState();

  // Time: `current` is the instant up to which every event has been processed.
  Nanos current = 0;
  Nanos readClock();
  // The next instant at which something happens by itself (kNever for none).
  Nanos nextEvent() const;
  void advanceTo(Nanos target);
  void moveToNow() { advanceTo(readClock()); }

  // Interrupt controller.
  void updateLines();
  unsigned deliverable() const;
  void take(unsigned entry);
  void exceptionReturn();

  // Delivery: runs the exception-entry loop; the caller holds no lock and has the signal blocked
  // (core thread) or is the manual-mode test thread.
  void dispatchLoop();
  // Ends or parks the run where it must; `lock` is the caller's, released before a park.
  void checkStops(std::unique_lock<std::mutex>& lock);
  [[noreturn]] void park(std::unique_lock<std::mutex>& lock);

  // Strictness.
  const Peripheral& require(Kind kind, std::uint32_t base, const char* op);
  [[noreturn]] void fault(int code, const std::string& text);
  bool gateOpen(std::uint32_t peripheral) const;

  // Record.
  void recordCall(const char* name, std::initializer_list<std::uint32_t> args);
  void recordNote(Note note, const char* what, std::uint32_t value);
  std::vector<std::string> formattedRecord() const;

  // Peripheral rules shared by the operations and the event loop.
  UartState& uart(std::uint32_t base, const char* op);
  Nanos uartCharTime(const UartState& u) const;
  Nanos bitsTime(const UartState& u, std::uint32_t bits) const;
  void uartReceive(unsigned port, std::uint8_t byte, bool fromLine);
  void uartTxStart(UartState& u);
  void uartAfterRead(UartState& u);
  bool uartPinsRouted(unsigned port, unsigned pin) const;
  void ssiStart();
  Nanos ssiFrameTime() const;
  void timerArm();
  Nanos timerPeriod() const;
  void lineQueue(unsigned port, Nanos at, std::string_view bytes);

  SysCtlState sys;
  GpioState gpio;
  std::array<UartState, kUartCount> uarts;
  SsiState ssi;
  TimerState timer;
  NvicState nvic;

  bool recording = true;
  std::vector<RecordEntry> record;
  std::string faultText;

  // Manual-mode delivery.
  const Vector* vectors = nullptr;
  bool dispatching = false;

  // Simulation.
  struct Core {
    bool registered = false;
    pthread_t thread{};
    clockid_t clock{};
    Nanos cpuStart = 0;
    double speed = 1.0;
  } core;
  std::optional<Nanos> endAt;
  Nanos horizon = kNever;  // nothing external happens after it
  bool halted = false;
  std::condition_variable haltedChanged;
  std::function<void(const ExitReport&)> onExit;
  const char* waitingOn = nullptr;  // what a blocking operation waits for, for the hang message

 private:
  struct Due {
    Nanos when = kNever;
    int source = -1;
    unsigned index = 0;
  };
  Due firstDue() const;
  void runEvent(int source, unsigned index);
};

Model& model();

// ---- entering the model -------------------------------------------------------------------------

// This thread runs the firmware; and how deep it is in sections that block the interrupt signal
// (the signal handler counts as one).
extern thread_local bool tlsCoreThread;
extern thread_local int tlsSignalDepth;

// Blocks the interrupt signal on the core thread for its lifetime (nested uses are free), and can
// raise the signal to this thread just before unblocking, so a deliverable interrupt is taken
// before the firmware's next instruction.
class SignalBlock {
 public:
  SignalBlock();
  ~SignalBlock();
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;
  bool outermost() const { return outermost_; }
  void raiseOnExit() { raise_ = true; }

 private:
  sigset_t previous_{};
  bool outermost_ = false;
  bool raise_ = false;
};

// The model lock, safe on every thread: taken only with the signal blocked on the core thread.
class Lock {
 public:
  Lock();
  Model& m;

 private:
  SignalBlock block_;
  std::unique_lock<std::mutex> lock_;
};

// A driver operation: the lock, time moved to now, and on the way out the interrupt lines updated
// and whatever became deliverable taken (signal on the core thread, direct call in manual mode).
class Entry {
 public:
  Entry();
  ~Entry();
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  Model& m;

 private:
  SignalBlock block_;
  std::unique_lock<std::mutex> lock_;
};

// Spins for one pass of a blocking wait; the core's CPU time is the clock, so it must not sleep.
void waitPass();

// A driver operation that blocks: recorded once, then tried under an Entry until `attempt` says it
// is done. Between tries the core spins one wait pass outside the lock, so time and interrupts go
// on; inside a handler the wait is named, for the message if the core parks there.
template <typename Attempt>
void blockingCall(const char* name, std::initializer_list<std::uint32_t> args, const char* waitsFor,
                  Attempt attempt) {
  for (bool first = true;; first = false) {
    {
      Entry e;
      if (first)
        e.m.recordCall(name, args);
      if (attempt(e.m)) {
        e.m.waitingOn = nullptr;
        return;
      }
      if (e.m.nvic.active != 0)
        e.m.waitingOn = waitsFor;
    }
    waitPass();
  }
}

std::string hex(std::uint32_t value);

}  // namespace hostchip::detail
