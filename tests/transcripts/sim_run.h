// Runs an image in the simulator as a child process and captures what its console sent.
#pragma once

#include <string>
#include <vector>

struct SimRun {
  std::string console;      // stdout: exactly the bytes the terminal received
  std::string diagnostics;  // stderr
  int exitCode = -1;
};

// Runs any program with stdin from /dev/null and waits for it.
SimRun runProgram(const std::string& program, const std::vector<std::string>& arguments);

// Runs the simulator binary of an image of this build.
SimRun runSimulator(const std::string& image, const std::vector<std::string>& arguments);
