// The foreign-style register sequences (foreign_sequences.h) through the native core: every access
// by hwRead32 and hwWrite32, with the clocks the core counts for each.
#include <gtest/gtest.h>

#include "cores/native/native.h"
#include "foreign_sequences.h"
#include "hw/access.h"

namespace {

sim::Chip& chip() {
  return sim::session::board().chip;
}

void applyThroughTheCore(const bus::Op& op) {
  switch (op.kind) {
    case bus::Op::Kind::write:
      hwWrite32(op.address, op.value);
      break;
    case bus::Op::Kind::read:
      (void)hwRead32(op.address);
      break;
    default:
      bus::apply(chip(), op);
      break;
  }
}

class NativeSequence : public ::testing::TestWithParam<bus::Sequence> {};

TEST_P(NativeSequence, RunsAsOnThePart) {
  sim::native::attachVectors(nullptr);
  sim::native::reset();
  chip().record.enable(true);
  bus::expectItRunsAsOnThePart(chip(), GetParam(), applyThroughTheCore);
}

INSTANTIATE_TEST_SUITE_P(Styles, NativeSequence, ::testing::ValuesIn(bus::foreignSequences()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
