// The GPIO ports in the model: the data register's address mask, what a pin reads (driven,
// pulled, floating, driven from outside), the lock and commit registers of the pins locked at
// reset, and the interrupt registers with each port's line into the interrupt controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus_ops.h"
#include "chip/chip.h"

namespace {

using namespace bus;
using namespace part;

// The port's index, A being 0, as used by pin(), drivePin(), chip.gpio, kGpioBase and
// kGpioInterrupt.
constexpr unsigned kPortF = 5;

// Opens port F's clock gate. It goes first in each sequence, since a port's registers can be used
// only once its clock runs.
Ops portF() {
  return gates(0, kGateGpioF);
}

struct MaskCase {
  const char* name;
  // The mask is part of the address, not of the data: mask 0x04 is the word at base + 0x10. One
  // store can thus change chosen pins without reading the others first.
  std::uint32_t addressMask;  // DATA at base + (mask << 2)
  std::uint32_t written;
  std::uint32_t after;  // all of DATA, read back
};

void PrintTo(const MaskCase& c, std::ostream* out) {
  *out << c.name;
}

class DataMask : public ::testing::TestWithParam<MaskCase> {};

// Pins 0-3 outputs (all set first), 4-7 inputs pulled up: a write through a mask changes only
// the outputs it names; a read through it shows only the pins it names.
TEST_P(DataMask, AWriteChangesOnlyTheMaskedOutputs) {
  const MaskCase& c = GetParam();
  // Port B has no pins locked at reset, so GDEN and GPUR take all eight bits without an unlock.
  const std::uint32_t base = kGpioBase[1];
  sim::Chip chip;
  // Outputs 0 to 3 drive high and inputs 4 to 7 are pulled up, so DATA reads 0xFF before the
  // masked write, and a bit that reads 0 afterwards was changed by that write.
  run(chip, gates(0, 1u << 1) + Ops{write(base + GDEN, 0xFF), write(base + GDIR, 0x0F),
                                    write(base + GPUR, 0xF0), write(base + gdata(0xFF), 0x0F)});
  chip.write(base + gdata(c.addressMask), c.written);
  EXPECT_EQ(chip.read(base + gdata(0xFF)), c.after);
  EXPECT_EQ(chip.read(base + gdata(c.addressMask)), c.after & c.addressMask);
}

// BitsOutsideTheMaskStay: 0x0C through mask 0x03 clears pins 0 and 1, and its bits 2 and 3 are
// ignored, giving 0xFC. AllPins: 0x05 sets the low half to 5 while the pulled-up inputs keep 0xF,
// giving 0xF5.
INSTANTIATE_TEST_SUITE_P(Masks, DataMask,
                         ::testing::Values(MaskCase{"OnePin", 0x04, 0x00, 0xFB},
                                           MaskCase{"NoPin", 0x00, 0x00, 0xFF},
                                           MaskCase{"BitsOutsideTheMaskStay", 0x03, 0x0C, 0xFC},
                                           MaskCase{"InputsKeepTheirLevel", 0xF0, 0x00, 0xFF},
                                           MaskCase{"AllPins", 0xFF, 0x05, 0xF5}),
                         [](const auto& test) { return std::string(test.param.name); });

// What DATA reads and the level on the pin are kept apart because they can differ: without its
// digital enable, a pulled-up pin is high and still reads 0.
struct LevelCase {
  const char* name;
  Ops ops;  // on port F, pin 4, its clock gate open
  std::uint32_t reads;
  sim::PinLevel level;
};

void PrintTo(const LevelCase& c, std::ostream* out) {
  *out << c.name;
}

class PinReads : public ::testing::TestWithParam<LevelCase> {};

TEST_P(PinReads, WhatDrivesOrPullsIt) {
  const LevelCase& c = GetParam();
  sim::Chip chip;
  run(chip, portF() + c.ops);
  EXPECT_EQ(chip.read(GPIOF + gdata(0x10)), c.reads);
  EXPECT_EQ(chip.gpio[kPortF].level(4), c.level);
}

// The last argument of pin() is 0 for low, 1 for high and 2 for released. Setting a pin's GPDR bit
// takes away its GPUR bit, so the later write wins. An open-drain output of 1 drives nothing,
// which is why the low from outside prevails over the pull-up there.
INSTANTIATE_TEST_SUITE_P(
    Pins, PinReads,
    ::testing::Values(
        LevelCase{"Floating", {write(GPIOF + GDEN, 0x10)}, 0, sim::PinLevel::floating},
        LevelCase{"PulledUp",
                  {write(GPIOF + GDEN, 0x10), write(GPIOF + GPUR, 0x10)},
                  0x10,
                  sim::PinLevel::high},
        LevelCase{"PulledDown",
                  {write(GPIOF + GDEN, 0x10), write(GPIOF + GPDR, 0x10)},
                  0,
                  sim::PinLevel::low},
        LevelCase{"PullDownReplacesPullUp",
                  {write(GPIOF + GDEN, 0x10), write(GPIOF + GPUR, 0x10), write(GPIOF + GPDR, 0x10)},
                  0,
                  sim::PinLevel::low},
        LevelCase{"PressedAgainstItsPullUp",
                  {write(GPIOF + GDEN, 0x10), write(GPIOF + GPUR, 0x10), pin(kPortF, 4, 0)},
                  0,
                  sim::PinLevel::low},
        LevelCase{"Released",
                  {write(GPIOF + GDEN, 0x10), pin(kPortF, 4, 1), pin(kPortF, 4, 2)},
                  0,
                  sim::PinLevel::floating},
        LevelCase{"NotDigital", {write(GPIOF + GPUR, 0x10)}, 0, sim::PinLevel::high},
        LevelCase{"OutputReadsWhatItDrives",
                  {write(GPIOF + GDEN, 0x10), write(GPIOF + GDIR, 0x10),
                   write(GPIOF + gdata(0x10), 0x10)},
                  0x10,
                  sim::PinLevel::high},
        LevelCase{"OutputWithoutDigitalEnableDrivesNothing",
                  {write(GPIOF + GDIR, 0x10), write(GPIOF + gdata(0x10), 0x10)},
                  0,
                  sim::PinLevel::floating},
        LevelCase{"OpenDrainHighIsReleased",
                  {write(GPIOF + GDEN, 0x10), write(GPIOF + GODR, 0x10), write(GPIOF + GPUR, 0x10),
                   write(GPIOF + GDIR, 0x10), write(GPIOF + gdata(0x10), 0x10), pin(kPortF, 4, 0)},
                  0,
                  sim::PinLevel::low},
        LevelCase{"HandedToAPeripheral",
                  {write(GPIOF + GDEN, 0x10), write(GPIOF + GAFSEL, 0x10)},
                  0,
                  sim::PinLevel::peripheral}),
    [](const auto& test) { return std::string(test.param.name); });

// Walks PF0 through locked, unlocked, committed and locked again. Two registers guard it: GLOCK
// decides whether GCR may be written, and GCR decides whether GDEN, GPUR and the like accept the
// pin's bit.
TEST(Commit, TheLockedPinsChangeOnlyOnceUnlockedAndCommitted) {
  sim::Chip chip;
  run(chip, portF());
  EXPECT_EQ(chip.read(GPIOF + GLOCK), 1u);
  EXPECT_EQ(chip.read(GPIOF + GCR), 0xFEu);
  // The commit check works bit by bit: of 0x11, bit 4 is taken and bit 0 is dropped, in the same
  // write.
  chip.write(GPIOF + GDEN, 0x11);
  EXPECT_EQ(chip.read(GPIOF + GDEN), 0x10u) << "PF0 kept, PF4 taken";
  chip.write(GPIOF + GCR, 0xFF);
  EXPECT_EQ(chip.read(GPIOF + GCR), 0xFEu) << "CR is written only while unlocked";
  chip.write(GPIOF + GLOCK, kUnlockKey);
  EXPECT_EQ(chip.read(GPIOF + GLOCK), 0u);
  // Only PF0's commit bit can change. The zeros written for pins 1 to 7 have no effect, so 0xFE
  // becomes 0xFF and not 0x01.
  chip.write(GPIOF + GCR, 0x01);
  EXPECT_EQ(chip.read(GPIOF + GCR), 0xFFu) << "the other pins' commit bits stay set";
  chip.write(GPIOF + GDEN, 0x11);
  chip.write(GPIOF + GPUR, 0x01);
  EXPECT_EQ(chip.read(GPIOF + GDEN), 0x11u);
  // Locking again closes GCR only. What was committed and configured meanwhile stays, so PF0 still
  // reads its pull-up below.
  chip.write(GPIOF + GLOCK, 0);
  EXPECT_EQ(chip.read(GPIOF + GLOCK), 1u) << "any other value locks it again";
  EXPECT_EQ(chip.read(GPIOF + gdata(0x01)), 0x01u) << "PF0 pulled up";
  // The two refused writes, GDEN's bit 0 and GCR while locked, leave one finding of each kind; the
  // writes made after unlocking add none.
  EXPECT_EQ(chip.findings.count(sim::Caution::locked), 1u);
  EXPECT_EQ(chip.findings.count(sim::Caution::ignoredWrite), 1u);
}

TEST(Commit, EachPortLocksThePinsThePartLocks) {
  sim::Chip chip;
  run(chip, gates(0, 0x3F));
  // A clear bit marks a locked pin: pins 0 to 3 of port C, pin 7 of port D and pin 0 of port F.
  // Ports A, B and E have none.
  const std::uint32_t expected[] = {0xFF, 0xFF, 0xF0, 0x7F, 0xFF, 0xFE};
  for (unsigned port = 0; port < 6; ++port)
    EXPECT_EQ(chip.read(kGpioBase[port] + GCR), expected[port]) << port;
}

struct EdgeCase {
  const char* name;
  // A bit in GIS selects level instead of edge, GIBE selects both edges, and GIEV selects rising
  // or high over falling or low.
  std::uint32_t is, ibe, iev;
  std::vector<unsigned> levels;  // PF4 driven from outside, one after the other
  std::uint32_t ris;             // bit 4 after the last
  // The line was high at some time, so the interrupt is pending (a line that fell again leaves
  // it pending, as the controller latches it).
  bool pends;
};

void PrintTo(const EdgeCase& c, std::ostream* out) {
  *out << c.name;
}

class PinInterrupt : public ::testing::TestWithParam<EdgeCase> {};

// PF4 an input with its pull-up, its interrupt unmasked: what RIS says after the levels, and the
// line to interrupt 30 that follows MIS.
TEST_P(PinInterrupt, RisesAsItsSenseSays) {
  const EdgeCase& c = GetParam();
  sim::Chip chip;
  // The sense is set while GIM still masks the pin, then ICR drops any edge latched on the way. In
  // the high-level case the pull-up already meets the condition, yet nothing may be pending until
  // GIM is written.
  run(chip, portF() + Ops{write(GPIOF + GDEN, 0x10), write(GPIOF + GPUR, 0x10),
                          write(GPIOF + GIS, c.is), write(GPIOF + GIBE, c.ibe),
                          write(GPIOF + GIEV, c.iev), write(GPIOF + GICR, 0x10)});
  EXPECT_FALSE(chip.exceptions.pending(16 + kGpioInterrupt[kPortF]));
  chip.write(GPIOF + GIM, 0x10);
  for (unsigned level : c.levels)
    run(chip, {pin(kPortF, 4, level), clocks(10)});
  EXPECT_EQ(chip.read(GPIOF + GRIS) & 0x10u, c.ris);
  // With the pin unmasked MIS equals RIS, and the port's line is high exactly while MIS is not
  // zero.
  EXPECT_EQ(chip.read(GPIOF + GMIS) & 0x10u, c.ris);
  EXPECT_EQ(chip.gpio[kPortF].interruptLine(), c.ris != 0);
  // RIS and the controller's pending state can part: in LowLevelGone the level has ended and RIS
  // is 0, but the interrupt it raised stays pending.
  EXPECT_EQ(chip.exceptions.pending(16 + kGpioInterrupt[kPortF]), c.pends);
}

// The pull-up makes the starting level 1. Driving 1 is therefore no edge, and a rising edge needs
// the levels 0 and then 1.
INSTANTIATE_TEST_SUITE_P(
    Senses, PinInterrupt,
    ::testing::Values(EdgeCase{"FallingEdge", 0, 0, 0, {0}, 0x10, true},
                      EdgeCase{"FallingEdgeNotOnRising", 0, 0, 0, {1}, 0, false},
                      EdgeCase{"RisingEdge", 0, 0, 0x10, {0, 1}, 0x10, true},
                      EdgeCase{"RisingEdgeNotOnFalling", 0, 0, 0x10, {0}, 0, false},
                      EdgeCase{"BothEdgesFalling", 0, 0x10, 0, {0}, 0x10, true},
                      EdgeCase{"LowLevel", 0x10, 0, 0, {0}, 0x10, true},
                      EdgeCase{"LowLevelGone", 0x10, 0, 0, {0, 1}, 0, true},
                      EdgeCase{"HighLevelFromThePullUp", 0x10, 0, 0x10, {}, 0x10, true}),
    [](const auto& test) { return std::string(test.param.name); });

// PF4 is left at the falling-edge sense and PF1 is set to low level, so one ICR write to both bits
// shows the difference: 0x12 becomes 0x02. PF1's bit goes only when the pin is driven high.
TEST(PinInterrupt, AnEdgeIsClearedByIcrButALevelOnlyByGoingAway) {
  sim::Chip chip;
  run(chip,
      portF() + Ops{write(GPIOF + GDEN, 0x12), write(GPIOF + GPUR, 0x10), write(GPIOF + GIS, 0x02),
                    write(GPIOF + GIM, 0x12), pin(kPortF, 4, 0), pin(kPortF, 1, 0)});
  EXPECT_EQ(chip.read(GPIOF + GRIS), 0x12u);
  chip.write(GPIOF + GICR, 0x12);
  EXPECT_EQ(chip.read(GPIOF + GRIS), 0x02u) << "PF1 is still low";
  run(chip, {pin(kPortF, 1, 1)});
  EXPECT_EQ(chip.read(GPIOF + GRIS), 0u);
}

// Pin 6 is used because no port locks it, so GDEN takes it everywhere without an unlock. A new
// chip for each port keeps one port's pending interrupt from showing up in the next round.
TEST(PinInterrupt, EachPortHasItsLine) {
  for (unsigned port = 0; port < 6; ++port) {
    sim::Chip chip;
    const std::uint32_t base = kGpioBase[port];
    run(chip, gates(0, 1u << port) + Ops{write(base + GDEN, 0x40), write(base + GIBE, 0x40),
                                         write(base + GIM, 0x40), pin(port, 6, 1)});
    for (unsigned other = 0; other < 6; ++other) {
      EXPECT_EQ(chip.exceptions.pending(16 + kGpioInterrupt[other]), other == port)
          << "port " << port << ", line of port " << other;
    }
  }
}

// drivePin() schedules a change for a later time; here -1 releases the pin, where pin() uses 2.
TEST(Pins, DrivesFromOutsideComeAtTheirTimeAndNotAfterTheHorizon) {
  sim::Chip chip;
  run(chip, portF() + Ops{write(GPIOF + GDEN, 0x10), write(GPIOF + GPUR, 0x10)});
  chip.drivePin(kPortF, 4, 0, 2 * sim::kMillisecond);
  chip.drivePin(kPortF, 4, -1, 4 * sim::kMillisecond);
  chip.setHorizon(3 * sim::kMillisecond);
  // One picosecond before the change is due, the pull-up still decides the level.
  chip.advanceTo(2 * sim::kMillisecond - 1);
  EXPECT_EQ(chip.read(GPIOF + gdata(0x10)), 0x10u);
  chip.advanceTo(2 * sim::kMillisecond);
  EXPECT_EQ(chip.read(GPIOF + gdata(0x10)), 0u);
  // The release planned for 4 ms lies beyond the 3 ms horizon and is not carried out. Had it been,
  // the pull-up would have brought the pin back to 0x10.
  chip.advanceTo(5 * sim::kMillisecond);
  EXPECT_EQ(chip.read(GPIOF + gdata(0x10)), 0u) << "nothing from outside after the horizon";
}

}  // namespace
