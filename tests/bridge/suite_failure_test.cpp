// bridge-r7's failure path, without touching its code: the suite starts with the SPI receive flag
// already set, so its wait ends before any tick has drained the transmit ring, and the last put
// finds the ring full.
#include <gtest/gtest.h>

#include <string>

#include "chip_fixture.h"
#include "rings.h"

extern "C" int firmwareMain(void);  // the image's main, renamed in the host build

namespace {

TEST(SuiteFailure, ReportsTheTextAnEmptyLineAndOneTestRun) {
  resetBridgeState();
  SSI0DataWaiting = 1;
  tests_run = 0;
  EXPECT_EQ(firmwareMain(), 1);
  EXPECT_EQ(tests_run, 1) << "the entries after the failing one must not run";
  EXPECT_EQ(consoleOutput(),
            "Error: putSSITransmitBuffer returning error or buffer does not match expected "
            "result.\r\n\r\nTests run: 1\r\n");
  // The evidence the checks saw: '4', '5' were refused, so slot 0 still holds '1'.
  EXPECT_EQ(ssi0DataToTransfer[0], static_cast<uint32_t>('1'));
}

}  // namespace
