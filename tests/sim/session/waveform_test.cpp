// Waveforms read back as a logic analyser would: the console UART's transmit line decoded into
// bytes at the bit time it shows, which must be 115200 baud's, and an SPI frame's clock pulses and
// data bits. On both cores, since the lines come from the chip model.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "run_program.h"
#include "vcd_trace.h"

namespace {

using vcd::Trace;
using vcd::valueAt;

class Waveforms : public ::testing::TestWithParam<sessions::Core> {
 protected:
  // bridge-r5 with "a" typed: the banner and one tick on the console line, one SPI frame.
  void SetUp() override {
    path_ = ::testing::TempDir() + "/waves-" + sessions::nameOf(GetParam()) + "-" +
            std::to_string(getpid()) + ".vcd";
    run_ = sessions::runImage(GetParam(), "bridge-r5",
                              {"--seconds", "1.5", "--type", "0.5:a", "--vcd", path_});
    ASSERT_EQ(run_.exitCode, 0) << run_.diagnostics;
    traces_ = vcd::read(path_);
    (void)std::remove(path_.c_str());
  }
  std::string path_;
  sessions::Run run_;
  std::map<std::string, Trace> traces_;
};

TEST_P(Waveforms, UartTransmitLineDecodesToTheConsoleBytes) {
  const Trace& tx = traces_["uart0_tx"];
  ASSERT_FALSE(tx.empty());
  // The bit time, from the shortest low or high stretch of the line.
  long long bit = 0;
  for (size_t i = 1; i < tx.size(); ++i) {
    const long long length = tx[i].first - tx[i - 1].first;
    if (bit == 0 || length < bit)
      bit = length;
  }
  const double baud = 1e12 / static_cast<double>(bit);
  EXPECT_LT(std::fabs(baud / 115200 - 1), 0.02) << "a bit lasts " << bit << " ps";
  // Start bits are falling edges of the idle line; each byte is sampled in the middle of its
  // bits, least significant first.
  std::string decoded;
  long long busyUntil = -1;
  for (size_t i = 1; i < tx.size(); ++i) {
    const auto [at, level] = tx[i];
    if (level != 0 || at < busyUntil || tx[i - 1].second != 1)
      continue;
    unsigned byte = 0;
    for (int b = 0; b < 8; ++b)
      byte |= valueAt(tx, at + bit * (3 + 2 * b) / 2) << b;
    EXPECT_EQ(valueAt(tx, at + bit * 19 / 2), 1u) << "a stop bit after byte " << decoded.size();
    decoded.push_back(static_cast<char>(byte));
    busyUntil = at + bit * 19 / 2;
  }
  EXPECT_EQ(decoded, run_.console);
}

TEST_P(Waveforms, SpiFrameHasEightClockPulsesAndLoopsItsBitsBack) {
  // The first entry of each trace is its value at time 0 (high for the frame signal).
  const Trace& fss = traces_["ssi0_fss"];
  const Trace& clk = traces_["ssi0_clk"];
  ASSERT_GE(fss.size(), 3u) << "one frame: the frame signal falls and rises";
  const long long start = fss[1].first, end = fss[2].first;
  EXPECT_EQ(fss[1].second, 0u);
  unsigned tx = 0, rx = 0, rising = 0;
  for (size_t i = 0; i < clk.size(); ++i) {
    if (clk[i].second != 1 || clk[i].first < start || clk[i].first > end)
      continue;
    ++rising;  // mode 0: data is captured on the rising edge
    tx = (tx << 1) | valueAt(traces_["ssi0_tx"], clk[i].first);
    rx = (rx << 1) | valueAt(traces_["ssi0_rx"], clk[i].first);
  }
  EXPECT_EQ(rising, 8u);
  EXPECT_EQ(tx, static_cast<unsigned>('a')) << "most significant bit first";
  EXPECT_EQ(rx, tx) << "the internal loopback";
  // 8 bits at 1 MHz.
  EXPECT_EQ(end - start, 8'000'000);
}

// The first time each line goes high (-1 for never); the trace's first entry is its value at 0.
long long firstRise(const Trace& trace) {
  for (size_t i = 1; i < trace.size(); ++i) {
    if (trace[i].second != 0)
      return trace[i].first;
  }
  return -1;
}

TEST_P(Waveforms, InterruptLinesAndExceptionShowTheTickAndTheConsoleHandler) {
  // The tick's line rises a second after the timer starts (about 2 ms after reset); the console's
  // when the typed byte has waited out the receive time-out after 0.5 s.
  const long long tickLine = firstRise(traces_["irq_timer0a"]);
  EXPECT_GT(tickLine, 1'000'000'000'000);
  EXPECT_LT(tickLine, 1'010'000'000'000);
  const long long consoleLine = firstRise(traces_["irq_uart0"]);
  EXPECT_GT(consoleLine, 500'000'000'000);
  EXPECT_LT(consoleLine, 501'000'000'000);
  // Each line is followed by its handler.
  long long tick = -1, console = -1;
  for (const auto& [at, exception] : traces_["exception"]) {
    if (exception == 35 && tick < 0)
      tick = at;
    if (exception == 21 && console < 0)
      console = at;
  }
  EXPECT_GE(tick, tickLine);
  EXPECT_GE(console, consoleLine);
  EXPECT_LT(console - consoleLine, 100'000'000) << "taken within 100 us";
}

INSTANTIATE_TEST_SUITE_P(Cores, Waveforms,
                         ::testing::Values(sessions::Core::native, sessions::Core::emulated),
                         [](const auto& tested) { return sessions::nameOf(tested.param); });

}  // namespace
