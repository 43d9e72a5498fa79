// The stub between gdb and a fake core, over a socket pair: one stop reply for each halt, however
// the Ctrl-C falls against the packets, and none for `k`.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "fake_core.h"
#include "gdb/gdb_stub.h"

namespace {

using sim::gdb::Connection;
using sim::gdb::GdbStub;
using Resume = GdbStub::Resume;
using namespace std::string_literals;

class Stub : public ::testing::Test {
 protected:
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    stub_.emplace(Connection(ends[0]));
    gdb_ = ends[1];
  }
  void TearDown() override { close(gdb_); }

  void gdbSends(const std::string& bytes) const {
    ASSERT_EQ(write(gdb_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // gdb has nothing more to say: serving ends when the stub has taken all it sent.
  void gdbFallsSilent() const { ASSERT_EQ(shutdown(gdb_, SHUT_WR), 0); }
  // The packets gdb has received so far, without the stub's acks; `closed` tells whether the stub
  // has closed its end.
  std::string gdbReceives(bool* closed = nullptr) const {
    std::string got;
    bool gone = false;
    pollfd p{gdb_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      char buffer[256];
      const ssize_t n = read(gdb_, buffer, sizeof buffer);
      if (n <= 0) {
        gone = true;
        break;
      }
      got.append(buffer, static_cast<std::size_t>(n));
    }
    if (closed != nullptr)
      *closed = gone;
    std::erase(got, '+');
    return got;
  }

  GdbStub& stub() { return *stub_; }

  FakeCore core_;

 private:
  std::optional<GdbStub> stub_;
  int gdb_ = -1;
};

TEST_F(Stub, ACtrlCWhileHaltedStopsTheNextResumeAtOnce) {
  gdbSends("$?#3f");
  gdbSends("\x03");
  gdbSends("$c#63$?#3f");
  gdbFallsSilent();
  // Kill here is gdb gone: the core was never let go.
  EXPECT_EQ(stub().serve(core_, "S05", false), Resume::kill);
  EXPECT_EQ(gdbReceives(), "$S05#b8$S02#b5$S02#b5")
      << "nothing for the Ctrl-C itself; the continue stops with it; `?` then tells of that stop";
}

TEST_F(Stub, AStepAndACtrlCInOneWriteGetOneStopReply) {
  gdbSends("$s#73\x03");
  gdbFallsSilent();
  EXPECT_EQ(stub().serve(core_, "S05", false), Resume::kill);
  EXPECT_EQ(gdbReceives(), "$S02#b5");
}

TEST_F(Stub, ACtrlCWhileRunningIsAnsweredByTheHaltAlone) {
  gdbSends("$c#63");
  EXPECT_EQ(stub().serve(core_, "S05", false), Resume::run);
  EXPECT_FALSE(stub().interruptRequested()) << "nothing has come while it runs";
  gdbSends("\x03");
  EXPECT_TRUE(stub().interruptRequested());
  // The core halts for it and the halt says so, once; the interrupt is spent.
  gdbSends("$s#73");
  EXPECT_EQ(stub().serve(core_, "S02"), Resume::step);
  EXPECT_EQ(gdbReceives(), "$S02#b5");
  gdbSends("\x03\x03");
  EXPECT_TRUE(stub().interruptRequested()) << "two Ctrl-C while it runs are one request";
  gdbSends("$c#63");
  EXPECT_EQ(stub().serve(core_, "S02"), Resume::run);
  EXPECT_EQ(gdbReceives(), "$S02#b5");
}

TEST_F(Stub, KillEndsTheSessionWithoutAReply) {
  gdbSends("$k#6b");
  EXPECT_EQ(stub().serve(core_, "S05", false), Resume::kill);
  bool closed = false;
  EXPECT_EQ(gdbReceives(&closed), "");
  EXPECT_TRUE(closed);
}

TEST_F(Stub, AnEscapedBinaryWriteReachesTheCoreUnescaped) {
  gdbSends("$X10,4:}]}\x03}\x04}\x0a#b5"s);
  gdbFallsSilent();
  (void)stub().serve(core_, "S05", false);
  EXPECT_EQ(gdbReceives(), "$OK#9a");
  EXPECT_EQ(std::string(core_.memory.begin() + 0x10, core_.memory.begin() + 0x14), "}#$*");
}

}  // namespace
