// End to end with a real core thread: a fake image whose interrupts arrive as the signal, in a
// child process (the core thread never returns). What it checks, all in simulated time:
// - IntMasterDisable holds the first tick back; IntMasterEnable takes it before its next
// instruction;
// - a thread-mode loop that never calls the model is still preempted (by the scheduler's signal);
// - a console byte that arrives during a long tick waits for it (equal priorities never nest);
// - the run ends at its scripted end with exactly the bytes the firmware sent.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "fake_board.h"
#include "hostchip/chip.h"
#include "hostchip/simulation.h"
#include "hw/driver.h"

namespace {

using hostchip::chip;
using hostchip::kMillisecond;
using hostchip::kSecond;
using hostchip::Nanos;

volatile unsigned g_ticks = 0;
Nanos g_timerStart = 0;
Nanos g_tickAt[8];
volatile bool g_inTick = false;
volatile bool g_nested = false;
volatile bool g_maskHeld = false;
volatile bool g_takenOnUnmask = false;
std::string g_typed;  // touched by the two handlers only, which never nest

void fakeTick() {
  g_inTick = true;
  g_tickAt[g_ticks % 8] = chip().now();
  TimerIntClear(TIMER0_BASE, TIMER_INT_TIMEOUT_A);
  UARTCharPut(UART0_BASE, 'T');
  for (char ch : g_typed)
    UARTCharPut(UART0_BASE, static_cast<unsigned char>(ch));
  g_typed.clear();
  if (g_ticks == 2) {
    // A long tick, so that a byte arrives while it runs.
    while (chip().now() < 3100 * kMillisecond)
      IdleSpin();
  }
  g_ticks = g_ticks + 1;
  g_inTick = false;
}

void fakeConsole() {
  if (g_inTick)
    g_nested = true;
  fake::drainConsole(g_typed);
}

void fakeMain() {
  fake::consoleUp();
  IntEnable(INT_NUM_UART0);
  UARTIntEnable(UART0_BASE, UART_INT_RX | UART_INT_RX_TIMEOUT);
  fake::timerReady(fake::kClockHz);
  IntMasterDisable();
  TimerEnable(TIMER0_BASE, TIMER_A);
  g_timerStart = chip().now();
  while (chip().now() < 1200 * kMillisecond)
    IdleSpin();
  g_maskHeld = g_ticks == 0;
  IntMasterEnable();
  g_takenOnUnmask = g_ticks == 1;
  while (g_ticks < 2) {
    // No model call in here: only the scheduler's signal can bring the second tick.
  }
  UARTCharPut(UART0_BASE, 'M');
  for (;;)
    IdleSpin();
}

fake::Table g_table{};
std::mutex g_outputMutex;
std::string g_output;

bool within(Nanos at, Nanos from, Nanos to) {
  return at >= from && at < to;
}

[[noreturn]] void runFakeImage() {
  g_table[1] = fakeMain;
  g_table[INT_NUM_UART0] = fakeConsole;
  g_table[INT_NUM_TIMER0A] = fakeTick;
  chip().reset();
  chip().lineType(0, 2800 * kMillisecond, "xy");
  chip().lineType(0, 3050 * kMillisecond, "z");

  hostchip::SimulationOptions options;
  options.vectors = g_table.data();
  options.speed = 16;
  options.endAt = 3200 * kMillisecond;
  options.output = [](std::string_view bytes) {
    std::lock_guard<std::mutex> guard(g_outputMutex);
    g_output += bytes;
  };
  hostchip::startSimulation(options);
  hostchip::waitForEnd();
  const std::string rest = hostchip::haltSimulation();
  std::string all;
  {
    std::lock_guard<std::mutex> guard(g_outputMutex);
    all = g_output + rest;
  }

  std::string failures;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok)
      failures += what + "\n";
  };
  check(all == "TTMTxy", "console bytes: '" + all + "'");
  check(g_maskHeld, "a tick ran while the processor mask was set");
  check(g_takenOnUnmask, "the pending tick was not taken inside IntMasterEnable");
  check(!g_nested, "the console handler ran inside the tick");
  check(g_typed == "z",
        "the byte typed during the long tick was not handled after it: '" + g_typed + "'");
  check(g_ticks == 3, "ticks: " + std::to_string(g_ticks));
  // The first tick is held back until the mask goes (1.2 s); the second comes through the scheduler
  // (its latency is the scheduler's pass); the third, over an idle loop, within a millisecond.
  const Nanos t0 = g_timerStart;
  check(t0 < 20 * kMillisecond, "bring-up took " + std::to_string(t0) + " ns");
  check(within(g_tickAt[0], 1200 * kMillisecond, 1210 * kMillisecond),
        "first tick not at unmasking");
  check(within(g_tickAt[1], t0 + 2 * kSecond, 2800 * kMillisecond), "second tick not in time");
  check(within(g_tickAt[2], t0 + 3 * kSecond, t0 + 3 * kSecond + kMillisecond), "third tick late");
  check(chip().uartTransmitted(0) == all, "the terminal got other bytes than the firmware sent");
  if (!failures.empty()) {
    (void)std::fprintf(stderr, "%sticks at %lld, %lld, %lld ns\n", failures.c_str(),
                       static_cast<long long>(g_tickAt[0]), static_cast<long long>(g_tickAt[1]),
                       static_cast<long long>(g_tickAt[2]));
    std::_Exit(1);
  }
  (void)std::fprintf(stderr, "core run ok\n");
  std::_Exit(0);
}

TEST(CoreThreadDeathTest, DeliversInterruptsAsASignalInSimulatedTime) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runFakeImage(), ::testing::ExitedWithCode(0), "core run ok");
}

}  // namespace
