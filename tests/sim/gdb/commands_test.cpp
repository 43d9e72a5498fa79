// What each packet does to the core and what goes back, against a fake core: where the protocol
// wants no reply, where it ends the halt, and binary data taken as the framing left it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_core.h"
#include "gdb/commands.h"
#include "gdb/hex.h"

namespace {

using sim::gdb::execute;
using sim::gdb::Outcome;
using sim::gdb::Resume;
using namespace std::string_literals;

struct Ending {
  std::string packet;
  std::vector<std::string> replies;
  std::optional<Resume> resume;
};

TEST(Commands, WhatEndsTheHaltAndWhatIsAnswered) {
  const Ending kEndings[] = {
      {"k", {}, Resume::kill},  // the protocol gives kill no reply
      {"vKill;1", {"OK"}, Resume::kill},
      {"D", {"OK"}, Resume::detach},
      {"c", {}, Resume::run},  // the stop reply comes when the core stops
      {"s", {}, Resume::step},
      {"?", {"T05watch:20000010;"}, std::nullopt},
      // vCont steps with the core's own single step, which takes an IT block whole.
      {"vCont?", {"vCont;c;C;s;S"}, std::nullopt},
      {"vCont;s:1;c", {}, Resume::step},
      {"vCont;c", {}, Resume::run},
      {"vCont;s:2;c", {}, Resume::run},  // thread 2 does not exist: the default applies
      {"vCont;t:1", {"E01"}, std::nullopt},
  };
  for (const Ending& ending : kEndings) {
    FakeCore core;
    const Outcome outcome = execute(core, ending.packet, "T05watch:20000010;");
    EXPECT_EQ(outcome.replies, ending.replies) << ending.packet;
    EXPECT_EQ(outcome.resume, ending.resume) << ending.packet;
  }
}

// The framing has undone the escapes: a `}` left in the data is a byte of its own.
TEST(Commands, BinaryWritesTakeTheBytesAsTheyAre) {
  FakeCore core;
  EXPECT_EQ(execute(core, "X100,3:}\x03\x00"s, "S05").replies, std::vector<std::string>{"OK"});
  EXPECT_EQ(core.memory[0x100], 0x7D);
  EXPECT_EQ(core.memory[0x101], 0x03);
  EXPECT_EQ(core.memory[0x102], 0x00);
  EXPECT_EQ(execute(core, "X100,2:\x01"s, "S05").replies, std::vector<std::string>{"E01"})
      << "fewer bytes than the length says";
}

TEST(Commands, CompareSectionsChecksumIsCrc32WithoutReflection) {
  FakeCore core;
  const std::string check = "123456789";
  std::copy(check.begin(), check.end(), core.memory.begin() + 0x200);
  // The published check value of this CRC (polynomial 0x04c11db7, from all ones, no reflection).
  EXPECT_EQ(execute(core, "qCRC:200,9", "S05").replies, std::vector<std::string>{"C0376e6e7"});
}

TEST(Commands, MonitorResetTalksToTheConsoleBeforeItsReply) {
  FakeCore core;
  const Outcome outcome = execute(core, "qRcmd," + sim::gdb::hexBytes("reset"), "S05");
  EXPECT_EQ(core.resets, 1);
  ASSERT_EQ(outcome.replies.size(), 2u);
  EXPECT_EQ(outcome.replies[0].front(), 'O');
  EXPECT_EQ(outcome.replies[1], "OK");
  EXPECT_FALSE(outcome.resume);
}

}  // namespace
