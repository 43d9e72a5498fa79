// What the core reports at the end of a run: the stack's high-water mark, the deepest nesting,
// and what it executed.
#include "cortex.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "chip/text.h"

namespace sim::emulated {

// Scans up from the stack's bottom for the first word that no longer holds the paint; everything
// from there to the top counts as used, even words above it that happen to equal the paint.
std::optional<std::uint32_t> Cortex::stackHighWater() const {
  const auto bottom = image_.stackBottom();
  const auto top = image_.stackTop();
  // The ordering check also keeps the unsigned subtraction below from wrapping into a huge size.
  if (!bottom || !top || !image_.stackPaint() || *top <= *bottom)
    return std::nullopt;
  std::vector<std::uint32_t> words((*top - *bottom) / 4);
  if (uc_mem_read(uc_, *bottom, words.data(), words.size() * 4) != UC_ERR_OK)
    return std::nullopt;
  const auto used =
      std::find_if(words.begin(), words.end(), [&](std::uint32_t w) { return w != stackPaint_; });
  // With 256 words and the first changed one at index 192, 64 words are left, so 256 bytes; an
  // untouched stack gives 0.
  return static_cast<std::uint32_t>(words.end() - used) * 4;
}

std::string Cortex::statistics() const {
  char text[200];
  (void)std::snprintf(
      text, sizeof text,
      "core: %llu instructions executed in %s simulated seconds (%llu clocks), %s of them asleep",
      static_cast<unsigned long long>(instructions_), formatSeconds(chip_.now()).c_str(),
      static_cast<unsigned long long>(clocksAt(chip_.now())), formatSeconds(asleep_).c_str());
  return text;
}

std::string Cortex::stackReport() const {
  std::string report = "stack: ";
  if (const auto used = stackHighWater()) {
    // A value from stackHighWater() implies both bounds are set, so dereferencing them here is
    // sound.
    report += std::to_string(*used) + " of " +
              std::to_string(*image_.stackTop() - *image_.stackBottom()) +
              " bytes used at the deepest (high-water mark of the paint below " +
              hex8(*image_.stackTop()) + ")";
  } else {
    report += "no painted stack to measure (the image defines no __stack_paint)";
  }
  return report + "; deepest exception nesting " + std::to_string(deepestNesting_);
}

}  // namespace sim::emulated
