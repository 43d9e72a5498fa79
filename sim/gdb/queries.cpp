/*
 * Answers gdb's query packets. query() tries the known names and prefixes in turn and hands what
 * follows a prefix to the helper for it. Malformed arguments and failed memory reads give E01,
 * while an unknown query gets an empty reply, which tells gdb it is unsupported. Only the checksum
 * and the monitor commands touch the debuggee.
 */
#include <cstdio>

#include "commands.h"
#include "crc.h"
#include "hex.h"
#include "target_description.h"

namespace sim::gdb {

namespace {

// qXfer:features:read:target.xml:offset,length, in pieces as gdb asks for them.
Outcome features(std::string_view annexAndRange) {
  Range range;
  if (!parseRange(annexAndRange, range))
    return reply("E01");
  const std::string_view xml = targetDescription();
  if (range.address >= xml.size())
    return reply("l");
  const std::string_view part = xml.substr(range.address, range.length);
  // "l" marks the last piece, "m" that more follows. Of 5000 bytes, a request for 0,ffb gets "m"
  // and 4091 bytes, and ffb,ffb gets "l" and the remaining 909.
  return reply((range.address + part.size() >= xml.size() ? "l" : "m") + std::string(part));
}

Outcome checksum(Debuggee& core, std::string_view rangeText) {
  Range range;
  // The length comes from the packet, so it is limited to 1 MiB before a buffer of that size is
  // allocated.
  if (!parseRange(rangeText, range) || range.length > 0x100000)
    return reply("E01");
  std::vector<std::uint8_t> bytes(range.length);
  if (!core.readMemory(range.address, bytes.data(), range.length))
    return reply("E01");
  char text[12];
  (void)std::snprintf(text, sizeof text, "C%08x", compareSectionsCrc(bytes.data(), bytes.size()));
  return reply(text);
}

// `monitor` commands: their text goes to gdb's console as `O` packets before the reply.
Outcome monitor(Debuggee& core, std::string_view hexCommand) {
  std::vector<std::uint8_t> text;
  if (!parseHexBytes(hexCommand, text))
    return reply("E01");
  const std::string command(text.begin(), text.end());
  const auto say = [](std::string_view line) {
    return Outcome{{"O" + hexBytes(line), "OK"}, std::nullopt};
  };
  if (command == "reset" || command == "reset halt") {
    core.resetTarget();
    return say("the part is reset and halted at its reset vector\n");
  }
  return say("monitor commands: reset\n");
}

}  // namespace

Outcome query(Debuggee& core, std::string_view packet) {
  constexpr std::string_view kFeatures = "qXfer:features:read:target.xml:";
  // A prefix match, as gdb appends its own feature list. PacketSize is in hex: 16384 bytes.
  if (packet.starts_with("qSupported"))
    return reply("PacketSize=4000;qXfer:features:read+;vContSupported+");
  if (packet.starts_with(kFeatures))
    return features(packet.substr(kFeatures.size()));
  if (packet == "qAttached")
    return reply("1");
  // Matched whole: as a prefix it would also catch "qCRC:" below.
  if (packet == "qC")
    return reply("QC1");
  if (packet == "qfThreadInfo")
    return reply("m1");
  if (packet == "qsThreadInfo")
    return reply("l");
  if (packet == "qOffsets")
    return reply("Text=0;Data=0;Bss=0");
  if (packet.starts_with("qSymbol"))
    return reply("OK");
  if (packet.starts_with("qCRC:"))
    return checksum(core, packet.substr(5));
  if (packet.starts_with("qRcmd,"))
    return monitor(core, packet.substr(6));
  return reply("");
}

}  // namespace sim::gdb
