// The interrupt controller in the model: its set/clear registers over the exception state, and the
// priority rules of sim::Exceptions that decide what the core takes next.
#include <gtest/gtest.h>

#include <stdexcept>

#include "bus_ops.h"
#include "chip/chip.h"
#include "chip/exceptions.h"

namespace {

using namespace part;
using sim::Exceptions;
using sim::kFirstInterrupt;
using sim::kHardFault;
using sim::kNmi;

constexpr unsigned entry(unsigned interrupt) {
  return kFirstInterrupt + interrupt;
}

TEST(NvicRegisters, SetAndClearEnableShowTheEnabledSet) {
  sim::Chip chip;
  chip.write(ISER0, (1u << 5) | (1u << 19));
  chip.write(ISER0 + 4, 1u << 1);  // interrupt 33
  EXPECT_EQ(chip.read(ISER0), (1u << 5) | (1u << 19));
  EXPECT_EQ(chip.read(ICER0), (1u << 5) | (1u << 19));
  EXPECT_EQ(chip.read(ISER0 + 4), 1u << 1);
  EXPECT_TRUE(chip.exceptions.enabled(5));
  EXPECT_TRUE(chip.exceptions.enabled(33));
  EXPECT_FALSE(chip.exceptions.enabled(6));
  chip.write(ICER0, 1u << 5);
  EXPECT_FALSE(chip.exceptions.enabled(5));
  EXPECT_TRUE(chip.exceptions.enabled(19));
  EXPECT_EQ(chip.read(ISER0), 1u << 19);
}

TEST(NvicRegisters, SetAndClearPendingShowThePendingSet) {
  sim::Chip chip;
  chip.write(ISPR0, 1u << 7);
  EXPECT_TRUE(chip.exceptions.pending(entry(7)));
  EXPECT_EQ(chip.read(ISPR0), 1u << 7);
  EXPECT_EQ(chip.read(ICPR0), 1u << 7);
  chip.exceptions.pend(entry(6));
  EXPECT_EQ(chip.read(ISPR0), (1u << 6) | (1u << 7));
  chip.write(ICPR0, 1u << 7);
  EXPECT_FALSE(chip.exceptions.pending(entry(7)));
  EXPECT_EQ(chip.read(ISPR0), 1u << 6);
}

TEST(NvicRegisters, PriorityBytesKeepTheTopThreeBits) {
  sim::Chip chip;
  chip.write(IPR0 + 4, 0xFF604020u);  // interrupts 4 to 7
  EXPECT_EQ(chip.exceptions.priorityByte(entry(4)), 0x20u);
  EXPECT_EQ(chip.exceptions.priorityByte(entry(5)), 0x40u);
  EXPECT_EQ(chip.exceptions.priorityByte(entry(6)), 0x60u);
  EXPECT_EQ(chip.exceptions.priorityByte(entry(7)), 0xE0u);
  EXPECT_EQ(chip.read(IPR0 + 4), 0xE0604020u);
}

TEST(ExceptionChoice, OnlyEnabledInterruptsAreTaken) {
  Exceptions x;
  x.pend(entry(5));
  EXPECT_EQ(x.next(false), 0u);
  x.enable(5, true);
  EXPECT_EQ(x.next(false), entry(5));
  x.acknowledge(entry(5));
  EXPECT_FALSE(x.pending(entry(5)));
  EXPECT_EQ(x.active(), entry(5));
  x.complete(entry(5));
  EXPECT_EQ(x.active(), 0u);
  EXPECT_EQ(x.depth(), 0u);
  EXPECT_EQ(x.next(false), 0u);
}

TEST(ExceptionChoice, HighestPriorityFirstLowestNumberOnATie) {
  Exceptions x;
  for (unsigned k : {5u, 6u, 7u})
    x.enable(k, true);
  x.setPriority(entry(5), 0x40);
  x.setPriority(entry(6), 0x20);
  x.setPriority(entry(7), 0x3F);  // 0x20 in the implemented bits
  for (unsigned k : {7u, 5u, 6u})
    x.pend(entry(k));
  EXPECT_EQ(x.next(false), entry(6));
  x.acknowledge(entry(6));
  EXPECT_EQ(x.next(false), 0u) << "7 has 6's priority and 5 a lower one: neither preempts";
  x.complete(entry(6));
  EXPECT_EQ(x.next(false), entry(7));
  x.acknowledge(entry(7));
  x.complete(entry(7));
  EXPECT_EQ(x.next(false), entry(5));
}

TEST(ExceptionChoice, EqualPriorityWaitsHigherPriorityPreempts) {
  Exceptions x;
  for (unsigned k : {5u, 6u, 7u})
    x.enable(k, true);
  x.setPriority(entry(5), 0x20);
  x.setPriority(entry(6), 0x20);
  x.setPriority(entry(7), 0x00);
  x.pend(entry(5));
  x.acknowledge(entry(5));
  x.pend(entry(6));
  EXPECT_EQ(x.next(false), 0u);
  x.pend(entry(7));
  EXPECT_EQ(x.next(false), entry(7));
  x.acknowledge(entry(7));
  EXPECT_EQ(x.depth(), 2u);
  EXPECT_EQ(x.active(), entry(7));
  EXPECT_THROW(x.complete(entry(5)), std::logic_error) << "5 is not the running one";
  x.complete(entry(7));
  EXPECT_EQ(x.next(false), 0u);
  x.complete(entry(5));
  EXPECT_EQ(x.next(false), entry(6));
}

TEST(ExceptionChoice, MaskHoldsBackAllButNmiAndHardFault) {
  Exceptions x;
  x.enable(5, true);
  x.pend(entry(5));
  EXPECT_EQ(x.next(true), 0u);
  EXPECT_EQ(x.next(false), entry(5));
  x.pend(kHardFault);
  EXPECT_EQ(x.next(true), kHardFault);
  x.pend(kNmi);
  EXPECT_EQ(x.next(true), kNmi);
  x.acknowledge(kNmi);
  x.complete(kNmi);
  x.acknowledge(kHardFault);
  x.complete(kHardFault);
  EXPECT_EQ(x.next(true), 0u);
}

TEST(InterruptLines, LevelStillHighAtReturnPendsAgain) {
  Exceptions x;
  x.enable(19, true);
  x.drive(19, true);
  EXPECT_EQ(x.next(false), entry(19));
  x.acknowledge(entry(19));
  x.drive(19, true);  // still high, no new edge
  EXPECT_FALSE(x.pending(entry(19)));
  x.complete(entry(19));
  EXPECT_EQ(x.next(false), entry(19)) << "the line was high at return";
  x.acknowledge(entry(19));
  x.drive(19, false);
  x.complete(entry(19));
  EXPECT_EQ(x.next(false), 0u) << "the handler lowered the line";
}

TEST(InterruptLines, RisingEdgeWhileActivePends) {
  Exceptions x;
  x.enable(5, true);
  x.drive(5, true);
  x.acknowledge(entry(5));
  x.drive(5, false);
  x.drive(5, true);
  EXPECT_TRUE(x.pending(entry(5)));
}

}  // namespace
