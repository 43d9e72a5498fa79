// The user's terminal after a session that could not start: a debugger port that is taken ends
// the run before the session begins, and the terminal keeps the settings it had (echo, line
// editing), as it must on every way out.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

// A listening socket on a free loopback port, which nobody else can then take.
struct TakenPort {
  int fd = -1;
  int port = 0;
  TakenPort() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0)
      return;
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
  ~TakenPort() { close(fd); }
};

TEST(UserTerminal, KeepsItsSettingsWhenTheDebuggerPortIsTaken) {
  const TakenPort taken;
  ASSERT_NE(taken.port, 0);
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  char slavePath[64];
  ASSERT_EQ(ptsname_r(master, slavePath, sizeof slavePath), 0);
  const int slave = open(slavePath, O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_NE(before.c_lflag & ECHO, 0u) << "a new pseudo-terminal echoes";
  ASSERT_NE(before.c_lflag & ICANON, 0u);

  // Interactive (no --seconds) on the pseudo-terminal, as a user at a terminal starts it.
  const std::string image = std::string(TARGET_DIR) + "/bridge-r5.elf";
  const std::string port = std::to_string(taken.port);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    execl(EMULATOR, EMULATOR, image.c_str(), "--gdb", port.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string said;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the simulator did not end; it said: " << said;
    }
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buffer[512];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0)
        said.append(buffer, static_cast<size_t>(n));
    }
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << said;
  EXPECT_NE(said.find("cannot listen on 127.0.0.1:" + port), std::string::npos) << said;
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "local modes (echo, line editing) changed";
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  close(slave);
  close(master);
}

}  // namespace
