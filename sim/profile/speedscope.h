// The profile as a file speedscope opens as it is: its JSON file format, one "evented" profile
// whose values are clocks of the system clock (unit "none"), every frame opening and closing as
// it did. The frames are written as they come, so a long run needs no memory for them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "profile/profile.h"

namespace sim::profile {

class SpeedscopeFile : public FrameSink {
 public:
  // Throws std::runtime_error when `path` cannot be written.
  SpeedscopeFile(const std::string& path, const std::string& name);
  ~SpeedscopeFile() override;
  SpeedscopeFile(const SpeedscopeFile&) = delete;
  SpeedscopeFile& operator=(const SpeedscopeFile&) = delete;

  void opened(std::size_t function, std::uint64_t at) override;
  void closed(std::size_t function, std::uint64_t at) override;
  // The rest of the file: the run's end and the functions' names, by the frames' numbers. False
  // when the file could not be written.
  bool finish(std::uint64_t end, const FunctionTable& functions);

 private:
  void event(char type, std::size_t function, std::uint64_t at);

  std::FILE* file_ = nullptr;
  bool first_ = true;
};

// `text` as a JSON string, quotes included.
std::string jsonString(const std::string& text);

}  // namespace sim::profile
