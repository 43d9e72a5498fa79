#include "session/vcd.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace sim::session {

namespace {

struct Declared {
  std::string name;
  unsigned width;
  std::uint32_t initial;  // at time 0
  std::string id;
};

// A one-bit signal's values beside 0 and 1.
constexpr std::uint32_t kFloating = 2, kUnknown = 3;
constexpr unsigned kPins = 6 * 8;

// In the order of VcdWriter::Signal, then the pins.
const std::vector<Declared>& signals() {
  static const std::vector<Declared> all = [] {
    std::vector<Declared> s = {
        {"uart0_tx", 1, 1, "a"},  {"uart0_rx", 1, 1, "b"},    {"ssi0_clk", 1, 0, "c"},
        {"ssi0_fss", 1, 1, "d"},  {"ssi0_tx", 1, 0, "e"},     {"ssi0_rx", 1, 0, "f"},
        {"irq_uart0", 1, 0, "g"}, {"irq_timer0a", 1, 0, "h"}, {"exception", 9, 0, "i"},
    };
    for (unsigned pin = 0; pin < kPins; ++pin) {
      s.push_back({std::string("p") + static_cast<char>('a' + pin / 8) + std::to_string(pin % 8), 1,
                   kFloating, "p" + std::to_string(pin)});
    }
    return s;
  }();
  return all;
}

// Interrupt numbers of the two lines shown.
constexpr unsigned kUart0Interrupt = 5;
constexpr unsigned kTimer0AInterrupt = 19;

std::string valueText(const Declared& signal, std::uint32_t value) {
  if (signal.width == 1)
    return std::string(1, "01zx"[std::min<std::uint32_t>(value, kUnknown)]) + signal.id;
  std::string bits = "b";
  bool leading = true;
  for (int bit = static_cast<int>(signal.width) - 1; bit >= 0; --bit) {
    const bool one = ((value >> bit) & 1u) != 0;
    if (one || !leading || bit == 0) {
      bits.push_back(one ? '1' : '0');
      leading = false;
    }
  }
  return bits + " " + signal.id;
}

}  // namespace

void VcdWriter::change(Picos at, unsigned signal, std::uint32_t value) {
  changes_.push_back(Change{at, signal, value});
}

void VcdWriter::uartCharacter(unsigned port, bool transmit, Picos start, Picos bit,
                              std::uint8_t byte, unsigned dataBits, int parity, unsigned stopBits) {
  if (port != 0)
    return;
  const Signal line = transmit ? uart0Tx : uart0Rx;
  Picos at = start;
  change(at, line, 0);  // start bit
  at += bit;
  for (unsigned i = 0; i < dataBits; ++i, at += bit)
    change(at, line, (byte >> i) & 1u);
  if (parity >= 0) {
    change(at, line, static_cast<std::uint32_t>(parity));
    at += bit;
  }
  change(at, line, 1);  // stop bits, and the idle line after them
  (void)stopBits;
}

void VcdWriter::ssiFrame(Picos start, Picos bit, unsigned bits, std::uint32_t sent,
                         std::uint32_t received) {
  // Motorola mode 0: the clock idles low, data changes on the falling edge and is captured on the
  // rising one in the middle of each bit; the frame signal is low for the frame.
  change(start, ssi0Fss, 0);
  for (unsigned i = 0; i < bits; ++i) {
    const Picos at = start + bit * i;
    const unsigned shift = bits - 1 - i;
    change(at, ssi0Tx, (sent >> shift) & 1u);
    change(at, ssi0Rx, (received >> shift) & 1u);
    change(at + bit / 2, ssi0Clk, 1);
    change(at + bit, ssi0Clk, 0);
  }
  change(start + bit * bits, ssi0Fss, 1);
}

void VcdWriter::interruptLine(unsigned interrupt, bool high, Picos at) {
  if (interrupt == kUart0Interrupt)
    change(at, irqUart0, high ? 1 : 0);
  else if (interrupt == kTimer0AInterrupt)
    change(at, irqTimer0a, high ? 1 : 0);
}

void VcdWriter::pinLevel(unsigned port, unsigned pin, PinLevel level, Picos at) {
  static constexpr std::array<std::uint32_t, 4> kValues{0, 1, kFloating, kUnknown};
  change(at, firstPin + port * 8 + pin, kValues[static_cast<unsigned>(level)]);
}

void VcdWriter::activeException(unsigned exceptionNumber, Picos at) {
  change(at, exception, exceptionNumber);
}

bool VcdWriter::write(const std::string& path, const std::string& image, Picos end) const {
  std::ofstream out(path, std::ios::trunc);
  out << "$comment " << image << ", simulated $end\n$timescale 1ps $end\n$scope module part $end\n";
  const std::vector<Declared>& declared = signals();
  for (const Declared& s : declared)
    out << "$var wire " << s.width << " " << s.id << " " << s.name << " $end\n";
  out << "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
  std::vector<std::uint32_t> value(declared.size());
  for (std::size_t i = 0; i < declared.size(); ++i) {
    value[i] = declared[i].initial;
    out << valueText(declared[i], value[i]) << "\n";
  }
  out << "$end\n";
  // Characters and frames were announced whole when they started, so changes arrive out of
  // order: sorted by time, the order of announcement kept among equals.
  std::vector<Change> sorted = changes_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Change& a, const Change& b) { return a.at < b.at; });
  Picos written = 0;
  for (const Change& c : sorted) {
    if (c.at > end)
      break;
    if (value[c.signal] == c.value)
      continue;
    if (c.at != written) {
      out << "#" << c.at << "\n";
      written = c.at;
    }
    value[c.signal] = c.value;
    out << valueText(declared[c.signal], c.value) << "\n";
  }
  out << "#" << end << "\n";
  return static_cast<bool>(out);
}

}  // namespace sim::session
