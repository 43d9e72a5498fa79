// Register sequences in the everyday styles of firmware for the part written elsewhere, which the
// part runs as intended, as data: each core's tests run them and expect them to run with exactly
// the cautions listed (things the part tolerates) and, where they send, the bytes listed.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bus_ops.h"
#include "chip/chip.h"
#include "console_capture.h"

namespace bus {

struct Sequence {
  const char* name;
  Ops ops;
  std::vector<sim::Caution> cautions;  // in any order
  const char* terminal = nullptr;      // what the console terminal shows in the end, if checked
};

inline void PrintTo(const Sequence& s, std::ostream* out) {
  *out << s.name;
}

// Runs `s` on `chip`, each operation through `apply`: no stop, only the cautions listed, the
// bytes listed on the terminal.
inline void expectItRunsAsOnThePart(sim::Chip& chip, const Sequence& s,
                                    const std::function<void(const Op&)>& apply) {
  const ConsoleCapture console(chip);
  for (std::size_t i = 0; i < s.ops.size(); ++i) {
    try {
      apply(s.ops[i]);
    } catch (const sim::Stop& stop) {
      FAIL() << "operation " << i << " (" << s.ops[i] << ") stopped the run: " << stop.what();
    }
  }
  for (std::size_t k = 0; k < sim::kCautionKinds; ++k) {
    const auto kind = static_cast<sim::Caution>(k);
    EXPECT_EQ(chip.findings.count(kind),
              static_cast<std::uint64_t>(std::count(s.cautions.begin(), s.cautions.end(), kind)))
        << sim::cautionName(kind) << "; " << chip.findings.summary();
  }
  if (s.terminal != nullptr) {
    while (!chip.transmittersIdle())
      chip.advanceTo(chip.nextEvent());
    EXPECT_EQ(console.bytes(), s.terminal);
  }
}

namespace foreign {

using namespace part;
using sim::Caution;

// A character at 115200 baud with room to spare: 10 bits of 8.68 us.
inline constexpr sim::Picos kCharacter = 100 * sim::kMicrosecond;

inline const Ops kConsoleGates = gates(kGateUart0, kGateGpioA) + consolePins();

// Wait until the UART is not busy, clear FEN, clear UARTEN, write the divisors, the line
// settings, enable: the order the part's documentation gives for a (re)configuration.
inline const Ops kUsualUartSetUp = {read(UART0 + UFR),
                                    write(UART0 + LCRH, 0),
                                    write(UART0 + UCTL, kUartCtlReset),
                                    write(UART0 + IBRD, 8),
                                    write(UART0 + FBRD, 44),
                                    write(UART0 + LCRH, kLcrh8N1Fifo),
                                    write(UART0 + UCTL, kUartCtlReset | kUartEn)};

// Every line of every register ICTR reports, cleared with all ones.
inline Ops clearAllBanks(std::uint32_t first) {
  Ops ops{read(ICTR)};
  for (unsigned bank = 0; bank < kInterruptBanks; ++bank)
    ops.push_back(write(first + 4 * bank, 0xFFFFFFFFu));
  return ops;
}
// The registers where some bits belong to interrupts the part lacks: 64-67 and 72-91, 115, and
// everything after 138.
inline const std::vector<Caution> kBanksWithGaps(3, Caution::noSource);

// The PLL at 80 MHz through RCC2, field by field as register-level code sets it: RCC2 in use,
// bypassed while it is set up, the PLL from the internal oscillator, powered up, 400 MHz divided
// by 5; the lock polled; the bypass cleared.
inline Ops pllAt80MHz() {
  Ops ops{read(RCC2),
          write(RCC2, kRcc2Reset | kUseRcc2),
          write(RCC2, kRcc2Reset | kUseRcc2 | kBypass2),
          read(RCC),
          write(RCC, (kRccReset & ~kXtalMask) | kXtal16MHz),
          write(RCC2, (kRcc2Reset | kUseRcc2 | kBypass2) & ~kPwrDn2),
          write(RCC2, ((kRcc2Reset | kUseRcc2 | kBypass2) & ~kPwrDn2) | kDiv400),
          write(RCC2, rcc2Div400(kOscInternal, 4, true))};
  for (int poll = 0; poll < 12; ++poll)
    ops.push_back(advance(10 * sim::kMicrosecond)), ops.push_back(read(RIS));
  ops.push_back(write(RCC2, rcc2Div400(kOscInternal, 4, false)));
  return ops;
}

// Port F's LEDs (PF1-PF3) and buttons (PF0, PF4) set up the usual way: gate, unlock, commit
// PF0-PF4, outputs, pull-ups, digital; a LED lit through the masked data address. (The clocks
// between stand for the 2 a load or store takes on the part.)
inline const Ops kPortFSetUp = {read(RCGC2),
                                clocks(2),
                                write(RCGC2, kGateGpioF),
                                clocks(2),
                                read(RCGC2),
                                clocks(2),
                                write(GPIOF + GLOCK, kUnlockKey),
                                write(GPIOF + GCR, 0x1F),
                                write(GPIOF + GAMSEL, 0),
                                write(GPIOF + GPCTL, 0),
                                write(GPIOF + GDIR, 0x0E),
                                write(GPIOF + GAFSEL, 0),
                                write(GPIOF + GPUR, 0x11),
                                write(GPIOF + GDEN, 0x1F),
                                write(GPIOF + gdata(0x0E), 0x04)};

inline const Ops kSsi0Running =
    gates(kGateSsi0) + Ops{write(CPSR, 2), write(CR0, cr0(8, 7)), write(CR1, kSse | kLoopback)};

}  // namespace foreign

inline const std::vector<Sequence>& foreignSequences() {
  using namespace foreign;
  static const std::vector<Sequence> all = {

      // Its first LCRH write comes before any divisor: harmless with the UART disabled.
      Sequence{
          "UartSetUpInTheUsualOrder",
          kConsoleGates + kUsualUartSetUp + Ops{write(UART0 + UDR, 'O'), write(UART0 + UDR, 'K')},
          {},
          "OK"},
      // FEN is cleared while UARTEN is still set, once BUSY has cleared: nothing is garbled.
      Sequence{"UartReconfiguredWhileRunningAndIdle",
               kConsoleGates + uart0Running() + Ops{write(UART0 + UDR, 'A'), advance(kCharacter)} +
                   kUsualUartSetUp + Ops{write(UART0 + UDR, 'B')},
               {Caution::whileEnabled},
               "AB"},
      // New divisors latched by an LCRH write while enabled and idle time the next character:
      // half the rate, which the terminal cannot read.
      Sequence{"UartDivisorsChangedWhileEnabledAndIdle",
               kConsoleGates + uart0Running() +
                   Ops{write(UART0 + UDR, 'A'), advance(kCharacter), write(UART0 + IBRD, 17),
                       write(UART0 + FBRD, 24), write(UART0 + LCRH, kLcrh8N1Fifo),
                       write(UART0 + UDR, 'B')},
               {Caution::whileEnabled, Caution::whileEnabled, Caution::whileEnabled},
               "A\xEF\xBF\xBD"},
      Sequence{"Uart0ClearsEverySource",
               gates(kGateUart0) + Ops{write(UART0 + UICR, 0xFFFFFFFFu)},
               {Caution::noSource}},
      Sequence{"Timer0ClearsEverySource",
               gates(kGateTimer0) + Ops{write(TICR, 0xFFFFFFFFu)},
               {Caution::noSource}},
      Sequence{"Ssi0ClearsEverySource",
               gates(kGateSsi0) + Ops{write(SICR, 0xFFFFFFFFu)},
               {Caution::noSource}},
      Sequence{"EveryInterruptDisabled", clearAllBanks(ICER0), kBanksWithGaps},
      Sequence{"EveryInterruptUnpended", clearAllBanks(ICPR0), kBanksWithGaps},
      // Priority bits the part lacks read as zero and ignore writes.
      Sequence{"PriorityWrittenAllOnes", {write(IPR0, 0xFFFFFFFFu)}, {}},
      // The gate read back, then the block's first access: a store and a load of 2 clocks
      // each on the part put that access 4 clocks after the gate opened.
      Sequence{"GateReadBackThenTheFirstAccess",
               {read(RCGC2), clocks(2), write(RCGC2, kGateGpioA), clocks(2), read(RCGC2), clocks(2),
                read(AFSEL)},
               {}},
      // CPSR written with its reset value while the port is off, then set up properly.
      Sequence{"SsiPrescalerClearedBeforeItsSetUp",
               gates(kGateSsi0) + Ops{write(CR1, 0), write(CPSR, 0), write(CPSR, 2),
                                      write(CR0, cr0(8, 7)), write(CR1, kSse)},
               {}},
      Sequence{"SsiReconfiguredWhileEnabledAndIdle",
               kSsi0Running + Ops{write(SDR, 0x5A), clocks(200), write(CPSR, 4),
                                  write(CR0, cr0(8, 3)), write(SDR, 0xA5)},
               {Caution::whileEnabled, Caution::whileEnabled}},
      // Then UART0 at 115200 baud from 80 MHz: 43 + 26/64.
      Sequence{"PllAt80MHzThenTheConsole",
               pllAt80MHz() + kConsoleGates +
                   Ops{write(UART0 + UCTL, 0), write(UART0 + IBRD, 43), write(UART0 + FBRD, 26),
                       write(UART0 + LCRH, kLcrh8N1Fifo), write(UART0 + UCTL, kUartOn),
                       write(UART0 + UDR, 'O'), write(UART0 + UDR, 'K')},
               {},
               "OK"},
      // A 1 ms delay polled on COUNTFLAG, at 16 MHz.
      Sequence{"SysTickPolledDelay",
               {write(STCTRL, 0), write(STRELOAD, 15'999), write(STCURRENT, 0),
                write(STCTRL, kStEnable | kStSystemClock), read(STCTRL), advance(sim::kMillisecond),
                read(STCTRL), write(STCTRL, 0)},
               {}},
      Sequence{"PortFLedsAndButtons",
               kPortFSetUp + Ops{read(GPIOF + gdata(0x11)), write(GPIOF + GIS, 0),
                                 write(GPIOF + GIBE, 0), write(GPIOF + GIEV, 0),
                                 write(GPIOF + GICR, 0x11), write(GPIOF + GIM, 0x11),
                                 write(ISER0, 1u << 30)},
               {}},
      // A LED toggled through the peripherals' bit-band alias of the data register.
      Sequence{"LedThroughTheBitBandAlias",
               kPortFSetUp + Ops{write(bitBand(GPIOF + gdata(0xFF), 1), 1),
                                 write(bitBand(GPIOF + gdata(0xFF), 2), 0)},
               {}},
      // Timer 2 as two 16-bit halves: A periodic every 1 ms (prescaled by 16), B a one-shot
      // counting up.
      Sequence{"TimerSplitInTwoHalves",
               gates(timerGate(2)) +
                   Ops{write(timerBase(2) + TM_CTL, 0), write(timerBase(2) + TM_CFG, kCfg16),
                       write(timerBase(2) + TM_TAMR, kPeriodic),
                       write(timerBase(2) + TM_TBMR, kOneShot | kCountUp),
                       write(timerBase(2) + TM_TAPR, 15), write(timerBase(2) + TM_TAILR, 999),
                       write(timerBase(2) + TM_TBILR, 50'000),
                       write(timerBase(2) + TM_IMR, kTimeoutA | kTimeoutB),
                       write(timerBase(2) + TM_CTL, kTaEn | kTbEn), advance(sim::kMillisecond),
                       write(timerBase(2) + TM_ICR, kTimeoutA | kTimeoutB)},
               {}},
      Sequence{"TimerReconfiguredAfterStopping",
               gates(kGateTimer0) + Ops{write(TAMR, kPeriodic), write(TAILR, 100),
                                        write(TCTL, kTaEn), clocks(250), write(TCTL, 0),
                                        write(TCFG, 0), write(TAMR, kOneShot), write(TCTL, kTaEn)},
               {}}};
  return all;
}

}  // namespace bus
