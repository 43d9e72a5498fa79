// Checks of the start-up contract on the linked images of the target build: what the core will
// read at reset and on every exception, read back from the ELF files rather than from the sources
// (a table the compiler chose to fill at run time, a slot shifted by one, or a folded handler
// all look fine in the source).

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "elf.h"
#include "vector_layout.h"

#ifndef BRIDGE_TARGET_BUILD_DIR
#error "BRIDGE_TARGET_BUILD_DIR must name the build directory of the target preset"
#endif

namespace {

using vector_layout::Slot;

// One row of the parameter table. The name is the ELF file's base name without its extension, and
// it also supplies the test's suffix in reports.
struct Image {
  const char* name;
  // Selects between two outcomes: with true the console slot must hold UART0IntHandler and 119
  // entries park; with false that slot parks too, making 120.
  bool hasConsoleHandler;
};

// A new image needs its flag set to match what it links, and a name that stays unique once its
// dashes have become underscores.
constexpr Image kImages[] = {
    {"bridge-r3", true}, {"bridge-r4", true}, {"bridge-r5", true},
    {"bridge-r6", true}, {"bridge-r7", true}, {"flagwait-demo", false},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Image;
// without it a failing parameter is printed as raw bytes.
void PrintTo(const Image& image, std::ostream* out) {
  *out << image.name;
}

// The image every other one is compared with, slot by slot.
constexpr const char* kReferenceImage = "bridge-r5";

std::string elfPath(const std::string& image) {
  return std::string(BRIDGE_TARGET_BUILD_DIR) + "/" + image + ".elf";
}

// An empty result leaves the reason in *error, so callers assert has_value() before they
// dereference it.
std::optional<elf::File> loadImage(const std::string& image, std::string* error) {
  return elf::loadTargetImage(BRIDGE_TARGET_BUILD_DIR, image, error);
}

// A name for what an entry points at, independent of where the linker put the code: the table of
// two images can then be compared although their handler addresses differ.
std::string describeEntry(const elf::File& file, unsigned index, uint32_t value) {
  if (value == 0)
    return "0";
  // Entry 0 is a stack address, not code, so it is named by position before any symbol is looked
  // up.
  if (index == 0)
    return "stack top";
  // Tested ahead of the general search because weak aliases share this address. An alias made
  // local at link time would otherwise be returned as if it were a handler of its own.
  const elf::Symbol* parking = file.symbol("IntDefaultHandler");
  if (parking != nullptr && parking->value == value)
    return "IntDefaultHandler";
  // A weak function name is only a fallback: the loop returns at once on a function symbol of
  // another binding at the same address.
  std::string weak;
  for (const elf::Symbol* s : file.symbolsAt(value)) {
    if (s->type != elf::kTypeFunc)
      continue;
    if (s->bind != elf::kBindWeak)
      return s->name;
    weak = s->name;
  }
  return weak.empty() ? "unnamed code" : weak;
}

// Each test gets a freshly loaded image. A failed ASSERT in SetUp keeps the test body from
// running, so the bodies use file_ and entries_ without checking them again.
class ImageElf : public ::testing::TestWithParam<Image> {
 protected:
  void SetUp() override {
    std::string error;
    file_ = loadImage(GetParam().name, &error);
    ASSERT_TRUE(file_.has_value()) << error;
    ASSERT_EQ(file_->machine(), elf::kMachineArm)
        << elfPath(GetParam().name) << " is not an image for the part";
    const elf::Symbol* table = file_->symbol("g_pfnVectors");
    ASSERT_NE(table, nullptr) << "no g_pfnVectors in " << GetParam().name;
    for (unsigned i = 0; i < vector_layout::kEntries; ++i) {
      auto word = file_->read32(table->value + 4 * i);
      ASSERT_TRUE(word.has_value())
          << "entry " << i << " of g_pfnVectors has no contents in the file";
      entries_.push_back(*word);
    }
  }

  // The address a symbol must have, failing the test when the image lacks it.
  uint32_t addressOf(const char* name) {
    const elf::Symbol* s = file_->symbol(name);
    EXPECT_NE(s, nullptr) << "no symbol " << name << " in " << GetParam().name;
    // A function that returns a value cannot use ASSERT, so the failure is recorded and all ones
    // returned. Zero would not do: it is the right content of a reserved slot.
    return s == nullptr ? 0xFFFFFFFFu : s->value;
  }

  // Handlers are looked up by name in the image under test, so the expectation holds wherever the
  // linker placed them.
  uint32_t expectedEntry(Slot slot) {
    switch (slot) {
      case Slot::StackTop:
        return addressOf("__STACK_TOP");
      case Slot::Reset:
        return addressOf("ResetISR");
      case Slot::Nmi:
        return addressOf("NmiSR");
      case Slot::Fault:
        return addressOf("FaultISR");
      case Slot::Default:
        return addressOf("IntDefaultHandler");
      case Slot::Reserved:
        return 0;
      case Slot::Console:
        return addressOf(GetParam().hasConsoleHandler ? "UART0IntHandler" : "IntDefaultHandler");
      case Slot::Tick:
        return addressOf("Timer0IntHandler");
    }
    return 0xFFFFFFFFu;
  }

  std::optional<elf::File> file_;
  // The words as stored, Thumb bit included, indexed by exception number.
  std::vector<uint32_t> entries_;
};

TEST_P(ImageElf, TableIsOneObjectOf155WordsAtAddressZero) {
  const elf::Symbol* table = file_->symbol("g_pfnVectors");
  EXPECT_EQ(table->value, 0u);
  // The symbol's size shows that the array is complete; the equal section size below shows that
  // nothing else shares its section.
  EXPECT_EQ(table->size, vector_layout::kTableBytes);
  EXPECT_EQ(table->type, elf::kTypeObject);

  const elf::Section* section = file_->sectionAt(0);
  ASSERT_NE(section, nullptr) << "nothing is loaded at address 0";
  EXPECT_EQ(section->name, ".isr_vector");
  EXPECT_EQ(section->type, elf::kSectionProgbits)
      << "the table must be stored in the file, i.e. in flash";
  EXPECT_EQ(section->flags & elf::kFlagWrite, 0u) << "the table must be read-only data";
  EXPECT_EQ(section->size, vector_layout::kTableBytes);

  // The table starts at 0, so its size in bytes is also the address of the first byte after it.
  const elf::Section* next = file_->sectionAt(vector_layout::kTableBytes);
  ASSERT_NE(next, nullptr) << "nothing follows the table in flash";
  EXPECT_NE(next->flags & elf::kFlagExec, 0u)
      << "code must follow the table directly, found " << next->name;
}

TEST_P(ImageElf, EveryEntryHoldsItsHandler) {
  for (unsigned i = 0; i < vector_layout::kEntries; ++i) {
    EXPECT_EQ(entries_[i], expectedEntry(vector_layout::slotOf(i)))
        << "entry " << i << " holds " << describeEntry(*file_, i, entries_[i]);
  }
}

TEST_P(ImageElf, InitialStackPointerIsTheTopOfTheStackRegion) {
  // The stored word and the linker's symbol are each held against the constant, since comparing
  // them only with each other would pass if both were wrong alike.
  EXPECT_EQ(entries_[0], vector_layout::kStackTop);
  EXPECT_EQ(addressOf("__STACK_TOP"), vector_layout::kStackTop);

  const elf::Section* stack = file_->section(".stack");
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->type, elf::kSectionNobits) << "the stack must not take space in flash";
  EXPECT_EQ(stack->address, 0x20000000u) << "the stack must sit at the bottom of SRAM";
  // The top is the address just past the region: the core decrements before it stores, so the
  // first word pushed lands at the top minus 4.
  EXPECT_EQ(stack->address + stack->size, vector_layout::kStackTop);

  // The variables lie above the stack, so an overflow runs off the bottom of SRAM instead.
  for (const char* name : {".data", ".bss"}) {
    const elf::Section* s = file_->section(name);
    if (s == nullptr || s->size == 0)
      continue;
    EXPECT_GE(s->address, vector_layout::kStackTop) << name;
    EXPECT_EQ(s->address % 4, 0u) << name;
  }
}

TEST_P(ImageElf, HandlerEntriesAreThumbCode) {
  // Starts at 1 because entry 0 is the stack pointer and carries no Thumb bit.
  for (unsigned i = 1; i < vector_layout::kEntries; ++i) {
    if (entries_[i] == 0)
      continue;
    EXPECT_EQ(entries_[i] & 1u, 1u)
        << "entry " << i << " lacks the Thumb bit; the core would fault";
    // Bit 0 selects the instruction set and is not part of the address: an entry of 0x271 means
    // code at 0x270.
    const elf::Section* code = file_->sectionAt(entries_[i] & ~1u);
    ASSERT_NE(code, nullptr) << "entry " << i << " points at no section";
    EXPECT_NE(code->flags & elf::kFlagExec, 0u) << "entry " << i << " points into " << code->name;
  }
}

TEST_P(ImageElf, ParkingHandlersAreDistinctLocalFunctions) {
  // Identical bodies invite code folding; folded, a parked core would not tell its cause.
  std::set<uint32_t> addresses;
  for (const char* name : {"NmiSR", "FaultISR", "IntDefaultHandler"}) {
    const elf::Symbol* s = file_->symbol(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->bind, elf::kBindLocal) << name << " must be private to the start-up unit";
    EXPECT_EQ(s->type, elf::kTypeFunc) << name;
    // A set drops duplicates, so two handlers folded into one would leave fewer than three
    // addresses.
    addresses.insert(s->value);
  }
  EXPECT_EQ(addresses.size(), 3u) << "NmiSR, FaultISR and IntDefaultHandler share an address";

  const uint32_t parking = addressOf("IntDefaultHandler");
  unsigned parked = 0;
  for (uint32_t e : entries_)
    parked += e == parking ? 1u : 0u;
  EXPECT_EQ(parked, GetParam().hasConsoleHandler ? 119u : 120u);
}

TEST_P(ImageElf, ConsoleSlotIsBoundAtLinkTime) {
  const elf::Symbol* console = file_->symbol("UART0IntHandler");
  const uint32_t parking = addressOf("IntDefaultHandler");
  if (GetParam().hasConsoleHandler) {
    ASSERT_NE(console, nullptr);
    // Global, or local once the link-time optimiser has seen that only the table refers to it.
    EXPECT_NE(console->bind, elf::kBindWeak)
        << "the image's own handler must override the weak alias";
    EXPECT_NE(console->value, parking);
  } else if (console != nullptr) {
    // Only the alias may carry the name (weak, or local after link-time optimisation).
    EXPECT_EQ(console->value, parking) << "the demo must not define a console handler";
  }
  // The console pointer is dereferenced only for images with a handler, where the ASSERT above has
  // ruled out null.
  EXPECT_EQ(entries_[vector_layout::kConsoleEntry],
            GetParam().hasConsoleHandler ? console->value : parking);
}

TEST_P(ImageElf, ResetIsAPlainJumpToTheRuntime) {
  const elf::Symbol* reset = file_->symbol("ResetISR");
  const elf::Symbol* runtime = file_->symbol("StartupRuntimeEntry");
  ASSERT_NE(reset, nullptr);
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(reset->size, 4u) << "ResetISR must be the jump alone: no prologue, nothing pushed";

  // The function symbol carries the Thumb bit, which must be cleared before the instruction is
  // read as two halfwords, the first at the lower address.
  const uint32_t at = reset->value & ~1u;
  auto first = file_->read16(at);
  auto second = file_->read16(at + 2);
  ASSERT_TRUE(first && second);
  // Thumb-2 B.W is 11110 S imm10 | 10 J1 1 J2 imm11; BL differs in bit 14 of the second half.
  ASSERT_EQ(*first & 0xF800u, 0xF000u)
      << std::hex << "ResetISR does not start with a 32-bit branch: " << *first;
  // The mask leaves out bits 13 and 11, which are J1 and J2 and vary with the distance. Bit 12
  // must be set, which rules out the conditional form.
  ASSERT_EQ(*second & 0xD000u, 0x9000u)
      << std::hex << "ResetISR's branch is not a plain B.W: " << *second;
  const uint32_t s = (*first >> 10) & 1u;
  // J1 and J2 are stored as the inverse of I1 and I2 exclusive-ored with S. In a short forward
  // branch S is 0 and both J bits are 1, so I1 and I2 come out 0.
  const uint32_t i1 = ~((*second >> 13) ^ s) & 1u;
  const uint32_t i2 = ~((*second >> 11) ^ s) & 1u;
  // For example, F000 B802 has imm11 = 2 and the other fields 0, giving offset 4 and a target of
  // at + 8.
  uint32_t offset =
      (s << 24) | (i1 << 23) | (i2 << 22) | ((*first & 0x3FFu) << 12) | ((*second & 0x7FFu) << 1);
  // F7FF BFFE gives 0x1FFFFFC before this step and 0xFFFFFFFC, or -4, after it: a branch to
  // itself.
  if (s != 0)
    offset |= 0xFE000000u;  // sign extension of the 25-bit offset
  // The offset counts from the program counter, which reads as the instruction's address plus 4;
  // unsigned wrap-around makes backward jumps come out right.
  EXPECT_EQ(at + 4 + offset, runtime->value & ~1u)
      << "ResetISR does not jump to StartupRuntimeEntry";
}

TEST_P(ImageElf, NoStaticConstructorsOrHeap) {
  for (const char* name : {".init_array", ".preinit_array", ".fini_array", ".ctors", ".dtors"}) {
    const elf::Section* s = file_->section(name);
    // The message reads s->size only when the check fails, which cannot happen with a null s.
    EXPECT_TRUE(s == nullptr || s->size == 0) << name << " has " << s->size << " bytes";
  }
  // The mangled names are operator new and new[] for a 32-bit size, then plain and sized operator
  // delete.
  for (const char* name :
       {"malloc", "_malloc_r", "free", "_sbrk", "_Znwj", "_Znaj", "_ZdlPv", "_ZdlPvj"}) {
    EXPECT_EQ(file_->symbol(name), nullptr) << name << " is linked into " << GetParam().name;
  }
}

TEST_P(ImageElf, TableDiffersFromTheReferenceInTheConsoleSlotAlone) {
  std::string error;
  auto reference = loadImage(kReferenceImage, &error);
  ASSERT_TRUE(reference.has_value()) << error;
  const elf::Symbol* table = reference->symbol("g_pfnVectors");
  ASSERT_NE(table, nullptr);

  std::set<unsigned> differing;
  std::ostringstream report;
  for (unsigned i = 0; i < vector_layout::kEntries; ++i) {
    auto word = reference->read32(table->value + 4 * i);
    ASSERT_TRUE(word.has_value());
    const std::string mine = describeEntry(*file_, i, entries_[i]);
    const std::string theirs = describeEntry(*reference, i, *word);
    // Descriptions are compared rather than addresses, because the same handler may lie elsewhere
    // in each image.
    if (mine != theirs) {
      differing.insert(i);
      report << "\n  entry " << i << ": " << mine << " here, " << theirs << " in "
             << kReferenceImage;
    }
  }
  const std::set<unsigned> expected = GetParam().hasConsoleHandler
                                          ? std::set<unsigned>{}
                                          : std::set<unsigned>{vector_layout::kConsoleEntry};
  // Comparing whole sets also fails an image without a console handler whose console slot does not
  // differ from the reference.
  EXPECT_EQ(differing, expected) << report.str();
}

// GoogleTest does not accept a dash in a parameter name, so bridge-r5 is reported as bridge_r5.
std::string imageName(const ::testing::TestParamInfo<Image>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (c == '-')
      c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Images, ImageElf, ::testing::ValuesIn(kImages), imageName);

}  // namespace
