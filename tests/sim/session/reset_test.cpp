// A reset under a running session keeps the terminal's scripted typing: a debugger's
// `monitor reset` at time 0, then `continue`, and the text given for 1.5 s still arrives then.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "run_program.h"

namespace {

TEST(Reset, ScriptedTextStillToComeArrivesAtItsTime) {
  sessions::Background simulator(EMULATOR, {std::string(TARGET_DIR) + "/bridge-r5.elf", "--gdb",
                                            "0", "--seconds", "3.5", "--type", "1.5:ab"});
  const std::string server = simulator.gdbServer();
  ASSERT_FALSE(server.empty()) << "the simulator did not say where it waits for gdb";
  const sessions::Run gdb =
      sessions::runProgram(GDB, {"--batch", "-nx", "-ex", "target remote " + server, "-ex",
                                 "monitor reset", "-ex", "continue"});
  const sessions::Run run = simulator.finish();
  EXPECT_EQ(run.exitCode, 0) << run.diagnostics;
  EXPECT_TRUE(std::regex_search(gdb.console, std::regex("exited normally"))) << gdb.console;
  // Typed at 1.5 s, taken by the tick at 2 s.
  EXPECT_NE(run.console.find("getUARTBuffer: a(1)b(1)\r\n"), std::string::npos) << run.console;
}

}  // namespace
