// The rules of the part that the chip model enforces, one table row per rule: a short sequence of
// bus operations on a fresh chip, the last of which must stop the run with the given kind and a
// message that names the register and the value.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "bus_ops.h"
#include "chip/chip.h"
#include "chip/sysctl.h"

namespace {

using namespace bus;
using namespace part;
using sim::StopKind;

struct Rule {
  const char* name;
  Ops ops;
  StopKind kind;
  std::string pattern;  // searched for in the stop's message
};

void PrintTo(const Rule& rule, std::ostream* out) {
  *out << rule.name;
}

std::string hexText(std::uint32_t value) {
  char text[12];
  (void)std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// "0x9 written to UART0 IBRD (0x4000c024)", as a pattern.
std::string written(std::uint32_t value, const char* reg, std::uint32_t address) {
  return hexText(value) + " written to " + reg + " \\(" + hexText(address) + "\\)";
}

const char* kindName(StopKind kind) {
  switch (kind) {
    case StopKind::busFault:
      return "busFault";
    case StopKind::violation:
      return "violation";
    case StopKind::notModelled:
      return "notModelled";
    case StopKind::parked:
      return "parked";
    case StopKind::hung:
      return "hung";
  }
  return "?";
}

class Strictness : public ::testing::TestWithParam<Rule> {};

TEST_P(Strictness, LastOperationStopsTheRun) {
  const Rule& rule = GetParam();
  sim::Chip chip;
  for (std::size_t i = 0; i < rule.ops.size(); ++i) {
    const bool last = i + 1 == rule.ops.size();
    try {
      apply(chip, rule.ops[i]);
    } catch (const sim::Stop& stop) {
      ASSERT_TRUE(last) << "operation " << i << " (" << rule.ops[i]
                        << ") stopped early: " << stop.what();
      EXPECT_EQ(kindName(stop.kind()), std::string(kindName(rule.kind))) << stop.what();
      EXPECT_TRUE(std::regex_search(stop.what(), std::regex(rule.pattern)))
          << "message: " << stop.what() << "\npattern: " << rule.pattern;
      return;
    }
  }
  FAIL() << "the last operation (" << rule.ops.back() << ") went through";
}

// The crystal's start time is the board's, so it comes from the model.
constexpr sim::Picos kCrystalStart = sim::Sysctl::kCrystalStart;

const Ops kUart0Gate = gates(kGateUart0);
const Ops kSsi0Enabled =
    gates(kGateSsi0) + Ops{write(CPSR, 2), write(CR0, cr0(8, 7)), write(CR1, kSse)};
const Ops kTimer0Running =
    gates(kGateTimer0) + Ops{write(TAMR, kPeriodic), write(TAILR, 1000), write(TCTL, kTaEn)};

INSTANTIATE_TEST_SUITE_P(
    Rules, Strictness,
    ::testing::Values(
        // ---- the bus ----
        Rule{"GateClosedWrite",
             {write(UART0 + UCTL, 0x301)},
             StopKind::busFault,
             written(0x301, "UART0 CTL", UART0 + UCTL) + " before its clock gate is open"},
        Rule{"GateClosedRead",
             {read(SR)},
             StopKind::busFault,
             "read of SSI0 SR \\(0x4000800c\\) before its clock gate is open"},
        Rule{"WithinThreeClocksOfOpening",
             {write(RCGC1, kGateUart0), clocks(kGateDelayClocks - 1), write(UART0 + IBRD, 8)},
             StopKind::busFault,
             written(8, "UART0 IBRD", UART0 + IBRD) + " within 3 system clocks of opening"},
        Rule{"SameInstantAsOpening",
             {write(RCGC1, kGateTimer0), write(TAILR, 5)},
             StopKind::busFault,
             written(5, "TIMER0 TAILR", TAILR) + " within 3 system clocks of opening"},
        Rule{"NothingAtThatAddress",
             {write(0x40002000u, 0x5)},
             StopKind::busFault,
             "0x5 written to 0x40002000: nothing answers at that address"},
        Rule{"BlockTheModelLacks",
             {write(0x40005400u, 0xff)},
             StopKind::notModelled,
             "0xff written to 0x40005400: the part has GPIO B there"},
        Rule{"RegisterTheModelLacks",
             {write(GPIOA + 0x3FCu, 0x1)},
             StopKind::notModelled,
             "0x1 written to GPIO A offset 0x3fc \\(0x400043fc\\)"},
        Rule{"ReservedRccBit",
             {write(RCC, kRccReset | 0x2u)},
             StopKind::violation,
             written(kRccReset | 0x2u, "SYSCTL RCC", RCC) + ": reserved bits 0x2 "},
        Rule{"ReservedUartControlBit",
             kUart0Gate + Ops{write(UART0 + UCTL, kTxe | kRxe | (1u << 12))}, StopKind::violation,
             written(kTxe | kRxe | (1u << 12), "UART0 CTL", UART0 + UCTL) +
                 ": reserved bits 0x1000 "},
        Rule{"SetEnableOfReservedInterrupt64",
             {write(ISER0 + 8, 0x1)},
             StopKind::violation,
             written(1, "NVIC ISER2", ISER0 + 8) + ": bits 0x1 are reserved"},
        Rule{"ReadOnlyRegister", kUart0Gate + Ops{write(UART0 + UFR, 0)}, StopKind::violation,
             written(0, "UART0 FR", UART0 + UFR) + ": the register is read-only"},
        // ---- system control ----
        Rule{"MainOscillatorSelectedAtOnce",
             {write(RCC, rcc(kOscMain, false))},
             StopKind::violation,
             written(rcc(kOscMain, false), "SYSCTL RCC", RCC) +
                 ": the main oscillator is selected before it runs"},
        Rule{"MainOscillatorSelectedJustBeforeItRuns",
             {write(RCC, rcc(kOscInternal, false)), advance(kCrystalStart - 1),
              write(RCC, rcc(kOscMain, false))},
             StopKind::violation,
             written(rcc(kOscMain, false), "SYSCTL RCC", RCC) +
                 ": the main oscillator is selected before it runs"},
        Rule{"PllSelectedWhilePoweredDown",
             {write(RCC, kRccReset & ~kBypass)},
             StopKind::violation,
             written(kRccReset & ~kBypass, "SYSCTL RCC", RCC) + ": the PLL is selected"},
        Rule{"PllInUse",
             {write(RCC, kRccReset & ~(kBypass | kPwrDn))},
             StopKind::notModelled,
             written(kRccReset & ~(kBypass | kPwrDn), "SYSCTL RCC", RCC) +
                 ": the PLL as the system clock"},
        Rule{"Rcc2InUse",
             {write(RCC2, kRcc2Reset | kUseRcc2)},
             StopKind::notModelled,
             written(kRcc2Reset | kUseRcc2, "SYSCTL RCC2", RCC2) + ": USERCC2"},
        // ---- UART ----
        Rule{"IbrdWhileEnabled", kUart0Gate + uart0Running() + Ops{write(UART0 + IBRD, 9)},
             StopKind::violation, written(9, "UART0 IBRD", UART0 + IBRD) + ": .*UARTEN"},
        Rule{"FbrdWhileEnabled", kUart0Gate + uart0Running() + Ops{write(UART0 + FBRD, 45)},
             StopKind::violation, written(45, "UART0 FBRD", UART0 + FBRD) + ": .*UARTEN"},
        Rule{"LcrhWhileEnabled", kUart0Gate + uart0Running() + Ops{write(UART0 + LCRH, 0x60)},
             StopKind::violation, written(0x60, "UART0 LCRH", UART0 + LCRH) + ": .*UARTEN"},
        Rule{"EnabledWithNoDivisor", kUart0Gate + Ops{write(UART0 + UCTL, kUartOn)},
             StopKind::violation,
             written(kUartOn, "UART0 CTL", UART0 + UCTL) + ": .*before any LCRH write"},
        Rule{"EnabledWithDivisorsNotLatched",
             kUart0Gate +
                 Ops{write(UART0 + IBRD, 8), write(UART0 + FBRD, 44), write(UART0 + UCTL, kUartOn)},
             StopKind::violation,
             written(kUartOn, "UART0 CTL", UART0 + UCTL) + ": .*before any LCRH write"},
        // ---- SSI ----
        Rule{"Cr0WhileEnabled", kSsi0Enabled + Ops{write(CR0, cr0(8, 3))}, StopKind::violation,
             written(cr0(8, 3), "SSI0 CR0", CR0) + ": .*disabled"},
        Rule{"CpsrWhileEnabled", kSsi0Enabled + Ops{write(CPSR, 4)}, StopKind::violation,
             written(4, "SSI0 CPSR", CPSR) + ": .*disabled"},
        Rule{"OddPrescaler", gates(kGateSsi0) + Ops{write(CPSR, 3)}, StopKind::violation,
             written(3, "SSI0 CPSR", CPSR) + ": the prescaler must be even"},
        Rule{"PrescalerTooSmall", gates(kGateSsi0) + Ops{write(CPSR, 0)}, StopKind::violation,
             written(0, "SSI0 CPSR", CPSR) + ": the prescaler must be even, from 2"},
        // ---- timer ----
        Rule{"TimerCfgWhileEnabled", kTimer0Running + Ops{write(TCFG, 0)}, StopKind::violation,
             written(0, "TIMER0 CFG", TCFG) + ": .*stopped"},
        Rule{"TimerTamrWhileEnabled", kTimer0Running + Ops{write(TAMR, kOneShot)},
             StopKind::violation, written(kOneShot, "TIMER0 TAMR", TAMR) + ": .*stopped"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
