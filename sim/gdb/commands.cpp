/*
 * Carries out one gdb packet on the halted core. The first character selects a handler, which
 * parses the rest, calls the Debuggee and returns an Outcome. An outcome without a resume value
 * leaves the core halted for the next packet; one with it tells the caller to end the halt.
 * Malformed or refused requests answer E01, while packets not supported here get an empty reply.
 * The handlers in this code keep nothing between packets: state lives in the core, and the last
 * stop reply is passed in.
 */
#include "commands.h"

#include <charconv>

#include "hex.h"

namespace sim::gdb {

namespace {

// Run and step pass no payload, since gdb's answer to them is the stop reply of the next halt.
Outcome resumes(Resume resume, std::optional<std::string> payload = std::nullopt) {
  Outcome outcome{{}, resume};
  if (payload)
    outcome.replies.push_back(std::move(*payload));
  return outcome;
}

Outcome error() {
  return reply("E01");
}
Outcome ok() {
  return reply("OK");
}
// An empty reply: gdb then knows not to use the packet.
Outcome unsupported() {
  return reply("");
}

// A register number or an address in hex at the start of `text`; where it ends in *end.
template <typename Number>
bool parseHex(std::string_view text, Number& value, std::string_view* rest = nullptr) {
  // from_chars takes no "0x" prefix and fails on no digits or on a value too large for Number. For
  // "1f=aa" it gives 0x1f and leaves "=aa" as the rest.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (rest != nullptr)
    *rest = text.substr(static_cast<std::size_t>(end - text.data()));
  return error == std::errc{};
}

// The values follow each other in register order with no separator, so gdb splits them by the
// widths in the target description.
std::string readRegisters(Debuggee& core) {
  std::string out;
  for (unsigned r = 0; r < core.registerCount(); ++r)
    out += hexLittleEndian(core.readRegister(r), core.registerBytes(r));
  return out;
}

Outcome writeRegisters(Debuggee& core, std::string_view body) {
  std::size_t at = 0;
  for (unsigned r = 0; r < core.registerCount(); ++r) {
    // Two digits for each byte: a 4-byte register takes 8. The length is checked before substr,
    // which would otherwise quietly return a shorter piece.
    const std::size_t digits = std::size_t{core.registerBytes(r)} * 2;
    std::vector<std::uint8_t> bytes;
    if (at + digits > body.size() || !parseHexBytes(body.substr(at, digits), bytes))
      return error();
    core.writeRegister(r, littleEndian(bytes));
    at += digits;
  }
  return ok();
}

Outcome readRegister(Debuggee& core, std::string_view body) {
  unsigned r = 0;
  if (!parseHex(body, r) || r >= core.registerCount())
    return error();
  return reply(hexLittleEndian(core.readRegister(r), core.registerBytes(r)));
}

Outcome writeRegister(Debuggee& core, std::string_view body) {
  unsigned r = 0;
  std::string_view value;
  std::vector<std::uint8_t> bytes;
  // The test for '=' has to precede substr(1), which throws on an empty view. "f=00010020" writes
  // 0x20000100 to register 15, the bytes being least significant first.
  if (!parseHex(body, r, &value) || r >= core.registerCount() || !value.starts_with('=') ||
      !parseHexBytes(value.substr(1), bytes))
    return error();
  core.writeRegister(r, littleEndian(bytes));
  return ok();
}

Outcome readMemory(Debuggee& core, std::string_view body) {
  Range range;
  // Checked before the buffer is allocated, so a packet can't ask for more than 64 KiB; exactly
  // 0x10000 is still served.
  if (!parseRange(body, range) || range.length > 0x10000)
    return error();
  std::vector<std::uint8_t> bytes(range.length);
  if (!core.readMemory(range.address, bytes.data(), range.length))
    return error();
  return reply(hexBytes(bytes.data(), bytes.size()));
}

// `M` carries the data in hex, `X` as binary (the framing has undone its escapes).
Outcome writeMemory(Debuggee& core, std::string_view body, bool binary) {
  Range range;
  if (!parseRange(body, range) || !range.rest.starts_with(':'))
    return error();
  const std::string_view data = range.rest.substr(1);
  std::vector<std::uint8_t> bytes;
  if (binary)
    bytes.assign(data.begin(), data.end());
  else if (!parseHexBytes(data, bytes))
    return error();
  // The announced length must match the data: a length of 4 with the hex data "0102" is only two
  // bytes and answers E01 before memory is touched.
  if (bytes.size() != range.length)
    return error();
  // gdb probes for `X` with an empty one.
  return range.length == 0 || core.writeMemory(range.address, bytes.data(), range.length) ? ok()
                                                                                          : error();
}

// With no address the core goes on from where it is; otherwise the address goes into register 15,
// the program counter, before the resume.
Outcome resume(Debuggee& core, std::string_view body, Resume how) {
  if (!body.empty()) {
    std::uint32_t pc = 0;
    if (!parseHex(body, pc))
      return error();
    core.writeRegister(15, pc);
  }
  return resumes(how);
}

// `Z`/`z` type,addr,kind.
Outcome point(Debuggee& core, std::string_view body, bool insert) {
  // Indexed by the packet's type digit, so the order is fixed by the protocol: "Z2,20000000,4"
  // sets a write watchpoint on 4 bytes at 0x20000000.
  static constexpr Debuggee::Point kPoints[] = {Debuggee::Point::software,
                                                Debuggee::Point::hardware, Debuggee::Point::write,
                                                Debuggee::Point::read, Debuggee::Point::access};
  Range range;
  if (body.size() < 3 || body[1] != ',' || !parseRange(body.substr(2), range))
    return error();
  const int type = body[0] - '0';
  // An unknown type gets the empty reply rather than E01, so that gdb takes it as not supported
  // instead of failed.
  if (type < 0 || type > 4)
    return unsupported();
  const Debuggee::Point kind = kPoints[type];
  const bool done = insert ? core.insertPoint(kind, range.address, range.length)
                           : core.removePoint(kind, range.address, range.length);
  return done ? ok() : error();
}

// vCont: offered for continue and step, so that gdb steps with the core's own single step (an
// IT block is one step) rather than with breakpoints of its own placed inside the block. There is
// one thread: the first action that names it, or names none, is the one.
Outcome resumeActions(std::string_view actions) {
  // For ";c:2;s:1" the first action names another thread and is passed over, and the second makes
  // the core step. A list with no action for this thread ends in E01.
  while (!actions.empty()) {
    actions.remove_prefix(1);  // the ';'
    const std::size_t end = actions.find(';');
    const std::string_view action = actions.substr(0, end);
    const std::size_t colon = action.find(':');
    const std::string_view thread =
        colon == std::string_view::npos ? std::string_view() : action.substr(colon + 1);
    if (thread.empty() || thread == "1" || thread == "-1") {
      // Only the letter counts: the signal number after `C` or `S` is not delivered to the core.
      // An empty action has no first character to read and takes the error path.
      switch (action.empty() ? '\0' : action[0]) {
        case 'c':
        case 'C':
          return resumes(Resume::run);
        case 's':
        case 'S':
          return resumes(Resume::step);
        default:
          return error();
      }
    }
    // Keeps the ';' in front of the next action, which the next pass removes.
    actions = end == std::string_view::npos ? std::string_view() : actions.substr(end);
  }
  return error();
}

Outcome verbose(std::string_view packet) {
  if (packet.starts_with("vKill"))
    return resumes(Resume::kill, "OK");
  if (packet == "vCont?")
    return reply("vCont;c;C;s;S");
  // Cuts off "vCont" but leaves the ';', as resumeActions expects one before each action.
  if (packet.starts_with("vCont;"))
    return resumeActions(packet.substr(5));
  return unsupported();
}

}  // namespace

Outcome execute(Debuggee& core, std::string_view packet, std::string_view lastStop) {
  // An empty packet becomes '\0' and falls to the default case, without indexing or cutting an
  // empty view.
  const char kind = packet.empty() ? '\0' : packet[0];
  const std::string_view body = packet.empty() ? packet : packet.substr(1);
  switch (kind) {
    case '?':
      return reply(std::string(lastStop));
    case 'g':
      return reply(readRegisters(core));
    case 'G':
      return writeRegisters(core, body);
    case 'p':
      return readRegister(core, body);
    case 'P':
      return writeRegister(core, body);
    case 'm':
      return readMemory(core, body);
    case 'M':
      return writeMemory(core, body, false);
    case 'X':
      return writeMemory(core, body, true);
    case 'c':
      return resume(core, body, Resume::run);
    case 's':
      return resume(core, body, Resume::step);
    case 'Z':
      return point(core, body, true);
    case 'z':
      return point(core, body, false);
    case 'k':
      return resumes(Resume::kill);  // no reply: the session just ends
    case 'D':
      return resumes(Resume::detach, "OK");
    case 'H':  // thread selection, and
    case 'T':  // thread liveness: one thread, always there
      return ok();
    case 'q':
      // Passed whole, as is the `v` packet below, because the name after the first letter still
      // has to be matched.
      return query(core, packet);
    case 'v':
      return verbose(packet);
    default:
      return unsupported();
  }
}

}  // namespace sim::gdb
