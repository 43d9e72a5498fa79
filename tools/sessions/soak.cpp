// The soak: seeded random sessions of every image, each run on both cores. In every session both
// cores must end normally and account for every byte typed (traced, reported by a full-ring
// message, or recorded as lost by the chip model), and where no byte met a full receive FIFO the
// two transcripts must be the same bytes, banner addresses aside. (Where one did, the cores'
// different instruction timing may lose a different byte.)
//
//   soak --sessions N --seed S [--jobs J]
//
// Session i has the seed S + i, which also picks its image (seed mod 6), so a failing session
// prints the command that replays it alone: --sessions 1 --seed <its seed>.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plan.h"
#include "run_program.h"

namespace {

const char* const kImages[] = {"bridge-r3", "bridge-r4",     "bridge-r5",
                               "bridge-r6", "flagwait-demo", "bridge-r7"};
constexpr unsigned kImageCount = sizeof kImages / sizeof kImages[0];

struct Options {
  unsigned sessions = 100;
  unsigned seed = 1;
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
};

struct Outcome {
  bool compared = false;  // byte for byte, both cores
  bool overrun = false;
  std::vector<std::string> problems;
};

int revisionOf(const std::string& image) {
  return image.rfind("bridge-r", 0) == 0 ? image.back() - '0' : 0;
}

std::vector<std::string> checkDemo(const sessions::Plan& plan, const std::string& console) {
  std::string expected = ".X";
  for (int tick = 2; tick <= static_cast<int>(plan.seconds); ++tick)
    expected += ".";
  if (console != expected)
    return {"the demo's console is not .X and one dot a second"};
  return {};
}

const char* imageOf(unsigned seed) {
  return kImages[seed % kImageCount];
}

Outcome soak(unsigned seed) {
  const std::string image = imageOf(seed);
  const double seconds = 3.5 + seed % 4;
  // Two sessions in three stay below what overruns the receive FIFO, so that most compare byte
  // for byte; the third has bursts longer than the ring and the FIFO together.
  const int longest = seed % 3 == 0 ? 40 : 12;
  const sessions::Plan plan = sessions::makePlan(seed, seconds, {false, 0.010, longest});
  Outcome outcome;
  std::string transcripts[2];
  bool overrun[2] = {false, false};
  const sessions::Core cores[2] = {sessions::Core::native, sessions::Core::emulated};
  for (int i = 0; i < 2; ++i) {
    const std::string record = "/tmp/soak-" + std::to_string(getpid()) + "-" +
                               std::to_string(seed) + "-" + sessions::nameOf(cores[i]) + ".txt";
    const sessions::Run run =
        sessions::runImage(cores[i], image, sessions::argumentsOf(plan, record));
    const sessions::LineLosses losses = sessions::lossesIn(record);
    (void)std::remove(record.c_str());
    const std::string core = sessions::nameOf(cores[i]);
    if (run.exitCode != 0) {
      outcome.problems.push_back(core + ": ended with " + std::to_string(run.exitCode) + ": " +
                                 run.diagnostics);
      continue;
    }
    const int revision = revisionOf(image);
    const auto problems = revision == 0 ? checkDemo(plan, run.console)
                                        : sessions::accountFor(revision, plan, run.console, losses);
    for (const std::string& problem : problems)
      outcome.problems.push_back(std::string(core).append(": ").append(problem));
    transcripts[i] = sessions::withoutAddresses(run.console);
    overrun[i] = losses.overrun;
  }
  outcome.overrun = overrun[0] || overrun[1];
  if (outcome.problems.empty() && !outcome.overrun) {
    outcome.compared = true;
    if (transcripts[0] != transcripts[1])
      outcome.problems.push_back("the two cores' transcripts differ");
  }
  return outcome;
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) {
      (void)std::fprintf(stderr, "soak: %s needs a value\n", name.c_str());
      std::_Exit(2);
    }
    const unsigned long value = std::strtoul(argv[++i], nullptr, 10);
    if (name == "--sessions") {
      options.sessions = static_cast<unsigned>(value);
    } else if (name == "--seed") {
      options.seed = static_cast<unsigned>(value);
    } else if (name == "--jobs") {
      options.jobs = std::max(1u, static_cast<unsigned>(value));
    } else {
      (void)std::fprintf(stderr, "usage: soak --sessions N --seed S [--jobs J]\n");
      std::_Exit(2);
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  std::atomic<unsigned> next{0};
  std::atomic<unsigned> compared{0}, overruns{0}, failures{0}, done{0};
  std::mutex printing;
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < options.jobs; ++j) {
    workers.emplace_back([&] {
      for (unsigned i; (i = next++) < options.sessions;) {
        const unsigned seed = options.seed + i;
        const Outcome outcome = soak(seed);
        compared += outcome.compared ? 1 : 0;
        overruns += outcome.overrun ? 1 : 0;
        const unsigned finished = ++done;
        std::lock_guard<std::mutex> lock(printing);
        if (!outcome.problems.empty()) {
          ++failures;
          std::printf("FAIL %s seed %u (replay: tools/soak --sessions 1 --seed %u)\n",
                      imageOf(seed), seed, seed);
          for (const std::string& problem : outcome.problems)
            std::printf("  %s\n", problem.c_str());
        }
        if (finished % 500 == 0)
          (void)std::fprintf(stderr, "soak: %u of %u sessions\n", finished, options.sessions);
      }
    });
  }
  for (std::thread& worker : workers)
    worker.join();
  std::printf(
      "soak: %u sessions from seed %u, each on both cores: %u transcripts the same byte for "
      "byte, %u with a byte that met a full receive FIFO (accounted for, not compared), %u "
      "failed\n",
      options.sessions, options.seed, compared.load(), overruns.load(), failures.load());
  return failures == 0 ? 0 : 1;
}
