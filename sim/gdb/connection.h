// The socket gdb talks through: listening on the loopback, accepting gdb, and raw bytes both ways.
#pragma once

#include <string>
#include <string_view>

namespace sim::gdb {

class Connection {
 public:
  // Listens on 127.0.0.1:port (0 takes any free port; the line on stderr names it) and waits for
  // gdb to connect. Throws std::runtime_error.
  static Connection accept(int port);
  // Takes over a connected stream socket.
  explicit Connection(int descriptor) : descriptor_(descriptor) {}
  ~Connection() { close(); }
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int descriptor() const { return descriptor_; }
  bool open() const { return descriptor_ >= 0; }
  // Appends what has arrived; with `wait`, waits until something has. False when gdb has gone.
  bool receive(std::string& into, bool wait);
  void send(std::string_view bytes);
  void close();

 private:
  int descriptor_ = -1;
};

}  // namespace sim::gdb
