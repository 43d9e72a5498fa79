#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <utility>

#if !defined(SIM_DIR) || !defined(EMULATOR) || !defined(TARGET_DIR)
#error "SIM_DIR, EMULATOR and TARGET_DIR must name the simulators and the target images"
#endif

namespace sessions {

const char* nameOf(Core core) {
  return core == Core::native ? "native" : "emulated";
}

void PrintTo(Core core, std::ostream* out) {
  *out << nameOf(core);
}

// The project's own images run strict: what the part merely tolerates is a fault of ours.
Run runImage(Core core, const std::string& image, const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"--strict"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  if (core == Core::native)
    return runProgram(std::string(SIM_DIR) + "/" + image, all);
  all.insert(all.begin(), std::string(TARGET_DIR) + "/" + image + ".elf");
  return runProgram(EMULATOR, all);
}

Run runProgram(const std::string& program, const std::vector<std::string>& arguments) {
  return Background(program, arguments).finish();
}

namespace {

// One read of a pipe that poll() found ready; at its end the pipe is closed and forgotten.
void readOnce(int& fd, std::string& into) {
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    into.append(buffer, static_cast<size_t>(got));
  } else if (got == 0 || errno != EINTR) {
    close(fd);
    fd = -1;
  }
}

// Reads whatever either pipe has within `timeoutMs` (-1: until one has something or both end).
void drain(int& out, std::string& console, int& err, std::string& diagnostics, int timeoutMs) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  if (poll(fds, 2, timeoutMs) <= 0)
    return;
  if (fds[0].revents != 0)
    readOnce(out, console);
  if (fds[1].revents != 0)
    readOnce(err, diagnostics);
}

// tools/coverage names a directory in BRIDGE_COVERAGE_DIR: every run of one of this build's images
// on the emulated core then writes its lcov tracefile there, under a name of its own.
std::vector<std::string> coverageOf(const std::string& program,
                                    const std::vector<std::string>& arguments) {
  // Nothing sets the environment while sessions run (the soak runs them from several threads).
  const char* directory = std::getenv("BRIDGE_COVERAGE_DIR");  // NOLINT(concurrency-mt-unsafe)
  const std::string images = std::string(TARGET_DIR) + "/";
  if (directory == nullptr || program != EMULATOR || arguments.empty() ||
      arguments[0].rfind(images, 0) != 0)
    return {};
  std::string image = arguments[0].substr(images.size());
  image = image.substr(0, image.rfind(".elf"));
  std::string path = std::string(directory) + "/" + image + "-XXXXXX.info";
  const int fd = mkstemps(path.data(), 5);
  if (fd < 0)
    throw std::runtime_error("cannot create a tracefile in " + std::string(directory));
  close(fd);
  return {"--coverage", path};
}

}  // namespace

Background::Background(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  for (std::string& extra : coverageOf(program, arguments))
    argv.push_back(std::move(extra));
  std::vector<char*> cargv;
  cargv.reserve(argv.size() + 1);
  for (std::string& arg : argv)
    cargv.push_back(arg.data());
  cargv.push_back(nullptr);
  int out[2];
  int err[2] = {-1, -1};
  const auto closeAll = [&] {
    for (int fd : {out[0], out[1], err[0], err[1]}) {
      if (fd >= 0)
        close(fd);
    }
  };
  if (pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  if (pipe2(err, O_CLOEXEC) != 0) {
    closeAll();
    throw std::runtime_error("pipe failed");
  }
  pid_ = fork();
  if (pid_ < 0) {
    closeAll();
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(devnull, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execv(program.c_str(), cargv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
}

Background::~Background() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    (void)finish();
  }
}

std::string Background::gdbServer() {
  const std::string line = lineWith("waiting for gdb on ", 10);
  std::smatch match;
  static const std::regex kAddress("127\\.0\\.0\\.1:[0-9]+");
  return std::regex_search(line, match, kAddress) ? match[0].str() : std::string();
}

std::string Background::lineWith(const std::string& marker, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // Both pipes are read, so that a full stdout cannot stall the program.
    for (;;) {
      const size_t end = run_.diagnostics.find('\n', scanned_);
      if (end == std::string::npos)
        break;
      std::string line = run_.diagnostics.substr(scanned_, end - scanned_);
      scanned_ = end + 1;
      if (line.find(marker) != std::string::npos)
        return line;
    }
    if (std::chrono::steady_clock::now() >= deadline || (err_ < 0 && out_ < 0))
      return "";
    drain(out_, run_.console, err_, run_.diagnostics, 50);
  }
}

Run Background::finish() {
  while (out_ >= 0 || err_ >= 0)
    drain(out_, run_.console, err_, run_.diagnostics, -1);
  int status = 0;
  rusage usage{};
  wait4(pid_, &status, 0, &usage);
  pid_ = -1;
  run_.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run_;
}

}  // namespace sessions
