// Scripted typing across a reset: what the terminal has still to type arrives at its time since
// the reset, byte for byte where it would have come without one, and nothing is typed twice.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "chip/chip.h"
#include "session/script.h"

namespace {

using sim::Picos;
using sim::session::Script;
using sim::session::Typed;

// Every byte on the chip's line: when its stop bit ends, and the byte.
std::vector<std::pair<Picos, char>> line(sim::Chip& chip) {
  std::vector<std::pair<Picos, char>> out;
  while (chip.terminal.nextArrival() != sim::kNever) {
    const Picos at = chip.terminal.nextArrival();
    out.emplace_back(at, static_cast<char>(chip.terminal.takeArrival()));
  }
  return out;
}

constexpr Picos kByte = sim::picosOf(10, 115200);  // one character's ten bits, rounded down

const Script kScript({{3 * sim::kSecond, "xyz"},
                      {sim::kSecond + sim::kSecond / 2, "ab"},
                      {sim::kSecond + sim::kSecond / 2, "c"}});

TEST(Script, TypedFromTheStartIsTheWholeTextInTimeOrder) {
  sim::Chip chip;
  kScript.typeFrom(chip, 0);
  const auto bytes = line(chip);
  std::string text;
  for (const auto& [at, byte] : bytes)
    text += byte;
  EXPECT_EQ(text, "abcxyz");
  EXPECT_EQ(bytes.front().first, sim::kSecond + sim::kSecond / 2 + kByte);
}

struct ResetCase {
  const char* name;
  Picos at;  // when the reset comes
};

class AfterReset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(AfterReset, KeepsEveryByteNotYetStartedAtItsTime) {
  sim::Chip whole;
  kScript.typeFrom(whole, 0);
  std::vector<std::pair<Picos, char>> expected;
  for (const auto& arrival : line(whole)) {
    // A byte whose start bit came before the reset was on the wire already.
    if (arrival.first - kByte >= GetParam().at)
      expected.push_back(arrival);
  }
  sim::Chip chip;
  kScript.typeFrom(chip, GetParam().at);
  const auto got = line(chip);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].second, expected[i].second) << i;
    // The rest of a text under way restarts from its next byte: at most a picosecond apart.
    EXPECT_LE(std::abs(got[i].first - expected[i].first), 1) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Resets, AfterReset,
    ::testing::Values(ResetCase{"AtZero", 0}, ResetCase{"BeforeAnyText", sim::kSecond},
                      ResetCase{"WithinTheFirstByte", sim::kSecond + sim::kSecond / 2 + 1000},
                      ResetCase{"BetweenChainedTexts",
                                sim::kSecond + sim::kSecond / 2 + 2 * kByte - 1},
                      ResetCase{"AfterEverything", 10 * sim::kSecond}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
