// An image for the part as the emulated core takes it: the bytes of flash, exactly as the .bin
// holds them (every loadable segment at its load address), and what the ELF says about them: the
// functions by address, for messages, and the stack's bounds and paint, for its high-water mark.
// A debugger may load other code later; these facts stay those of the ELF the run began with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim::emulated {

inline constexpr std::uint32_t kFlashStart = 0x00000000u;
inline constexpr std::uint32_t kFlashSize = 256 * 1024;
inline constexpr std::uint32_t kSramStart = 0x20000000u;
inline constexpr std::uint32_t kSramSize = 32 * 1024;

// The regions the architecture never executes from (XN): peripherals, devices, the system.
constexpr bool executeNever(std::uint32_t address) {
  return (address >= 0x40000000u && address < 0x60000000u) || address >= 0xA0000000u;
}

class Image {
 public:
  // Reads an ELF built for the part. Throws std::runtime_error saying what is wrong with it.
  static Image load(const std::string& path);

  const std::string& path() const { return path_; }
  const std::vector<std::uint8_t>& flash() const { return flash_; }

  // "UARTprintf+0x1c", or the address in hex where no function covers it.
  std::string describe(std::uint32_t address) const;
  // The stack region, from the symbols the link script defines (__stack_bottom, __STACK_TOP).
  std::optional<std::uint32_t> stackBottom() const { return stackBottom_; }
  std::optional<std::uint32_t> stackTop() const { return stackTop_; }
  // The word the start-up runtime paints the unused stack with (the absolute symbol
  // __stack_paint), when the image says.
  std::optional<std::uint32_t> stackPaint() const { return stackPaint_; }

 private:
  struct Function {
    std::uint32_t start;
    std::uint32_t size;
    std::string name;
  };

  std::string path_;
  std::vector<std::uint8_t> flash_;
  std::vector<Function> functions_;  // by start address
  std::optional<std::uint32_t> stackBottom_, stackTop_, stackPaint_;
};

}  // namespace sim::emulated
