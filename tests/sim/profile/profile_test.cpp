// The profile's shadow stack on block sequences that no small image shows as plainly: a recursive
// function (its total counted from its outermost frame, not once per frame), a return that closes
// several frames at once, a handler's blocks never returning into the code it preempted, and the
// frames told to the sink in the order a viewer needs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile/profile.h"

namespace {

using sim::emulated::BlockRun;
using sim::profile::FunctionTable;
using sim::profile::Profile;

// a: 0x100-0x120, b: 0x200-0x220, handler: 0x300-0x320.
FunctionTable table() {
  return FunctionTable({{0x100, 0x20, "a"}, {0x200, 0x20, "b"}, {0x300, 0x20, "handler"}});
}

struct Recorder : sim::profile::FrameSink {
  std::string events;
  void opened(std::size_t f, std::uint64_t at) override {
    events += "O" + std::to_string(f) + "@" + std::to_string(at) + " ";
  }
  void closed(std::size_t f, std::uint64_t at) override {
    events += "C" + std::to_string(f) + "@" + std::to_string(at) + " ";
  }
};

// A block at `address` of `clocks` from `start`; `returnAddress` when it ends in a call.
BlockRun block(std::uint32_t address, std::uint64_t start, std::uint64_t clocks,
               std::uint32_t returnAddress = 0) {
  BlockRun run;
  run.address = address;
  run.start = start;
  run.end = start + clocks;
  run.called = returnAddress != 0;
  run.returnAddress = returnAddress;
  return run;
}

TEST(Profile, ARecursiveFunctionCountsItsTotalOnceFromItsOutermostFrame) {
  const FunctionTable functions = table();
  Recorder sink;
  Profile profile(functions, &sink);
  profile.ran(block(0x100, 0, 2));         // a, from reset
  profile.ran(block(0x104, 2, 2, 0x108));  // a calls b
  profile.ran(block(0x200, 4, 2, 0x204));  // b calls b
  profile.ran(block(0x200, 6, 3, 0x204));  // and again
  profile.ran(block(0x200, 9, 1));         // the innermost
  profile.ran(block(0x204, 10, 1));        // returns
  profile.ran(block(0x204, 11, 1));        // the middle one returns
  profile.ran(block(0x108, 12, 4));        // the outer one returns to a
  profile.finish(20);
  const auto& b = profile.functions()[functions.at(0x200)];
  EXPECT_EQ(b.calls, 3u);
  EXPECT_EQ(b.self, 8u);
  EXPECT_EQ(b.total, 8u);  // 4 to 12, not the sum of its three frames
  const auto& a = profile.functions()[functions.at(0x100)];
  EXPECT_EQ(a.self, 12u);  // 0-4, 12-16, and the 4 idle clocks up to the end
  EXPECT_EQ(a.idle, 4u);
  EXPECT_EQ(a.total, 20u);
  EXPECT_EQ(profile.clocks(), 20u);
  EXPECT_EQ(sink.events, "O0@0 O1@4 O1@6 O1@9 C1@10 C1@11 C1@12 C0@20 ");
}

TEST(Profile, AReturnPastSeveralFramesClosesThemAll) {
  const FunctionTable functions = table();
  Profile profile(functions, nullptr);
  profile.ran(block(0x100, 0, 2, 0x104));  // a calls b
  profile.ran(block(0x200, 2, 2, 0x204));  // b calls b
  profile.ran(block(0x200, 4, 1));
  profile.ran(block(0x104, 5, 2));  // straight back to a (a longjmp, a stack switch)
  profile.finish(7);
  EXPECT_EQ(profile.functions()[functions.at(0x200)].total, 3u);
  EXPECT_EQ(profile.functions()[functions.at(0x100)].self, 4u);
}

TEST(Profile, AHandlerNeverReturnsIntoTheCodeItPreempted) {
  const FunctionTable functions = table();
  Profile profile(functions, nullptr);
  profile.ran(block(0x100, 0, 2, 0x104));  // a calls b
  profile.ran(block(0x200, 2, 2));
  profile.entered(16, 16, 12);  // the handler's first instruction at 16, after the entry
  profile.ran(block(0x300, 16, 2));
  // The handler branches to the address b returns to: a jump within the handler's frame, not
  // b's return, so b stays on the stack below it.
  profile.ran(block(0x104, 18, 2));
  profile.returned(16, 30);
  profile.ran(block(0x204, 30, 2));
  profile.finish(32);
  const auto& b = profile.functions()[functions.at(0x200)];
  EXPECT_EQ(b.calls, 1u);
  EXPECT_EQ(b.self, 4u);
  EXPECT_EQ(b.total, 30u);
  EXPECT_EQ(profile.functions()[functions.at(0x300)].self, 14u);  // the entry's 12 and its block
  EXPECT_EQ(profile.functions()[functions.at(0x100)].self, 2u + 12u);
  const auto& e = profile.exceptions().at(16);
  EXPECT_EQ(e.entries, 1u);
  EXPECT_EQ(e.durationMin, 14u);
  EXPECT_EQ(e.latencyMax, 12u);
}

}  // namespace
