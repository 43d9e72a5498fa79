// Runs a simulator session as a child process and captures what the console sent.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace sessions {

struct Run {
  std::string console;      // stdout: exactly the bytes the terminal received
  std::string diagnostics;  // stderr
  int exitCode = -1;
  double cpuSeconds = 0;  // what the program used of the host's processors
};

// Runs any program with stdin from /dev/null and waits for it.
Run runProgram(const std::string& program, const std::vector<std::string>& arguments);

// A program running beside the test: its stderr can be read line by line while it runs (to learn
// a port or a device path it prints), then it is waited for like runProgram's.
class Background {
 public:
  Background(const std::string& program, const std::vector<std::string>& arguments);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  // The first stderr line that contains `marker`, waiting up to `seconds`; empty if none came.
  std::string lineWith(const std::string& marker, double seconds);
  // Waits for the program to end and returns everything it wrote.
  Run finish();
  // A simulator started with --gdb: the address it says it waits on ("127.0.0.1:PORT"), empty
  // if it said none within 10 s.
  std::string gdbServer();

 private:
  int pid_ = -1;
  int out_ = -1, err_ = -1;
  Run run_;
  std::size_t scanned_ = 0;
};

// Which core runs the image: the firmware compiled for the host, or the exact image for the part.
enum class Core { native, emulated };
const char* nameOf(Core core);
// For test parameter names in messages.
void PrintTo(Core core, std::ostream* out);

// Runs an image of this build (its native simulator, or the emulator on its target ELF), strict:
// every caution of the chip model stops it as a fault.
Run runImage(Core core, const std::string& image, const std::vector<std::string>& arguments);

}  // namespace sessions
