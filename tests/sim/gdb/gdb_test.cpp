// gdb-multiarch against the emulated core's stub, as against a board's probe: breakpoints in the
// two handlers, a byte read where the tick is about to take it, and the tick then printing it;
// stepping and watching; detaching; and an image flashed with tools/flash into a simulator that
// was started with another.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include "run_program.h"

namespace {

std::string image(const std::string& name) {
  return std::string(TARGET_DIR) + "/" + name + ".elf";
}

// Starts the emulator halted for gdb on a free port; returns "127.0.0.1:PORT".
std::string serverOf(sessions::Background& simulator) {
  std::string server = simulator.gdbServer();
  if (server.empty())
    ADD_FAILURE() << "the simulator did not say where it waits for gdb";
  return server;
}

TEST(Gdb, BreaksInTheHandlersAndReadsTheRingTheTickPrints) {
  sessions::Background simulator(
      EMULATOR, {image("bridge-r5"), "--gdb", "0", "--seconds", "1.5", "--type", "0.5:a"});
  const std::string server = serverOf(simulator);
  ASSERT_FALSE(server.empty());
  const sessions::Run gdb = sessions::runProgram(GDB, {"--batch",
                                                       "-nx",
                                                       "-ex",
                                                       "set pagination off",
                                                       "-ex",
                                                       "target remote " + server,
                                                       "-ex",
                                                       "break UART0IntHandler",
                                                       "-ex",
                                                       "continue",
                                                       "-ex",
                                                       "info registers pc",
                                                       "-ex",
                                                       "delete",
                                                       "-ex",
                                                       "break Timer0IntHandler",
                                                       "-ex",
                                                       "continue",
                                                       "-ex",
                                                       "x/4xb &uart0DataReceived",
                                                       "-ex",
                                                       "delete",
                                                       "-ex",
                                                       "continue",
                                                       image("bridge-r5")});
  const sessions::Run run = simulator.finish();
  EXPECT_EQ(run.exitCode, 0) << run.diagnostics;
  EXPECT_EQ(gdb.exitCode, 0) << gdb.console << gdb.diagnostics;
  // The typed byte raises the console interrupt first, then the tick comes at about 1 s.
  EXPECT_TRUE(std::regex_search(gdb.console, std::regex("Breakpoint 1, UART0IntHandler")))
      << gdb.console;
  EXPECT_TRUE(std::regex_search(gdb.console, std::regex("Breakpoint 2, Timer0IntHandler")))
      << gdb.console;
  EXPECT_TRUE(std::regex_search(gdb.console,
                                std::regex("<uart0DataReceived>:\\s+0x61\\s+0x00\\s+0x00\\s+0x00")))
      << "the byte waits in slot 0 when the tick starts\n"
      << gdb.console;
  EXPECT_TRUE(std::regex_search(gdb.console, std::regex("exited normally"))) << gdb.console;
  EXPECT_NE(run.console.find("getUARTBuffer: a(1)\r\n"), std::string::npos)
      << "the tick goes on to print it\n"
      << run.console;
}

TEST(Gdb, SingleStepsAndWatchesAnSramWord) {
  sessions::Background simulator(EMULATOR, {image("bridge-r5"), "--gdb", "0", "--seconds", "0.1"});
  const std::string server = serverOf(simulator);
  ASSERT_FALSE(server.empty());
  // The first write to slot 0 of the console ring is the start-up runtime clearing .bss, over
  // the pattern SRAM holds at reset.
  const sessions::Run gdb = sessions::runProgram(
      GDB, {"--batch", "-nx", "-ex", "target remote " + server, "-ex", "stepi", "-ex",
            "info registers pc", "-ex", "watch *(unsigned char*)&uart0DataReceived", "-ex",
            "continue", "-ex", "delete", "-ex", "continue", image("bridge-r5")});
  const sessions::Run run = simulator.finish();
  EXPECT_EQ(run.exitCode, 0) << run.diagnostics;
  EXPECT_TRUE(std::regex_search(gdb.console, std::regex("StartupRuntimeEntry")))
      << "one instruction from the reset vector is the runtime's entry\n"
      << gdb.console;
  EXPECT_TRUE(std::regex_search(gdb.console, std::regex("Old value = 165 .*\\n.*New value = 0 ")))
      << gdb.console;
}

TEST(Flash, AnImageLoadedThroughTheServerRunsAfterTheReset) {
  const std::string record =
      ::testing::TempDir() + "/flash-record-" + std::to_string(getpid()) + ".txt";
  sessions::Background simulator(
      EMULATOR, {image("bridge-r5"), "--gdb", "0", "--seconds", "2.5", "--record", record});
  const std::string server = serverOf(simulator);
  ASSERT_FALSE(server.empty());
  const sessions::Run flash = sessions::runProgram(FLASH_TOOL, {"bridge-r6", "--gdb", server});
  const sessions::Run run = simulator.finish();
  EXPECT_EQ(flash.exitCode, 0) << flash.console << flash.diagnostics;
  EXPECT_FALSE(std::regex_search(flash.console, std::regex("MIS-MATCHED"))) << flash.console;
  EXPECT_EQ(run.exitCode, 0) << run.diagnostics;
  // bridge-r6's tick: no receive-flag line, the flag after each byte, two empty lines at its end.
  const std::string r6Tick =
      "getUARTBuffer: \r\ngetSSITransmitBuffer: \r\nUART0 Buffer 0-3: " + std::string(4, '\0') +
      "\r\n SSI0 Transmit Buffer 0-3: " + std::string(4, '\0') +
      "\r\n SSI0 Receive Buffer 0-3: " + std::string(4, '\0') +
      "\r\ngetSSIReceivedBuffer: \r\n\r\n";
  EXPECT_EQ(run.console.rfind("Starting!\r\n", 0), 0u) << run.console;
  EXPECT_NE(run.console.find(r6Tick + r6Tick), std::string::npos) << run.console;
  EXPECT_EQ(run.console.find("SSI Receive Flag"), std::string::npos)
      << "bridge-r5 must not have run";
  // The core knows the new code's instructions: r6's unmasking in the bring-up and at the end of
  // each of its two ticks is recorded, though none of them is where r5 has its own.
  std::ifstream in(record);
  int unmasking = 0;
  for (std::string line; std::getline(in, line);)
    unmasking += line.find(" event cpsie i") != std::string::npos ? 1 : 0;
  (void)std::remove(record.c_str());
  EXPECT_EQ(unmasking, 3);
}

TEST(Gdb, DetachingLeavesTheCoreRunningAtRealTimeWithoutSpinning) {
  sessions::Background simulator(EMULATOR, {image("bridge-r5"), "--gdb", "0", "--seconds", "2"});
  const std::string server = serverOf(simulator);
  ASSERT_FALSE(server.empty());
  const sessions::Run gdb = sessions::runProgram(
      GDB,
      {"--batch", "-nx", "-ex", "target remote " + server, "-ex", "detach", image("bridge-r5")});
  const sessions::Run run = simulator.finish();
  EXPECT_EQ(run.exitCode, 0) << run.diagnostics;
  EXPECT_NE(run.console.find("getSSIReceivedBuffer: "), std::string::npos) << run.console;
  // Two seconds of a core that idles between its ticks: far less than two seconds of the host.
  EXPECT_LT(run.cpuSeconds, 1.0);
}

}  // namespace
