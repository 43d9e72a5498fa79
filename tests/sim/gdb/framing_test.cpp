// The packet layer alone: byte streams from gdb in, what goes back at once, and which packets and
// interrupts come out. Each stream is also fed byte by byte and cut in two at every point, as a
// socket may deliver it: the result must not depend on where the reads end.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gdb/framing.h"

namespace {

using sim::gdb::Framing;
using namespace std::string_literals;

struct Stream {
  const char* what;
  std::optional<std::string> sentBefore;  // a payload the stub sent before the stream came
  std::string in;
  std::string out;                   // what the framing sends back at once
  std::vector<std::string> packets;  // payloads, unescaped
  bool interrupt;
};

const Stream kStreams[] = {
    {"a packet is acknowledged", {}, "$m0,4#fd", "+", {"m0,4"}, false},
    {"checksum digits in upper case", {}, "$m0,4#FD", "+", {"m0,4"}, false},
    {"a wrong checksum is refused, and nothing comes out", {}, "$m0,4#fe", "-", {}, false},
    {"a checksum that is not hex is refused", {}, "$m0,4#z3", "-", {}, false},
    {"the packet resent after a refusal", {}, "$m0,4#fe$m0,4#fd", "-+", {"m0,4"}, false},
    {"a minus from gdb sends the last packet again", "S05", "-", "$S05#b8", {}, false},
    {"each minus gets it again", "S05", "--", "$S05#b8$S05#b8", {}, false},
    {"a plus from gdb needs nothing", "S05", "+", "", {}, false},
    {"a minus before anything was sent", {}, "-", "", {}, false},
    {"an interrupt alone", {}, "\x03", "", {}, true},
    {"an interrupt between packets", {}, "$?#3f\x03$g#67", "++", {"?", "g"}, true},
    {"an interrupt after an ack", "S05", "+\x03", "", {}, true},
    {"0x03 inside a packet is data", {}, "$X0,1:\x03#22"s, "+", {"X0,1:\x03"}, false},
    {"escapes in binary data: } # $ *",
     {},
     "$X0,4:}]}\x03}\x04}\x0a#84"s,
     "+",
     {"X0,4:}#$*"},
     false},
    {"a $ inside a packet starts it over", {}, "$m0,4$?#3f", "+", {"?"}, false},
    {"noise between packets is ignored", {}, "x\r\n$?#3f", "+", {"?"}, false},
};

struct Result {
  std::string out;
  std::vector<std::string> packets;
  bool interrupt = false;
};

Result feed(const Stream& stream, const std::vector<std::string>& pieces) {
  Framing framing;
  if (stream.sentBefore)
    (void)framing.frame(*stream.sentBefore);
  Result result;
  for (const std::string& piece : pieces)
    result.out += framing.receive(piece);
  while (std::optional<std::string> packet = framing.packet())
    result.packets.push_back(*packet);
  result.interrupt = framing.takeInterrupt();
  EXPECT_FALSE(framing.takeInterrupt()) << "an interrupt is taken once";
  return result;
}

void expectResult(const Stream& stream, const Result& got, const std::string& how) {
  EXPECT_EQ(got.out, stream.out) << stream.what << ", " << how;
  EXPECT_EQ(got.packets, stream.packets) << stream.what << ", " << how;
  EXPECT_EQ(got.interrupt, stream.interrupt) << stream.what << ", " << how;
}

TEST(Framing, StreamsInAnyPieces) {
  for (const Stream& stream : kStreams) {
    expectResult(stream, feed(stream, {stream.in}), "in one piece");
    std::vector<std::string> bytes;
    for (const char c : stream.in)
      bytes.emplace_back(1, c);
    expectResult(stream, feed(stream, bytes), "byte by byte");
    for (std::size_t cut = 1; cut < stream.in.size(); ++cut) {
      expectResult(stream, feed(stream, {stream.in.substr(0, cut), stream.in.substr(cut)}),
                   "cut after " + std::to_string(cut) + " bytes");
    }
  }
}

TEST(Framing, FramesPayloadsWithTheirChecksumAndEscapes) {
  Framing framing;
  EXPECT_EQ(framing.frame("S05"), "$S05#b8");
  EXPECT_EQ(framing.frame("OK"), "$OK#9a");
  EXPECT_EQ(framing.frame(""), "$#00");
  // A raw `*` would read as run-length encoding to gdb, `#` and `$` as the frame's own.
  EXPECT_EQ(framing.frame("a}b#c$d*e"),
            "$a}]b}\x03"
            "c}\x04"
            "d}\x0a"
            "e#51");
}

TEST(Framing, EveryByteValueSurvivesTheRoundTrip) {
  std::string all;
  for (int c = 0; c < 256; ++c)
    all.push_back(static_cast<char>(c));
  Framing sender, receiver;
  const std::string wire = sender.frame(all);
  EXPECT_EQ(receiver.receive(wire), "+");
  EXPECT_EQ(receiver.packet(), all);
  EXPECT_FALSE(receiver.takeInterrupt()) << "the 0x03 in the data is no interrupt";
}

}  // namespace
