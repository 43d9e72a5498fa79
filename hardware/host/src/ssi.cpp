// SSI0 of the model: master only, 8-deep FIFOs, one frame at a time at the configured bit rate,
// internal loopback from control register 1. With loopback off the receive pin is idle (nothing on
// the board drives it) and every frame clocked in reads 0.
#include "hw/driver.h"
#include "model.h"

using namespace hostchip;
using namespace hostchip::detail;

namespace hostchip::detail {

// Nanoseconds one frame occupies the shifter, from the prescaler and the divider held in bits 8 to
// 15 of cr0. With cpsr 2, divider 7, width 8 and an 80 MHz clock, a bit takes 2 * 8 = 16 clocks
// and the frame 128 clocks, so 1600 ns. The 64-bit operands keep the multiplication by kSecond
// from wrapping.
Nanos Model::ssiFrameTime() const {
  const std::uint64_t clocksPerBit = std::uint64_t{ssi.cpsr} * (((ssi.cr0 >> 8) & 0xFFu) + 1);
  return static_cast<Nanos>(ssi.width * clocksPerBit * static_cast<std::uint64_t>(kSecond) /
                            sys.clockHz);
}

// Moves the oldest queued frame into the shifter. A shiftEnd other than kNever means a frame is
// under way, so callers may invoke this after any change that could let a frame start; it does
// nothing when none can. Popping here frees a FIFO place as soon as shifting begins, not when it
// ends.
void Model::ssiStart() {
  if (ssi.shiftEnd != kNever || !ssi.enabled || ssi.tx.empty())
    return;
  ssi.shifting = ssi.tx.front();
  ssi.tx.pop_front();
  ssi.shiftEnd = current + ssiFrameTime();
}

}  // namespace hostchip::detail

namespace {

// Pointer arguments go into the record by their low 32 bits: enough to tell calls apart.
std::uint32_t recorded(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

constexpr std::uint32_t kCr1 = 0x004, kSr = 0x00C;
constexpr std::uint32_t kCr1Loopback = 0x1, kCr1Enable = 0x2, kCr1Slave = 0x4,
                        kCr1SlaveOutOff = 0x8;

SsiState& ssiAt(Model& m, uint32_t base, const char* op) {
  m.require(Kind::ssi, base, op);
  return m.ssi;
}

// Adds the demand for an earlier SSIConfigSetExpClk, which SSIDataPut needs because it masks its
// data by the configured width.
SsiState& configuredSsi(Model& m, uint32_t base, const char* op) {
  SsiState& s = ssiAt(m, base, op);
  if (!s.configured) {
    m.fault(kExitFault, std::string(op) + " on SSI0 (" + hex(base) + ") before SSIConfigSetExpClk");
  }
  return s;
}

// Shared by SSIEnable and the control register write. Frames may be queued while the SSI is
// disabled, so enabling must try to start the first one.
void enable(Model& m, const char* op) {
  if (!m.ssi.configured) {
    m.fault(kExitFault, std::string(op) + " enables SSI0 before SSIConfigSetExpClk");
  }
  m.ssi.enabled = true;
  m.ssiStart();
}

// In manual mode nothing else can run while a test waits, so a wait that nothing can end is a
// hang to report, not a loop to spin in for ever.
void checkWaitCanEnd(Model& m, bool canEnd, const char* op) {
  // startSimulation sets the vectors before the core thread registers, so either sign means that a
  // simulation was started and the wait is left alone.
  if (!canEnd && !m.core.registered && m.vectors == nullptr) {
    m.fault(kExitHung, std::string(op) + " on SSI0 would wait for ever: no frame is on its way");
  }
}

}  // namespace

extern "C" {

void SSIConfigSetExpClk(uint32_t base, uint32_t clockHz, uint32_t protocol, uint32_t mode,
                        uint32_t bitRate, uint32_t dataWidth) {
  Entry e;
  e.m.recordCall("SSIConfigSetExpClk", {base, clockHz, protocol, mode, bitRate, dataWidth});
  SsiState& s = ssiAt(e.m, base, "SSIConfigSetExpClk");
  const std::string what = "SSIConfigSetExpClk on SSI0";
  if (s.enabled)
    e.m.fault(kExitFault, what + " while it is enabled (the part wants it disabled)");
  if (protocol > 3)
    e.m.fault(kExitFault, what + ": frame format " + hex(protocol) + " is not modelled");
  if (mode != 0)
    e.m.fault(kExitFault, what + ": mode " + hex(mode) + " (only master is modelled)");
  if (dataWidth < 4 || dataWidth > 16) {
    e.m.fault(kExitFault, what + ": no frame width " + std::to_string(dataWidth));
  }
  // Doubling in 64 bits keeps a huge bit rate from wrapping past the check. Passing it means the
  // ratio below is at least 2, so the first divider cannot go below zero.
  if (bitRate == 0 || std::uint64_t{bitRate} * 2 > clockHz) {
    e.m.fault(kExitFault, what + ": a master cannot run " + std::to_string(bitRate) +
                              " bit/s from " + std::to_string(clockHz) + " Hz");
  }
  // Even prescaler 2..254, then the serial clock rate divider, as slow as needed to fit 8 bits.
  const std::uint32_t ratio = clockHz / bitRate;
  // For 80 MHz and 100 kbit/s the ratio is 800: prescale 2 gives divider 399, which is too large,
  // and prescale 4 gives 199, so a bit takes 4 * 200 = 800 clocks.
  std::uint32_t prescale = 2;
  std::uint32_t divider = ratio / prescale - 1;
  while (divider > 255) {
    prescale += 2;
    divider = ratio / prescale - 1;
  }
  if (prescale > 254)
    e.m.fault(kExitFault, what + ": bit rate too low for the prescaler");
  const std::uint32_t phase = (protocol & 0x2u) != 0 ? 0x80u : 0u;     // SPH
  const std::uint32_t polarity = (protocol & 0x1u) != 0 ? 0x40u : 0u;  // SPO
  // The divider sits where ssiFrameTime reads it, and the width is stored less one. Divider 199
  // with protocol 0 and 8-bit frames gives 0xC707.
  s.cr0 = (divider << 8) | phase | polarity | (dataWidth - 1);
  s.cpsr = prescale;
  s.width = dataWidth;
  s.configured = true;
}

void SSIEnable(uint32_t base) {
  Entry e;
  e.m.recordCall("SSIEnable", {base});
  ssiAt(e.m, base, "SSIEnable");
  enable(e.m, "SSIEnable");
}

void SSIDataPut(uint32_t base, uint32_t data) {
  // An accepted frame goes through the FIFO even when the shifter is idle, and ssiStart takes it
  // out at once. Starting enabled and idle, nine frames therefore fit before a caller waits: one
  // shifting and eight queued.
  blockingCall("SSIDataPut", {base, data}, "SSIDataPut, for room in the transmit FIFO",
               [&](Model& m) {
                 SsiState& s = configuredSsi(m, base, "SSIDataPut");
                 if (s.tx.size() >= SsiState::kFifoDepth) {
                   // A full FIFO drains only while the SSI is enabled, so that alone decides
                   // whether the wait can end.
                   checkWaitCanEnd(m, s.enabled, "SSIDataPut");
                   return false;
                 }
                 // Bits above the frame width are dropped: with width 8 the mask is 0xFF, so 0x1A5
                 // is queued as 0xA5.
                 s.tx.push_back(data & ((1u << s.width) - 1));
                 m.ssiStart();
                 return true;
               });
}

void SSIDataGet(uint32_t base, uint32_t* data) {
  blockingCall(
      "SSIDataGet", {base, recorded(data)}, "SSIDataGet, for a received frame", [&](Model& m) {
        SsiState& s = configuredSsi(m, base, "SSIDataGet");
        if (data == nullptr)
          m.fault(kExitFault, "SSIDataGet on SSI0 with a null pointer");
        if (s.rx.empty()) {
          // Something can arrive only from a frame already shifting or still queued; an enabled
          // SSI with neither would wait without end.
          checkWaitCanEnd(m, s.enabled && (s.shiftEnd != kNever || !s.tx.empty()), "SSIDataGet");
          return false;
        }
        *data = s.rx.front();
        s.rx.pop_front();
        return true;
      });
}

// Unlike SSIDataGet this does not insist on configuration. An empty FIFO returns 0 and leaves
// *data untouched; 1 means one frame was taken.
int32_t SSIDataGetNonBlocking(uint32_t base, uint32_t* data) {
  Entry e;
  e.m.recordCall("SSIDataGetNonBlocking", {base, recorded(data)});
  SsiState& s = ssiAt(e.m, base, "SSIDataGetNonBlocking");
  if (data == nullptr)
    e.m.fault(kExitFault, "SSIDataGetNonBlocking on SSI0 with a null pointer");
  if (s.rx.empty())
    return 0;
  *data = s.rx.front();
  s.rx.pop_front();
  return 1;
}

bool SSIBusy(uint32_t base) {
  Entry e;
  e.m.recordCall("SSIBusy", {base});
  const SsiState& s = ssiAt(e.m, base, "SSIBusy");
  // A queued frame counts as busy even while the SSI is disabled and nothing moves.
  return s.shiftEnd != kNever || !s.tx.empty();
}

}  // extern "C"

// ---- direct register access ---------------------------------------------------------------------

namespace {

// Finds the peripheral whose 4 KB window holds the address. Callers may use the result unchecked,
// because a closed clock gate or an address outside the windows ends in a fault, which does not
// return.
const Peripheral& peripheralHolding(Model& m, uint32_t address, const char* op) {
  for (const Peripheral& p : kPeripherals) {
    if (address >= p.base && address < p.base + 0x1000u) {
      if (!m.gateOpen(p.gate)) {
        m.fault(kExitFault, std::string(op) + " of " + hex(address) + " on " + p.name + " (" +
                                hex(p.base) + ") before its clock gate is open");
      }
      return p;
    }
  }
  m.fault(kExitFault, std::string(op) + " of " + hex(address) +
                          ": nothing responds at that address (the part would take a bus fault)");
}

[[noreturn]] void notModelled(Model& m, const char* op, uint32_t address, const Peripheral& p) {
  m.fault(kExitFault, std::string(op) + " of " + hex(address) + " (" + p.name + " + " +
                          hex(address - p.base) + "): register not modelled");
}

void checkAligned(Model& m, const char* op, uint32_t address) {
  if ((address & 0x3u) != 0) {
    m.fault(kExitFault, std::string(op) + " of " + hex(address) + ": unaligned word access");
  }
}

}  // namespace

extern "C" {

uint32_t hwRead32(uint32_t address) {
  Entry e;
  e.m.recordCall("hwRead32", {address});
  checkAligned(e.m, "hwRead32", address);
  const Peripheral& p = peripheralHolding(e.m, address, "hwRead32");
  const SsiState& s = e.m.ssi;
  // The slave bit has no place in the result, since hwWrite32 refuses to set it.
  if (p.kind == Kind::ssi && address - p.base == kCr1) {
    return (s.loopback ? kCr1Loopback : 0) | (s.enabled ? kCr1Enable : 0) |
           (s.slaveOutputOff ? kCr1SlaveOutOff : 0);
  }
  if (p.kind == Kind::ssi && address - p.base == kSr) {
    const bool busy = s.shiftEnd != kNever || !s.tx.empty();
    // An enabled SSI shifting its only frame, with nothing received, reads 0x13: the transmit FIFO
    // is already empty and has room, yet bit 4 still shows busy. Code waiting for the last frame
    // to leave must watch bit 4, not bit 0.
    return (s.tx.empty() ? 0x01u : 0) | (s.tx.size() < SsiState::kFifoDepth ? 0x02u : 0) |
           (!s.rx.empty() ? 0x04u : 0) | (s.rx.size() >= SsiState::kFifoDepth ? 0x08u : 0) |
           (busy ? 0x10u : 0);
  }
  notModelled(e.m, "hwRead32", address, p);
}

void hwWrite32(uint32_t address, uint32_t value) {
  Entry e;
  e.m.recordCall("hwWrite32", {address, value});
  checkAligned(e.m, "hwWrite32", address);
  const Peripheral& p = peripheralHolding(e.m, address, "hwWrite32");
  if (p.kind == Kind::ssi && address - p.base == kCr1) {
    SsiState& s = e.m.ssi;
    if ((value & ~0xFu) != 0) {
      e.m.fault(kExitFault,
                "hwWrite32 of " + hex(value) + " to SSI0 control register 1: reserved bits");
    }
    if ((value & kCr1Slave) != 0) {
      e.m.fault(kExitFault,
                "hwWrite32 to SSI0 control register 1 selects slave mode, which is not modelled");
    }
    // The write replaces the whole register, so setting loopback without also passing the enable
    // bit switches the SSI off. Loopback is stored first so that it is in place before enable can
    // start a queued frame.
    s.loopback = (value & kCr1Loopback) != 0;
    s.slaveOutputOff = (value & kCr1SlaveOutOff) != 0;
    if ((value & kCr1Enable) != 0) {
      enable(e.m, "hwWrite32 to SSI0 control register 1");
    } else {
      s.enabled = false;
    }
    return;
  }
  notModelled(e.m, "hwWrite32", address, p);
}

void IdleSpin(void) {
  // Enters the model without recordCall, so idle loops do not fill the call record.
  Entry e;
}

}  // extern "C"
