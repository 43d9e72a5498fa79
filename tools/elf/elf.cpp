/*
 * Reads a whole ELF file into memory and answers questions about its sections, symbols and
 * run-time addresses. File::load fills image_ and runs parse, which checks the header, then copies
 * out the segments, the sections with their names and finally the symbols, stopping with a message
 * at the first bad offset. The lookups rely on those checks: they search the parsed tables in file
 * order, and the address reads go from a section back into image_. Pointers they return lead into
 * the File's own storage, so the File has to outlive them.
 */
#include "elf.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace elf {
namespace {

// Field offsets of the 32-bit format.
constexpr uint32_t kHeaderSize = 52;
// The two header sizes are minimums: parse steps by the entry size the file states, which may be
// larger. Symbols are read at a fixed stride of kSymbolSize.
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kSymbolSize = 16;
constexpr uint32_t kProgramHeaderSize = 32;

// Built byte by byte, so the result depends on neither the host's byte order nor the alignment of
// p.
uint16_t le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened before its shift; a plain p[3] << 24 would be done in int and could
// overflow into the sign bit.
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// True when [offset, offset + length) lies inside a buffer of `size` bytes, without overflow.
bool fits(uint64_t offset, uint64_t length, uint64_t size) {
  // Subtracts instead of adding, so a huge length cannot wrap round. The first test keeps size -
  // offset from going below zero. With size 100, offset 90 and length 20, 20 <= 10 is false.
  return offset <= size && length <= size - offset;
}

// A NUL-terminated name at `offset` of a string table, or nothing if it runs off its end.
std::optional<std::string> stringAt(const std::vector<uint8_t>& image, const Section& table,
                                    uint32_t offset) {
  // The table's own range is checked again here because parse does not check NOBITS sections, and
  // a file may name one as its string table.
  if (offset >= table.size || !fits(table.offset, table.size, image.size()))
    return std::nullopt;
  const auto* begin = reinterpret_cast<const char*>(image.data() + table.offset + offset);
  const size_t room = table.size - offset;
  // The search stops at the end of the table, so an unterminated last name is refused instead of
  // running into the bytes that follow.
  const void* end = std::memchr(begin, '\0', room);
  if (end == nullptr)
    return std::nullopt;
  return std::string(begin, static_cast<const char*>(end));
}

}  // namespace

// On failure *error is written without a null check, so the caller has to pass a valid string.
std::optional<File> File::load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return std::nullopt;
  }
  File file;
  // Stream buffer iterators copy raw bytes; formatted extraction would skip those that look like
  // white space.
  file.image_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::string why;
  if (!file.parse(&why)) {
    *error = path + ": " + why;
    return std::nullopt;
  }
  return file;
}

// May leave the tables partly filled when it returns false; load then drops the whole object. The
// order matters: symbols need checked sections, and names need the complete section table.
bool File::parse(std::string* error) {
  const std::vector<uint8_t>& img = image_;
  // The size test comes first and covers the fixed header fields read below, the last of which
  // ends at byte 52.
  if (img.size() < kHeaderSize || img[0] != 0x7F || img[1] != 'E' || img[2] != 'L' ||
      img[3] != 'F') {
    *error = "not an ELF file";
    return false;
  }
  // Bytes 4 and 5 of the identification give the class and the byte order; 1 and 1 mean 32-bit and
  // little-endian.
  if (img[4] != 1 || img[5] != 1) {
    *error = "not a 32-bit little-endian ELF file";
    return false;
  }
  machine_ = le16(&img[18]);
  const uint32_t phoff = le32(&img[28]);
  const uint16_t phentsize = le16(&img[42]);
  const uint16_t phnum = le16(&img[44]);
  // A file without program headers is accepted and its table offset ignored. The table size is
  // multiplied in 64 bits, since two 16-bit counts can overflow int.
  if (phnum != 0 &&
      (phentsize < kProgramHeaderSize || !fits(phoff, uint64_t{phentsize} * phnum, img.size()))) {
    *error = "program header table out of bounds";
    return false;
  }
  for (uint32_t i = 0; i < phnum; ++i) {
    const uint8_t* h = &img[phoff + i * uint32_t{phentsize}];
    Segment g;
    g.type = le32(h);
    g.offset = le32(h + 4);
    g.virtual_ = le32(h + 8);
    g.physical = le32(h + 12);
    g.fileSize = le32(h + 16);
    g.memorySize = le32(h + 20);
    g.flags = le32(h + 24);
    // Checks the file size only; the memory size may be larger, as with zero-filled data.
    // segmentBytes depends on this check.
    if (!fits(g.offset, g.fileSize, img.size())) {
      *error = "contents of segment " + std::to_string(i) + " out of bounds";
      return false;
    }
    segments_.push_back(g);
  }
  const uint32_t shoff = le32(&img[32]);
  const uint16_t shentsize = le16(&img[46]);
  const uint16_t shnum = le16(&img[48]);
  const uint16_t shstrndx = le16(&img[50]);
  if (shnum == 0) {
    *error = "no section headers";
    return false;
  }
  if (shentsize < kSectionHeaderSize || !fits(shoff, uint64_t{shentsize} * shnum, img.size())) {
    *error = "section header table out of bounds";
    return false;
  }
  if (shstrndx >= shnum) {
    *error = "section name table index out of range";
    return false;
  }

  // Both lists run parallel to sections_. Names wait for a second pass because the section that
  // holds them may come anywhere in the table.
  std::vector<uint32_t> nameOffsets;
  std::vector<uint32_t> links;
  for (uint32_t i = 0; i < shnum; ++i) {
    const uint8_t* h = &img[shoff + i * uint32_t{shentsize}];
    Section s;
    s.type = le32(h + 4);
    s.flags = le32(h + 8);
    s.address = le32(h + 12);
    s.offset = le32(h + 16);
    s.size = le32(h + 20);
    s.alignment = le32(h + 32);
    // A NOBITS section takes no room in the file, so its offset and size say nothing about the
    // image.
    if (s.type != kSectionNobits && !fits(s.offset, s.size, img.size())) {
      *error = "contents of section " + std::to_string(i) + " out of bounds";
      return false;
    }
    nameOffsets.push_back(le32(h));
    links.push_back(le32(h + 24));
    sections_.push_back(s);
  }
  for (size_t i = 0; i < sections_.size(); ++i) {
    auto name = stringAt(img, sections_[shstrndx], nameOffsets[i]);
    if (!name) {
      *error = "bad name of section " + std::to_string(i);
      return false;
    }
    sections_[i].name = *name;
  }

  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& table = sections_[i];
    if (table.type != kSectionSymtab)
      continue;
    // For a symbol table, the link field is the index of the section that holds its names.
    if (links[i] >= sections_.size()) {
      *error = "symbol table without a string table";
      return false;
    }
    const Section& strings = sections_[links[i]];
    // A partial entry at the end is ignored: a table of 40 bytes gives symbols at 0 and 16, and
    // the last 8 bytes are not read.
    for (uint32_t at = 0; at + kSymbolSize <= table.size; at += kSymbolSize) {
      const uint8_t* e = &img[table.offset + at];
      auto name = stringAt(img, strings, le32(e));
      if (!name) {
        *error = "bad symbol name at symbol table offset " + std::to_string(at);
        return false;
      }
      Symbol sym;
      sym.name = *name;
      sym.value = le32(e + 4);
      sym.size = le32(e + 8);
      // One byte packs both fields: 0x12 is binding 1 (global) and type 2 (function).
      sym.bind = static_cast<uint8_t>(e[12] >> 4);
      sym.type = static_cast<uint8_t>(e[12] & 0xF);
      sym.sectionIndex = le16(e + 14);
      symbols_.push_back(std::move(sym));
    }
  }
  return true;
}

const Section* File::section(std::string_view name) const {
  for (const Section& s : sections_) {
    if (s.name == name)
      return &s;
  }
  return nullptr;
}

const Symbol* File::symbol(std::string_view name) const {
  for (const Symbol& s : symbols_) {
    if (s.defined() && s.name == name)
      return &s;
  }
  return nullptr;
}

// Values are compared exactly, so for a Thumb function the low bit that the symbol carries has to
// be part of `value`.
std::vector<const Symbol*> File::symbolsAt(uint32_t value) const {
  std::vector<const Symbol*> found;
  for (const Symbol& s : symbols_) {
    if (s.defined() && s.value == value && !s.name.empty())
      found.push_back(&s);
  }
  return found;
}

const Section* File::sectionAt(uint32_t address) const {
  for (const Section& s : sections_) {
    // Comparing the distance from the start avoids computing an end address that could wrap. A
    // section of size 0 holds no address.
    if ((s.flags & kFlagAlloc) != 0 && address >= s.address && address - s.address < s.size)
      return &s;
  }
  return nullptr;
}

const uint8_t* File::bytesAt(uint32_t address, uint32_t length) const {
  for (const Section& s : sections_) {
    if ((s.flags & kFlagAlloc) == 0 || s.type == kSectionNobits)
      continue;
    // The whole range has to lie in one section. In a section of 8 bytes at 0x100, 4 bytes at
    // 0x104 fit, but at 0x106 only 2 remain and the search goes on.
    if (address >= s.address && fits(address - s.address, length, s.size)) {
      return image_.data() + s.offset + (address - s.address);
    }
  }
  return nullptr;
}

std::optional<uint32_t> File::read32(uint32_t address) const {
  const uint8_t* p = bytesAt(address, 4);
  if (p == nullptr)
    return std::nullopt;
  return le32(p);
}

std::optional<uint16_t> File::read16(uint32_t address) const {
  const uint8_t* p = bytesAt(address, 2);
  if (p == nullptr)
    return std::nullopt;
  return le16(p);
}

std::optional<File> loadTargetImage(const std::string& buildDir, const std::string& image,
                                    std::string* error) {
  auto file = File::load(buildDir + "/" + image + ".elf", error);
  // The hint is added to any failure, a malformed file as well as an absent one.
  if (!file) {
    *error +=
        " -- build the target preset first: cmake --preset target && cmake --build --preset target";
  }
  return file;
}

}  // namespace elf
