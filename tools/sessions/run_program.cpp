#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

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

Run runImage(Core core, const std::string& image, const std::vector<std::string>& arguments) {
  if (core == Core::native)
    return runProgram(std::string(SIM_DIR) + "/" + image, arguments);
  std::vector<std::string> all = {std::string(TARGET_DIR) + "/" + image + ".elf"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return runProgram(EMULATOR, all);
}

Run runProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> cargv;
  cargv.reserve(argv.size() + 1);
  for (std::string& arg : argv) {
    cargv.push_back(arg.data());
  }
  cargv.push_back(nullptr);

  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execv(program.c_str(), cargv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);

  Run run;
  std::array<pollfd, 2> fds = {pollfd{out[0], POLLIN, 0}, pollfd{err[0], POLLIN, 0}};
  std::array<std::string*, 2> sinks = {&run.console, &run.diagnostics};
  int open = 2;
  while (open > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace sessions
