// The bring-up order: the chip model's record of driver calls from a short scripted run, compared
// with the order every image must follow, up to and including the last bring-up step.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "sim_run.h"

namespace {

// Serves both sides of the comparison: an expected call may leave an argument empty, while
// readCalls gives each recorded argument a value.
struct Call {
  std::string name;
  std::vector<std::optional<uint64_t>> args;  // nullopt: any value (a pointer into the firmware)
};

// Prints in the form the record uses, with * for an argument that is not compared. The switch back
// to std::dec keeps later numbers on the same stream, such as a step index, decimal.
std::ostream& operator<<(std::ostream& out, const Call& call) {
  out << call.name << "(";
  for (size_t i = 0; i < call.args.size(); ++i) {
    out << (i ? ", " : "");
    if (call.args[i]) {
      out << "0x" << std::hex << *call.args[i] << std::dec;
    } else {
      out << "*";
    }
  }
  return out << ")";
}

// The wildcard works on the expected side only, and it still needs an argument in its place:
// {0x40008004, kAny} matches hwWrite32(0x40008004, 0x1) but not a call with one argument.
bool matches(const Call& expected, const Call& actual) {
  if (expected.name != actual.name || expected.args.size() != actual.args.size()) {
    return false;
  }
  for (size_t i = 0; i < expected.args.size(); ++i) {
    if (expected.args[i] && expected.args[i] != actual.args[i]) {
      return false;
    }
  }
  return true;
}

// Record lines look like "Name(0x1, 0x2)"; other lines (events) are skipped.
std::vector<Call> readCalls(const std::string& path) {
  std::vector<Call> calls;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    size_t open = line.find('(');
    // The test for '(' comes first, so back() is not reached on an empty line. A space before the
    // parenthesis marks a line that is not a call; when there is no space, npos is larger than
    // open and the line passes.
    if (open == std::string::npos || line.back() != ')' || line.find(' ') < open) {
      continue;
    }
    Call call{line.substr(0, open), {}};
    // Cuts off the name and both parentheses. For "IntEnable(0x23)" open is 9 and the size 15,
    // which leaves 4 characters, "0x23". For "Name()" the length is 0 and the loop below adds no
    // argument.
    std::stringstream args(line.substr(open + 1, line.size() - open - 2));
    for (std::string arg; std::getline(args, arg, ',');) {
      // Base 0 lets the 0x prefix choose hexadecimal, and stoull skips the space left after a
      // comma. Text that is not a number throws, which ends the test as a failure.
      call.args.emplace_back(std::stoull(arg, nullptr, 0));
    }
    calls.push_back(call);
  }
  return calls;
}

// The clock rate in Hz that the timer, UART and SSI set-up calls below must all receive.
constexpr uint64_t kClock = 16000000;
const std::optional<uint64_t> kAny;

const std::vector<Call> kClockAndGates = {
    {"SysCtlClockSet", {0x07803D40}},
    {"FPULazyStackingEnable", {}},
    {"SysCtlPeripheralEnable", {0x20000001}},
    {"SysCtlPeripheralEnable", {0x10000001}},
};

// Peripheral 0x10000001 is enabled here again although kClockAndGates has already done so. Both
// calls are expected in the record, so neither entry is redundant.
const std::vector<Call> kConsole = {
    {"GPIOPinTypeUART", {0x40004000, 0x03}},
    {"SysCtlPeripheralPresent", {0x10000001}},
    {"SysCtlPeripheralEnable", {0x10000001}},
    {"SysCtlClockGet", {}},
    {"UARTConfigSetExpClk", {0x4000C000, kClock, 115200, 0x60}},
    {"UARTEnable", {0x4000C000}},
};

// Reads left to right, two calls to a row. The timer is configured and its interrupt enabled here,
// but TimerEnable comes much later, in the lists that end the bring-up.
const std::vector<Call> kTimer = {
    {"IntMasterEnable", {}}, {"TimerConfigure", {0x40030000, 0x22}},
    {"SysCtlClockGet", {}},  {"TimerLoadSet", {0x40030000, 0xFF, kClock}},
    {"IntEnable", {35}},     {"TimerIntEnable", {0x40030000, 0x1}},
};

// A read and then a write of the same register; the value written is not compared.
const std::vector<Call> kLoopback = {
    {"hwRead32", {0x40008004}},
    {"hwWrite32", {0x40008004, kAny}},
};

std::vector<Call> concat(std::initializer_list<std::vector<Call>> parts) {
  std::vector<Call> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Both variants hold the same 32 calls and differ in the last four. With false, kLoopback is steps
// 28 and 29 and the flush and timer start are 30 and 31; with true the two pairs change places.
std::vector<Call> bridgeBringUp(bool loopbackAfterTimer) {
  const std::vector<Call> gatesAndPins = {
      {"SysCtlPeripheralEnable", {0x10000010}}, {"SysCtlPeripheralEnable", {0x10100001}},
      {"GPIOPinConfigure", {0x0802}},           {"GPIOPinConfigure", {0x0C02}},
      {"GPIOPinConfigure", {0x1002}},           {"GPIOPinConfigure", {0x1402}},
  };
  const std::vector<Call> consoleInterruptAndSsi = {
      {"IntEnable", {21}},
      {"UARTIntEnable", {0x4000C000, 0x50}},
      {"GPIOPinTypeSSI", {0x40004000, 0x3C}},
      {"SysCtlClockGet", {}},
      {"SSIConfigSetExpClk", {0x40008000, kClock, 0, 0, 1000000, 8}},
      {"SSIEnable", {0x40008000}},
  };
  // Exactly one SSIDataGetNonBlocking call is expected: a second would land on the step where
  // TimerEnable has to be.
  const std::vector<Call> flushAndStart = {
      {"SSIDataGetNonBlocking", {0x40008000, kAny}},
      {"TimerEnable", {0x40030000, 0xFF}},
  };
  if (loopbackAfterTimer) {
    return concat({kClockAndGates, gatesAndPins, kTimer, kConsole, consoleInterruptAndSsi,
                   flushAndStart, kLoopback});
  }
  return concat({kClockAndGates, gatesAndPins, kTimer, kConsole, consoleInterruptAndSsi, kLoopback,
                 flushAndStart});
}

// The shorter order, 18 calls: one more peripheral, no pin multiplexing and no SSI set-up, with
// the timer started straight after the console.
std::vector<Call> demoBringUp() {
  return concat({kClockAndGates,
                 {{"SysCtlPeripheralEnable", {0x10100001}}},
                 kTimer,
                 kConsole,
                 {{"TimerEnable", {0x40030000, 0xFF}}}});
}

// The name selects the simulator image and also supplies the record's file name and the test's
// name.
struct Image {
  std::string name;
  std::vector<Call> bringUp;
};

// GoogleTest finds this by argument-dependent lookup and shows the image name instead of a dump of
// the parameter's bytes.
void PrintTo(const Image& image, std::ostream* out) {
  *out << image.name;
}

class BringUp : public ::testing::TestWithParam<Image> {};

TEST_P(BringUp, FollowsTheFixedOrder) {
  const Image& image = GetParam();
  // Image name and process id keep tests that run in parallel from sharing a record file.
  std::string record =
      ::testing::TempDir() + "/record-" + image.name + "-" + std::to_string(getpid()) + ".txt";
  SimRun run = runSimulator(image.name, {"--seconds", "0.2", "--record", record});
  ASSERT_EQ(run.exitCode, 0) << run.diagnostics;
  std::vector<Call> calls = readCalls(record);
  (void)std::remove(record.c_str());
  // Has to be fatal, because the loop below indexes calls by the step numbers of the bring-up.
  ASSERT_GE(calls.size(), image.bringUp.size()) << "the record is shorter than the bring-up";
  for (size_t i = 0; i < image.bringUp.size(); ++i) {
    // Steps are compared by position, so one missing or extra call also makes later steps fail;
    // the first reported step is the one to look at.
    EXPECT_TRUE(matches(image.bringUp[i], calls[i]))
        << "step " << i << ": expected " << image.bringUp[i] << ", got " << calls[i];
  }
  // Nothing after the bring-up configures the chip again: only console output (idle passes are
  // not recorded).
  for (size_t i = image.bringUp.size(); i < calls.size(); ++i) {
    EXPECT_TRUE(calls[i].name == "UARTCharPut") << "after the bring-up: " << calls[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Images, BringUp,
                         ::testing::Values(Image{"bridge-r3", bridgeBringUp(false)},
                                           Image{"bridge-r4", bridgeBringUp(false)},
                                           Image{"bridge-r5", bridgeBringUp(false)},
                                           Image{"bridge-r6", bridgeBringUp(false)},
                                           Image{"bridge-r7", bridgeBringUp(true)},
                                           Image{"flagwait-demo", demoBringUp()}),
                         [](const auto& tested) {
                           // GoogleTest allows only letters, digits and underscores in a
                           // parameter's name, so bridge-r3 becomes bridge_r3.
                           std::string name = tested.param.name;
                           for (char& ch : name) {
                             ch = ch == '-' ? '_' : ch;
                           }
                           return name;
                         });

}  // namespace
