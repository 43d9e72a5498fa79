// System control: what the chip has (DC1, DC2, DC4), the clock (RCC and RCC2: the oscillators,
// the PLL with its power-down and lock, the system divider) and the legacy clock gates (RCGC0 to
// RCGC2).
#pragma once

#include <array>
#include <cstdint>

#include "chip/peripheral.h"

namespace sim {

// A clock gate: register index (0..2 for RCGC0..2) and bit.
struct Gate {
  unsigned index;
  unsigned bit;
};

class Sysctl : public Peripheral {
 public:
  static constexpr std::uint32_t kBase = 0x400FE000u;
  static constexpr std::uint32_t kInternalHz = 16'000'000;
  static constexpr std::uint32_t kCrystalHz = 16'000'000;  // the board's crystal
  // The XTAL value that names the board's crystal.
  static constexpr std::uint32_t kCrystalXtal = 0x15;
  static constexpr std::uint32_t kPllHz = 400'000'000;
  // The fastest system clock the part runs at.
  static constexpr std::uint32_t kMaxClockHz = 80'000'000;
  // The crystal needs this long after MOSCDIS is cleared before the part reports it running.
  static constexpr Picos kCrystalStart = 2 * kMillisecond;
  // The PLL locks this long after it is powered up with its reference running (RIS bit 6).
  static constexpr Picos kPllLock = 100 * kMicrosecond;
  // A peripheral answers this many system clocks after its gate opens: judged in the chip's time,
  // so an access at time t answers when t is at least the opening write's time plus 3 periods of
  // the system clock. The core running the firmware decides t by its own count of clocks (the
  // emulated core: the instructions' clocks; the native core: 4 per register access).
  static constexpr std::uint32_t kGateDelayClocks = 3;

  explicit Sysctl(Chip& chip);

  void reset() override;
  std::uint32_t read(const Register& reg, bool effects) override;
  void write(const Register& reg, std::uint32_t value) override;
  Picos nextEvent() const override;
  void runEvent() override;

  std::uint32_t clockHz() const { return clockHz_; }
  bool gateOpen(Gate gate) const;
  // Open for long enough that the peripheral answers.
  bool gateReady(Gate gate) const;
  static std::string gateName(Gate gate);

 private:
  // What RCC and RCC2 together select: RCC2's fields once USERCC2 hands it the clock.
  struct Selected {
    unsigned source;  // OSCSRC or OSCSRC2
    bool bypass;      // the oscillator drives the clock, not the PLL
    bool pllOff;      // PWRDN or PWRDN2
  };
  static Selected selected(std::uint32_t rcc, std::uint32_t rcc2);
  void writeClock(const Register& reg, std::uint32_t rcc, std::uint32_t rcc2, std::uint32_t value);
  std::uint32_t clockFor(const Register& reg, std::uint32_t value, std::uint32_t rcc,
                         std::uint32_t rcc2) const;
  std::uint32_t oscillatorHz(const Register& reg, std::uint32_t value, unsigned source) const;
  // The PLL's lock, started or lost as its power and its reference come and go.
  void followPll();

  std::uint32_t rcc_ = 0, rcc2_ = 0, ris_ = 0;
  bool moscRunning_ = false;
  Picos moscUpAt_ = kNever;
  bool pllLocked_ = false;
  Picos pllLockAt_ = kNever;
  std::uint32_t clockHz_ = kInternalHz;
  Picos gateDelay_ = 0;  // kGateDelayClocks at clockHz_
  std::array<std::uint32_t, 3> rcgc_{};
  std::array<std::array<Picos, 32>, 3> openedAt_{};
};

}  // namespace sim
