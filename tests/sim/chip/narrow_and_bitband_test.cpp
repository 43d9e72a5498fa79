// Accesses narrower than a word where the architecture allows them (the priority bytes of the
// NVIC and the SCB, the fault status parts), and the peripherals' bit-band alias: a bit set or
// cleared as a read-modify-write of its register, through that register's own rules.
#include <gtest/gtest.h>

#include <string>

#include "bus_ops.h"
#include "chip/chip.h"
#include "console_capture.h"

namespace {

using namespace bus;
using namespace part;

// Drives byte, halfword and bit-band alias accesses through a simulated chip and reads back whole
// words, so that a change to a neighbouring byte or bit shows. The table cases run a list of bus
// operations on a fresh chip and compare one word at the end. The bit-band tests open the
// peripheral's clock gate before they touch its registers, except the last, which leaves it closed
// to get a bus fault. Where a read or write has a side effect, such as a cleared source or a
// popped FIFO, the test checks that effect too.
struct NarrowCase {
  const char* name;
  Ops ops;
  std::uint32_t address;  // read back as a word
  std::uint32_t value;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure
// instead of its raw bytes.
void PrintTo(const NarrowCase& c, std::ostream* out) {
  *out << c.name;
}

class NarrowWrite : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(NarrowWrite, ChangesOnlyItsOwnBytes) {
  const NarrowCase& c = GetParam();
  sim::Chip chip;
  chip.findings.setStrict(true);
  run(chip, c.ops);
  EXPECT_EQ(chip.read(c.address), c.value) << std::hex << c.address;
}

// Bytes are little-endian: IPR0 + 6 is byte 2 of the word at IPR0 + 4, so writing 0xE0 there turns
// 0x20406080 into 0x20E06080. Writing 0xFF to a priority byte leaves 0xE0, because its top three
// bits are the ones kept.
INSTANTIATE_TEST_SUITE_P(
    Priorities, NarrowWrite,
    ::testing::Values(
        NarrowCase{"IprByte",
                   {write(IPR0 + 4, 0x20406080u), writeSized(IPR0 + 6, 0xE0, 1)},
                   IPR0 + 4,
                   0x20E06080u},
        NarrowCase{"IprHalfword",
                   {write(IPR0 + 4, 0x20406080u), writeSized(IPR0 + 4, 0xA0C0, 2)},
                   IPR0 + 4,
                   0x2040A0C0u},
        NarrowCase{"IprByteKeepsOnlyTheBitsThePartHas",
                   {writeSized(IPR0 + 19, 0xFF, 1)},
                   IPR0 + 16,
                   0xE0000000u},
        NarrowCase{"Shpr3SysTickByte",
                   {write(SHPR3, 0x00600000u), writeSized(SHPR3 + 3, 0x80, 1)},
                   SHPR3,
                   0x80600000u},
        NarrowCase{"Shpr3PendSvHalfword", {writeSized(SHPR3 + 2, 0xC0A0, 2)}, SHPR3, 0xC0A00000u}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(NarrowRead, OfAPriorityByteGivesThatByte) {
  sim::Chip chip;
  // The mask leaves 0x00202040: byte 1 is 0x20 and the upper halfword is 0x0020. Interrupt 9 is
  // exception 16 + 9, hence the argument of priorityByte.
  chip.write(IPR0 + 8, 0x11223344u & 0xE0E0E0E0u);
  EXPECT_EQ(chip.read(IPR0 + 9, 1), 0x20u);
  EXPECT_EQ(chip.read(IPR0 + 10, 2), 0x0020u);
  EXPECT_EQ(chip.exceptions.priorityByte(16 + 9), 0x20u);
}

TEST(NarrowWrite, OfAFaultStatusPartClearsOnlyItsOwnBits) {
  sim::Chip chip;
  // A memory management, a bus and a usage fault's status bits.
  chip.scb.recordFault((1u << 1) | (1u << 9) | (1u << 16), std::nullopt, std::nullopt);
  // The status bits are cleared by writing 1. The byte at offset 1 covers bits 8 to 15, so only
  // bit 9 goes; the halfword at offset 2 then takes bit 16 and leaves bit 1.
  chip.write(CFSR + 1, 0xFF, 1);
  EXPECT_EQ(chip.read(CFSR), (1u << 1) | (1u << 16)) << "the bus fault byte only";
  chip.write(CFSR + 2, 0xFFFF, 2);
  EXPECT_EQ(chip.read(CFSR), 1u << 1);
}

// ---- bit-band ----

TEST(BitBand, AWordOfTheAliasSetsOrClearsOneBitOfItsRegister) {
  sim::Chip chip;
  run(chip, gates(0, kGateGpioF) + Ops{write(GPIOF + GDIR, 0x0A)});
  // 0x0A is binary 1010: setting bit 2 gives 1110 (0x0E), and clearing bit 1 next gives 1100
  // (0x0C).
  chip.write(bitBand(GPIOF + GDIR, 2), 1);
  EXPECT_EQ(chip.read(GPIOF + GDIR), 0x0Eu);
  chip.write(bitBand(GPIOF + GDIR, 1), 0xFFFFFFFEu);  // bit 0 of the value counts
  EXPECT_EQ(chip.read(GPIOF + GDIR), 0x0Cu);
  EXPECT_EQ(chip.read(bitBand(GPIOF + GDIR, 3)), 1u);
  EXPECT_EQ(chip.read(bitBand(GPIOF + GDIR, 1)), 0u);
  // The second byte of PCTL: bit 9 of the word.
  chip.write(bitBand(GPIOF + GPCTL + 1, 1), 1);
  EXPECT_EQ(chip.read(GPIOF + GPCTL), 1u << 9);
}

TEST(BitBand, OfAWriteOneToClearRegisterClearsTheOneSource) {
  sim::Chip chip;
  run(chip, gates(0, kGateGpioF) + Ops{write(GPIOF + GDEN, 0x30), write(GPIOF + GIBE, 0x30),
                                       pin(5, 4, 1), pin(5, 5, 1)});
  ASSERT_EQ(chip.read(GPIOF + GRIS), 0x30u);
  // The read half yields 0, so the write half carries 0x20 alone. If it yielded the raw status,
  // 0x30 would be written back and both sources would clear.
  chip.write(bitBand(GPIOF + GICR, 5), 1);
  EXPECT_EQ(chip.read(GPIOF + GRIS), 0x10u) << "ICR reads 0: only the bit written is 1";
  EXPECT_EQ(chip.findings.count(sim::Caution::writeOnly), 1u) << "its read is of a write-only "
                                                                 "register";
}

TEST(BitBand, OfAFifoPopsWhatItReadsAndPushesWhatItWrites) {
  sim::Chip chip;
  chip.record.enable(true);
  const ConsoleCapture screen(chip);
  run(chip, gates(kGateUart0, kGateGpioA) + consolePins() + uart0Running() +
                Ops{type('a'), advance(sim::kMillisecond)});
  ASSERT_EQ(chip.read(UART0 + UFR) & kRxEmpty, 0u);
  // 'a' (0x61) read from the receive FIFO, bit 1 set: 'c' (0x63) sent.
  chip.write(bitBand(UART0 + UDR, 1), 1);
  // The read half of the access took the one waiting byte, so the receive FIFO is empty again.
  EXPECT_NE(chip.read(UART0 + UFR) & kRxEmpty, 0u);
  // Step from event to event until the character has left completely, or the capture would be
  // compared too early.
  while (!chip.transmittersIdle())
    chip.advanceTo(chip.nextEvent());
  EXPECT_EQ(screen.bytes(), "c");
  EXPECT_TRUE(hasEvent(chip, "bit-band write of 1 to bit 1 at 0x4000c000"));
}

TEST(BitBand, OfAReadOnlyRegisterChangesNothing) {
  sim::Chip chip;
  run(chip, gates(kGateUart0));
  chip.write(bitBand(UART0 + UFR, 3), 1);
  EXPECT_EQ(chip.read(UART0 + UFR), kRxEmpty | kTxEmpty);
  EXPECT_EQ(chip.findings.count(sim::Caution::readOnly), 1u);
}

TEST(BitBand, AByteOfTheAliasIsAByteAccessOfItsRegister) {
  sim::Chip chip;
  // With the gate open, the stop below comes from the access width and not from a closed clock.
  run(chip, gates(0, kGateGpioF));
  EXPECT_THROW(chip.write(bitBand(GPIOF + GDIR, 0), 1, 1), sim::Stop);
}

TEST(BitBand, ReachesOnlyWhatItsTargetReaches) {
  sim::Chip chip;
  // EXPECT_THROW would check just the exception's type; catching it here lets its kind be checked
  // as well. FAIL covers a write that throws nothing.
  try {
    chip.write(bitBand(GPIOF + GDIR, 0), 1);
    FAIL() << "the port's clock gate is closed";
  } catch (const sim::Stop& stop) {
    EXPECT_EQ(stop.kind(), sim::StopKind::busFault) << stop.what();
  }
}

}  // namespace
