// The emulated core on fixture images that go wrong in the ways an image can: each run must end
// with its status and a message that says what happened and where, never hang; cautions name the
// instruction too, and run on unless strict. And ones that must go right: interrupts arriving
// inside IT blocks, where the core is easiest to get wrong, a UART set up in the usual order, and
// a busy-wait for the crystal whose length comes from the instructions' clocks.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

struct Fixture {
  const char* name;
  int exitCode;
  const char* message;  // regular expression on stderr
  const char* option = nullptr;
  const char* console = "";  // what the terminal shows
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
    {"caution", 0,
     "^chip model: caution: 0xffffffff written to UART0 ICR \\(0x4000c044\\): bits 0xffffe80d "
     "name no interrupt source; the part ignores them \\(at PC 0x[0-9a-f]{8}, reset\\+0x12\\)\n"
     "chip model: caution: read of UART0 ICR \\(0x4000c044\\): the register is write-only; the "
     "part reads it as 0 \\(at PC 0x[0-9a-f]{8}, reset\\+0x16\\)\n"
     "chip model: cautions: write-only 1, no-source 2\n$"},
    {"caution", 3,
     "^chip model: fault: 0xffffffff written to UART0 ICR \\(0x4000c044\\): .*\\(a caution, "
     "which --strict makes a fault\\) \\(at PC 0x[0-9a-f]{8}, reset\\+0x12\\)\n$",
     "--strict"},
    {"uart_usual_order", 0,
     "^chip model: caution: 0x60 written to UART0 LCRH \\(0x4000c02c\\): the UART is enabled "
     "\\(CTL UARTEN set\\) and no character is on the line: the part takes the new settings "
     "for the next one \\(at PC 0x[0-9a-f]{8}, setup\\+0xc\\)\n"
     "chip model: cautions: while-enabled 1\n$",
     nullptr, "OK"},
    // The store opens the gate; the read-back and the block's first access that follow it take a
    // clock each (a load right after another load or store), so the access comes 3 clocks after
    // the store: when the gate has just become ready.
    {"gate_read_back", 0, "^$"},
    {"narrow_and_bitband", 0, "^$", "--strict", "PPPPPPP"},
    // The crystal runs 2 ms after MOSCDIS clears. The loop is sized at 3 clocks a pass: 11,733
    // passes make 2.2 ms and the clock goes to the crystal once it runs; 9,600 make 1.8 ms, and
    // selecting it then stops the part's clock. (At one clock an instruction the first would end
    // after 1.47 ms, too early as well.)
    {"crystal_wait_2200us", 0, "^$", "--strict", "OK"},
    {"crystal_wait_1800us", 3,
     "^chip model: fault: 0x78e3d40 written to SYSCTL RCC \\(0x400fe060\\): the main oscillator "
     "is selected before it runs \\(RIS bit 8 not yet set\\): the part's system clock would stop "
     "\\(at PC 0x[0-9a-f]{8}, wait\\+0x[0-9a-f]+\\)\n$",
     "--strict"},
    // A loop that stood still, entered again from the same registers after what it reads has
    // changed, runs and sees the change.
    {"poll_changed", 0, "^$", "--strict", "P"},
    // An interrupt that `cpsie i` makes due just before a loop that once stood still is taken
    // there, with the core looking at every instruction, not after time skipped ahead (as it was
    // while Unicorn ran the CPS and the core looked only after its block).
    {"due_at_loop_head", 0, "^$", "--strict", "P"},
};

class FixtureImage : public ::testing::TestWithParam<Fixture> {};

TEST_P(FixtureImage, EndsWithItsStatusAndSaysWhy) {
  const Fixture& f = GetParam();
  std::vector<std::string> args = {std::string(FIXTURE_DIR) + "/" + f.name + ".elf", "--seconds",
                                   "5"};
  if (f.option != nullptr)
    args.emplace_back(f.option);
  const sessions::Run run = sessions::runProgram(EMULATOR, args);
  EXPECT_EQ(run.exitCode, f.exitCode) << run.diagnostics;
  EXPECT_TRUE(std::regex_search(run.diagnostics, std::regex(f.message))) << run.diagnostics;
  EXPECT_EQ(run.console, f.console);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureImage, ::testing::ValuesIn(kFixtures),
                         [](const auto& tested) {
                           return std::string(tested.param.name) +
                                  (tested.param.option != nullptr ? "_strict" : "");
                         });

}  // namespace
