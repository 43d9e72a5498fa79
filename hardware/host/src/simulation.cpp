// The core thread, the interrupt signal and the scheduler (see hostchip/simulation.h).
#include "hostchip/simulation.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "model.h"

namespace hostchip {

namespace {

using detail::kInterruptSignal;
using detail::Model;
using detail::model;

// Wall time between two scheduler passes: short enough that code which never calls the model is
// still preempted within a fraction of a character time.
constexpr long kSchedulerPassNanos = 75'000;
// In scripted runs a byte burst beyond this is handed over without waiting for the interval.
constexpr std::size_t kOutputChunk = 4096;

struct Runtime {
  SimulationOptions options;
  pthread_t coreThread{};
  pthread_t schedulerThread{};
  bool started = false;
  bool schedulerRunning = false;
  std::atomic<bool> stopScheduler{false};
  std::mutex outputMutex;  // keeps the output callback and the exit report in order
};

Runtime& runtime() {
  static Runtime instance;
  return instance;
}

sigset_t interruptSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, kInterruptSignal);
  return set;
}

// Exception entry. The kernel blocks the signal while this runs, so handlers never nest; the loop
// tail-chains whatever became deliverable meanwhile.
void onInterruptSignal(int) {
  const int savedErrno = errno;
  ++detail::tlsSignalDepth;
  model().dispatchLoop();
  --detail::tlsSignalDepth;
  errno = savedErrno;
}

void* coreMain(void*) {
  detail::tlsCoreThread = true;
  Model& m = model();
  Vector reset = nullptr;
  {
    std::lock_guard<std::mutex> guard(m.mutex);  // the signal is still blocked here
    pthread_getcpuclockid(pthread_self(), &m.core.clock);
    timespec cpu{};
    clock_gettime(m.core.clock, &cpu);
    m.core.cpuStart = static_cast<Nanos>(cpu.tv_sec) * kSecond + cpu.tv_nsec;
    m.core.thread = pthread_self();
    m.core.registered = true;
    reset = m.vectors[1];
    m.haltedChanged.notify_all();
  }
  const sigset_t set = interruptSignalSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  reset();
  detail::Lock l;
  l.m.fault(kExitFault, "the reset handler returned (it must hand over for good)");
}

void* schedulerMain(void*) {
  Runtime& rt = runtime();
  Model& m = model();
  using Clock = std::chrono::steady_clock;
  const auto interval = std::chrono::duration<double>(rt.options.outputIntervalSeconds);
  auto lastOutput = Clock::now();
  while (!rt.stopScheduler.load()) {
    timespec nap{0, kSchedulerPassNanos};
    nanosleep(&nap, nullptr);
    std::string out;
    {
      std::unique_lock<std::mutex> lock(m.mutex);
      if (!m.halted) {
        m.moveToNow();
        m.updateLines();
        m.checkStops(lock);
        if (!m.halted && m.deliverable() != 0)
          pthread_kill(m.core.thread, kInterruptSignal);
      }
      std::string& pending = m.uarts[0].terminal;
      if (!pending.empty() &&
          (Clock::now() - lastOutput >= interval || pending.size() >= kOutputChunk)) {
        out.swap(pending);
        lastOutput = Clock::now();
      }
    }
    if (!out.empty() && rt.options.output) {
      std::lock_guard<std::mutex> guard(rt.outputMutex);
      rt.options.output(out);
    }
  }
  return nullptr;
}

}  // namespace

void startSimulation(SimulationOptions options) {
  Runtime& rt = runtime();
  if (rt.started)
    throw std::logic_error("one simulation per process");
  if (options.vectors == nullptr || options.vectors[1] == nullptr) {
    throw std::invalid_argument("the simulation needs a vector table with a reset handler");
  }
  if (!(options.speed > 0))
    throw std::invalid_argument("the speed must be positive");
  rt.started = true;
  rt.options = std::move(options);

  // No thread but the core may ever take the interrupt signal; the new threads inherit this.
  const sigset_t set = interruptSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  struct sigaction action {};
  action.sa_handler = onInterruptSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(kInterruptSignal, &action, nullptr);

  Model& m = model();
  {
    std::lock_guard<std::mutex> guard(m.mutex);
    m.vectors = rt.options.vectors;
    m.core.speed = rt.options.speed;
    m.endAt = rt.options.endAt;
    if (rt.options.endAt)
      m.horizon = *rt.options.endAt;
    m.onExit = [](const ExitReport& report) {
      Runtime& r = runtime();
      std::lock_guard<std::mutex> order(r.outputMutex);
      if (r.options.onExit)
        r.options.onExit(report);
    };
  }
  if (pthread_create(&rt.coreThread, nullptr, coreMain, nullptr) != 0) {
    throw std::runtime_error("cannot start the core thread");
  }
  {
    std::unique_lock<std::mutex> lock(m.mutex);
    m.haltedChanged.wait(lock, [&] { return m.core.registered; });
  }
  if (pthread_create(&rt.schedulerThread, nullptr, schedulerMain, nullptr) != 0) {
    throw std::runtime_error("cannot start the scheduler thread");
  }
  rt.schedulerRunning = true;
}

void waitForEnd() {
  Model& m = model();
  std::unique_lock<std::mutex> lock(m.mutex);
  m.haltedChanged.wait(lock, [&] { return m.halted; });
}

std::string haltSimulation() {
  Runtime& rt = runtime();
  Model& m = model();
  {
    std::lock_guard<std::mutex> guard(m.mutex);
    m.halted = true;
    m.haltedChanged.notify_all();
  }
  if (rt.schedulerRunning) {
    rt.stopScheduler.store(true);
    pthread_join(rt.schedulerThread, nullptr);
    rt.schedulerRunning = false;
  }
  std::lock_guard<std::mutex> guard(m.mutex);
  std::string rest;
  rest.swap(m.uarts[0].terminal);
  return rest;
}

}  // namespace hostchip
