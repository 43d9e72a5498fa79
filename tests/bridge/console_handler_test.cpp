// The console receive handler against the chip model's UART.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "chip_fixture.h"
#include "handlers.h"
#include "revision.h"
#include "rings.h"

namespace {

// Which revisions report a dropped character, stated here rather than taken from the firmware.
const std::string kRefused = kRevision <= 6 ? "\r\nBuffer hit limit without read.\r\n" : "";

// All four slots, wherever the reader and writer stand. Unused slots appear as zero bytes, so
// expected strings need an explicit length.
std::string storage() {
  std::string bytes;
  for (uint8_t byte : uart0DataReceived) {
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

int writeIndex() {
  return static_cast<int>(uart0ReceivingNewLocation - uart0DataReceived);
}

class ConsoleHandler : public ::testing::Test {
 protected:
  void SetUp() override { resetBridgeState(); }
};

// One slot stays free to tell full from empty: a, b and c fill slots 0 to 2, and storing d would
// bring the writer round onto the reader at 0.
TEST_F(ConsoleHandler, FourCharactersIntoAnEmptyRingKeepThreeAndReportTheFourthOnce) {
  typeOnConsole("abcd");
  UART0IntHandler();
  EXPECT_EQ(storage(), std::string("abc\0", 4));
  EXPECT_EQ(writeIndex(), 3);
  EXPECT_EQ(consoleOutput(), kRefused);
  EXPECT_EQ(UART0DataWaiting, 1u);
  EXPECT_FALSE(consoleCharsWaiting()) << "the handler must drain the receive FIFO";
}

TEST_F(ConsoleHandler, EveryDroppedCharacterIsReportedOnItsOwn) {
  typeOnConsole("abcdef");
  UART0IntHandler();
  EXPECT_EQ(storage(), std::string("abc\0", 4));
  EXPECT_EQ(consoleOutput(), kRefused + kRefused + kRefused);
}

// The k planted in slot 2 must survive, which shows that a call without input stores nothing.
TEST_F(ConsoleHandler, NothingAvailableOnlySetsTheFlag) {
  uart0DataReceived[2] = 'k';
  UART0IntHandler();
  EXPECT_EQ(UART0DataWaiting, 1u);
  EXPECT_EQ(storage(), std::string("\0\0k\0", 4));
  EXPECT_EQ(writeIndex(), 0);
  EXPECT_EQ(consoleOutput(), "");
}

// A sign-extended 0xFF would read back as -1, the value that means an empty ring.
TEST_F(ConsoleHandler, StoresByteFFAsFF) {
  typeOnConsole("\xff");
  UART0IntHandler();
  EXPECT_EQ(uart0DataReceived[0], 0xFF);
  if constexpr (kRevision != 7) {
    EXPECT_EQ(getUARTBuffer(0), 255);
  }
}

// x fills slot 3 and the writer wraps to 0; y goes there and the writer stops at 1. Storing z
// would move it to 2, where the reader stands.
TEST_F(ConsoleHandler, WriterOnSlotThreeMovesToSlotZeroNeverFour) {
  uart0ReceivingNewLocation = &uart0DataReceived[3];
  uart0ReadLocation = &uart0DataReceived[2];  // slots 3 and 0 free
  typeOnConsole("xyz");
  UART0IntHandler();
  EXPECT_EQ(storage(), std::string("y\0\0x", 4));
  EXPECT_EQ(writeIndex(), 1);
  EXPECT_EQ(consoleOutput(), kRefused) << "z finds the ring full";
}

TEST_F(ConsoleHandler, ClearsExactlyTheStatusItRead) {
  typeOnConsole("ab");
  consoleLineIdle();  // receive time-out raised for characters below the trigger level
  // Read before the handler clears it. The nonzero check matters because lastUartIntClear also
  // returns 0 when nothing was cleared.
  uint32_t status = consoleInterruptStatus();
  ASSERT_NE(status, 0u);
  UART0IntHandler();
  EXPECT_EQ(consoleInterruptStatus(), 0u);
  EXPECT_EQ(lastUartIntClear(), status);
}

}  // namespace
