#include "gdb_stub.h"

#include "session/options.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace sim::gdb {

namespace {

constexpr char kInterrupt = 0x03;

// What gdb's own Cortex-M4F description holds: the core registers (0-16), the floating-point
// registers (17-33) and the system registers (34-39), numbered in this order.
constexpr const char* kTargetXml =
    "<?xml version=\"1.0\"?>"
    "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">"
    "<target version=\"1.0\"><architecture>arm</architecture>"
    "<feature name=\"org.gnu.gdb.arm.m-profile\">"
    "<reg name=\"r0\" bitsize=\"32\"/><reg name=\"r1\" bitsize=\"32\"/>"
    "<reg name=\"r2\" bitsize=\"32\"/><reg name=\"r3\" bitsize=\"32\"/>"
    "<reg name=\"r4\" bitsize=\"32\"/><reg name=\"r5\" bitsize=\"32\"/>"
    "<reg name=\"r6\" bitsize=\"32\"/><reg name=\"r7\" bitsize=\"32\"/>"
    "<reg name=\"r8\" bitsize=\"32\"/><reg name=\"r9\" bitsize=\"32\"/>"
    "<reg name=\"r10\" bitsize=\"32\"/><reg name=\"r11\" bitsize=\"32\"/>"
    "<reg name=\"r12\" bitsize=\"32\"/>"
    "<reg name=\"sp\" bitsize=\"32\" type=\"data_ptr\"/>"
    "<reg name=\"lr\" bitsize=\"32\"/>"
    "<reg name=\"pc\" bitsize=\"32\" type=\"code_ptr\"/>"
    "<reg name=\"xpsr\" bitsize=\"32\"/>"
    "</feature>"
    "<feature name=\"org.gnu.gdb.arm.vfp\">"
    "<reg name=\"d0\" bitsize=\"64\" type=\"ieee_double\"/>"
    "<reg name=\"d1\" bitsize=\"64\" type=\"ieee_double\"/>"
    "<reg name=\"d2\" bitsize=\"64\" type=\"ieee_double\"/>"
    "<reg name=\"d3\" bitsize=\"64\" type=\"ieee_double\"/>"
    "<reg name=\"d4\" bitsize=\"64\" type=\"ieee_double\"/>"
    "<reg name=\"d5\" bitsize=\"64\" type=\"ieee_double\"/>"
    "<reg name=\"d6\" bitsize=\"64\" type=\"ieee_double\"/>"
    "<reg name=\"d7\" bitsize=\"64\" type=\"ieee_double\"/>"
    "<reg name=\"d8\" bitsize=\"64\" type=\"ieee_double\"/>"
    "<reg name=\"d9\" bitsize=\"64\" type=\"ieee_double\"/>"
    "<reg name=\"d10\" bitsize=\"64\" type=\"ieee_double\"/>"
    "<reg name=\"d11\" bitsize=\"64\" type=\"ieee_double\"/>"
    "<reg name=\"d12\" bitsize=\"64\" type=\"ieee_double\"/>"
    "<reg name=\"d13\" bitsize=\"64\" type=\"ieee_double\"/>"
    "<reg name=\"d14\" bitsize=\"64\" type=\"ieee_double\"/>"
    "<reg name=\"d15\" bitsize=\"64\" type=\"ieee_double\"/>"
    "<reg name=\"fpscr\" bitsize=\"32\" type=\"int\" group=\"float\"/>"
    "</feature>"
    "<feature name=\"org.gnu.gdb.arm.m-system\">"
    "<reg name=\"msp\" bitsize=\"32\" type=\"data_ptr\" group=\"system\"/>"
    "<reg name=\"psp\" bitsize=\"32\" type=\"data_ptr\" group=\"system\"/>"
    "<reg name=\"primask\" bitsize=\"32\" type=\"int\" group=\"system\"/>"
    "<reg name=\"basepri\" bitsize=\"32\" type=\"int\" group=\"system\"/>"
    "<reg name=\"faultmask\" bitsize=\"32\" type=\"int\" group=\"system\"/>"
    "<reg name=\"control\" bitsize=\"32\" type=\"int\" group=\"system\"/>"
    "</feature></target>";

std::string hexBytes(const std::uint8_t* bytes, std::size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

std::string hexLittleEndian(std::uint64_t value, unsigned bytes) {
  std::uint8_t raw[8];
  for (unsigned i = 0; i < bytes; ++i)
    raw[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return hexBytes(raw, bytes);
}

bool parseHexBytes(const std::string& text, std::vector<std::uint8_t>& out) {
  if (text.size() % 2 != 0)
    return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = session::hexDigit(text[i]), low = session::hexDigit(text[i + 1]);
    if (high < 0 || low < 0)
      return false;
    out.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return true;
}

std::uint64_t littleEndian(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;)
    value = (value << 8) | bytes[i];
  return value;
}

// "addr,length" in hex; the rest after the length, if any, in *rest.
bool parseRange(const std::string& text, std::uint32_t& address, std::uint32_t& length,
                std::string* rest = nullptr) {
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos)
    return false;
  char* end = nullptr;
  address = static_cast<std::uint32_t>(std::strtoul(text.c_str(), &end, 16));
  if (end != text.c_str() + comma)
    return false;
  length = static_cast<std::uint32_t>(std::strtoul(text.c_str() + comma + 1, &end, 16));
  if (rest != nullptr)
    *rest = text.substr(static_cast<std::size_t>(end - text.c_str()));  // binary data may hold NULs
  return true;
}

// The CRC gdb's compare-sections expects: CRC-32, polynomial 0x04c11db7, not reflected, from
// 0xffffffff.
std::uint32_t crc32(const std::uint8_t* bytes, std::size_t length) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= static_cast<std::uint32_t>(bytes[i]) << 24;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

}  // namespace

GdbStub::GdbStub(int port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0)
    throw std::runtime_error("gdb server: no socket");
  const int yes = 1;
  (void)setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 1) != 0) {
    ::close(listener_);
    throw std::runtime_error("gdb server: cannot listen on 127.0.0.1:" + std::to_string(port) +
                             ": " + std::strerror(errno));  // NOLINT(concurrency-mt-unsafe)
  }
  // Port 0 takes any free one: the line below says which.
  socklen_t size = sizeof address;
  (void)getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  const int bound = ntohs(address.sin_port);
  (void)std::fprintf(stderr, "emulator: waiting for gdb on 127.0.0.1:%d (target remote :%d)\n",
                     bound, bound);
  connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection_ < 0)
    throw std::runtime_error("gdb server: accept failed");
  (void)setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

GdbStub::~GdbStub() {
  close();
  if (listener_ >= 0)
    ::close(listener_);
}

void GdbStub::close() {
  if (connection_ >= 0)
    ::close(connection_);
  connection_ = -1;
}

// Reads one packet's payload; false when the connection is gone. An interrupt byte outside a
// packet comes back as the one-byte packet "\x03".
bool GdbStub::readPacket(std::string& packet) {
  for (;;) {
    std::size_t start = pending_.find_first_of(std::string("$\x03", 2));
    if (start != std::string::npos && pending_[start] == kInterrupt) {
      pending_.erase(0, start + 1);
      packet = std::string(1, kInterrupt);
      return true;
    }
    if (start != std::string::npos) {
      const std::size_t hash = pending_.find('#', start);
      if (hash != std::string::npos && hash + 2 < pending_.size()) {
        packet = pending_.substr(start + 1, hash - start - 1);
        pending_.erase(0, hash + 3);
        (void)::write(connection_, "+", 1);
        return true;
      }
    }
    char buffer[4096];
    const ssize_t n = ::read(connection_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

void GdbStub::send(const std::string& payload) {
  unsigned sum = 0;
  for (char c : payload)
    sum += static_cast<unsigned char>(c);
  char tail[4];
  (void)std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFFu);
  const std::string frame = "$" + payload + tail;
  std::size_t done = 0;
  while (done < frame.size()) {
    const ssize_t n = ::write(connection_, frame.data() + done, frame.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    done += static_cast<std::size_t>(n);
  }
}

bool GdbStub::interruptRequested() {
  if (connection_ < 0)
    return false;
  pollfd fd{connection_, POLLIN, 0};
  while (poll(&fd, 1, 0) > 0) {
    char buffer[256];
    const ssize_t n = ::read(connection_, buffer, sizeof buffer);
    if (n <= 0)
      return true;  // gone: the core stops, and serve() notices
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
  // The interrupt byte is taken here: the stop reply that answers it is the halt's own.
  const std::size_t interrupt = pending_.find(kInterrupt);
  if (interrupt != std::string::npos) {
    pending_.erase(interrupt, 1);
    return true;
  }
  return pending_.find('$') != std::string::npos;
}

void GdbStub::exited(int code) {
  if (connection_ < 0)
    return;
  char reply[8];
  (void)std::snprintf(reply, sizeof reply, "W%02x", code & 0xFF);
  send(reply);
  close();
}

GdbStub::Resume GdbStub::serve(Debuggee& core, const std::string& stopReply, bool announce) {
  lastStop_ = stopReply;
  if (announce)
    send(stopReply);
  for (;;) {
    std::string packet;
    if (!readPacket(packet)) {
      close();
      return Resume::kill;
    }
    if (packet == std::string(1, kInterrupt)) {
      send(lastStop_);  // already halted
      continue;
    }
    Resume resume = Resume::run;
    bool done = false;
    const std::string reply = handle(core, packet, resume, done);
    if (done) {
      if (resume == Resume::detach || resume == Resume::kill) {
        send(reply);
        close();
      }
      return resume;
    }
    send(reply);
  }
}

std::string GdbStub::handle(Debuggee& core, const std::string& packet, Resume& resume, bool& done) {
  const char kind = packet.empty() ? '\0' : packet[0];
  const std::string body = packet.size() > 1 ? packet.substr(1) : std::string();
  switch (kind) {
    case '?':
      return lastStop_;
    case 'g': {
      std::string out;
      for (unsigned r = 0; r < core.registerCount(); ++r)
        out += hexLittleEndian(core.readRegister(r), core.registerBytes(r));
      return out;
    }
    case 'G': {
      std::size_t at = 0;
      for (unsigned r = 0; r < core.registerCount(); ++r) {
        const std::size_t digits = std::size_t{core.registerBytes(r)} * 2;
        std::vector<std::uint8_t> bytes;
        if (at + digits > body.size() || !parseHexBytes(body.substr(at, digits), bytes))
          return "E01";
        core.writeRegister(r, littleEndian(bytes));
        at += digits;
      }
      return "OK";
    }
    case 'p': {
      const unsigned r = static_cast<unsigned>(std::strtoul(body.c_str(), nullptr, 16));
      if (r >= core.registerCount())
        return "E01";
      return hexLittleEndian(core.readRegister(r), core.registerBytes(r));
    }
    case 'P': {
      const std::size_t eq = body.find('=');
      const unsigned r = static_cast<unsigned>(std::strtoul(body.c_str(), nullptr, 16));
      std::vector<std::uint8_t> bytes;
      if (eq == std::string::npos || r >= core.registerCount() ||
          !parseHexBytes(body.substr(eq + 1), bytes))
        return "E01";
      core.writeRegister(r, littleEndian(bytes));
      return "OK";
    }
    case 'm': {
      std::uint32_t address = 0, length = 0;
      if (!parseRange(body, address, length) || length > 0x10000)
        return "E01";
      std::vector<std::uint8_t> bytes(length);
      if (!core.readMemory(address, bytes.data(), length))
        return "E01";
      return hexBytes(bytes.data(), length);
    }
    case 'M': {
      std::uint32_t address = 0, length = 0;
      std::string rest;
      std::vector<std::uint8_t> bytes;
      if (!parseRange(body, address, length, &rest) || rest.empty() || rest[0] != ':' ||
          !parseHexBytes(rest.substr(1), bytes) || bytes.size() != length)
        return "E01";
      return core.writeMemory(address, bytes.data(), length) ? "OK" : "E01";
    }
    case 'X': {
      std::uint32_t address = 0, length = 0;
      std::string rest;
      if (!parseRange(body, address, length, &rest) || rest.empty() || rest[0] != ':')
        return "E01";
      std::vector<std::uint8_t> bytes;
      for (std::size_t i = 1; i < rest.size(); ++i) {
        // Binary data: 0x7d escapes the next byte, xor 0x20.
        const auto c = static_cast<std::uint8_t>(rest[i]);
        bytes.push_back(
            c == 0x7D && i + 1 < rest.size() ? static_cast<std::uint8_t>(rest[++i] ^ 0x20) : c);
      }
      if (bytes.size() != length)
        return "E01";
      return length == 0 || core.writeMemory(address, bytes.data(), length) ? "OK" : "E01";
    }
    case 'c':
    case 's':
      if (!body.empty()) {
        const std::uint32_t pc =
            static_cast<std::uint32_t>(std::strtoul(body.c_str(), nullptr, 16));
        core.writeRegister(15, pc);
      }
      resume = kind == 'c' ? Resume::run : Resume::step;
      done = true;
      return "";
    case 'Z':
    case 'z': {
      if (body.size() < 3 || body[1] != ',')
        return "E01";
      std::uint32_t address = 0, length = 0;
      if (!parseRange(body.substr(2), address, length))
        return "E01";
      static constexpr Debuggee::Point kPoints[] = {
          Debuggee::Point::software, Debuggee::Point::hardware, Debuggee::Point::write,
          Debuggee::Point::read, Debuggee::Point::access};
      const int type = body[0] - '0';
      if (type < 0 || type > 4)
        return "";
      const bool ok = kind == 'Z' ? core.insertPoint(kPoints[type], address, length)
                                  : core.removePoint(kPoints[type], address, length);
      return ok ? "OK" : "E01";
    }
    case 'k':
      resume = Resume::kill;
      done = true;
      return "OK";
    case 'D':
      resume = Resume::detach;
      done = true;
      return "OK";
    case 'H':  // thread selection, and
    case 'T':  // thread liveness: one thread, always there
      return "OK";
    case 'q':
    case 'Q':
      break;
    case 'v':
      if (packet == "vMustReplyEmpty" || packet.rfind("vCont", 0) == 0)
        return "";
      if (packet.rfind("vKill", 0) == 0) {
        resume = Resume::kill;
        done = true;
        return "OK";
      }
      return "";
    default:
      return "";
  }
  // Queries.
  if (packet.rfind("qSupported", 0) == 0)
    return "PacketSize=4000;qXfer:features:read+";
  if (packet.rfind("qXfer:features:read:target.xml:", 0) == 0) {
    std::uint32_t offset = 0, length = 0;
    if (!parseRange(packet.substr(31), offset, length))
      return "E01";
    const std::string xml = kTargetXml;
    if (offset >= xml.size())
      return "l";
    const std::string part = xml.substr(offset, length);
    return (offset + part.size() >= xml.size() ? "l" : "m") + part;
  }
  if (packet == "qAttached")
    return "1";
  if (packet == "qC")
    return "QC1";
  if (packet == "qfThreadInfo")
    return "m1";
  if (packet == "qsThreadInfo")
    return "l";
  if (packet == "qOffsets")
    return "Text=0;Data=0;Bss=0";
  if (packet.rfind("qSymbol", 0) == 0)
    return "OK";
  if (packet.rfind("qCRC:", 0) == 0) {
    std::uint32_t address = 0, length = 0;
    if (!parseRange(packet.substr(5), address, length) || length > 0x100000)
      return "E01";
    std::vector<std::uint8_t> bytes(length);
    if (!core.readMemory(address, bytes.data(), length))
      return "E01";
    char reply[12];
    (void)std::snprintf(reply, sizeof reply, "C%08x", crc32(bytes.data(), length));
    return reply;
  }
  if (packet.rfind("qRcmd,", 0) == 0) {
    std::vector<std::uint8_t> text;
    if (!parseHexBytes(packet.substr(6), text))
      return "E01";
    return monitor(core, std::string(text.begin(), text.end()));
  }
  return "";
}

std::string GdbStub::monitor(Debuggee& core, const std::string& command) {
  const auto say = [](const std::string& text) {
    return "O" + hexBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  if (command == "reset" || command == "reset halt") {
    core.resetTarget();
    send(say("the part is reset and halted at its reset vector\n"));
    return "OK";
  }
  send(say("monitor commands: reset\n"));
  return "OK";
}

}  // namespace sim::gdb
