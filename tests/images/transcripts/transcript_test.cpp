// Scripted sessions of every image on both cores, compared byte for byte with what the console
// must show: the firmware compiled for the host, and the exact image for the part on the emulated
// core. The expected text is written with "\n"; every line feed goes out as "\r\n", so it is
// converted once. The banner's addresses are each core's own.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "run_program.h"

namespace {

// Taking the literal by array reference keeps its length in N: "ab\0\0" has N = 5, and dropping
// the terminator leaves four bytes. A const char* would end at the first NUL and lose the empty
// slots.
template <size_t N>
std::string bytes(const char (&text)[N]) {
  return std::string(text, N - 1);  // keeps embedded NUL bytes
}

// Call this once per text: a string that already has "\r\n" would come out as "\r\r\n". Other
// bytes, NUL included, pass through unchanged.
std::string crlf(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n') {
      out.push_back('\r');
    }
    out.push_back(ch);
  }
  return out;
}

// Each character is followed by the count in brackets, so "ab" with "1" gives "a(1)b(1)". Nothing
// typed gives an empty string, which leaves the label before it bare on its line.
std::string traced(const std::string& typed, const std::string& count) {
  std::string out;
  for (char ch : typed) {
    out += std::string(1, ch) + "(" + count + ")";
  }
  return out;
}

// Every number is followed by a space, the last one too: "ab" gives "97 98 ".
std::string decimals(const std::string& typed) {
  std::string out;
  for (char ch : typed) {
    // Without the cast a byte such as 0xff would print as -1 where char is signed; with it the
    // text is 255.
    out += std::to_string(static_cast<unsigned char>(ch)) + " ";
  }
  return out;
}

// The ring contents go in as raw bytes, so a zero slot puts a real NUL in the expected output, not
// a printable placeholder.
std::string dumps(const std::string& uart, const std::string& transmit,
                  const std::string& receive) {
  return "UART0 Buffer 0-3: " + uart + "\n SSI0 Transmit Buffer 0-3: " + transmit +
         "\n SSI0 Receive Buffer 0-3: " + receive + "\n";
}

// Storage of the three rings as the tick's dumps show it: uart, transmit, receive (before
// read-back).
struct Slots {
  std::string uart, transmit, receive;
};

// The receive dump comes before the read-back, so slots.receive must hold what earlier ticks left
// there, while the last line already shows this tick's characters. The text ends without a line
// feed; the next tick's leading "\n" closes that line.
std::string r5Tick(int flag, const std::string& typed, const Slots& slots) {
  return "\nSSI Receive Flag:" + std::to_string(flag) + "\n" +
         "getUARTBuffer: " + traced(typed, "1") + "\n" +
         "getSSITransmitBuffer: " + decimals(typed) + "\n" +
         dumps(slots.uart, slots.transmit, slots.receive) + "\nReceived:\n  " + "\n" +
         "getSSIReceivedBuffer: " + typed;
}

// Unlike the r5 tick there is no flag line, the read-back is traced with counts, and the text
// closes its own line and adds a blank one. Ticks can therefore be joined without a leading "\n".
std::string r6Tick(const std::string& typed, const Slots& slots) {
  return "getUARTBuffer: " + traced(typed, "1") + "\n" +
         "getSSITransmitBuffer: " + decimals(typed) + "\n" +
         dumps(slots.uart, slots.transmit, slots.receive) +
         "getSSIReceivedBuffer: " + traced(typed, "1") + "\n" + "\n";
}

const std::string kPattern = "Sent:\n  's' 'p' 'i' \nReceived:\n  's' 'p' 'i' ";

// The typed characters are echoed plainly, with no counts or dumps. In the sessions below the flag
// is 1 for a tick with input and 0 for one without.
std::string r3Tick(int flag, const std::string& typed) {
  return kPattern + "\nflag:" + std::to_string(flag) + "\n" + typed + "\n";
}

// Nothing is read back in this text, so the receive slots stay empty in the sessions below even on
// the tick after "ab" was sent.
std::string r4Tick(const std::string& typed, const Slots& slots) {
  return kPattern + "\nSSI flag:0\n" + "getUARTBuffer: " + traced(typed, "1") + "\n" +
         "getSSITransmitBuffer: " + decimals(typed) + "\n" +
         dumps(slots.uart, slots.transmit, slots.receive);
}

// Built through bytes() because a std::string made straight from this literal would have length 0,
// not four NULs.
const std::string kEmpty = bytes("\0\0\0\0");
// Expected when a fourth character arrives before a tick has emptied the ring: typing "abcd" gives
// this message at once, and the tick then shows only "abc".
const std::string kFullConsoleRing = "\nBuffer hit limit without read.\n";

// The start banner carries addresses of this run: read them from the output, check that they
// agree with each other, and return the banner the console must show with nothing typed yet.
std::string bannerOf(const std::string& console) {
  // The pattern is matched against raw console output, hence "\r\n". It accepts any number after
  // "has:", so a wrong value appears as a byte difference in the final comparison and not as a
  // missing banner.
  static const std::regex kBanner(
      "^Starting!\r\n Memory location: ([0-9a-f]+)  has: [0-9]+\r\n"
      "Memory location: ([0-9a-f]+)  has: [0-9]+\r\n([0-9a-f]+): [0-9]+\r\n");
  std::smatch match;
  if (!std::regex_search(console, match, kBanner)) {
    ADD_FAILURE() << "no start banner at the start of the output";
    // The caller still compares against this text, which cannot match, so the failure also prints
    // the whole console output.
    return "<no banner>";
  }
  // The addresses are printed in hexadecimal without a prefix, so the base is given. Slots are one
  // byte wide, which is why the second address must be exactly one higher.
  unsigned long long first = std::stoull(match[1], nullptr, 16);
  EXPECT_EQ(std::stoull(match[2], nullptr, 16), first + 1) << "slot 1 follows slot 0";
  EXPECT_EQ(match[3].str(), match[1].str()) << "the read position starts on slot 0";
  // Only the addresses are taken from the output. The three values are fixed at 0, since nothing
  // has been typed when the banner is printed.
  return crlf("Starting!\n Memory location: " + match[1].str() + "  has: 0\nMemory location: " +
              match[2].str() + "  has: 0\n" + match[3].str() + ": 0\n");
}

struct Session {
  std::string name;
  std::string image;
  std::vector<std::string> arguments;
  bool banner;           // bridge r3 to r6 print the start banner with nothing typed yet
  std::string expected;  // after the banner, with "\n" line feeds
};

void PrintTo(const Session& session, std::ostream* out) {
  *out << session.name;
}

// The first tick after typing "ab" sees the console and transmit rings filled but the receive ring
// still untouched. On the next tick the received copy has landed there, and old bytes stay in
// place after being read.
const Slots kAb = {bytes("ab\0\0"), bytes("ab\0\0"), kEmpty};
const Slots kAbAfter = {bytes("ab\0\0"), bytes("ab\0\0"), bytes("ab\0\0")};

// Ticks fall on whole seconds, so 2.5 seconds covers two and typing at 0.5 reaches the first. When
// "cd" follows "ab", it fills slots 2 and 3: the dumps show "abcd" for uart and transmit but still
// "ab" for receive, which catches up one tick later. The table must stay below the constants it
// uses, because they are initialised in order of definition.
const Session kSessions[] = {
    {"r5_nothing_typed",
     "bridge-r5",
     {"--seconds", "2.5"},
     true,
     r5Tick(0, "", {kEmpty, kEmpty, kEmpty}) + r5Tick(0, "", {kEmpty, kEmpty, kEmpty})},
    {"r5_worked_example",
     "bridge-r5",
     {"--seconds", "2.5", "--type", "0.5:ab"},
     true,
     r5Tick(0, "ab", kAb) + r5Tick(0, "", kAbAfter)},
    {"r5_three_characters",
     "bridge-r5",
     {"--seconds", "1.5", "--type", "0.5:xyz"},
     true,
     r5Tick(0, "xyz", {bytes("xyz\0"), bytes("xyz\0"), kEmpty})},
    {"r5_nul_byte",
     "bridge-r5",
     {"--seconds", "1.5", "--type-hex", "0.5:00"},
     true,
     r5Tick(0, bytes("\0"), {kEmpty, kEmpty, kEmpty})},
    {"r5_fourth_character_before_first_tick",
     "bridge-r5",
     {"--seconds", "1.5", "--type", "0.5:abcd"},
     true,
     kFullConsoleRing + r5Tick(0, "abc", {bytes("abc\0"), bytes("abc\0"), kEmpty})},
    {"r5_dumps_show_old_bytes_across_ticks",
     "bridge-r5",
     {"--seconds", "3.5", "--type", "0.5:ab", "--type", "1.5:cd"},
     true,
     r5Tick(0, "ab", kAb) + r5Tick(0, "cd", {bytes("abcd"), bytes("abcd"), bytes("ab\0\0")}) +
         r5Tick(0, "", {bytes("abcd"), bytes("abcd"), bytes("abcd")})},
    {"r6_worked_example",
     "bridge-r6",
     {"--seconds", "2.5", "--type", "0.5:ab"},
     true,
     r6Tick("ab", kAb) + r6Tick("", kAbAfter)},
    {"r6_nothing_typed",
     "bridge-r6",
     {"--seconds", "1.5"},
     true,
     r6Tick("", {kEmpty, kEmpty, kEmpty})},
    {"r3_worked_example",
     "bridge-r3",
     {"--seconds", "2.5", "--type", "0.5:ab"},
     true,
     r3Tick(1, "ab") + r3Tick(0, "")},
    {"r3_fourth_character_reported",
     "bridge-r3",
     {"--seconds", "1.5", "--type", "0.5:abcd"},
     true,
     kFullConsoleRing + r3Tick(1, "abc")},
    {"r4_worked_example",
     "bridge-r4",
     {"--seconds", "2.5", "--type", "0.5:ab"},
     true,
     r4Tick("ab", {bytes("ab\0\0"), bytes("ab\0\0"), kEmpty}) +
         r4Tick("", {bytes("ab\0\0"), bytes("ab\0\0"), kEmpty})},
    {"r4_nothing_typed",
     "bridge-r4",
     {"--seconds", "1.5"},
     true,
     r4Tick("", {kEmpty, kEmpty, kEmpty})},
    {"r7_suite_passes_after_first_tick",
     "bridge-r7",
     {"--seconds", "3.5"},
     false,
     "-1-ALL TESTS PASSED\nTests run: 5\n-1--1-"},
    {"r7_typing_changes_nothing",
     "bridge-r7",
     {"--seconds", "3.5", "--type", "0.0002:hello", "--type", "1.001:world"},
     false,
     "-1-ALL TESTS PASSED\nTests run: 5\n-1--1-"},
    {"demo_dot_then_x_then_a_dot_per_second", "flagwait-demo", {"--seconds", "3.5"}, false, ".X.."},
    {"demo_ignores_typing",
     "flagwait-demo",
     {"--seconds", "3.5", "--type", "0.3:abc\n", "--type", "1.5:xyz"},
     false,
     ".X.."},
    {"demo_silent_in_the_first_second", "flagwait-demo", {"--seconds", "0.9"}, false, ""},
};

class Transcript : public ::testing::TestWithParam<std::tuple<Session, sessions::Core>> {};

TEST_P(Transcript, ConsoleShowsExactlyTheseBytes) {
  const auto& [session, core] = GetParam();
  sessions::Run run = sessions::runImage(core, session.image, session.arguments);
  // A failed run stops here, so its diagnostics are not buried under a console mismatch.
  ASSERT_EQ(run.exitCode, 0) << run.diagnostics;
  // Converted before the banner is added, because bannerOf already returns "\r\n" and a second
  // pass would double its carriage returns.
  std::string expected = crlf(session.expected);
  if (session.banner) {
    expected = bannerOf(run.console) + expected;
  }
  // The whole strings are compared, so extra output after the last expected tick fails too, and
  // embedded NULs count like other bytes.
  EXPECT_EQ(run.console, expected) << run.diagnostics;
}

// Every session is paired with both cores: 17 sessions make 34 tests, and a new table row adds
// two.
INSTANTIATE_TEST_SUITE_P(Images, Transcript,
                         ::testing::Combine(::testing::ValuesIn(kSessions),
                                            ::testing::Values(sessions::Core::native,
                                                              sessions::Core::emulated)),
                         [](const auto& tested) {
                           // Test names must be unique and may hold only letters, digits and
                           // underscores, so session names in the table have to keep to that.
                           return std::get<0>(tested.param).name + "_" +
                                  sessions::nameOf(std::get<1>(tested.param));
                         });

}  // namespace
