// The console on a pseudo-terminal, as a serial program sees a board: typed bytes reach the
// firmware and the next tick's echo comes back on the same device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>

#include "run_program.h"

namespace {

TEST(Pty, TypedBytesComeBackInTheNextTick) {
  sessions::Background simulator(EMULATOR, {std::string(TARGET_DIR) + "/bridge-r5.elf", "--strict",
                                            "--pty", "--seconds", "3"});
  const std::string line = simulator.lineWith("console on ", 10);
  std::smatch match;
  ASSERT_TRUE(std::regex_search(line, match, std::regex("console on (/dev/pts/[0-9]+)"))) << line;
  const int fd = open(match[1].str().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(fd, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &raw), 0);
  std::string seen;
  const auto readUntil = [&](const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
          seen.append(buffer, static_cast<size_t>(n));
      }
    }
  };
  // Typed once the banner shows that the console runs: before it, the receiver is still off.
  readUntil("Starting!");
  ASSERT_EQ(write(fd, "hi", 2), 2);
  readUntil("getSSIReceivedBuffer: hi");
  close(fd);
  const sessions::Run run = simulator.finish();
  EXPECT_EQ(run.exitCode, 0) << run.diagnostics;
  EXPECT_NE(seen.find("getUARTBuffer: h(1)i(1)\r\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("getSSIReceivedBuffer: hi"), std::string::npos) << seen;
  EXPECT_EQ(run.console, "") << "with --pty the console is the device, not stdout";
}

}  // namespace
