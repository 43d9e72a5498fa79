/*
 * Gives firmware a register view of the exception state and holds the fault registers. What ICSR,
 * AIRCR, the SHPRs and SHCSR show is not stored here: reads assemble it from chip_.exceptions and
 * writes turn into calls on it, so the two cannot drift apart. The vector table address, the fault
 * status and the fault addresses are members of this class; recordFault() and recordHardFault()
 * add faults, and firmware writes clear or replace them. A reset request is only noted by write(),
 * for takeResetRequest() to hand on.
 */
#include "chip/scb.h"

#include <array>
#include <utility>

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t ICSR = 0xD04, VTOR = 0xD08, AIRCR = 0xD0C, SHPR1 = 0xD18, SHPR2 = 0xD1C,
                        SHPR3 = 0xD20, SHCSR = 0xD24, CFSR = 0xD28, HFSR = 0xD2C, MMFAR = 0xD34,
                        BFAR = 0xD38;

// ICSR's write bits: NMIPENDSET, PENDSVSET, PENDSVCLR, PENDSTSET, PENDSTCLR.
constexpr std::uint32_t kNmiPendSet = 1u << 31, kPendSvSet = 1u << 28, kPendSvClear = 1u << 27,
                        kPendStSet = 1u << 26, kPendStClear = 1u << 25;
constexpr std::uint32_t kIcsrWritable =
    kNmiPendSet | kPendSvSet | kPendSvClear | kPendStSet | kPendStClear;
constexpr std::uint32_t kRetToBase = 1u << 11, kIsrPending = 1u << 22;

constexpr std::uint32_t kVectKey = 0x05FAu << 16, kKeyField = 0xFFFFu << 16;
constexpr std::uint32_t kAircrReads = 0xFA050000u;  // the key field reads back inverted
constexpr std::uint32_t kVectReset = 1u << 0, kVectClearActive = 1u << 1, kSysResetReq = 1u << 2;
constexpr unsigned kPriGroupShift = 8;
constexpr std::uint32_t kPriGroup = 7u << kPriGroupShift;

constexpr std::uint32_t kBfarValid = 1u << 15, kMmarValid = 1u << 7;

// SHCSR: a bit per system handler's active and pending state, and the configurable faults'
// enables, by exception number.
constexpr std::array<std::pair<unsigned, unsigned>, 7> kActiveBits{{{0, kMemManage},
                                                                    {1, kBusFault},
                                                                    {3, kUsageFault},
                                                                    {7, kSvCall},
                                                                    {8, kDebugMonitor},
                                                                    {10, kPendSv},
                                                                    {11, kSysTick}}};
constexpr std::array<std::pair<unsigned, unsigned>, 4> kPendedBits{
    {{12, kUsageFault}, {13, kMemManage}, {14, kBusFault}, {15, kSvCall}}};
constexpr std::array<std::pair<unsigned, unsigned>, 3> kEnableBits{
    {{16, kMemManage}, {17, kBusFault}, {18, kUsageFault}}};
// Bits 0, 1, 3, 7, 8, 10 and 11, the same as in kActiveBits; a bit added to that table has to be
// added here too, or write() would not compare it.
constexpr std::uint32_t kActiveMask = 0x00000D8Bu;
constexpr std::uint32_t kShcsrWritable = 0x0007FD8Bu;

constexpr Register kRegisters[] = {
    {ICSR, "ICSR", Access::data, 0, kIcsrWritable, kIcsrWritable},
    {VTOR, "VTOR", Access::readWrite, 0, 0x3FFFFF80u, 0x3FFFFF80u},
    // VECTRESET and VECTCLRACTIVE are modelled as what they are for a program: faults.
    {AIRCR, "AIRCR", Access::data, kAircrReads, 0xFFFF0707u,
     kKeyField | kPriGroup | kSysResetReq | kVectReset | kVectClearActive},
    // The priority registers are byte-accessible.
    {SHPR1, "SHPR1", Access::data, 0, 0x00FFFFFFu, 0x00FFFFFFu, nullptr, Lanes::held},
    {SHPR2, "SHPR2", Access::data, 0, 0xFF000000u, 0xFF000000u, nullptr, Lanes::held},
    // Byte 0 is the debug monitor's priority, byte 1 reserved.
    {SHPR3, "SHPR3", Access::data, 0, 0xFFFF00FFu, 0xFFFF00FFu, nullptr, Lanes::held},
    // The active bits are the exception state itself: written, they must say what it is.
    {SHCSR, "SHCSR", Access::readWrite, 0, kShcsrWritable, kShcsrWritable},
    // Its memory management, bus and usage fault parts are a byte, a byte and a halfword.
    {CFSR, "CFSR", Access::writeClear, 0, 0x030FBFBBu, 0x030FBFBBu, nullptr, Lanes::acting},
    {HFSR, "HFSR", Access::writeClear, 0, 0xC0000002u, 0xC0000002u},
    {MMFAR, "MMFAR", Access::readWrite, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {BFAR, "BFAR", Access::readWrite, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
};

// The exception whose priority byte `byte` of SHPRn (n = 1..3, from SHPR1's offset) holds.
unsigned handlerOfByte(std::uint32_t offset, unsigned byte) {
  // Each register covers four exceptions, from number 4 on, one byte each, so the distance from
  // SHPR1 in bytes is also the distance in exception numbers: SHPR2 byte 3 is 4 + 4 + 3 = 11,
  // SVCall, and SHPR3 byte 2 is 8 + 4 + 2 = 14, PendSV.
  return (offset - SHPR1) + 4 + byte;
}

}  // namespace

SystemControl::SystemControl(Chip& chip) : Peripheral(chip, "SCB", kBase, kRegisters) {}

// Exception enables, priorities and pending states live in chip_.exceptions and are not touched
// here.
void SystemControl::reset() {
  vtor_ = resetValue(VTOR);
  cfsr_ = resetValue(CFSR);
  hfsr_ = resetValue(HFSR);
  mmfar_ = resetValue(MMFAR);
  bfar_ = resetValue(BFAR);
  resetRequested_ = false;
}

const char* SystemControl::ignores(const Register& reg, std::uint32_t value) const {
  if (reg.offset == AIRCR && (value & kKeyField) != kVectKey)
    return "a write without the key 0x05fa in bits 31:16; the part ignores it";
  return nullptr;
}

std::uint32_t SystemControl::read(const Register& reg, bool) {
  const Exceptions& x = chip_.exceptions;
  switch (reg.offset) {
    case ICSR: {
      // VECTACTIVE, RETTOBASE (in a handler, nothing active beneath it), VECTPENDING (whether or
      // not it can preempt), ISRPENDING, and the pending states software can set.
      const unsigned active = x.active();
      // The highest pending exception's number goes from bit 12 up: SysTick, 15, pending as the
      // highest contributes 0xF000 there and bit 26 through kPendStSet.
      return active | (x.returnsToBase() ? kRetToBase : 0u) | (x.highestPending() << 12) |
             (x.interruptPending() ? kIsrPending : 0u) | (x.pending(kSysTick) ? kPendStSet : 0u) |
             (x.pending(kPendSv) ? kPendSvSet : 0u) | (x.pending(kNmi) ? kNmiPendSet : 0u);
    }
    case VTOR:
      return vtor_;
    case AIRCR:
      return kAircrReads | (x.priorityGroup() << kPriGroupShift);
    case SHPR1:
    case SHPR2:
    case SHPR3: {
      std::uint32_t word = 0;
      for (unsigned byte = 0; byte < 4; ++byte) {
        // A byte with no writable bits holds no handler's priority and stays 0: in SHPR2 only byte
        // 3 is looked up, in SHPR3 byte 1 is skipped.
        if ((reg.writable >> (byte * 8)) & 0xFFu)
          word |= std::uint32_t{x.priorityByte(handlerOfByte(reg.offset, byte))} << (byte * 8);
      }
      return word;
    }
    case SHCSR: {
      std::uint32_t word = 0;
      for (const auto& [bit, exception] : kActiveBits)
        word |= x.isActive(exception) ? 1u << bit : 0u;
      for (const auto& [bit, exception] : kPendedBits)
        word |= x.pending(exception) ? 1u << bit : 0u;
      for (const auto& [bit, exception] : kEnableBits)
        word |= x.handlerEnabled(exception) ? 1u << bit : 0u;
      return word;
    }
    case CFSR:
      return cfsr_;
    case HFSR:
      return hfsr_;
    case MMFAR:
      return mmfar_;
    case BFAR:
      return bfar_;
    default:
      return 0;
  }
}

void SystemControl::write(const Register& reg, std::uint32_t value) {
  Exceptions& x = chip_.exceptions;
  switch (reg.offset) {
    case ICSR:
      // Checked before any bit acts, because the calls below would otherwise settle the conflict
      // by their order, the clear winning.
      if ((value & (kPendSvSet | kPendSvClear)) == (kPendSvSet | kPendSvClear) ||
          (value & (kPendStSet | kPendStClear)) == (kPendStSet | kPendStClear)) {
        violation(reg, value,
                  "a pending bit set and cleared in one write: the architecture leaves the "
                  "outcome unpredictable");
      }
      // Ones act and zeros leave things alone, so firmware can pend one exception without reading
      // ICSR first. NMI has no clear bit.
      if ((value & kNmiPendSet) != 0)
        x.pend(kNmi);
      if ((value & kPendSvSet) != 0)
        x.pend(kPendSv);
      if ((value & kPendSvClear) != 0)
        x.unpend(kPendSv);
      if ((value & kPendStSet) != 0)
        x.pend(kSysTick);
      if ((value & kPendStClear) != 0)
        x.unpend(kSysTick);
      break;
    case VTOR:
      vtor_ = value;
      break;
    case AIRCR:
      if ((value & (kVectReset | kVectClearActive)) != 0) {
        violation(reg, value,
                  "VECTRESET and VECTCLRACTIVE are for a debugger that has halted the core; "
                  "written by a program, the architecture leaves the outcome unpredictable");
      }
      // Any write that gets here sets the grouping, even one meant for a reset: 0x05FA0004 asks
      // for the reset and also sets group 0.
      x.setPriorityGroup((value & kPriGroup) >> kPriGroupShift);
      if ((value & kSysResetReq) != 0) {
        chip_.event("system reset requested (AIRCR.SYSRESETREQ)");
        // The write only leaves a flag; takeResetRequest() clears it as it reports it, so a
        // request is handed on once.
        resetRequested_ = true;
      }
      break;
    case SHPR1:
    case SHPR2:
    case SHPR3:
      for (unsigned byte = 0; byte < 4; ++byte) {
        if ((reg.writable >> (byte * 8)) & 0xFFu)
          x.setPriority(handlerOfByte(reg.offset, byte),
                        static_cast<std::uint8_t>(value >> (byte * 8)));
      }
      break;
    case SHCSR: {
      // The active bits must match the present state, so a read-modify-write goes through. With
      // the SVCall handler alone active, 0x00070080 is accepted, while 0x00070000 would make
      // SVCall inactive and is not.
      if ((value & kActiveMask) != (read(reg, false) & kActiveMask)) {
        notModelled(reg, value,
                    "a system handler made active or inactive by software (the architecture "
                    "warns it corrupts the exception state)");
      }
      // Unlike in ICSR, a zero here acts too: writing just the enable bits also unpends these four
      // exceptions, so firmware that wants to keep them must write back what it read.
      for (const auto& [bit, exception] : kPendedBits) {
        if ((value >> bit) & 1u)
          x.pend(exception);
        else
          x.unpend(exception);
      }
      for (const auto& [bit, exception] : kEnableBits)
        x.enableHandler(exception, ((value >> bit) & 1u) != 0);
      break;
    }
    case CFSR:
      // Ones clear: with 0x8200 held, writing 0x0200 leaves 0x8000.
      cfsr_ &= ~value;
      break;
    case HFSR:
      hfsr_ &= ~value;
      break;
    case MMFAR:
      mmfar_ = value;
      break;
    case BFAR:
      bfar_ = value;
      break;
    default:
      break;
  }
}

void SystemControl::recordFault(std::uint32_t cfsr, std::optional<std::uint32_t> bfar,
                                std::optional<std::uint32_t> mmfar) {
  // Status bits pile up until firmware clears them, so several faults can show at once. The
  // address registers keep only the latest address; a fault without one leaves the earlier address
  // and its valid bit in place.
  cfsr_ |= cfsr;
  if (bfar) {
    cfsr_ |= kBfarValid;
    bfar_ = *bfar;
  }
  if (mmfar) {
    cfsr_ |= kMmarValid;
    mmfar_ = *mmfar;
  }
}

}  // namespace sim
