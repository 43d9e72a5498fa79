#include "profile/functions.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace sim::profile {

namespace {

std::string demangled(const std::string& name) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> text(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
  return status == 0 && text ? std::string(text.get()) : name;
}

}  // namespace

FunctionTable::FunctionTable(std::vector<Symbol> symbols) {
  std::sort(symbols.begin(), symbols.end(),
            [](const Symbol& a, const Symbol& b) { return a.start < b.start; });
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const Symbol& s = symbols[i];
    // Aliases at one address are one function: the first name stands. A label without a size
    // covers what follows it, up to the next symbol (as the fault messages name code).
    if (i > 0 && s.start == symbols[i - 1].start)
      continue;
    std::uint32_t end = s.start + s.size;
    if (s.size == 0)
      end = i + 1 < symbols.size() ? symbols[i + 1].start : s.start + 0x1000;
    functions_.push_back(Function{s.start, end, demangled(s.name)});
  }
  functions_.push_back(Function{0, 0, "(no function)"});
}

std::size_t FunctionTable::at(std::uint32_t address) const {
  const auto named = functions_.end() - 1;
  auto after = std::upper_bound(functions_.begin(), named, address,
                                [](std::uint32_t a, const Function& f) { return a < f.start; });
  if (after == functions_.begin())
    return outside();
  const auto f = std::prev(after);
  return address < f->end ? static_cast<std::size_t>(f - functions_.begin()) : outside();
}

}  // namespace sim::profile
