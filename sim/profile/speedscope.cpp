/*
 * Streams the frame events to disk as JSON while the run goes on. The constructor writes the head
 * and leaves the events array open, each opened() or closed() appends one event, and finish()
 * closes the array, adds the names and closes the file. No event may come after finish(), which
 * gives up the file handle.
 */
#include "profile/speedscope.h"

#include <cinttypes>
#include <stdexcept>

namespace sim::profile {

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      (void)std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

SpeedscopeFile::SpeedscopeFile(const std::string& path, const std::string& name)
    : file_(std::fopen(path.c_str(), "w")) {
  if (file_ == nullptr)
    throw std::runtime_error("--profile: cannot write " + path);
  const std::string title = jsonString(name);
  (void)std::fprintf(file_,
                     "{\"$schema\":\"https://www.speedscope.app/file-format-schema.json\",\n"
                     "\"exporter\":\"emulator --profile\",\"name\":%s,\"activeProfileIndex\":0,\n"
                     "\"profiles\":[{\"type\":\"evented\",\"name\":%s,\"unit\":\"none\","
                     "\"startValue\":0,\n\"events\":[\n",
                     title.c_str(), title.c_str());
}

// Closes the file only when finish() has not run; the JSON is then left incomplete.
SpeedscopeFile::~SpeedscopeFile() {
  if (file_ != nullptr)
    (void)std::fclose(file_);
}

// The comma goes before each event but the first, so the array never ends in one.
void SpeedscopeFile::event(char type, std::size_t function, std::uint64_t at) {
  (void)std::fprintf(file_, "%s{\"type\":\"%c\",\"frame\":%zu,\"at\":%" PRIu64 "}",
                     first_ ? "" : ",\n", type, function, at);
  first_ = false;
}

void SpeedscopeFile::opened(std::size_t function, std::uint64_t at) {
  event('O', function, at);
}

void SpeedscopeFile::closed(std::size_t function, std::uint64_t at) {
  event('C', function, at);
}

bool SpeedscopeFile::finish(std::uint64_t end, const FunctionTable& functions) {
  (void)std::fprintf(file_, "\n],\"endValue\":%" PRIu64 "}],\n\"shared\":{\"frames\":[\n", end);
  // Events name a function by its index, so the whole table is written in order, functions that
  // never ran included.
  for (std::size_t i = 0; i < functions.size(); ++i) {
    (void)std::fprintf(file_, "%s{\"name\":%s}", i == 0 ? "" : ",\n",
                       jsonString(functions[i].name).c_str());
  }
  (void)std::fputs("\n]}}\n", file_);
  const bool written = std::ferror(file_) == 0;
  // fclose writes out what is still buffered, so it can fail even when no earlier write did.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return written && closed;
}

}  // namespace sim::profile
