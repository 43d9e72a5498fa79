// The bring-up order, read from the register record of a short scripted run on each core: every
// register write of the bring-up, with its exact value, in order, and the unmasking of interrupts
// where it belongs. Reads are left out: how often a driver polls a status bit is its own business.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "run_program.h"

namespace {

// One register write, or the processor's mask opened (address 0: "cpsie i").
struct Step {
  uint32_t address;
  uint32_t value;
  bool operator==(const Step&) const = default;
};

constexpr uint32_t kCpsie = 0;

void PrintTo(const Step& step, std::ostream* out) {
  char text[48];
  if (step.address == kCpsie) {
    (void)std::snprintf(text, sizeof text, "cpsie i");
  } else {
    (void)std::snprintf(text, sizeof text, "write 0x%08x 0x%08x", step.address, step.value);
  }
  *out << text;
}

// Record lines: "<seconds> write 0x<address> 0x<value> <register>" and "<seconds> event <text>".
std::vector<Step> readSteps(const std::string& path) {
  std::vector<Step> steps;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string at, kind, first, second;
    fields >> at >> kind >> first >> second;
    if (kind == "write") {
      steps.push_back(Step{static_cast<uint32_t>(std::stoul(first, nullptr, 16)),
                           static_cast<uint32_t>(std::stoul(second, nullptr, 16))});
    } else if (kind == "event" && first == "cpsie") {
      steps.push_back(Step{kCpsie, 0});
    }
  }
  return steps;
}

// The part's registers, written out here rather than taken from the firmware's headers.
constexpr uint32_t RCC = 0x400FE060, RCGC1 = 0x400FE104, RCGC2 = 0x400FE108;
constexpr uint32_t FPCCR = 0xE000EF34, ISER0 = 0xE000E100, CPACR = 0xE000ED88;
constexpr uint32_t GPIOA = 0x40004000, AFSEL = GPIOA + 0x420, DR2R = GPIOA + 0x500,
                   DEN = GPIOA + 0x51C, PCTL = GPIOA + 0x52C;
constexpr uint32_t TIMER0 = 0x40030000, TCFG = TIMER0, TAMR = TIMER0 + 0x4, TCTL = TIMER0 + 0xC,
                   TIMR = TIMER0 + 0x18, TAILR = TIMER0 + 0x28;
constexpr uint32_t UART0 = 0x4000C000, UDR = UART0, IBRD = UART0 + 0x24, FBRD = UART0 + 0x28,
                   LCRH = UART0 + 0x2C, UCTL = UART0 + 0x30, UIM = UART0 + 0x38;
constexpr uint32_t SSI0 = 0x40008000, CR0 = SSI0, CR1 = SSI0 + 0x4, CPSR = SSI0 + 0x10;

std::vector<Step> concat(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Main oscillator on, then the clock word's fields (16 MHz crystal, PLL bypassed and off, no
// divider) over the rest of RCC's reset value, the lazy floating-point context, the clock gates
// of GPIO A and UART0.
const std::vector<Step> kClockAndGates = {
    {RCC, 0x078E3AD0}, {RCC, 0x078E3D40}, {FPCCR, 0xC0000000}, {RCGC2, 0x1}, {RCGC1, 0x1},
};

// One periodic 32-bit timer, a period of 16,000,000 clocks, its interrupt (19) at the timer and
// the controller.
const std::vector<Step> kTimer = {
    {kCpsie, 0},         {TCTL, 0x0},       {TCFG, 0x0}, {TAMR, 0x2},
    {TAILR, 16'000'000}, {ISER0, 1u << 19}, {TIMR, 0x1},
};

// PA0 and PA1 to the UART; the console's gate opened again (`gates`: RCGC1 as it stands); the
// console at 115200 8-N-1 from 16 MHz (divisor 8 + 44/64), FIFOs on.
std::vector<Step> console(uint32_t gates) {
  return {{AFSEL, 0x03}, {DR2R, 0xFF}, {DEN, 0x03},  {RCGC1, gates}, {UCTL, 0x0},
          {IBRD, 8},     {FBRD, 44},   {LCRH, 0x70}, {LCRH, 0x70},   {UCTL, 0x301}};
}

std::vector<Step> bridgeBringUp(bool loopbackAfterTimer) {
  const std::vector<Step> gatesAndPins = {
      {RCGC1, 0x11},      {RCGC1, 0x10011},   {PCTL, 0x00000211},
      {PCTL, 0x00002211}, {PCTL, 0x00022211}, {PCTL, 0x00222211},
  };
  // The console's receive interrupts (5 at the controller; receive and time-out at the UART),
  // PA2 to PA5 to the SPI port, SSI0 as a master in mode 0 at 1 MHz (prescaler 2, serial clock
  // rate 7) with 8-bit frames, enabled.
  const std::vector<Step> consoleInterruptAndSsi = {
      {ISER0, 1u << 5}, {UIM, 0x50}, {AFSEL, 0x3F}, {DR2R, 0xFF}, {DEN, 0x3F},
      {CR1, 0x0},       {CPSR, 2},   {CR0, 0x0707}, {CR1, 0x2},
  };
  const std::vector<Step> loopback = {{CR1, 0x3}};
  const std::vector<Step> timerStart = {{TCTL, 0x1}};
  if (loopbackAfterTimer) {
    return concat({kClockAndGates, gatesAndPins, kTimer, console(0x10011), consoleInterruptAndSsi,
                   timerStart, loopback});
  }
  return concat({kClockAndGates, gatesAndPins, kTimer, console(0x10011), consoleInterruptAndSsi,
                 loopback, timerStart});
}

std::vector<Step> demoBringUp() {
  return concat({kClockAndGates, {{RCGC1, 0x10001}}, kTimer, console(0x10001), {{TCTL, 0x1}}});
}

struct Image {
  std::string name;
  std::vector<Step> bringUp;
};

void PrintTo(const Image& image, std::ostream* out) {
  *out << image.name;
}

class BringUp : public ::testing::TestWithParam<std::tuple<Image, sessions::Core>> {};

TEST_P(BringUp, WritesTheseRegistersInThisOrder) {
  const auto& [image, core] = GetParam();
  std::string record = ::testing::TempDir() + "/record-" + image.name + "-" +
                       sessions::nameOf(core) + "-" + std::to_string(getpid()) + ".txt";
  sessions::Run run =
      sessions::runImage(core, image.name, {"--seconds", "0.2", "--record", record});
  ASSERT_EQ(run.exitCode, 0) << run.diagnostics;
  std::vector<Step> steps = readSteps(record);
  (void)std::remove(record.c_str());
  // The exact image begins with its start-up runtime, which opens the floating-point unit
  // (coprocessors 10 and 11, full access) before main; the host build has no such step.
  if (core == sessions::Core::emulated) {
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), (Step{CPACR, 0x00F00000})) << "the runtime's first register write";
    steps.erase(steps.begin());
  }
  ASSERT_GE(steps.size(), image.bringUp.size()) << "the record is shorter than the bring-up";
  for (size_t i = 0; i < image.bringUp.size(); ++i) {
    EXPECT_EQ(steps[i], image.bringUp[i]) << "step " << i;
  }
  // Nothing after the bring-up configures the chip again: until the first tick only console
  // output is written.
  for (size_t i = image.bringUp.size(); i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].address, UDR) << "after the bring-up, step " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Images, BringUp,
    ::testing::Combine(::testing::Values(Image{"bridge-r3", bridgeBringUp(false)},
                                         Image{"bridge-r4", bridgeBringUp(false)},
                                         Image{"bridge-r5", bridgeBringUp(false)},
                                         Image{"bridge-r6", bridgeBringUp(false)},
                                         Image{"bridge-r7", bridgeBringUp(true)},
                                         Image{"flagwait-demo", demoBringUp()}),
                       ::testing::Values(sessions::Core::native, sessions::Core::emulated)),
    [](const auto& tested) {
      std::string name = std::get<0>(tested.param).name;
      for (char& ch : name) {
        ch = ch == '-' ? '_' : ch;
      }
      return name + "_" + sessions::nameOf(std::get<1>(tested.param));
    });

}  // namespace
