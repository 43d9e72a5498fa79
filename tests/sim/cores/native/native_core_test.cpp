// The native core's delivery of interrupts, in-process, through a small vector table of test
// handlers: when an interrupt is taken, what the processor mask holds back, tail-chaining at
// equal priority, nesting at a higher one, and a level line still high at return. And the clocks
// it counts per access, as a clock gate sees them.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cores/costs.h"
#include "cores/native/native.h"
#include "hw/driver.h"
#include "part.h"
#include "session/board.h"

namespace {

using namespace part;
using sim::kFirstInterrupt;
using sim::Picos;

sim::Chip& chip() {
  return sim::session::board().chip;
}

std::vector<std::string> g_log;
// What the handler of interrupt 5 pends from inside (0: nothing).
std::uint32_t g_pendFromHandler = 0;
unsigned g_timerEntries = 0;
Picos g_timerEnteredAt = 0;

void note(const std::string& what) {
  g_log.push_back(what + " depth " + std::to_string(chip().exceptions.depth()));
}

void handler5() {
  note("enter 21");
  if (g_pendFromHandler != 0) {
    hwWrite32(ISPR0, g_pendFromHandler);
    (void)hwRead32(ISER0);  // one more access at which a nesting core would take it
  }
  note("leave 21");
}

void handler6() {
  note("enter 22");
  note("leave 22");
}

void handler7() {
  note("enter 23");
  note("leave 23");
}

// Clears its time-out only on the second entry: the first return leaves the line high.
void timerHandler() {
  if (++g_timerEntries == 1)
    g_timerEnteredAt = chip().now();
  else
    hwWrite32(TICR, kTimeoutA);
}

// When SysTick's first counts to 0 were taken; how often GPIO F's interrupt was.
std::vector<Picos> g_sysTicks;
unsigned g_portFEntries = 0;

void sysTickHandler() {
  g_sysTicks.push_back(chip().now());
}

void portFHandler() {
  ++g_portFEntries;
  hwWrite32(GPIOF + GICR, 0x10);
}

std::array<sim::native::Vector, sim::kExceptionCount> g_vectors = [] {
  std::array<sim::native::Vector, sim::kExceptionCount> table{};
  table[kSysTickException] = sysTickHandler;
  table[kFirstInterrupt + kGpioInterrupt[5]] = portFHandler;
  table[kFirstInterrupt + 5] = handler5;
  table[kFirstInterrupt + 6] = handler6;
  table[kFirstInterrupt + 7] = handler7;
  table[kFirstInterrupt + kTimer0AInterrupt] = timerHandler;
  return table;
}();

class Delivery : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::native::attachVectors(g_vectors.data());
    sim::native::reset();
    chip().record.enable(true);
    g_log.clear();
    g_pendFromHandler = 0;
    g_timerEntries = 0;
    g_timerEnteredAt = 0;
    g_sysTicks.clear();
    g_portFEntries = 0;
  }
  void TearDown() override { sim::native::attachVectors(nullptr); }
  // The record's events from the first "enter" on, and a mark for each access among them.
  static std::vector<std::string> trace() {
    std::vector<std::string> out;
    for (const sim::RecordEntry& e : chip().record.entries()) {
      if (e.kind == sim::RecordEntry::Kind::event && e.text.rfind("enter ", 0) == 0)
        out.push_back(e.text);
      else if (!out.empty())
        out.push_back(e.kind == sim::RecordEntry::Kind::event ? e.text : "access");
    }
    return out;
  }
};

TEST_F(Delivery, TakenAtTheAccessThatMakesItDeliverable) {
  hwWrite32(ISPR0, 1u << 5);
  EXPECT_TRUE(g_log.empty()) << "pending but not enabled";
  EXPECT_TRUE(chip().exceptions.pending(kFirstInterrupt + 5));
  hwWrite32(ISER0, 1u << 5);
  EXPECT_EQ(g_log, (std::vector<std::string>{"enter 21 depth 1", "leave 21 depth 1"}));
  EXPECT_FALSE(chip().exceptions.pending(kFirstInterrupt + 5));
  EXPECT_EQ(chip().exceptions.depth(), 0u);
}

TEST_F(Delivery, TimeOutDuringAnIdlePassIsTakenThere) {
  SysCtlPeripheralEnable(SYSCTL_PERIPH_TIMER0);
  TimerConfigure(TIMER0_BASE, TIMER_CFG_PERIODIC_32);
  TimerLoadSet(TIMER0_BASE, TIMER_A, 160000);
  TimerIntEnable(TIMER0_BASE, TIMER_INT_TIMEOUT_A);
  IntEnable(INT_NUM_TIMER0A);
  TimerEnable(TIMER0_BASE, TIMER_A);
  const Picos due = chip().now() + sim::clocksToPicos(160000, chip().clockHz());
  IdleSpin();
  ASSERT_GE(g_timerEntries, 1u);
  EXPECT_GE(g_timerEnteredAt, due);
  EXPECT_LE(g_timerEnteredAt, due + sim::clocksToPicos(sim::cores::kEntryClocks, chip().clockHz()));
}

TEST_F(Delivery, MaskHoldsAPendingOneBackAndUnmaskingTakesItAtOnce) {
  IntMasterDisable();
  hwWrite32(ISER0, 1u << 5);
  hwWrite32(ISPR0, 1u << 5);
  (void)hwRead32(ISER0);
  IdleSpin();
  EXPECT_TRUE(g_log.empty());
  EXPECT_TRUE(chip().exceptions.pending(kFirstInterrupt + 5));
  IntMasterEnable();
  EXPECT_EQ(g_log, (std::vector<std::string>{"enter 21 depth 1", "leave 21 depth 1"}));
}

TEST_F(Delivery, EqualPriorityNeverNestsAndTailChains) {
  hwWrite32(ISER0, (1u << 5) | (1u << 6));
  g_pendFromHandler = 1u << 6;
  hwWrite32(ISPR0, 1u << 5);
  EXPECT_EQ(g_log, (std::vector<std::string>{"enter 21 depth 1", "leave 21 depth 1",
                                             "enter 22 depth 1", "leave 22 depth 1"}));
  // From one return straight into the next handler, with no thread code in between.
  EXPECT_EQ(trace(), (std::vector<std::string>{"enter 21", "access", "access", "return 21",
                                               "enter 22", "return 22"}));
}

TEST_F(Delivery, HigherPriorityNests) {
  hwWrite32(IPR0 + 4, 0x00002000u);  // interrupt 5 at 0x20, 7 at 0x00
  hwWrite32(ISER0, (1u << 5) | (1u << 7));
  g_pendFromHandler = 1u << 7;
  hwWrite32(ISPR0, 1u << 5);
  EXPECT_EQ(g_log, (std::vector<std::string>{"enter 21 depth 1", "enter 23 depth 2",
                                             "leave 23 depth 2", "leave 21 depth 1"}));
}

TEST_F(Delivery, LevelLineStillHighAtReturnIsTakenAgain) {
  SysCtlPeripheralEnable(SYSCTL_PERIPH_TIMER0);
  TimerConfigure(TIMER0_BASE, TIMER_CFG_PERIODIC_32);
  TimerLoadSet(TIMER0_BASE, TIMER_A, 16'000'000);
  TimerIntEnable(TIMER0_BASE, TIMER_INT_TIMEOUT_A);
  IntEnable(INT_NUM_TIMER0A);
  TimerEnable(TIMER0_BASE, TIMER_A);
  IdleSpin();
  EXPECT_EQ(g_timerEntries, 2u);
  EXPECT_EQ(chip().peek(TRIS) & kTimeoutA, 0u);
  EXPECT_FALSE(chip().exceptions.pending(kFirstInterrupt + kTimer0AInterrupt));
  const std::string entry = std::to_string(kFirstInterrupt + kTimer0AInterrupt);
  EXPECT_EQ(trace(), (std::vector<std::string>{"enter " + entry, "return " + entry,
                                               "enter " + entry, "access", "return " + entry}));
}

// Each idle pass moves time to the next count to 0, where the exception is entered (12 clocks);
// it is not pending again after its return, only at the next count.
TEST_F(Delivery, SysTickTakesExceptionFifteenOncePerCountToZero) {
  hwWrite32(STRELOAD, 15'999);
  hwWrite32(STCURRENT, 0);
  hwWrite32(STCTRL, kStEnable | kStTickInt | kStSystemClock);
  const Picos start = chip().now();
  for (int pass = 0; pass < 3; ++pass)
    IdleSpin();
  ASSERT_EQ(g_sysTicks.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(g_sysTicks[k],
              start + sim::clocksToPicos((k + 1) * 16'000 + sim::cores::kEntryClocks, kInternalHz))
        << k;
  }
  EXPECT_FALSE(chip().exceptions.pending(kSysTickException));
}

TEST_F(Delivery, AButtonPressedFromOutsideIsTakenAsPortFsInterrupt) {
  hwWrite32(RCGC2, kGateGpioF);
  (void)hwRead32(RCGC2);
  hwWrite32(GPIOF + GDEN, 0x10);
  hwWrite32(GPIOF + GPUR, 0x10);
  hwWrite32(GPIOF + GIM, 0x10);
  hwWrite32(ISER0, 1u << kGpioInterrupt[5]);
  chip().drivePin(5, 4, 0, chip().now() + sim::kMillisecond);
  IdleSpin();
  EXPECT_EQ(g_portFEntries, 1u);
  EXPECT_EQ(hwRead32(GPIOF + gdata(0x10)), 0u);
  EXPECT_EQ(hwRead32(GPIOF + GRIS), 0u) << "cleared in the handler";
}

// The gate opened, read back as C does it (`RCGC2 |= x; (void)RCGC2;`), then the block's first
// access; and the first access right behind the gate write. Each access comes 4 clocks after the
// one before, past the 3 the gate needs, so both answer.
TEST(ClockGate, EveryAccessComesFourClocksAfterTheOneBefore) {
  sim::native::attachVectors(nullptr);
  sim::native::reset();
  chip().record.enable(true);
  hwWrite32(RCGC2, hwRead32(RCGC2) | kGateGpioA);
  (void)hwRead32(RCGC2);
  EXPECT_NO_THROW((void)hwRead32(AFSEL));

  sim::native::reset();
  chip().record.enable(true);
  hwWrite32(RCGC1, kGateUart0);
  EXPECT_NO_THROW((void)hwRead32(UART0 + UFR));
  const auto& entries = chip().record.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].at - entries[0].at,
            sim::clocksToPicos(sim::native::kAccessClocks, chip().clockHz()));
  EXPECT_GE(sim::native::kAccessClocks, kGateDelayClocks);
}

}  // namespace
