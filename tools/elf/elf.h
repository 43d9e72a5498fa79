// A small reader for the images of the part: 32-bit little-endian ELF, section and program headers,
// the symbol table and the bytes behind an address. Enough for the tests that check what the
// linker produced, rather than what the sources say, and for the simulator that loads the image
// as the part's flash; every offset read from the file is bounds-checked, so a truncated or
// foreign file gives an error message instead of a crash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elf {

// The few constants of the ELF format the tests and the simulator need.
inline constexpr uint16_t kMachineArm = 40;
inline constexpr uint32_t kSectionProgbits = 1;
inline constexpr uint32_t kSectionSymtab = 2;
inline constexpr uint32_t kSectionNobits = 8;
inline constexpr uint32_t kFlagWrite = 0x1;
inline constexpr uint32_t kFlagAlloc = 0x2;
inline constexpr uint32_t kFlagExec = 0x4;

inline constexpr uint32_t kSegmentLoad = 1;

inline constexpr uint8_t kBindLocal = 0;
inline constexpr uint8_t kBindGlobal = 1;
inline constexpr uint8_t kBindWeak = 2;
inline constexpr uint8_t kTypeNotype = 0;
inline constexpr uint8_t kTypeObject = 1;
inline constexpr uint8_t kTypeFunc = 2;
inline constexpr uint16_t kIndexUndefined = 0;
inline constexpr uint16_t kIndexAbsolute = 0xFFF1;

struct Section {
  std::string name;
  uint32_t type = 0;
  uint32_t flags = 0;
  uint32_t address = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t alignment = 0;
};

// A program header: what a loader puts where. `physical` is the load address (for initialised
// data, its image in flash), `virtual_` the run-time one.
struct Segment {
  uint32_t type = 0;
  uint32_t offset = 0;
  uint32_t virtual_ = 0;
  uint32_t physical = 0;
  uint32_t fileSize = 0;
  uint32_t memorySize = 0;
  uint32_t flags = 0;
};

struct Symbol {
  std::string name;
  uint32_t value = 0;
  uint32_t size = 0;
  uint8_t bind = 0;
  uint8_t type = 0;
  uint16_t sectionIndex = 0;

  bool defined() const { return sectionIndex != kIndexUndefined; }
};

class File {
 public:
  // Reads and parses the whole file. On failure returns nothing and says why in *error.
  static std::optional<File> load(const std::string& path, std::string* error);

  uint16_t machine() const { return machine_; }
  const std::vector<Section>& sections() const { return sections_; }
  const std::vector<Symbol>& symbols() const { return symbols_; }
  const std::vector<Segment>& segments() const { return segments_; }
  // A segment's bytes in the file (fileSize of them; checked when the file was read).
  const uint8_t* segmentBytes(const Segment& segment) const {
    return image_.data() + segment.offset;
  }

  // The first section of that name, or nullptr.
  const Section* section(std::string_view name) const;

  // The first defined symbol of that name (an image may hold several local ones of the same name;
  // the firmware's are unique), or nullptr.
  const Symbol* symbol(std::string_view name) const;

  // Every defined symbol whose value is `value`, in table order.
  std::vector<const Symbol*> symbolsAt(uint32_t value) const;

  // Bytes at a run-time address, from the allocated section with file contents that holds them.
  // Nothing when no such section covers the whole range.
  std::optional<uint32_t> read32(uint32_t address) const;
  std::optional<uint16_t> read16(uint32_t address) const;

  // The section that holds `address` at run time (NOBITS sections included), or nullptr.
  const Section* sectionAt(uint32_t address) const;

 private:
  bool parse(std::string* error);
  const uint8_t* bytesAt(uint32_t address, uint32_t length) const;

  std::vector<uint8_t> image_;
  uint16_t machine_ = 0;
  std::vector<Section> sections_;
  std::vector<Symbol> symbols_;
  std::vector<Segment> segments_;
};

// Image NAME of the target build in `buildDir` (NAME.elf). On failure the reason also names the
// commands that build it.
std::optional<File> loadTargetImage(const std::string& buildDir, const std::string& image,
                                    std::string* error);

}  // namespace elf
