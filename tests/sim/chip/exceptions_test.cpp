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

// The three fields are PRIMASK, FAULTMASK and BASEPRI, in that order. A BASEPRI of 0 masks
// nothing, so kOpen lets through whatever priority alone allows.
constexpr sim::Masks kOpen{};
constexpr sim::Masks kPrimask{true, false, 0};

// Turns an interrupt number into an exception number. The Exceptions calls use both: enable,
// enabled and drive take the interrupt number, while pend, pending, setPriority, acknowledge and
// complete take the exception number. Both are plain unsigned, so a mix-up compiles; with external
// interrupts starting at 16, interrupt 5 is exception 21.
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
  // A write acts only on the bits that are 1, so this disables interrupt 5 and leaves 19 enabled
  // without a read-modify-write.
  chip.write(ICER0, 1u << 5);
  EXPECT_FALSE(chip.exceptions.enabled(5));
  EXPECT_TRUE(chip.exceptions.enabled(19));
  EXPECT_EQ(chip.read(ISER0), 1u << 19);
}

// Pending does not depend on enabling: neither interrupt is enabled here, and both still show.
// Bits set through ISPR0 and those set by pend() land in the same state, so either register reads
// them all.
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
  // The lowest byte belongs to the lowest interrupt, so 0x20 goes to 4 and 0xFF to 7. Only bits 7
  // to 5 are kept, which turns 0xFF into 0xE0 in the state and in the read-back.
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
  // next() answers 0 when there is nothing to take. The request itself is not lost: enabling the
  // interrupt afterwards is enough to have it taken.
  EXPECT_EQ(x.next(kOpen), 0u);
  x.enable(5, true);
  EXPECT_EQ(x.next(kOpen), entry(5));
  // acknowledge() moves the exception from pending to active, and complete() ends it. next() only
  // chooses and changes neither.
  x.acknowledge(entry(5));
  EXPECT_FALSE(x.pending(entry(5)));
  EXPECT_EQ(x.active(), entry(5));
  x.complete(entry(5));
  EXPECT_EQ(x.active(), 0u);
  EXPECT_EQ(x.depth(), 0u);
  EXPECT_EQ(x.next(kOpen), 0u);
}

TEST(ExceptionChoice, HighestPriorityFirstLowestNumberOnATie) {
  Exceptions x;
  for (unsigned k : {5u, 6u, 7u})
    x.enable(k, true);
  x.setPriority(entry(5), 0x40);
  x.setPriority(entry(6), 0x20);
  x.setPriority(entry(7), 0x3F);  // 0x20 in the implemented bits
  // Pended in an order that matches neither the priorities nor the numbers, so the sequence 6, 7,
  // 5 below can come only from the priority rule and the tie rule.
  for (unsigned k : {7u, 5u, 6u})
    x.pend(entry(k));
  EXPECT_EQ(x.next(kOpen), entry(6));
  x.acknowledge(entry(6));
  EXPECT_EQ(x.next(kOpen), 0u) << "7 has 6's priority and 5 a lower one: neither preempts";
  x.complete(entry(6));
  EXPECT_EQ(x.next(kOpen), entry(7));
  x.acknowledge(entry(7));
  x.complete(entry(7));
  EXPECT_EQ(x.next(kOpen), entry(5));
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
  EXPECT_EQ(x.next(kOpen), 0u);
  x.pend(entry(7));
  EXPECT_EQ(x.next(kOpen), entry(7));
  x.acknowledge(entry(7));
  // 5 is still active beneath 7, hence a depth of two; active() names only the innermost.
  EXPECT_EQ(x.depth(), 2u);
  EXPECT_EQ(x.active(), entry(7));
  // Exceptions must complete in reverse order of entry. The refused call leaves the nesting as it
  // was, so completing 7 and then 5 still works below.
  EXPECT_THROW(x.complete(entry(5)), std::logic_error) << "5 is not the running one";
  x.complete(entry(7));
  EXPECT_EQ(x.next(kOpen), 0u);
  x.complete(entry(5));
  EXPECT_EQ(x.next(kOpen), entry(6));
}

// PRIMASK raises the execution priority to 0. A configurable priority is never below 0, so no
// interrupt gets past it, while HardFault at -1 and NMI at -2 do. Neither of those two needs an
// enable.
TEST(ExceptionChoice, MaskHoldsBackAllButNmiAndHardFault) {
  Exceptions x;
  x.enable(5, true);
  x.pend(entry(5));
  EXPECT_EQ(x.next(kPrimask), 0u);
  EXPECT_EQ(x.next(kOpen), entry(5));
  x.pend(kHardFault);
  EXPECT_EQ(x.next(kPrimask), kHardFault);
  x.pend(kNmi);
  EXPECT_EQ(x.next(kPrimask), kNmi);
  x.acknowledge(kNmi);
  x.complete(kNmi);
  // The hard fault stayed pending while NMI was handled, so it can be acknowledged now without
  // being pended again.
  x.acknowledge(kHardFault);
  x.complete(kHardFault);
  EXPECT_EQ(x.next(kPrimask), 0u);
}

// drive() reports the level of a peripheral's line. While the handler is active, a line that
// merely stays high pends nothing; complete() looks at the level again, so a handler that does not
// lower its line is entered once more.
TEST(InterruptLines, LevelStillHighAtReturnPendsAgain) {
  Exceptions x;
  x.enable(19, true);
  x.drive(19, true);
  EXPECT_EQ(x.next(kOpen), entry(19));
  x.acknowledge(entry(19));
  x.drive(19, true);  // still high, no new edge
  EXPECT_FALSE(x.pending(entry(19)));
  x.complete(entry(19));
  EXPECT_EQ(x.next(kOpen), entry(19)) << "the line was high at return";
  x.acknowledge(entry(19));
  x.drive(19, false);
  x.complete(entry(19));
  EXPECT_EQ(x.next(kOpen), 0u) << "the handler lowered the line";
}

// Unlike a line that stays high, a fall and a new rise during the handler pend at once, before
// complete() is called.
TEST(InterruptLines, RisingEdgeWhileActivePends) {
  Exceptions x;
  x.enable(5, true);
  x.drive(5, true);
  x.acknowledge(entry(5));
  x.drive(5, false);
  x.drive(5, true);
  EXPECT_TRUE(x.pending(entry(5)));
}

// ---- the masks, priority grouping and what a synchronous exception becomes ----

TEST(ExceptionChoice, BasepriHoldsBackWhatIsNotAboveItInImplementedBits) {
  Exceptions x;
  x.enable(5, true);
  x.setPriority(entry(5), 0x40);
  x.pend(entry(5));
  EXPECT_EQ(x.next({false, false, 0x40}), 0u) << "equal to BASEPRI: held back";
  EXPECT_EQ(x.next({false, false, 0x5F}), 0u) << "0x5f is 0x40 in the three implemented bits";
  // A lower number is a higher priority: 0x40 is above a BASEPRI of 0x60 and is taken.
  EXPECT_EQ(x.next({false, false, 0x60}), entry(5));
  EXPECT_EQ(x.next({false, false, 0x00}), entry(5)) << "BASEPRI 0 masks nothing";
}

// FAULTMASK raises the execution priority to -1. HardFault is itself at -1, which is not above it,
// so only NMI at -2 gets through.
TEST(ExceptionChoice, FaultmaskHoldsBackAllButNmi) {
  Exceptions x;
  const sim::Masks faultmask{false, true, 0};
  x.pend(kHardFault);
  EXPECT_EQ(x.next(faultmask), 0u);
  x.pend(kNmi);
  EXPECT_EQ(x.next(faultmask), kNmi);
}

TEST(ExceptionChoice, SubpriorityOrdersPendingButNeverPreempts) {
  Exceptions x;
  for (unsigned k : {5u, 6u})
    x.enable(k, true);
  x.setPriority(entry(5), 0x60);  // group 0x40, subpriority 0x20 with PRIGROUP 5
  x.setPriority(entry(6), 0x40);  // group 0x40, subpriority 0
  x.setPriorityGroup(5);
  x.pend(entry(5));
  x.acknowledge(entry(5));
  x.pend(entry(6));
  EXPECT_EQ(x.next(kOpen), 0u) << "the same group: 6 waits although its priority byte is lower";
  // PRIGROUP 5 compares bits 7 and 6 only, where 0x60 and 0x40 are both 0x40. PRIGROUP 4 adds bit
  // 5, so 0x40 now ranks above the running 0x60 and preempts.
  x.setPriorityGroup(4);
  EXPECT_EQ(x.next(kOpen), entry(6)) << "with PRIGROUP 4 the whole byte is the group";
  x.setPriorityGroup(7);
  EXPECT_EQ(x.executionPriority(kOpen), 0) << "PRIGROUP 7: no group bits at all";
}

struct RaiseCase {
  const char* name;
  unsigned raised;
  bool handlerEnabled;
  std::uint8_t priority;  // of the raised exception
  unsigned running;       // the exception active when it is raised (0: thread mode)
  sim::Masks masks;
  unsigned taken;  // 0: lockup
  bool escalated;
};

void PrintTo(const RaiseCase& c, std::ostream* out) {
  *out << c.name;
}

class Raise : public ::testing::TestWithParam<RaiseCase> {};

// raise() settles at once what a synchronous exception becomes, because the instruction that
// caused it cannot go on. If its handler is disabled or its priority is not above the current one,
// it escalates to HardFault; if HardFault cannot be taken either, the result is 0, a lockup.
TEST_P(Raise, TakesItEscalatesOrLocksUp) {
  const RaiseCase& c = GetParam();
  Exceptions x;
  x.enable(5, true);
  // This priority matters in the cases where interrupt 5 is running: a bus fault at 0x20 only
  // equals it and escalates, one at 0x00 is above it and is taken as itself.
  x.setPriority(entry(5), 0x20);
  x.setPriority(c.raised, c.priority);
  x.enableHandler(c.raised, c.handlerEnabled);
  // Pending and acknowledging directly makes the exception active without asking next(), so the
  // starting state depends on no enable or mask.
  if (c.running != 0) {
    x.pend(c.running);
    x.acknowledge(c.running);
  }
  const Exceptions::Raised r = x.raise(c.raised, c.masks);
  EXPECT_EQ(r.taken, c.taken);
  EXPECT_EQ(r.escalated, c.escalated);
  // raise() leaves the chosen exception pending, not active; it still has to be acknowledged.
  // After a lockup there is none to look for.
  if (c.taken != 0) {
    EXPECT_TRUE(x.pending(c.taken));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Synchronous, Raise,
    ::testing::Values(
        RaiseCase{"UsageFaultEnabledFromThread", sim::kUsageFault, true, 0, 0, kOpen,
                  sim::kUsageFault, false},
        RaiseCase{"UsageFaultDisabledEscalates", sim::kUsageFault, false, 0, 0, kOpen, kHardFault,
                  true},
        RaiseCase{"BusFaultNotAboveTheRunningHandler", sim::kBusFault, true, 0x20, entry(5), kOpen,
                  kHardFault, true},
        RaiseCase{"BusFaultAboveTheRunningHandler", sim::kBusFault, true, 0x00, entry(5), kOpen,
                  sim::kBusFault, false},
        RaiseCase{"SvcWithPrimask", sim::kSvCall, false, 0, 0, kPrimask, kHardFault, true},
        RaiseCase{"SvcFromAHandlerOfItsPriority", sim::kSvCall, false, 0x20, entry(5), kOpen,
                  kHardFault, true},
        RaiseCase{"FaultInTheHardFaultHandlerLocksUp", sim::kUsageFault, true, 0, kHardFault, kOpen,
                  0, true},
        RaiseCase{
            "FaultWithFaultmaskLocksUp", sim::kUsageFault, true, 0, 0, {false, true, 0}, 0, true},
        RaiseCase{"FaultInNmiLocksUp", sim::kBusFault, false, 0, kNmi, kOpen, 0, true},
        RaiseCase{"NmiIsAlwaysPending", kNmi, false, 0, kHardFault, kOpen, kNmi, false}),
    [](const auto& test) { return std::string(test.param.name); });

// An imprecise bus fault is not tied to the current instruction, so it can wait. With its handler
// disabled it becomes a pending HardFault even while HardFault is active, where raise() would
// report a lockup; with the handler enabled it pends as itself.
TEST(ExceptionChoice, ImpreciseBusFaultWaitsOrEscalatesWithoutLockingUp) {
  Exceptions x;
  x.pend(kHardFault);
  x.acknowledge(kHardFault);
  const Exceptions::Raised escalated = x.raiseAsync(sim::kBusFault);
  EXPECT_EQ(escalated.taken, kHardFault) << "asynchronous: pending, never a lockup";
  EXPECT_TRUE(escalated.escalated);
  x.enableHandler(sim::kBusFault, true);
  EXPECT_EQ(x.raiseAsync(sim::kBusFault).taken, sim::kBusFault);
  EXPECT_EQ(x.next(kOpen), 0u) << "it waits until the hard fault handler returns";
}

// For waking, PRIMASK is ignored, so code can sleep with interrupts masked and still be woken.
// BASEPRI does count: 0x40 is not above 0x20.
TEST(Sleep, WfiWakesForAnInterruptThatOnlyPrimaskHoldsBack) {
  Exceptions x;
  x.enable(5, true);
  x.setPriority(entry(5), 0x40);
  EXPECT_FALSE(x.wakesFromSleep(kPrimask));
  x.pend(entry(5));
  EXPECT_TRUE(x.wakesFromSleep(kPrimask));
  EXPECT_FALSE(x.wakesFromSleep({false, false, 0x20})) << "BASEPRI holds it back: no wake-up";
  x.enable(5, false);
  EXPECT_FALSE(x.wakesFromSleep(kOpen)) << "a disabled interrupt wakes nothing";
}

// couldBePreempted() asks what might still arrive, not what is pending: 19 is never pended here.
// Its priority must beat both the running 0x40 and the masks, and a BASEPRI of 0x20 equals it and
// rules it out.
TEST(Progress, OnlyAnEnabledInterruptOfHigherPriorityCanStillPreempt) {
  Exceptions x;
  x.setPriority(entry(5), 0x40);
  x.pend(entry(5));
  x.enable(5, true);
  x.acknowledge(entry(5));
  EXPECT_FALSE(x.couldBePreempted(kOpen));
  x.setPriority(entry(19), 0x20);
  x.enable(19, true);
  EXPECT_TRUE(x.couldBePreempted(kOpen));
  EXPECT_FALSE(x.couldBePreempted(kPrimask));
  EXPECT_FALSE(x.couldBePreempted({false, false, 0x20}));
}

TEST(ExceptionChoice, LateArrivalTakesTheEntryOverAndTheFirstWaits) {
  Exceptions x;
  for (unsigned k : {5u, 6u})
    x.enable(k, true);
  x.setPriority(entry(5), 0x40);
  x.setPriority(entry(6), 0x20);
  x.pend(entry(5));
  x.acknowledge(entry(5));
  x.pend(entry(6));
  ASSERT_EQ(x.next(kOpen), entry(6));
  // Swaps the exception being entered: 5 goes back to pending and 6 becomes active in its place.
  // The depth therefore stays 1, where acknowledging 6 on top of 5 would have made it 2.
  x.yieldEntry(entry(5), entry(6));
  EXPECT_EQ(x.active(), entry(6));
  EXPECT_EQ(x.depth(), 1u);
  EXPECT_TRUE(x.pending(entry(5)));
  x.complete(entry(6));
  EXPECT_EQ(x.next(kOpen), entry(5));
}

}  // namespace
