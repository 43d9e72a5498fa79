// The emulator's GDB server on the wire, as a client other than gdb sees it: the exact bytes that
// come back for acks, resends, checksums, kill and Ctrl-C, where one byte out of step would leave
// gdb waiting for a reply that never comes or taking the wrong one for its own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>

#include "run_program.h"

namespace {

std::string framed(const std::string& payload) {
  unsigned sum = 0;
  for (const char c : payload)
    sum += static_cast<unsigned char>(c);
  char tail[4];
  (void)std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFFu);
  return "$" + payload + tail;
}

// A raw connection to an emulator that waits, halted at the reset vector, for a debugger.
class GdbProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    simulator_ = std::make_unique<sessions::Background>(
        EMULATOR, std::vector<std::string>{std::string(TARGET_DIR) + "/bridge-r5.elf", "--gdb", "0",
                                           "--seconds", "5"});
    const std::string server = simulator_->gdbServer();
    ASSERT_FALSE(server.empty()) << "the simulator did not say where it waits for gdb";
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(server.substr(server.find(':') + 1))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }

  void TearDown() override {
    if (fd_ >= 0)
      close(fd_);
    if (simulator_)
      (void)simulator_->finish();
  }

  // In one write, so that the stub reads it in one piece.
  void send(const std::string& bytes) const {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Everything the stub sends until `ms` milliseconds pass without a byte; `closed` says whether
  // the stub then closed the connection.
  std::string receive(int ms, bool* closed = nullptr) const {
    std::string got;
    pollfd p{fd_, POLLIN, 0};
    bool gone = false;
    while (poll(&p, 1, ms) > 0) {
      char buffer[256];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) {
        gone = true;
        break;
      }
      got.append(buffer, static_cast<size_t>(n));
    }
    if (closed != nullptr)
      *closed = gone;
    return got;
  }

  // The payload of the one reply to `payload`, acked both ways.
  std::string ask(const std::string& payload) const {
    send(framed(payload));
    const std::string got = receive(300);
    EXPECT_EQ(got.substr(0, 2), "+$") << "to " << payload << ": " << got;
    send("+");
    const std::size_t hash = got.find('#');
    return hash == std::string::npos || got.size() < 2 ? got : got.substr(2, hash - 2);
  }

 private:
  std::unique_ptr<sessions::Background> simulator_;
  int fd_ = -1;
};

TEST_F(GdbProtocol, CtrlCGetsExactlyOneStopReply) {
  send("$?#3f");
  EXPECT_EQ(receive(500), "+$S05#b8");
  send("+$c#63");
  EXPECT_EQ(receive(300), "+") << "continuing says nothing until the core stops";
  send("\x03");
  EXPECT_EQ(receive(500), "$S02#b5");
  send("+$k#6b");
  (void)receive(500);
}

TEST_F(GdbProtocol, APacketWithAWrongChecksumIsRefusedAndNotExecuted) {
  const std::string before = ask("m20000000,1");
  ASSERT_EQ(before.size(), 2u) << before;
  const std::string other = before == "42" ? "43" : "42";
  std::string damaged = framed("M20000000,1:" + other);
  damaged.back() = damaged.back() == '0' ? '1' : '0';
  send(damaged);
  EXPECT_EQ(receive(300), "-") << "gdb is asked to send it again, and nothing else comes";
  EXPECT_EQ(ask("m20000000,1"), before) << "the damaged write was not done";
  EXPECT_EQ(ask("M20000000,1:" + other), "OK") << "the resent packet is";
  EXPECT_EQ(ask("m20000000,1"), other);
}

TEST_F(GdbProtocol, AMinusFromGdbResendsTheLastPacket) {
  send("$?#3f");
  EXPECT_EQ(receive(300), "+$S05#b8");
  send("-");
  EXPECT_EQ(receive(300), "$S05#b8");
  send("+");
  EXPECT_EQ(ask("m0,4").size(), 8u) << "the session goes on in step";
}

TEST_F(GdbProtocol, KillHasNoReplyAndEndsTheSession) {
  send("$?#3f+");
  EXPECT_EQ(receive(300), "+$S05#b8");
  send("$k#6b");
  bool closed = false;
  EXPECT_EQ(receive(1000, &closed), "+");
  EXPECT_TRUE(closed);
}

TEST_F(GdbProtocol, VKillIsAnsweredAndEndsTheSession) {
  send("$?#3f+");
  EXPECT_EQ(receive(300), "+$S05#b8");
  send(framed("vKill;1"));
  bool closed = false;
  EXPECT_EQ(receive(1000, &closed), "+$OK#9a");
  EXPECT_TRUE(closed);
}

// An interrupt while the core is stopped waits for the next resume, which it stops at once: one
// stop reply for each stop, and not an instruction executed.
TEST_F(GdbProtocol, ACtrlCWhileStoppedStopsTheNextResumeAtOnce) {
  send("$?#3f+");
  EXPECT_EQ(receive(300), "+$S05#b8");
  const std::string pc = ask("pf");
  send("\x03");
  EXPECT_EQ(receive(300), "") << "no second stop reply for a core that is stopped";
  send("$c#63");
  EXPECT_EQ(receive(500), "+$S02#b5");
  send("+");
  EXPECT_EQ(ask("pf"), pc);
  EXPECT_EQ(ask("?"), "S02");
}

TEST_F(GdbProtocol, AStepAndACtrlCInOneWriteGetOneStopReply) {
  send("$?#3f+");
  EXPECT_EQ(receive(300), "+$S05#b8");
  send("$s#73\x03");
  const std::string got = receive(500);
  EXPECT_TRUE(std::regex_match(got, std::regex("\\+\\$S0[25]#[0-9a-f]{2}"))) << got;
  send("+");
  EXPECT_EQ(ask("?"), got.substr(2, 3))
      << "gdb stays in step: the next reply answers its next packet";
}

}  // namespace
