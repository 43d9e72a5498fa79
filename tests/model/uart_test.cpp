// UART0 of the model: receive interrupt at the trigger level, receive time-out for what stays
// below it, overrun, transmit capture and pacing, and a thread-mode wait that a handler preempts.
#include <gtest/gtest.h>

#include <string>

#include "fake_board.h"
#include "hostchip/chip.h"
#include "hw/driver.h"

namespace {

using hostchip::chip;
using hostchip::kMicrosecond;
using hostchip::kMillisecond;
using hostchip::Nanos;

std::string g_drained;
void consoleHandler() {
  fake::drainConsole(g_drained);
}

class Uart : public ::testing::Test {
 protected:
  void SetUp() override {
    chip().reset();
    g_drained.clear();
    fake::consoleUp();
  }
  void TearDown() override { chip().attachVectors(nullptr); }
  fake::Table table_{};
};

// A handler is only as good as the sources it enables: with the receive interrupt alone,
// characters below the trigger level (8) wait in the FIFO until more arrive.
struct ReceiveCase {
  const char* name;
  uint32_t sources;
  std::string typed;
  std::string handled;
  std::size_t leftInFifo;
};

void PrintTo(const ReceiveCase& c, std::ostream* out) {
  *out << c.name;
}

class UartReceive : public Uart, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(UartReceive, HandlerGetsWhatItsSourcesRaise) {
  const ReceiveCase& c = GetParam();
  table_[INT_NUM_UART0] = consoleHandler;
  chip().attachVectors(table_.data());
  IntEnable(INT_NUM_UART0);
  UARTIntEnable(UART0_BASE, c.sources);
  chip().lineType(0, chip().now(), c.typed);
  chip().advance(5 * kMillisecond);
  EXPECT_EQ(g_drained, c.handled);
  EXPECT_EQ(chip().uartReceiveLevel(0), c.leftInFifo);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, UartReceive,
    ::testing::Values(ReceiveCase{"ReceiveOnlyMissesAShortBurst", UART_INT_RX, "hello", "", 5},
                      ReceiveCase{"ReceiveOnlyTakesEightAndStrandsTheRest", UART_INT_RX,
                                  "helloworld", "hellowor", 2},
                      ReceiveCase{"TimeOutOnlyTakesAShortBurst", UART_INT_RX_TIMEOUT, "hello",
                                  "hello", 0},
                      ReceiveCase{"BothTakeEverything", UART_INT_RX | UART_INT_RX_TIMEOUT,
                                  "helloworld", "helloworld", 0}),
    [](const auto& test) { return std::string(test.param.name); });

// The time-out comes 32 bit times (about 278 us at 115200) after the last character, not before.
TEST_F(Uart, ReceiveTimeOutAfterThirtyTwoIdleBitTimes) {
  IntEnable(INT_NUM_UART0);
  UARTIntEnable(UART0_BASE, UART_INT_RX_TIMEOUT);
  const Nanos start = chip().now();
  chip().lineType(0, start, "ab");
  const Nanos lastStopBit = start + Nanos{2} * 86'806;  // the terminal sends at exactly 115200 baud
  chip().advance(lastStopBit + 270 * kMicrosecond - chip().now());
  EXPECT_FALSE(chip().interruptPending(INT_NUM_UART0));
  EXPECT_EQ(UARTIntStatus(UART0_BASE, false) & UART_INT_RX_TIMEOUT, 0u);
  chip().advance(lastStopBit + 290 * kMicrosecond - chip().now());
  EXPECT_TRUE(chip().interruptPending(INT_NUM_UART0));
  EXPECT_EQ(UARTIntStatus(UART0_BASE, true), UART_INT_RX_TIMEOUT);
}

TEST_F(Uart, MaskedStatusShowsOnlyEnabledSources) {
  chip().uartInject(0, "12345678");
  UARTIntEnable(UART0_BASE, UART_INT_RX_TIMEOUT);
  EXPECT_EQ(UARTIntStatus(UART0_BASE, false) & UART_INT_RX, UART_INT_RX);
  EXPECT_EQ(UARTIntStatus(UART0_BASE, true), 0u);
  EXPECT_FALSE(chip().interruptPending(INT_NUM_UART0));
}

TEST_F(Uart, OverrunLosesTheBytesPastSixteenAndRecordsEach) {
  chip().uartInject(0, "abcdefghijklmnopQRS");
  EXPECT_EQ(chip().uartReceiveLevel(0), 16u);
  EXPECT_EQ(chip().lostBytes(0), "QRS");
  std::string read;
  while (UARTCharsAvail(UART0_BASE))
    read.push_back(static_cast<char>(UARTCharGetNonBlocking(UART0_BASE)));
  EXPECT_EQ(read, "abcdefghijklmnop");
  EXPECT_EQ(UARTCharGetNonBlocking(UART0_BASE), -1);
  const auto record = chip().record();
  for (const char* line : {"lost uart0 0x51", "lost uart0 0x52", "lost uart0 0x53"}) {
    EXPECT_NE(std::find(record.begin(), record.end(), line), record.end()) << line;
  }
}

TEST_F(Uart, TypingReachesOnlyAnEnabledReceiver) {
  chip().reset();
  chip().lineType(0, 0, "early");
  chip().advance(kMillisecond);
  fake::consoleUp();
  chip().lineType(0, chip().now(), "late");
  chip().advance(kMillisecond);
  EXPECT_EQ(chip().lostBytes(0), "early");
  EXPECT_EQ(chip().uartReceiveLevel(0), 4u);
  const auto record = chip().record();
  EXPECT_NE(std::find(record.begin(), record.end(), "lost uart0 0x65 receiver-off"), record.end());
}

// 17 characters fit at once (16 in the FIFO, one shifting); each further one waits for a character
// time, which comes from the configured divisor and the system clock.
TEST_F(Uart, TransmitCapturesEveryByteAtTheConfiguredPace) {
  const std::string text(40, 'x');
  const Nanos start = chip().now();
  for (char ch : text)
    UARTCharPut(UART0_BASE, static_cast<unsigned char>(ch));
  const Nanos took = chip().now() - start;
  EXPECT_EQ(chip().uartTransmitted(0), text);
  EXPECT_GE(took, 23 * fake::kCharTime);
  EXPECT_LT(took, 24 * fake::kCharTime);
}

std::string g_events;
void announce() {
  fake::drainConsole(g_events);
  UARTCharPut(UART0_BASE, 'H');
}

// A thread-mode print that waits for room is preempted by a handler, whose output lands between
// two of its characters, as on the part.
TEST_F(Uart, HandlerOutputFallsBetweenTheCharactersOfAWaitingPrint) {
  g_events.clear();
  table_[INT_NUM_UART0] = announce;
  chip().attachVectors(table_.data());
  IntEnable(INT_NUM_UART0);
  UARTIntEnable(UART0_BASE, UART_INT_RX | UART_INT_RX_TIMEOUT);
  chip().lineType(0, chip().now() + 2 * kMillisecond, "k");
  for (int i = 0; i < 60; ++i)
    UARTCharPut(UART0_BASE, '.');
  const std::string out = chip().uartTransmitted(0);
  const std::size_t at = out.find('H');
  ASSERT_NE(at, std::string::npos) << "the handler never ran";
  EXPECT_GT(at, 17u) << "the handler ran before the print had to wait";
  EXPECT_LT(at, 60u) << "the handler ran only after the print";
  EXPECT_EQ(out.size(), 61u);
  EXPECT_EQ(g_events, "k");
}

}  // namespace
