// What each bridge image leaves out, read from the linked ELF: no ring function its revision does
// not use, and bridge-r3 no SPI transmit ring positions at all. (The functions it uses may be
// inlined by the link-time optimiser, so their symbols prove nothing; the transcripts show them.)
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "elf.h"

namespace {

struct Revision {
  std::string image;
  std::set<std::string> functions;  // of the five ring functions
  bool transmitPositions;
};

void PrintTo(const Revision& revision, std::ostream* out) {
  *out << revision.image;
}

const std::set<std::string> kRingFunctions = {"getUARTBuffer", "putSSITransmitBuffer",
                                              "getSSITransmitBuffer", "putSSIReceivedBuffer",
                                              "getSSIReceivedBuffer"};

const Revision kRevisions[] = {
    {"bridge-r3", {"getUARTBuffer"}, false},
    {"bridge-r4", {"getUARTBuffer", "putSSITransmitBuffer", "getSSITransmitBuffer"}, true},
    {"bridge-r5", kRingFunctions, true},
    {"bridge-r6", kRingFunctions, true},
    {"bridge-r7", {"putSSITransmitBuffer", "getSSITransmitBuffer", "putSSIReceivedBuffer"}, true},
};

class RevisionSymbols : public ::testing::TestWithParam<Revision> {};

TEST_P(RevisionSymbols, CarriesNothingItsRevisionDoesNotUse) {
  const Revision& revision = GetParam();
  std::string error;
  auto file = elf::loadTargetImage(BRIDGE_TARGET_BUILD_DIR, revision.image, &error);
  ASSERT_TRUE(file) << error;
  for (const std::string& function : kRingFunctions) {
    const elf::Symbol* symbol = file->symbol(function);
    if (revision.functions.count(function) == 0) {
      EXPECT_EQ(symbol, nullptr) << function << " is not used by " << revision.image;
    }
  }
  for (const char* position : {"ssi0CurrentSendingLocation", "ssi0BufferWriteLocation"}) {
    EXPECT_EQ(file->symbol(position) != nullptr, revision.transmitPositions) << position;
  }
  EXPECT_EQ(file->symbol("tests_run") != nullptr, revision.image == "bridge-r7");
}

INSTANTIATE_TEST_SUITE_P(Images, RevisionSymbols, ::testing::ValuesIn(kRevisions),
                         [](const auto& tested) {
                           std::string name = tested.param.image;
                           name[6] = '_';
                           return name;
                         });

}  // namespace
