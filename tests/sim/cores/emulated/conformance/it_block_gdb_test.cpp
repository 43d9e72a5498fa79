// The debugger around an IT block, on the image it_gdb: a breakpoint on the instruction after an
// ITE (whose second instruction's condition fails) must hit, and a single step from the ITE must
// land on that instruction. The emulated core executes an IT block as one step, so `stepi` goes
// over the whole block; no exception comes between its instructions either.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "run_program.h"

namespace {

TEST(ItBlock, BreakpointAfterTheBlockHitsAndAStepCrossesIt) {
  const std::string image = std::string(IMAGE_DIR) + "/it_gdb.elf";
  sessions::Background simulator(EMULATOR, {image, "--gdb", "0", "--seconds", "0.5"});
  std::smatch port;
  const std::string waiting = simulator.lineWith("waiting for gdb on ", 10);
  ASSERT_TRUE(std::regex_search(waiting, port, std::regex("127\\.0\\.0\\.1:[0-9]+"))) << waiting;
  const sessions::Run gdb = sessions::runProgram(GDB, {"--batch", "-nx",
                                                       "-ex",     "set pagination off",
                                                       "-ex",     "target remote " + port.str(),
                                                       "-ex",     "break *ite_block",
                                                       "-ex",     "continue",
                                                       "-ex",     "stepi",
                                                       "-ex",     "info registers pc",
                                                       "-ex",     "delete",
                                                       "-ex",     "break *after_ite",
                                                       "-ex",     "continue",
                                                       "-ex",     "delete",
                                                       "-ex",     "continue",
                                                       image});
  const sessions::Run run = simulator.finish();
  EXPECT_EQ(run.exitCode, 0) << run.diagnostics;
  EXPECT_EQ(run.console, "done\n");
  EXPECT_TRUE(std::regex_search(gdb.console, std::regex("Breakpoint 1, 0x[0-9a-f]+ in ite_block")))
      << gdb.console;
  EXPECT_TRUE(
      std::regex_search(gdb.console, std::regex("pc +0x[0-9a-f]+ +0x[0-9a-f]+ <after_ite>")))
      << "one step from the ITE lands after the block\n"
      << gdb.console;
  EXPECT_TRUE(std::regex_search(gdb.console, std::regex("Breakpoint 2, 0x[0-9a-f]+ in after_ite")))
      << gdb.console;
  EXPECT_TRUE(std::regex_search(gdb.console, std::regex("exited normally"))) << gdb.console;
}

}  // namespace
