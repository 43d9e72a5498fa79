/*
 * Collects received bytes and writes them out once a chunk is full or on flush(), and reads typed
 * bytes up to an optional end key.
 */
#include "session/console.h"

#include <unistd.h>

#include <cerrno>

namespace sim::session {

namespace {

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;  // a closed pipe: nobody reads the console any more
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

Console::Console(int in, int out, int endKey) : in_(in), out_(out), endKey_(endKey) {}

void Console::received(std::string_view bytes) {
  buffer_ += bytes;
  if (buffer_.size() >= chunk_)
    flush();
}

void Console::flush() {
  if (buffer_.empty())
    return;
  writeAll(out_, buffer_);
  buffer_.clear();
}

bool Console::read(std::string& typed) {
  typed.clear();
  char keys[256];
  const ssize_t n = ::read(in_, keys, sizeof keys);
  // A signal that interrupts the read is not the end of the input: the call reports success with
  // `typed` empty.
  if (n < 0 && errno == EINTR)
    return true;
  if (n <= 0)
    return false;
  typed.assign(keys, static_cast<std::size_t>(n));
  if (endKey_ < 0)
    return true;
  // The end key and whatever followed it in the same read are dropped.
  const std::size_t end = typed.find(static_cast<char>(endKey_));
  if (end == std::string::npos)
    return true;
  typed.resize(end);
  return false;
}

}  // namespace sim::session
