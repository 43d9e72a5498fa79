// The foreign-style register sequences (foreign_sequences.h) straight on a chip of their own.
#include <gtest/gtest.h>

#include "foreign_sequences.h"

namespace {

class ForeignSequence : public ::testing::TestWithParam<bus::Sequence> {};

TEST_P(ForeignSequence, RunsAsOnThePart) {
  sim::Chip chip;
  chip.record.enable(true);
  bus::expectItRunsAsOnThePart(chip, GetParam(), [&](const bus::Op& op) { bus::apply(chip, op); });
}

INSTANTIATE_TEST_SUITE_P(Styles, ForeignSequence, ::testing::ValuesIn(bus::foreignSequences()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
