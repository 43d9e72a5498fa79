// The deepest nesting the firmware has, made to happen on the emulated core: a fourth character
// typed while main prints its banner makes the console handler print its full-ring message on
// top of main's print. The stack it takes, measured from the paint the start-up runtime leaves,
// must be deeper than without the nesting and within what the stack report proves.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "run_program.h"

namespace {

// "stack: 176 of 256 bytes used at the deepest (...); deepest exception nesting 1"
struct Measured {
  int used = -1;
  int nesting = -1;
};

Measured measure(const std::vector<std::string>& typing) {
  std::vector<std::string> args = {std::string(TARGET_DIR) + "/bridge-r5.elf", "--strict",
                                   "--seconds", "1.5", "--stack"};
  args.insert(args.end(), typing.begin(), typing.end());
  const sessions::Run run = sessions::runProgram(EMULATOR, args);
  EXPECT_EQ(run.exitCode, 0) << run.diagnostics;
  std::smatch match;
  static const std::regex kReport(
      "stack: ([0-9]+) of 256 bytes used at the deepest.*deepest exception nesting ([0-9]+)");
  if (!std::regex_search(run.diagnostics, match, kReport)) {
    ADD_FAILURE() << "no stack report in: " << run.diagnostics;
    return {};
  }
  return {std::stoi(match[1]), std::stoi(match[2])};
}

// The proven worst case from the stack report's table line "bridge-r5  64  36  88  188 ...".
int provenWorstCase() {
  const sessions::Run run = sessions::runProgram(
      "/usr/bin/env", {"python3", STACK_REPORT, std::string(TARGET_DIR) + "/bridge-r5.elf"});
  EXPECT_EQ(run.exitCode, 0) << run.diagnostics;
  std::istringstream lines(run.console);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string image;
    int thread = 0, entry = 0, handler = 0, total = 0;
    if (fields >> image >> thread >> entry >> handler >> total && image == "bridge-r5")
      return total;
  }
  ADD_FAILURE() << "no bridge-r5 line in the stack report:\n" << run.console;
  return 0;
}

TEST(Stack, DeepestNestingStaysWithinTheProof) {
  // The banner starts about 2 ms after reset, once the crystal runs, and takes about 6 ms.
  const Measured nested = measure({"--type", "0.0021:abcd"});
  const Measured idle = measure({});
  EXPECT_EQ(nested.nesting, 1) << "handlers of equal priority never nest";
  EXPECT_GT(nested.used, idle.used) << "the handler's print must have landed on main's";
  EXPECT_LE(nested.used, provenWorstCase());
}

}  // namespace
