// The emulated core on fixture images that go wrong in the ways an image can: each run must end
// with its status and a message that says what happened and where, never hang. And one that must
// go right where the core is easiest to get wrong: interrupts arriving inside IT blocks.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "run_program.h"

namespace {

struct Fixture {
  const char* name;
  int exitCode;
  const char* message;  // regular expression on stderr
};

void PrintTo(const Fixture& f, std::ostream* out) {
  *out << f.name;
}

const Fixture kFixtures[] = {
    {"bus_fault", 3,
     "chip model: bus fault: read of 0x40080000: nothing answers at that address on the part "
     "\\(bus fault\\), at PC 0x[0-9a-f]+, reset\\+0x2; the core stays in the hard fault handler"},
    {"closed_gate", 3,
     "chip model: bus fault: read of UART0 FR \\(0x4000c018\\) before its clock gate is open "
     "\\(RCGC1 bit 0\\).*reset\\+0x2; the core stays in the hard fault handler"},
    // The push below SRAM is an imprecise bus fault; the hard fault's own frame cannot be
    // stacked either.
    {"stack_overflow", 3,
     "could not be stacked at 0x1ffff..., below the stack's start: a stack overflow.*locks up"},
    // The reset vector's missing Thumb bit is a usage fault at the first instruction; this image
    // has no hard fault vector either (erased flash), so the core locks up.
    {"reset_without_thumb", 3, "locks up.*EPSR.T clear., at PC 0x00000008, reset"},
    {"parked_handler", 4,
     "parked: the core loops in svcall, the handler of exception 11, and nothing can preempt it"},
    {"hung_poll", 4,
     "hung: the core polls in wait with interrupts masked, for a change that nothing due can "
     "make"},
    {"it_block", 0, "^$"},
};

class FixtureImage : public ::testing::TestWithParam<Fixture> {};

TEST_P(FixtureImage, EndsWithItsStatusAndSaysWhy) {
  const Fixture& f = GetParam();
  const sessions::Run run = sessions::runProgram(
      EMULATOR, {std::string(FIXTURE_DIR) + "/" + f.name + ".elf", "--seconds", "5"});
  EXPECT_EQ(run.exitCode, f.exitCode) << run.diagnostics;
  EXPECT_TRUE(std::regex_search(run.diagnostics, std::regex(f.message))) << run.diagnostics;
  EXPECT_EQ(run.console, "");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureImage, ::testing::ValuesIn(kFixtures),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
