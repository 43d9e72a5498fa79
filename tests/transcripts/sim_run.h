// Runs an image in the simulator as a child process and captures what its console sent.
#pragma once

#include <string>
#include <vector>

struct SimRun {
  std::string console;  // stdout: exactly the bytes the terminal received
  std::string diagnostics;  // stderr
  int exitCode = -1;
};

SimRun runSimulator(const std::string& image, const std::vector<std::string>& arguments);
