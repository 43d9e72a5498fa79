// The rules of the part that the chip model enforces, one table row per rule: a short sequence of
// bus operations on a fresh chip whose last operation breaks the rule. A fault stops the run with
// its kind and a message that names the register and the value; a caution lets it go on, counted
// and recorded with such a message, and stops it like a fault once the chip is strict.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "bus_ops.h"
#include "chip/chip.h"
#include "chip/sysctl.h"

namespace {

using namespace bus;
using namespace part;
using sim::Caution;
using sim::StopKind;

// What the rule makes of the last operation: a stop of `stop`'s kind, or a caution of `kind`.
struct Finding {
  // Picks the path a rule takes on a chip that is not strict. False means the last operation must
  // throw a Stop of the kind in stop; true means it must go through and leave exactly one caution
  // of the kind below.
  bool caution;
  // Read for cautions too, not just for faults: the strict test expects this kind of stop from
  // every rule, whatever the caution flag says.
  StopKind stop;
  // Has a meaning only while caution is true. The tests never read it for a rule that stops.
  Caution kind;
};
// Builds the finding of a rule that stops on any chip, strict or not, so both tests hold it to the
// same kind.
constexpr Finding stops(StopKind kind) {
  // The reservedBits here only fills the aggregate; with caution false no test looks at it.
  return {false, kind, Caution::reservedBits};
}
// Builds the finding of a rule that lets a lenient run go on. The caller names only the caution,
// because the stop it turns into on a strict chip is the same for all of them.
constexpr Finding cautions(Caution kind) {
  // violation is what the strict test will look for, so a caution that came to stop a strict chip
  // with another kind, such as busFault, would fail there while the lenient test still passed.
  return {true, StopKind::violation, kind};
}

// One row of the table, run twice: once on a lenient chip and once on a strict one. The operations
// must hold at least one entry, since the tests take the last with back(), and everything before
// the last has to be free of findings in both runs.
struct Rule {
  // Becomes the last part of the test's name through the lambda at the end of the table, so it has
  // to be unique in the table and made of characters googletest accepts in a name: letters and
  // digits, no spaces or dashes.
  const char* name;
  // Setup first, the breaking operation last. Rows about time put the wait just short of the
  // limit: WithinThreeClocksOfOpening waits kGateDelayClocks - 1 clocks, and
  // PllSelectedBeforeItLocks waits one picosecond less than kPllLock, so a limit that is off by
  // one step shows up.
  Ops ops;
  // For a bit-band write the finding can lie in either half of the read and write-back it stands
  // for. Setting bit 3 of the read-only FR is expected as a write of the whole word, not of the 1
  // sent to the alias; setting bit 4 of the write-only ICR is expected as a read.
  Finding finding;
  // A std::regex in its default ECMAScript grammar, so a parenthesis meant literally needs a
  // backslash, doubled in the C++ literal. It may match anywhere in the text, so a row can give
  // just the telling part and use .* to skip wording it does not want to pin down.
  std::string pattern;  // searched for in the stop's message, or in the caution's record event
};

// googletest finds this overload by the argument's type and uses it to show the parameter of a
// test. Without it the parameter would appear as a dump of the object's bytes. It has to stay in
// the namespace of Rule for that lookup to work.
void PrintTo(const Rule& rule, std::ostream* out) {
  *out << rule.name;
}

// Gives lowercase digits without leading zeros, the form the patterns expect in messages: 0
// becomes 0x0 and 0xFFFF becomes 0xffff. A row that spells out a value by hand has to use the same
// form, as the search is case-sensitive.
std::string hexText(std::uint32_t value) {
  // The longest result is 0x and eight digits, such as 0x4000c024: ten characters and the closing
  // zero, which fit in twelve.
  char text[12];
  (void)std::snprintf(text, sizeof text, "0x%x", value);
  // Copies the text into a string before the local buffer goes away.
  return text;
}

// "0x9 written to UART0 IBRD (0x4000c024)", as a pattern.
std::string written(std::uint32_t value, const char* reg, std::uint32_t address) {
  // The parentheses around the address are escaped to match literally, while the register's name
  // goes in as it is and so must hold no regex characters. Rows append the rest of the message to
  // the result, and that part has to be escaped by the row itself.
  return hexText(value) + " written to " + reg + " \\(" + hexText(address) + "\\)";
}

// Turns a kind into a word, so that a mismatch in expectStop reads as busFault against violation
// and not as two numbers.
const char* kindName(StopKind kind) {
  // There is no default label, which lets a compiler that warns about unhandled enumerators point
  // here when StopKind grows. A new kind needs its own case, because expectStop compares these
  // names and not the enumerators.
  switch (kind) {
    case StopKind::busFault:
      return "busFault";
    case StopKind::violation:
      return "violation";
    case StopKind::notModelled:
      return "notModelled";
    case StopKind::parked:
      return "parked";
    case StopKind::hung:
      return "hung";
  }
  // Reached only by a value that has no case above; it also gives the function a return on every
  // path.
  return "?";
}

// Runs every operation but the last, which must all go through without a finding.
void runUpToTheLast(sim::Chip& chip, const Rule& rule) {
  // Written as i + 1 < size() because size() is unsigned: size() - 1 would wrap to a huge number
  // for an empty list. With a single operation the loop does not run at all, and the rule is
  // tested on a chip straight from its constructor.
  for (std::size_t i = 0; i + 1 < rule.ops.size(); ++i) {
    // A stop in the setup would otherwise leave the test as an exception without saying which step
    // caused it. Caught here, it is reported with the index and the operation.
    try {
      // The operations share one chip and run in order, so the time that passes in a wait and the
      // state left by a write carry over to the next one.
      apply(chip, rule.ops[i]);
    } catch (const sim::Stop& stop) {
      // FAIL returns from this helper only, not from the test that called it. Callers therefore
      // wrap the call in ASSERT_NO_FATAL_FAILURE; a plain call would go on to the last operation
      // on a half-prepared chip.
      FAIL() << "operation " << i << " (" << rule.ops[i] << ") stopped early: " << stop.what();
    }
  }
  // Pins the count at zero before the last operation, which is what lets the caller blame that
  // operation for the one caution it then finds. On a strict chip an early caution shows up as a
  // stop in the loop above instead.
  ASSERT_EQ(chip.findings.total(), 0u) << "a caution before the last operation";
}

// Runs the last operation and checks the stop it must throw. Both tests use it: the lenient one
// for rules that are faults, the strict one for every rule. The chip must already have been
// through runUpToTheLast.
void expectStop(sim::Chip& chip, const Rule& rule, StopKind kind) {
  // Only sim::Stop is caught. An exception of another type passes through and fails the test under
  // its own message.
  try {
    apply(chip, rule.ops.back());
  } catch (const sim::Stop& stop) {
    // One side is made a std::string so that the texts are compared; two plain char pointers would
    // be compared by address.
    EXPECT_EQ(kindName(stop.kind()), std::string(kindName(kind))) << stop.what();
    // An EXPECT like the one before it, so a stop with both the wrong kind and the wrong message
    // reports both in one run.
    EXPECT_TRUE(std::regex_search(stop.what(), std::regex(rule.pattern)))
        << "message: " << stop.what() << "\npattern: " << rule.pattern;
    // Keeps a stop that was caught, even one that failed a check above, from also being reported
    // as an operation that went through.
    return;
  }
  // Control gets here only if nothing was thrown, which means the model let the forbidden
  // operation pass.
  FAIL() << "the last operation (" << rule.ops.back() << ") went through";
}

// The "caution <kind>: <message>" events in the chip's record.
std::vector<std::string> cautionEvents(const sim::Chip& chip) {
  // Filled in the order of the record and made of copies, so the result does not depend on the
  // chip's record staying unchanged. It stays empty if recording was not switched on before the
  // operations ran.
  std::vector<std::string> events;
  // The record holds other kinds of entry and other events as well, so each entry has to pass both
  // tests below: its kind first, then how its text begins.
  for (const sim::RecordEntry& e : chip.record.entries()) {
    // Calling rfind with position 0 looks for the prefix at the very start and nowhere else, so an
    // event that merely mentions a caution further on is not counted. The space after the word is
    // part of the prefix.
    if (e.kind == sim::RecordEntry::Kind::event && e.text.rfind("caution ", 0) == 0)
      events.push_back(e.text);
  }
  return events;
}

// Holds no state of its own. Each test builds a new chip, so rows cannot affect one another and
// can run in any order or alone. Every Rule is run through both TEST_P bodies below.
class Strictness : public ::testing::TestWithParam<Rule> {};

// The lenient run. Faults are handed to expectStop; for cautions the operation must complete, and
// the finding is then checked in two places that have to agree: the counters and the recorded
// event.
TEST_P(Strictness, LastOperationIsFoundAsThePartWould) {
  const Rule& rule = GetParam();
  sim::Chip chip;
  // Has to come before the operations, since the caution's message is read back from the record
  // afterwards. The strict test can do without it because there the message arrives in the Stop.
  chip.record.enable(true);
  // Stops the test here if the setup failed, as the checks that follow would only report
  // consequences of that.
  ASSERT_NO_FATAL_FAILURE(runUpToTheLast(chip, rule));
  // A fault must stop even a chip that is not strict, so these rules are finished once expectStop
  // returns.
  if (!rule.finding.caution) {
    expectStop(chip, rule, rule.finding.stop);
    return;
  }
  // The operation must return normally. That it can is the difference between a caution and a
  // fault on this chip.
  try {
    apply(chip, rule.ops.back());
  } catch (const sim::Stop& stop) {
    // Here FAIL stands in the test body itself, so it ends the test and the counts below are not
    // checked after a stop.
    FAIL() << "a caution stopped the run: " << stop.what();
  }
  // Checks that the caution was filed under the right kind. A reserved bit counted as ignoredWrite
  // would give 0 here, although the total below would still be 1.
  EXPECT_EQ(chip.findings.count(rule.finding.kind), 1u) << chip.findings.summary();
  // Together with the count above this rules out a second caution of another kind from the same
  // operation.
  EXPECT_EQ(chip.findings.total(), 1u) << chip.findings.summary();
  // Each caution must leave its event too; the counters alone would not show that the message
  // reached the record.
  const std::vector<std::string> events = cautionEvents(chip);
  // An ASSERT, because the lines below index events[0], which must exist. It also catches one
  // caution recorded twice.
  ASSERT_EQ(events.size(), 1u);
  // The event must start with the word caution, the name of the expected kind, a colon and a
  // space. For readOnly that ties the recorded name to the counter checked above.
  EXPECT_EQ(
      events[0].rfind(std::string("caution ") + sim::cautionName(rule.finding.kind) + ": ", 0), 0u)
      << events[0];
  // The search covers the whole event, prefix included, so the patterns are written without an
  // anchor at the start.
  EXPECT_TRUE(std::regex_search(events[0], std::regex(rule.pattern)))
      << "event: " << events[0] << "\npattern: " << rule.pattern;
}

// The same rows on a strict chip. Cautions must now throw, and rules that are faults anyway must
// stop with the same kind as before, which shows that strictness does not change them.
TEST_P(Strictness, StrictStopsAtEveryFinding) {
  const Rule& rule = GetParam();
  sim::Chip chip;
  // Set before the first operation, so the setup is held to the strict rules as well.
  chip.findings.setStrict(true);
  ASSERT_NO_FATAL_FAILURE(runUpToTheLast(chip, rule));
  // Uses the row's one pattern again, so a caution has to carry the same wording whether it is
  // recorded as an event or thrown as a stop.
  expectStop(chip, rule, rule.finding.stop);
}

// The crystal's start time is the board's, so it comes from the model.
constexpr sim::Picos kCrystalStart = sim::Sysctl::kCrystalStart;

// Opens the gate and leaves the UART unconfigured, with no divisors latched. The rows that enable
// it badly start from here: with none, with IBRD 8 and FBRD 44 written but no LCRH write after
// them, or with 0xFFFF and 1, which is 65535 and 1/64 and so just past the top of the range.
const Ops kUart0Gate = gates(kGateUart0);
// Adds the pins to a running UART, for the rows that need a character on the line. Port A's gate
// is opened first, because the pin setup writes that port. Those rows then wait 100 or 500 clocks,
// so that the LCRH write lands in the middle of the character.
const Ops kConsole = gates(kGateUart0, kGateGpioA) + consolePins() + uart0Running();
// The order matters: CPSR and CR0 are written before SSE is set. Afterwards either write would be
// a caution, and enabling with a zero prescaler would be a stop, so another order would end these
// rows in their setup.
const Ops kSsi0Enabled =
    gates(kGateSsi0) + Ops{write(CPSR, 2), write(CR0, cr0(8, 7)), write(CR1, kSse)};
// Must be defined before kTimer0Running, which copies it: objects in one source file are
// initialised in the order they are written.
const Ops kTimer0Gate = gates(kGateTimer0);
// Mode and load go in before the enable, since enabling with mode 0 and writing TAMR on a running
// timer are both violations. Periodic mode keeps the timer running past a time-out, so it is still
// enabled when the last operation comes.
const Ops kTimer0Running =
    kTimer0Gate + Ops{write(TAMR, kPeriodic), write(TAILR, 1000), write(TCTL, kTaEn)};
// Starts the main oscillator, waits its full start time, then selects it. With one picosecond less
// the last write would itself be a violation, which is what MainOscillatorSelectedJustBeforeItRuns
// checks.
const Ops kCrystalRunning = {write(RCC, rcc(kOscInternal, false)), advance(kCrystalStart),
                             write(RCC, rcc(kOscMain, false))};

// Some values sit just past a limit. ISER0 + 8 is ISER2, whose bit 0 is interrupt 64; IPR0 + 112
// is IPR28, whose top byte belongs to interrupt 112 + 3 = 115, hence 0x20 shifted by 24. A divider
// field of 3 makes 400 / (3 + 1) = 100 MHz, above the 80 MHz that a field of 4 gives. Rows that
// switch to the PLL first set it up with the bypass on and wait, so that only the speed or the
// source is left to object to.
INSTANTIATE_TEST_SUITE_P(
    Rules, Strictness,
    ::testing::Values(
        // ---- the bus: faults ----
        Rule{"GateClosedWrite",
             {write(UART0 + UCTL, 0x301)},
             stops(StopKind::busFault),
             written(0x301, "UART0 CTL", UART0 + UCTL) + " before its clock gate is open"},
        Rule{"GateClosedRead",
             {read(SR)},
             stops(StopKind::busFault),
             "read of SSI0 SR \\(0x4000800c\\) before its clock gate is open"},
        Rule{"WithinThreeClocksOfOpening",
             {write(RCGC1, kGateUart0), clocks(kGateDelayClocks - 1), write(UART0 + IBRD, 8)},
             stops(StopKind::busFault),
             written(8, "UART0 IBRD", UART0 + IBRD) + " within 3 system clocks of opening"},
        Rule{"SameInstantAsOpening",
             {write(RCGC1, kGateTimer0), write(TAILR, 5)},
             stops(StopKind::busFault),
             written(5, "TIMER0 TAILR", TAILR) + " within 3 system clocks of opening"},
        Rule{"NothingAtThatAddress",
             {write(0x40002000u, 0x5)},
             stops(StopKind::busFault),
             "0x5 written to 0x40002000: nothing answers at that address"},
        Rule{"BlockTheModelLacks",
             {write(0x40009004u, 0xff)},
             stops(StopKind::notModelled),
             "0xff written to 0x40009004: the part has SSI1 there"},
        Rule{"RegisterTheModelLacks", gates(0, kGateGpioA) + Ops{write(GPIOA + 0x530u, 0x1)},
             stops(StopKind::notModelled), "0x1 written to GPIO A offset 0x530 \\(0x40004530\\)"},
        // ---- narrower accesses ----
        Rule{"ByteWriteToAPeripheralRegister",
             gates(0, kGateGpioF) + Ops{writeSized(GPIOF + GDIR, 0x02, 1)},
             stops(StopKind::violation),
             "0x2 written as a byte to GPIO F DIR \\(0x40025400\\): the part's peripheral "
             "registers take word writes only"},
        Rule{"HalfwordReadOfAPeripheralRegister",
             gates(kGateUart0) + Ops{readSized(UART0 + UFR, 2)}, cautions(Caution::subWord),
             "a halfword read of UART0 FR \\(0x4000c018\\): the part's peripheral registers are "
             "word registers; it reads the whole register"},
        Rule{"ByteAccessOfAWordOnlySystemRegister",
             {writeSized(ISER0 + 2, 0x01, 1)},
             stops(StopKind::violation),
             "0x1 written as a byte to NVIC ISER0 \\(0xe000e102\\): the architecture makes a "
             "byte or halfword access to this register unpredictable"},
        Rule{"MisalignedHalfword",
             {readSized(IPR0 + 1, 2)},
             stops(StopKind::notModelled),
             "read of 0xe000e401: the chip model takes aligned accesses only"},
        // ---- what the part ignores: cautions ----
        Rule{"ReservedRccBit",
             {write(RCC, kRccReset | 0x2u)},
             cautions(Caution::reservedBits),
             written(kRccReset | 0x2u, "SYSCTL RCC", RCC) +
                 ": reserved bits 0x2 differ from what the register holds .*; the part ignores "
                 "them"},
        Rule{"ReservedUartControlBit",
             kUart0Gate + Ops{write(UART0 + UCTL, kTxe | kRxe | (1u << 12))},
             cautions(Caution::reservedBits),
             written(kTxe | kRxe | (1u << 12), "UART0 CTL", UART0 + UCTL) +
                 ": reserved bits 0x1000 "},
        Rule{"ReadOnlyRegister", kUart0Gate + Ops{write(UART0 + UFR, 0)},
             cautions(Caution::readOnly),
             written(0, "UART0 FR", UART0 + UFR) +
                 ": the register is read-only; the part ignores the write"},
        Rule{"WriteOnlyRegisterRead", kUart0Gate + Ops{read(UART0 + UICR)},
             cautions(Caution::writeOnly),
             "read of UART0 ICR \\(0x4000c044\\): the register is write-only; the part reads it "
             "as 0"},
        Rule{"SetEnableOfReservedInterrupt64",
             {write(ISER0 + 8, 0x1)},
             cautions(Caution::noSource),
             written(1, "NVIC ISER2", ISER0 + 8) +
                 ": bits 0x1 belong to interrupts the part lacks; it ignores them"},
        Rule{"PriorityOfReservedInterrupt115",
             {write(IPR0 + 112, 0x20u << 24)},
             cautions(Caution::noSource),
             written(0x20u << 24, "NVIC IPR28", IPR0 + 112) + ": bits 0x20000000 belong to"},
        Rule{"SoftwareTriggerOfNoInterrupt",
             {write(STIR, 64)},
             cautions(Caution::noSource),
             written(64, "NVIC STIR", STIR) + ": no interrupt has that number on the part"},
        Rule{"UartClearOfNoSource", kUart0Gate + Ops{write(UART0 + UICR, 1u << 0)},
             cautions(Caution::noSource),
             written(1, "UART0 ICR", UART0 + UICR) + ": bits 0x1 name no interrupt source"},
        Rule{"AircrWithoutItsKey",
             {write(AIRCR, kSysResetReq)},
             cautions(Caution::ignoredWrite),
             written(kSysResetReq, "SCB AIRCR", AIRCR) + ": a write without the key 0x05fa"},
        Rule{"OddPrescaler", gates(kGateSsi0) + Ops{write(CPSR, 3)},
             cautions(Caution::reservedBits),
             written(3, "SSI0 CPSR", CPSR) + ": reserved bits 0x1 "},
        // ---- system control ----
        Rule{"MainOscillatorSelectedAtOnce",
             {write(RCC, rcc(kOscMain, false))},
             stops(StopKind::violation),
             written(rcc(kOscMain, false), "SYSCTL RCC", RCC) +
                 ": the main oscillator is selected before it runs"},
        Rule{"MainOscillatorSelectedJustBeforeItRuns",
             {write(RCC, rcc(kOscInternal, false)), advance(kCrystalStart - 1),
              write(RCC, rcc(kOscMain, false))},
             stops(StopKind::violation),
             written(rcc(kOscMain, false), "SYSCTL RCC", RCC) +
                 ": the main oscillator is selected before it runs"},
        Rule{"MainOscillatorStoppedUnderTheClock",
             kCrystalRunning + Ops{write(RCC, rcc(kOscMain, true))}, stops(StopKind::violation),
             written(rcc(kOscMain, true), "SYSCTL RCC", RCC) +
                 ": it stops the main oscillator the system clock runs from"},
        Rule{"PllSelectedWhilePoweredDown",
             {write(RCC, kRccReset & ~kBypass)},
             stops(StopKind::violation),
             written(kRccReset & ~kBypass, "SYSCTL RCC", RCC) + ": the PLL is selected"},
        Rule{"PllSelectedBeforeItLocks",
             {write(RCC, rccPll(3, true)), advance(sim::Sysctl::kPllLock - 1),
              write(RCC, rccPll(3, false))},
             stops(StopKind::violation),
             written(rccPll(3, false), "SYSCTL RCC", RCC) +
                 ": the PLL is selected \\(BYPASS clear\\) before it has locked"},
        Rule{"PllThroughRcc2WhilePoweredDown",
             {write(RCC2, rcc2Div400(kOscInternal, 4, false) | kPwrDn2)},
             stops(StopKind::violation),
             written(rcc2Div400(kOscInternal, 4, false) | kPwrDn2, "SYSCTL RCC2", RCC2) +
                 ": the PLL is selected \\(BYPASS2 clear\\) while it is powered down "
                 "\\(PWRDN2\\)"},
        Rule{"ClockFasterThan80MHz",
             {write(RCC2, rcc2Div400(kOscInternal, 3, true)), advance(sim::kMillisecond),
              write(RCC2, rcc2Div400(kOscInternal, 3, false))},
             stops(StopKind::violation),
             written(rcc2Div400(kOscInternal, 3, false), "SYSCTL RCC2", RCC2) +
                 ": the system clock would run at 100 MHz, faster than the part's 80 MHz"},
        Rule{"PllUndividedThroughRcc",
             {write(RCC, rccPll(0, true) & ~kUseSysDiv), advance(sim::kMillisecond),
              write(RCC, rccPll(0, false) & ~kUseSysDiv)},
             stops(StopKind::violation),
             written(rccPll(0, false) & ~kUseSysDiv, "SYSCTL RCC", RCC) +
                 ": the system clock would run at 200 MHz"},
        Rule{"PllFromTheQuarterOscillator",
             {write(RCC2, rcc2Div400(kOscInternalDiv4, 4, true)), advance(sim::kMillisecond),
              write(RCC2, rcc2Div400(kOscInternalDiv4, 4, false))},
             stops(StopKind::notModelled),
             written(rcc2Div400(kOscInternalDiv4, 4, false), "SYSCTL RCC2", RCC2) +
                 ": the PLL from the internal oscillator / 4"},
        Rule{"ReservedRcc2Bit",
             {write(RCC2, kRcc2Reset | (1u << 29))},
             cautions(Caution::reservedBits),
             written(kRcc2Reset | (1u << 29), "SYSCTL RCC2", RCC2) + ": reserved bits 0x20000000"},
        // ---- UART: the line settings ----
        Rule{"IbrdWhileEnabled", kUart0Gate + uart0Running() + Ops{write(UART0 + IBRD, 9)},
             cautions(Caution::whileEnabled),
             written(9, "UART0 IBRD", UART0 + IBRD) +
                 ": the UART is enabled .*UARTEN.*: the part takes the divisor, which counts from "
                 "the next LCRH write"},
        Rule{"FbrdWhileEnabled", kUart0Gate + uart0Running() + Ops{write(UART0 + FBRD, 45)},
             cautions(Caution::whileEnabled),
             written(45, "UART0 FBRD", UART0 + FBRD) + ": the UART is enabled .*UARTEN"},
        Rule{"LcrhWhileEnabledAndIdle",
             kUart0Gate + uart0Running() + Ops{write(UART0 + LCRH, kLcrh8N1)},
             cautions(Caution::whileEnabled),
             written(kLcrh8N1, "UART0 LCRH", UART0 + LCRH) +
                 ": the UART is enabled .*UARTEN.*no character is on the line: the part takes the "
                 "new settings"},
        Rule{"LcrhWhileSending",
             kConsole + Ops{write(UART0 + UDR, 'A'), clocks(100), write(UART0 + LCRH, kLcrh8N1)},
             stops(StopKind::violation),
             written(kLcrh8N1, "UART0 LCRH", UART0 + LCRH) +
                 ": the line settings change while the character 0x41 is being sent .*: the part "
                 "would garble that character"},
        Rule{"LcrhWhileReceiving",
             kConsole + Ops{type('x'), clocks(500), write(UART0 + LCRH, kLcrh8N1)},
             stops(StopKind::violation),
             written(kLcrh8N1, "UART0 LCRH", UART0 + LCRH) +
                 ": the line settings change while a character is arriving"},
        Rule{"EnabledWithNoDivisor", kUart0Gate + Ops{write(UART0 + UCTL, kUartOn)},
             stops(StopKind::violation),
             written(kUartOn, "UART0 CTL", UART0 + UCTL) +
                 ": the divisors latched at the last LCRH write \\(IBRD 0x0, FBRD 0x0\\) are "
                 "outside 1 to 65535"},
        Rule{"EnabledWithDivisorsNotLatched",
             kUart0Gate +
                 Ops{write(UART0 + IBRD, 8), write(UART0 + FBRD, 44), write(UART0 + UCTL, kUartOn)},
             stops(StopKind::violation),
             written(kUartOn, "UART0 CTL", UART0 + UCTL) +
                 ": .*IBRD and FBRD as written \\(0x8, 0x2c\\) take effect only at the next LCRH "
                 "write"},
        Rule{"EnabledWithDivisorAboveRange",
             kUart0Gate + Ops{write(UART0 + IBRD, 0xFFFF), write(UART0 + FBRD, 1),
                              write(UART0 + LCRH, kLcrh8N1Fifo), write(UART0 + UCTL, kUartOn)},
             stops(StopKind::violation),
             written(kUartOn, "UART0 CTL", UART0 + UCTL) + ": .*\\(IBRD 0xffff, FBRD 0x1\\)"},
        Rule{"LcrhWhileEnabledLatchesNoDivisor",
             kUart0Gate + uart0Running() +
                 Ops{write(UART0 + UCTL, 0), write(UART0 + IBRD, 0), write(UART0 + FBRD, 0),
                     write(UART0 + UCTL, kUartOn), write(UART0 + LCRH, kLcrh8N1Fifo)},
             stops(StopKind::violation),
             written(kLcrh8N1Fifo, "UART0 LCRH", UART0 + LCRH) +
                 ": the divisors it latches \\(IBRD 0x0, FBRD 0x0\\) are outside 1 to 65535"},
        Rule{"UartBreak", kUart0Gate + Ops{write(UART0 + LCRH, kLcrh8N1 | kSendBreak)},
             stops(StopKind::notModelled),
             written(kLcrh8N1 | kSendBreak, "UART0 LCRH", UART0 + LCRH) +
                 ": sending a break \\(bits 0x1\\), which the chip model does not model"},
        Rule{"UartLoopback", kUart0Gate + Ops{write(UART0 + UCTL, kTxe | kRxe | kUartLoopback)},
             stops(StopKind::notModelled),
             written(kTxe | kRxe | kUartLoopback, "UART0 CTL", UART0 + UCTL) + ": .*loopback"},
        Rule{"UartClearToSendInterrupt", kUart0Gate + Ops{write(UART0 + UIM, kUartClearToSendInt)},
             stops(StopKind::notModelled),
             written(kUartClearToSendInt, "UART0 IM", UART0 + UIM) + ": the clear-to-send"},
        // ---- SSI ----
        Rule{"Cr0WhileEnabledAndIdle", kSsi0Enabled + Ops{write(CR0, cr0(8, 3))},
             cautions(Caution::whileEnabled),
             written(cr0(8, 3), "SSI0 CR0", CR0) + ": the port is enabled .*no frame is under way"},
        Rule{"CpsrWhileEnabledAndIdle", kSsi0Enabled + Ops{write(CPSR, 4)},
             cautions(Caution::whileEnabled),
             written(4, "SSI0 CPSR", CPSR) + ": the port is enabled .*no frame is under way"},
        Rule{"Cr0WhileAFrameIsUnderWay",
             kSsi0Enabled + Ops{write(SDR, 0x55), clocks(20), write(CR0, cr0(8, 3))},
             stops(StopKind::violation),
             written(cr0(8, 3), "SSI0 CR0", CR0) + ": the port is configured while a frame is "
                                                   "under way"},
        Rule{"CpsrWhileAFrameIsUnderWay", kSsi0Enabled + Ops{write(SDR, 0x55), write(CPSR, 4)},
             stops(StopKind::violation),
             written(4, "SSI0 CPSR", CPSR) + ": the port is configured while a frame is under way"},
        Rule{"EnabledWithoutPrescaler",
             gates(kGateSsi0) + Ops{write(CPSR, 0), write(CR0, cr0(8, 7)), write(CR1, kSse)},
             stops(StopKind::violation),
             written(kSse, "SSI0 CR1", CR1) + ": the port is enabled with no clock prescaler"},
        Rule{"ReservedDataSize", gates(kGateSsi0) + Ops{write(CR0, cr0(3, 0))},
             stops(StopKind::violation),
             written(cr0(3, 0), "SSI0 CR0", CR0) + ": data sizes below 4 bits are reserved"},
        Rule{"SsiFrameFormat", gates(kGateSsi0) + Ops{write(CR0, cr0(8, 0) | (1u << 4))},
             stops(StopKind::notModelled),
             written(cr0(8, 0) | (1u << 4), "SSI0 CR0", CR0) + ": frame formats other than"},
        Rule{"SsiAsSlave", gates(kGateSsi0) + Ops{write(CR1, kMasterSlave)},
             stops(StopKind::notModelled),
             written(kMasterSlave, "SSI0 CR1", CR1) + ": the port as a slave"},
        Rule{"SsiEndOfTransmissionMode", gates(kGateSsi0) + Ops{write(CR1, kEndOfTransmission)},
             stops(StopKind::notModelled),
             written(kEndOfTransmission, "SSI0 CR1", CR1) + ": .*end-of-transmission"},
        Rule{"SsiReceiveTimeoutInterrupt", gates(kGateSsi0) + Ops{write(SIM, kSsiRxTimeout)},
             stops(StopKind::notModelled),
             written(kSsiRxTimeout, "SSI0 IM", SIM) +
                 ": the receive time-out interrupt \\(bits 0x2\\), which the chip model does not "
                 "model"},
        // ---- timer ----
        Rule{"TimerCfgWhileEnabled", kTimer0Running + Ops{write(TCFG, 0)},
             stops(StopKind::violation), written(0, "TIMER0 CFG", TCFG) + ": .*stopped"},
        Rule{"TimerTamrWhileEnabled", kTimer0Running + Ops{write(TAMR, kOneShot)},
             stops(StopKind::violation), written(kOneShot, "TIMER0 TAMR", TAMR) + ": .*stopped"},
        Rule{"TimerEnabledWithTheReservedMode",
             kTimer0Gate + Ops{write(TAILR, 1000), write(TCTL, kTaEn)}, stops(StopKind::violation),
             written(kTaEn, "TIMER0 CTL", TCTL) + ": TAMR's mode field is 0, which the part "
                                                  "reserves"},
        Rule{"TimerCapture", kTimer0Gate + Ops{write(TAMR, kCapture), write(TCTL, kTaEn)},
             stops(StopKind::notModelled),
             written(kTaEn, "TIMER0 CTL", TCTL) + ": the capture modes"},
        Rule{"TimerPwm", kTimer0Gate + Ops{write(TAMR, kPeriodic | kPwmMode)},
             stops(StopKind::notModelled),
             written(kPeriodic | kPwmMode, "TIMER0 TAMR", TAMR) + ": the mode options"},
        Rule{"TimerRealTimeClock", gates(timerGate(2)) + Ops{write(timerBase(2) + TM_CFG, 1)},
             stops(StopKind::notModelled),
             written(1, "TIMER2 CFG", timerBase(2) + TM_CFG) + ": the real-time clock"},
        Rule{"TimerReservedConfiguration",
             gates(timerGate(3)) + Ops{write(timerBase(3) + TM_CFG, 2)}, stops(StopKind::violation),
             written(2, "TIMER3 CFG", timerBase(3) + TM_CFG) + ": configurations other than"},
        Rule{"TimerBModeWhileBRuns",
             gates(timerGate(1)) +
                 Ops{write(timerBase(1) + TM_CFG, kCfg16), write(timerBase(1) + TM_TBMR, kPeriodic),
                     write(timerBase(1) + TM_CTL, kTbEn), write(timerBase(1) + TM_TBMR, kOneShot)},
             stops(StopKind::violation),
             written(kOneShot, "TIMER1 TBMR", timerBase(1) + TM_TBMR) + ": .*\\(CTL TBEN clear\\)"},
        Rule{"TimerBEnabledWithTheReservedMode",
             gates(timerGate(1)) +
                 Ops{write(timerBase(1) + TM_CFG, kCfg16), write(timerBase(1) + TM_CTL, kTbEn)},
             stops(StopKind::violation),
             written(kTbEn, "TIMER1 CTL", timerBase(1) + TM_CTL) + ": TBMR's mode field is 0"},
        // ---- GPIO ----
        Rule{"CommitBitsOfALockedPin", gates(0, kGateGpioF) + Ops{write(GPIOF + GDEN, 0x1F)},
             cautions(Caution::locked),
             written(0x1F, "GPIO F DEN", GPIOF + GDEN) +
                 ": the commit bits \\(CR\\) of pins 0x1 are clear"},
        Rule{"CommitWhileLocked", gates(0, kGateGpioD) + Ops{write(GPIOD + GCR, 0xFF)},
             cautions(Caution::ignoredWrite),
             written(0xFF, "GPIO D CR", GPIOD + GCR) + ": the port is locked"},
        Rule{"AnalogFunction", gates(0, kGateGpioD) + Ops{write(GPIOD + GAMSEL, 0x01)},
             stops(StopKind::notModelled),
             written(0x01, "GPIO D AMSEL", GPIOD + GAMSEL) + ": the pins' analog function"},
        Rule{
            "OutputAgainstADriveFromOutside",
            gates(0, kGateGpioF) + Ops{pin(5, 1, 0), write(GPIOF + GDEN, 0x02),
                                       write(GPIOF + GDIR, 0x02), write(GPIOF + gdata(0x02), 0x02)},
            stops(StopKind::violation),
            written(0x02, "GPIO F DATA", GPIOF + gdata(0x02)) +
                ": PF1 is driven low from outside and high by the port .*: the two drivers fight"},
        Rule{"DriveFromOutsideAgainstAnOutput",
             gates(0, kGateGpioF) +
                 Ops{write(GPIOF + GDEN, 0x02), write(GPIOF + GDIR, 0x02), pin(5, 1, 1)},
             stops(StopKind::violation), "PF1 is driven high from outside and low by the port"},
        Rule{"DriveFromOutsideOfAPeripheralsPin",
             gates(0, kGateGpioA) + Ops{write(AFSEL, 0x04), write(DEN, 0x04), pin(0, 2, 1)},
             stops(StopKind::notModelled),
             "PA2 is driven from outside and handed to a peripheral \\(AFSEL\\)"},
        // ---- bit-band ----
        Rule{"BitBandWriteOfAReadOnlyRegister",
             gates(kGateUart0) + Ops{write(bitBand(UART0 + UFR, 3), 1)},
             cautions(Caution::readOnly),
             written(kRxEmpty | kTxEmpty | kBusy, "UART0 FR", UART0 + UFR) +
                 ": the register is read-only"},
        Rule{"BitBandWriteOfAWriteOnlyRegister",
             gates(kGateUart0) + Ops{write(bitBand(UART0 + UICR, 4), 1)},
             cautions(Caution::writeOnly),
             "read of UART0 ICR \\(0x4000c044\\): the register is write-only"},
        // ---- the core's registers ----
        Rule{"VectResetByTheProgram",
             {write(AIRCR, kVectKey | kVectReset)},
             stops(StopKind::violation),
             written(kVectKey | kVectReset, "SCB AIRCR", AIRCR) +
                 ": VECTRESET and VECTCLRACTIVE are for a debugger"},
        Rule{"PendingSetAndCleared",
             {write(ICSR, kPendSvSet | kPendSvClear)},
             stops(StopKind::violation),
             written(kPendSvSet | kPendSvClear, "SCB ICSR", ICSR) +
                 ": a pending bit set and cleared in one write"},
        Rule{"HandlerMadeActive",
             {write(SHCSR, kSvCallActive)},
             stops(StopKind::notModelled),
             written(kSvCallActive, "SCB SHCSR", SHCSR) + ": a system handler made active"},
        Rule{"DeepSleep",
             {write(SCR, kSleepDeep)},
             stops(StopKind::notModelled),
             written(kSleepDeep, "SCB SCR", SCR) + ": deep sleep"},
        Rule{"MemoryProtectionEnabled",
             {write(MPU_CTRL, 1)},
             stops(StopKind::notModelled),
             written(1, "MPU MPU_CTRL", MPU_CTRL) + ": the memory protection unit"},
        Rule{"MissingMpuRegion",
             {write(MPU_RNR, 8)},
             stops(StopKind::violation),
             written(8, "MPU MPU_RNR", MPU_RNR) + ": region 8 does not exist"},
        Rule{"VectorCatch",
             {write(DEMCR, 1)},
             stops(StopKind::notModelled),
             written(1, "SCB DEMCR", DEMCR) + ": vector catch and the debug monitor"},
        // As read, NUMCOMP says four comparators.
        Rule{"TraceSampling",
             {write(DWT_CTRL, kDwtCtrlReset | kPcSampleEna)},
             stops(StopKind::notModelled),
             written(kDwtCtrlReset | kPcSampleEna, "DWT DWT_CTRL", DWT_CTRL) + ": trace packets"},
        Rule{"ReservedCoprocessorAccessLevel",
             {write(CPACR, 0x00A00000u)},
             stops(StopKind::violation),
             written(0x00A00000u, "FPU CPACR", CPACR) + ": access level 0b10 is reserved"},
        Rule{"SysTickCalibrationWritten",
             {write(STCALIB, 0)},
             cautions(Caution::readOnly),
             written(0, "SYSTICK CALIB", STCALIB) + ": the register is read-only"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
