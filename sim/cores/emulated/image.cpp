/*
 * Turns an ELF file into a picture of the part's flash and a sorted table of code symbols, then
 * uses that table to name addresses. Loading throws on an unreadable file, a wrong machine, a
 * segment outside flash or nothing to load, so a returned image has flash contents. Lookup relies
 * on the order that loading leaves the table in.
 */
#include "image.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "chip/text.h"
#include "elf.h"

namespace sim::emulated {

Image Image::load(const std::string& path) {
  std::string error;
  auto file = elf::File::load(path, &error);
  if (!file)
    throw std::runtime_error(error);
  if (file->machine() != elf::kMachineArm)
    throw std::runtime_error(path + ": not an image for an ARM core");

  Image image;
  image.path_ = path;
  image.flash_.assign(kFlashSize, 0xFF);  // erased flash
  bool loaded = false;
  for (const elf::Segment& segment : file->segments()) {
    // Segments without file bytes, such as zeroed RAM, are skipped before the range check, which
    // their addresses would fail.
    if (segment.type != elf::kSegmentLoad || segment.fileSize == 0)
      continue;
    // The first test keeps the subtraction from wrapping; the 64-bit sum keeps a huge size from
    // wrapping back into range.
    if (segment.physical < kFlashStart ||
        segment.physical - kFlashStart + std::uint64_t{segment.fileSize} > kFlashSize) {
      throw std::runtime_error(path + ": a segment loads outside the part's flash");
    }
    std::copy_n(file->segmentBytes(segment), segment.fileSize,
                image.flash_.begin() + (segment.physical - kFlashStart));
    loaded = true;
  }
  if (!loaded)
    throw std::runtime_error(path + ": nothing to load into flash");

  // Functions, and the plain labels of hand-written code (mapping symbols like $t aside).
  for (const elf::Symbol& symbol : file->symbols()) {
    if (!symbol.defined() || symbol.name.empty() || symbol.name[0] == '$')
      continue;
    // Bit 0 of a Thumb function's symbol is a state flag, not part of its address.
    const elf::Section* section = file->sectionAt(symbol.value & ~1u);
    const bool code = section != nullptr && (section->flags & elf::kFlagExec) != 0;
    if (symbol.type == elf::kTypeFunc || (symbol.type == elf::kTypeNotype && code))
      image.functions_.push_back(Function{symbol.value & ~1u, symbol.size, symbol.name});
  }
  // describe() does a binary search on this order.
  std::sort(image.functions_.begin(), image.functions_.end(),
            [](const Function& a, const Function& b) { return a.start < b.start; });
  if (const elf::Symbol* s = file->symbol("__stack_bottom"))
    image.stackBottom_ = s->value;
  if (const elf::Symbol* s = file->symbol("__STACK_TOP"))
    image.stackTop_ = s->value;
  if (const elf::Symbol* s = file->symbol("__stack_paint"))
    image.stackPaint_ = s->value;

  return image;
}

std::string Image::describe(std::uint32_t address) const {
  // Finds the first symbol past the address, so the one before it is the only candidate.
  auto after = std::upper_bound(functions_.begin(), functions_.end(), address,
                                [](std::uint32_t a, const Function& f) { return a < f.start; });
  char text[32];
  if (after != functions_.begin()) {
    // A label without a size covers what follows it, up to the next symbol.
    const Function& f = *std::prev(after);
    const std::uint32_t end = f.size != 0                 ? f.start + f.size
                              : after != functions_.end() ? after->start
                                                          : f.start + 0x1000;
    // An address in the gap after a sized function falls through to plain hex. With a start of
    // 0x100 and size 0x20, 0x104 gives "+0x4" but 0x120 gets no name.
    if (address < end) {
      (void)std::snprintf(text, sizeof text, "+0x%x", address - f.start);
      return f.name + (address == f.start ? "" : text);
    }
  }
  return hex8(address);
}

}  // namespace sim::emulated
