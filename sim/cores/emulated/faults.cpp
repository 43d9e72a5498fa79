// Faults the core meets: their status recorded as the part records it, the exception the chip
// decides on (the fault itself, the hard fault it escalates to, or lockup), and the report a run
// ends with, read like a debugger's fault dump.
#include <cstdio>

#include "chip/text.h"
#include "cortex.h"
#include "fault_status.h"

namespace sim::emulated {

namespace {

struct Bit {
  std::uint32_t mask;
  const char* name;
};
constexpr Bit kCfsrBits[] = {
    {1u << 0, "IACCVIOL"},   {1u << 1, "DACCVIOL"},    {1u << 3, "MUNSTKERR"},
    {1u << 4, "MSTKERR"},    {1u << 5, "MLSPERR"},     {1u << 7, "MMARVALID"},
    {1u << 8, "IBUSERR"},    {1u << 9, "PRECISERR"},   {1u << 10, "IMPRECISERR"},
    {1u << 11, "UNSTKERR"},  {1u << 12, "STKERR"},     {1u << 13, "LSPERR"},
    {1u << 15, "BFARVALID"}, {1u << 16, "UNDEFINSTR"}, {1u << 17, "INVSTATE"},
    {1u << 18, "INVPC"},     {1u << 19, "NOCP"},       {1u << 24, "UNALIGNED"},
    {1u << 25, "DIVBYZERO"},
};
constexpr Bit kHfsrBits[] = {{1u << 1, "VECTTBL"}, {1u << 30, "FORCED"}, {1u << 31, "DEBUGEVT"}};

template <std::size_t N>
std::string decoded(std::uint32_t value, const Bit (&bits)[N]) {
  std::string names;
  for (const Bit& bit : bits) {
    if ((value & bit.mask) != 0)
      names += (names.empty() ? "" : " ") + std::string(bit.name);
  }
  return hex8(value) + (names.empty() ? "" : " (" + names + ")");
}

}  // namespace

std::string Cortex::where(std::uint32_t pc) const {
  return "PC " + hex8(pc) + ", " + image_.describe(pc);
}

void Cortex::stop(StopKind kind, const std::string& message) {
  board_.end(Stop(kind, message + " (at " + where(lastPc_) + ")"));
}

void Cortex::lockup(const std::string& what) {
  std::string story = what + ", where not even the hard fault can be taken: the core locks up";
  if (takenFault_ && takenFault_->message != what)
    story += "; in the handler of the fault before: " + takenFault_->message;
  board_.end(Stop(StopKind::violation, story + " (at " + where(lastPc_) + ")"));
}

void Cortex::raiseFault(unsigned fault, std::uint32_t status, std::optional<std::uint32_t> address,
                        const std::string& what, std::uint32_t pc) {
  chip_.scb.recordFault(status, fault == kBusFault ? address : std::nullopt,
                        fault == kMemManage ? address : std::nullopt);
  const std::string message = what + ", at " + where(pc);
  const Exceptions::Raised raised = chip_.exceptions.raise(fault, masks());
  if (raised.taken == 0)
    lockup(message);
  if (raised.escalated)
    chip_.scb.recordHardFault(kForced);
  if (fault != kSvCall || raised.escalated)
    takenFault_ = Fault{fault == kBusFault ? StopKind::busFault : StopKind::violation,
                        fault == kSvCall ? message + " that could not be taken" : message};
  // A synchronous fault is taken before the instruction that caused it (or before whatever of
  // higher priority is pending too).
  faultReturn_ = pc;
  checkSoon();
}

bool Cortex::busFaultIgnored() {
  return chip_.core.ignoreBusFaults() && chip_.exceptions.executionPriority(masks()) < 0;
}

void Cortex::busError(const std::string& what, std::uint32_t address, Chip::BusAccess access) {
  // CCR.BFHFNMIGN: a handler at priority -1 or -2 (HardFault, NMI, FAULTMASK set) goes on past a
  // data access's bus error; a load gets 0.
  if (access != Chip::BusAccess::fetch && busFaultIgnored()) {
    chip_.event("bus error ignored (CCR.BFHFNMIGN): " + what);
    return;
  }
  switch (access) {
    case Chip::BusAccess::fetch:
      raiseFault(kBusFault, kIbuserr, std::nullopt, what, address);
      return;
    case Chip::BusAccess::read:
      raiseFault(kBusFault, kPreciserr, address, what, lastPc_);
      return;
    case Chip::BusAccess::write: {
      // The write buffer took the store and the core went on: the error comes back later, with no
      // address, and is taken when its priority lets it in.
      chip_.scb.recordFault(kImpreciserr, std::nullopt, std::nullopt);
      const Exceptions::Raised raised = chip_.exceptions.raiseAsync(kBusFault);
      if (raised.escalated)
        chip_.scb.recordHardFault(kForced);
      takenFault_ = Fault{StopKind::busFault, what + ", at " + where(lastPc_) + " (imprecise)"};
      checkSoon();
      return;
    }
  }
}

std::string Cortex::faultDump(std::uint32_t frame) {
  std::uint32_t words[8] = {};
  std::string dump;
  if (uc_mem_read(uc_, frame, words, sizeof words) == UC_ERR_OK) {
    char line[200];
    (void)std::snprintf(line, sizeof line,
                        "\n  stacked r0 %08x r1 %08x r2 %08x r3 %08x r12 %08x lr %08x pc %08x "
                        "xpsr %08x",
                        words[0], words[1], words[2], words[3], words[4], words[5], words[6],
                        words[7]);
    dump += line;
    dump += "\n  stacked pc " + image_.describe(words[6]) + ", lr " + image_.describe(words[5]);
  }
  const std::uint32_t cfsr = chip_.scb.cfsr();
  dump += "\n  CFSR " + decoded(cfsr, kCfsrBits) + ", HFSR " + decoded(chip_.scb.hfsr(), kHfsrBits);
  if ((cfsr & (1u << 15)) != 0)
    dump += ", BFAR " + hex8(chip_.scb.bfar());
  if ((cfsr & (1u << 7)) != 0)
    dump += ", MMFAR " + hex8(chip_.scb.mmfar());
  return dump;
}

}  // namespace sim::emulated
