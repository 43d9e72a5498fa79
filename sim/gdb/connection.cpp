/*
 * Owns one TCP socket to gdb and moves raw bytes over it. Accepting opens a listener, takes a
 * single client and closes the listener again. A descriptor of -1 means closed, and receiving,
 * sending, closing and moving all rely on that value. A lost peer is reported by receive alone;
 * send just stops.
 */
#include "connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace sim::gdb {

Connection Connection::accept(int port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0)
    throw std::runtime_error("gdb server: no socket");
  // Lets a new session bind the port while connections of an earlier one are still in TIME_WAIT.
  const int yes = 1;
  (void)setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0) {
    // Read before close, which may change errno.
    const std::string why = std::strerror(errno);  // NOLINT(concurrency-mt-unsafe)
    ::close(listener);
    throw std::runtime_error("gdb server: cannot listen on 127.0.0.1:" + std::to_string(port) +
                             ": " + why);
  }
  // Reads back the port actually bound, which for port 0 is the one the system chose.
  socklen_t size = sizeof address;
  (void)getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  const int bound = ntohs(address.sin_port);
  (void)std::fprintf(stderr, "emulator: waiting for gdb on 127.0.0.1:%d (target remote :%d)\n",
                     bound, bound);
  // One debugger per session, as a probe serves one.
  const int connected = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  if (connected < 0)
    throw std::runtime_error("gdb server: accept failed");
  // Packets are small and each waits for its answer: no coalescing.
  (void)setsockopt(connected, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return Connection(connected);
}

// The source is left at -1, so its destructor closes nothing.
Connection::Connection(Connection&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  // Without this test a self-move would close the socket it is meant to keep.
  if (this != &other) {
    close();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

bool Connection::receive(std::string& into, bool wait) {
  if (descriptor_ < 0)
    return false;
  pollfd fd{descriptor_, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&fd, 1, wait ? -1 : 0);
    if (ready < 0 && errno == EINTR)
      continue;
    // Zero comes only when not waiting: nothing has arrived, but the connection still stands.
    if (ready <= 0)
      return ready == 0;
    char buffer[4096];
    const ssize_t n = ::read(descriptor_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    into.append(buffer, static_cast<std::size_t>(n));
    // A full buffer may mean more is queued. With 5000 bytes waiting, the first read takes 4096
    // and the second, after a poll that doesn't block, the other 904.
    if (static_cast<std::size_t>(n) < sizeof buffer)
      return true;
    wait = false;  // more may be there already
  }
}

void Connection::send(std::string_view bytes) {
  std::size_t done = 0;
  // One call may take only part of the bytes, so the loop goes on from `done`.
  while (descriptor_ >= 0 && done < bytes.size()) {
    // gdb gone shows in receive(); a write to it must not raise SIGPIPE.
    const ssize_t n = ::send(descriptor_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    done += static_cast<std::size_t>(n);
  }
}

void Connection::close() {
  if (descriptor_ >= 0)
    ::close(descriptor_);
  descriptor_ = -1;
}

}  // namespace sim::gdb
