// The register table: what every register reads after reset, and what the part keeps of a write
// it tolerates only in part (reserved bits, bits naming no source, a read-only register, a write
// without its key), so that a run that goes on after a caution goes on as the part would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus_ops.h"
#include "chip/chip.h"

namespace {

using namespace bus;
using namespace part;

struct ResetCase {
  const char* name;
  std::uint32_t address;
  std::uint32_t value;
};

void PrintTo(const ResetCase& c, std::ostream* out) {
  *out << c.name;
}

class ResetValue : public ::testing::TestWithParam<ResetCase> {};

// Peeked, so that no clock gate has to be open.
TEST_P(ResetValue, IsThePartsAfterReset) {
  const ResetCase& c = GetParam();
  sim::Chip chip;
  EXPECT_EQ(chip.peek(c.address), c.value) << std::hex << c.address;
  // And again after a reset that follows a run which changed it.
  chip.write(RCGC1, kGateUart0 | kGateSsi0 | kGateTimer0);
  chip.write(RCGC2, kGateGpioA);
  chip.advanceTo(sim::kMillisecond);
  run(chip, consolePins() + uart0Running() +
                Ops{write(UART0 + UDR, 'A'), write(CPSR, 2), write(TAILR, 5), write(CR1, kSse)});
  chip.reset();
  EXPECT_EQ(chip.peek(c.address), c.value) << std::hex << c.address;
}

INSTANTIATE_TEST_SUITE_P(
    Registers, ResetValue,
    ::testing::Values(
        ResetCase{"Rcc", RCC, kRccReset}, ResetCase{"Rcc2", RCC2, kRcc2Reset},
        ResetCase{"Rcgc1", RCGC1, 0}, ResetCase{"Pctl", PCTL, kPctlReset},
        ResetCase{"UartFlags", UART0 + UFR, kRxEmpty | kTxEmpty},
        ResetCase{"UartControl", UART0 + UCTL, kUartCtlReset},
        ResetCase{"UartFifoLevels", UART0 + UIFLS, kUartIflsReset},
        ResetCase{"UartLineControl", UART0 + LCRH, 0}, ResetCase{"SsiStatus", SR, kSsiSrReset},
        ResetCase{"SsiRaw", SRIS, kSsiRisReset}, ResetCase{"SsiPrescaler", CPSR, 0},
        ResetCase{"TimerLoad", TAILR, 0xFFFFFFFFu}, ResetCase{"TimerCount", TAR, 0xFFFFFFFFu},
        ResetCase{"TimerValue", TAV, 0xFFFFFFFFu},
        ResetCase{"InterruptBanks", ICTR, kInterruptBanks - 1}, ResetCase{"Cpuid", CPUID, kCpuid},
        ResetCase{"ApplicationControl", AIRCR, kAircrReads},
        ResetCase{"ConfigurationControl", CCR, kCcrReset},
        ResetCase{"FloatingPointContext", FPCCR, kAspen | kLspen},
        // The debug port's pins, PC0-PC3, are its own after reset, pulled up.
        ResetCase{"DebugPinsHandedToTheDebugPort", GPIOC + GAFSEL, 0x0Fu},
        ResetCase{"DebugPinsDigital", GPIOC + GDEN, 0x0Fu},
        ResetCase{"DebugPinsPulledUp", GPIOC + GPUR, 0x0Fu},
        ResetCase{"DebugPinsFunction", GPIOC + GPCTL, 0x00001111u},
        ResetCase{"PortLocked", GPIOF + GLOCK, 1u}, ResetCase{"PortDrive", GPIOF + GDR2R, 0xFFu},
        ResetCase{"TimerBLoad", timerBase(3) + TM_TBILR, 0xFFFFu},
        ResetCase{"SysTickControl", STCTRL, 0u}),
    [](const auto& test) { return std::string(test.param.name); });

// The model's own consistency: every row's reset value is what the block reads after reset,
// status registers (computed from the block's state) included.
TEST(RegisterTable, EveryRegisterReadsItsRowsResetValueAfterReset) {
  sim::Chip chip;
  std::vector<const sim::Peripheral*> blocks = {&chip.sysctl, &chip.ssi0, &chip.systick,
                                                &chip.nvic,   &chip.fpu,  &chip.core};
  for (const sim::Uart& u : chip.uarts)
    blocks.push_back(&u);
  for (const sim::Gpio& port : chip.gpio)
    blocks.push_back(&port);
  for (const sim::Timer& t : chip.timers)
    blocks.push_back(&t);
  for (const sim::Peripheral* block : blocks) {
    for (const sim::Register& r : block->registers()) {
      EXPECT_EQ(chip.peek(block->base() + r.offset), r.reset) << block->describe(r);
      EXPECT_EQ(r.modelled & ~r.writable, 0u) << block->describe(r) << ": modelled, not writable";
      if ((r.writable & ~r.modelled) != 0) {
        EXPECT_NE(r.unmodelled, nullptr) << block->describe(r) << ": says nothing of its bits";
      }
    }
  }
}

struct KeepCase {
  const char* name;
  Ops ops;                // the last one is a write the part takes only in part
  std::uint32_t address;  // then read back
  std::uint32_t value;
};

void PrintTo(const KeepCase& c, std::ostream* out) {
  *out << c.name;
}

class WhatTheWriteLeaves : public ::testing::TestWithParam<KeepCase> {};

TEST_P(WhatTheWriteLeaves, IsWhatThePartKeeps) {
  const KeepCase& c = GetParam();
  sim::Chip chip;
  run(chip, c.ops);
  EXPECT_EQ(chip.peek(c.address), c.value) << std::hex << c.address;
}

INSTANTIATE_TEST_SUITE_P(
    Writes, WhatTheWriteLeaves,
    ::testing::Values(
        KeepCase{"ReservedRccBitStaysAsItWas", {write(RCC, kRccReset | 0x2u)}, RCC, kRccReset},
        KeepCase{"OddPrescalerLosesBitZero", gates(kGateSsi0) + Ops{write(CPSR, 0x0Bu)}, CPSR,
                 0x0Au},
        KeepCase{"ReadOnlyFlagsStayTheFlags", gates(kGateUart0) + Ops{write(UART0 + UFR, 0)},
                 UART0 + UFR, kRxEmpty | kTxEmpty},
        KeepCase{"SetEnableOfEveryLineEnablesThoseThePartHas",
                 {write(ISER0 + 8, 0xFFFFFFFFu)},
                 ISER0 + 8,
                 kBank2Lines},
        KeepCase{"ClearEnableOfEveryLineDisablesThemAll",
                 {write(ISER0 + 12, 0xFFFFFFFFu), write(ICER0 + 12, 0xFFFFFFFFu)},
                 ISER0 + 12,
                 0},
        KeepCase{
            "AircrWithoutItsKeyChangesNothing", {write(AIRCR, 0x00000300u)}, AIRCR, kAircrReads}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ClearOfEverySource, ClearsTheRaisedOnes) {
  sim::Chip chip;
  run(chip, gates(kGateUart0, kGateGpioA) + consolePins() + uart0Running() +
                Ops{type('x'), advance(sim::kMillisecond)});
  ASSERT_EQ(chip.read(UART0 + URIS), kUartRxTimeoutInt) << "one byte waits past the time-out";
  chip.write(UART0 + UICR, 0xFFFFFFFFu);
  EXPECT_EQ(chip.read(UART0 + URIS), 0u);
  EXPECT_EQ(chip.findings.count(sim::Caution::noSource), 1u);
}

}  // namespace
