#include "chip/dwt.h"

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t CTRL = 0x000, CYCCNT = 0x004;
// NUMCOMP: the Cortex-M4's four comparators; the other read-only bits say it has every counter.
constexpr std::uint32_t kCtrlReset = 0x40000000u;
constexpr std::uint32_t kCycCntEna = 1u << 0;
// POSTPRESET, POSTINIT, CYCTAP and SYNCTAP only shape trace output; PCSAMPLENA, EXCTRCENA and
// the event enables start it or the profiling counters.
constexpr std::uint32_t kCtrlWritable = 0x007F1FFFu, kCtrlModelled = 0x00000FFFu;

constexpr Register kRegisters[] = {
    {CTRL, "DWT_CTRL", Access::readWrite, kCtrlReset, kCtrlWritable, kCtrlModelled,
     "trace packets and the profiling counters"},
    {CYCCNT, "DWT_CYCCNT", Access::readWrite, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
};

}  // namespace

Dwt::Dwt(Chip& chip) : Peripheral(chip, "DWT", kBase, kRegisters) {}

void Dwt::reset() {
  ctrl_ = resetValue(CTRL);
  trace_ = false;
  base_ = resetValue(CYCCNT);
  since_ = chip_.now();
}

std::uint32_t Dwt::count() const {
  if (!counting())
    return base_;
  // A 32-bit counter: it wraps.
  return base_ + static_cast<std::uint32_t>(picosToClocks(chip_.now() - since_, chip_.clockHz()));
}

void Dwt::rebase() {
  base_ = count();
  since_ = chip_.now();
}

void Dwt::traceEnabled(bool on) {
  rebase();
  trace_ = on;
}

std::uint32_t Dwt::read(const Register& reg, bool) {
  return reg.offset == CTRL ? ctrl_ : count();
}

void Dwt::write(const Register& reg, std::uint32_t value) {
  rebase();
  if (reg.offset == CTRL)
    ctrl_ = (ctrl_ & ~kCtrlWritable) | (value & kCtrlWritable);
  else
    base_ = value;
}

}  // namespace sim
