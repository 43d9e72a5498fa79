// Time, events, interrupt lines, delivery, strictness and the record of the chip model.
#include "model.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace hostchip::detail {

// Keeps the chip's clock, events, interrupt controller and call record. A driver operation enters
// through Entry, which takes the mutex, runs the events that have come due and checks whether the
// run must stop. On the way out it updates the interrupt lines and has a deliverable interrupt
// taken, by signal on the core thread or through dispatchLoop in manual mode. dispatchLoop holds
// the mutex only between handlers, since these enter the model themselves. A broken rule ends in
// fault, which never returns.
thread_local bool tlsCoreThread = false;
thread_local int tlsSignalDepth = 0;

Model& model() {
  static Model instance;
  return instance;
}

Model::Model() {
  resetState();
}

// Leaves `core` and onExit alone: a reset neither unregisters a core thread nor drops the exit
// callback.
void Model::resetState() {
  current = 0;
  sys = SysCtlState{};
  gpio = GpioState{};
  uarts = {};
  ssi = SsiState{};
  timer = TimerState{};
  nvic = NvicState{};
  recording = true;
  record.clear();
  faultText.clear();
  vectors = nullptr;
  dispatching = false;
  endAt.reset();
  horizon = kNever;
  halted = false;
  waitingOn = nullptr;
}

std::string hex(std::uint32_t value) {
  char digits[8];
  // Eight digits hold any 32-bit value. to_chars neither pads nor terminates, so the string is cut
  // at its end pointer: 0x1F becomes "0x1f".
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value, 16).ptr;
  return "0x" + std::string(std::begin(digits), end);
}

// ---- time ---------------------------------------------------------------------------------------

Nanos Model::readClock() {
  if (!core.registered) {
    // Without a core thread there is no CPU clock to follow, so each reading counts as one
    // microsecond. A polling loop in manual mode thus still reaches the event it waits for.
    return current + kMicrosecond;
  }
  timespec now{};
  clock_gettime(core.clock, &now);
  const Nanos cpu = static_cast<Nanos>(now.tv_sec) * kSecond + now.tv_nsec;
  const auto simulated = static_cast<Nanos>(static_cast<double>(cpu - core.cpuStart) * core.speed);
  // 5 ms of CPU time at speed 2.0 reads as 10 ms. The maximum keeps time from running backwards
  // when `current` was already moved further.
  return std::max(simulated, current);
}

// Event sources, in the order that breaks ties: what arrives first is seen first by the firmware.
namespace {
enum Source : int { lineArrival, rxTimeout, uartShift, ssiShift, timerTimeout };
}

Model::Due Model::firstDue() const {
  Due due;
  auto consider = [&](Nanos at, int kind, unsigned i, bool external) {
    // The strict comparison gives a tie to whatever is considered first, so UART0's events precede
    // UART1's, and the timer comes last. External events beyond the horizon are passed over, while
    // a character or frame being shifted out still finishes.
    if (at < due.when && !(external && at > horizon))
      due = Due{at, kind, i};
  };
  for (unsigned i = 0; i < kUartCount; ++i) {
    const UartState& u = uarts[i];
    if (!u.line.empty())
      consider(u.line.front().first, lineArrival, i, true);
    consider(u.rxTimeoutAt, rxTimeout, i, true);
    consider(u.shiftEnd, uartShift, i, false);
  }
  consider(ssi.shiftEnd, ssiShift, 0, false);
  consider(timer.deadline, timerTimeout, 0, true);
  return due;
}

Nanos Model::nextEvent() const {
  return firstDue().when;
}

void Model::advanceTo(Nanos target) {
  for (;;) {
    const Due due = firstDue();
    if (due.source < 0 || due.when > target)
      break;
    // An event stamped in the past runs at the present instant rather than turning the clock back.
    current = std::max(current, due.when);
    runEvent(due.source, due.index);
    updateLines();
  }
  current = std::max(current, target);
}

void Model::runEvent(int source, unsigned index) {
  switch (source) {
    case lineArrival: {
      UartState& u = uarts[index];
      const std::uint8_t byte = u.line.front().second;
      u.line.pop_front();
      uartReceive(index, byte, true);
      break;
    }
    case rxTimeout: {
      UartState& u = uarts[index];
      // Each deadline is cleared as it fires; otherwise firstDue would return the same event again
      // and advanceTo would never finish.
      u.rxTimeoutAt = kNever;
      if (!u.rx.empty())
        u.ris |= UartState::kRxTimeout;
      break;
    }
    case uartShift: {
      UartState& u = uarts[index];
      u.shiftEnd = kNever;
      uartTxStart(u);
      break;
    }
    case ssiShift: {
      ssi.shiftEnd = kNever;
      // Without loopback the master still clocks a frame in from its receive pin, which nothing
      // drives: the frame reads as all zeros.
      const std::uint32_t frame = ssi.loopback ? ssi.shifting : 0u;
      if (ssi.rx.size() >= SsiState::kFifoDepth) {
        ssi.ris |= SsiState::kRxOverrun;
        ssi.lost.push_back(frame);
        recordNote(Note::lostSsi, "ssi0", frame);
      } else {
        ssi.rx.push_back(frame);
      }
      ssiStart();
      break;
    }
    case timerTimeout: {
      timer.ris |= TimerState::kTimeoutA;
      if (timer.periodic) {
        // Counted from the old deadline, not from `current`, so late processing adds no drift:
        // with a period of 100 the deadlines stay 100, 200, 300.
        timer.deadline += timerPeriod();
      } else {
        timer.deadline = kNever;
        timer.enabledA = false;
      }
      break;
    }
    default:
      break;
  }
}

// ---- interrupt controller -----------------------------------------------------------------------

// The NVIC latches a line as pending when it is high and its interrupt not active, or on a rising
// edge while it is active; so a line still high at exception return is taken again.
void Model::updateLines() {
  auto drive = [&](unsigned entry, bool high) {
    const bool rising = high && !nvic.level[entry];
    if (high && (nvic.active != entry || rising))
      nvic.pending.set(entry, true);
    // A falling line does not clear its pending bit, so an interrupt already latched is still
    // taken after its source goes quiet.
    nvic.level[entry] = high;
  };
  for (unsigned i = 0; i < kUartCount; ++i) {
    drive(kUartEntry[i], (uarts[i].ris & uarts[i].im & UartState::kSources) != 0);
  }
  drive(kSsi0Entry, (ssi.ris & ssi.im) != 0);
  drive(kTimer0AEntry, (timer.ris & timer.imr & TimerState::kSourcesA) != 0);
  drive(kTimer0BEntry, (timer.ris & timer.imr & TimerState::kSourcesB) != 0);
}

// All interrupts keep the reset priority, so none preempts another and the lowest entry wins.
unsigned Model::deliverable() const {
  if (nvic.primask || nvic.active != 0)
    return 0;
  // 0 can stand for "none" because the lowest entry driven by updateLines is 21.
  return EntryBits::firstCommon(nvic.pending, nvic.enabled);
}

void Model::take(unsigned entry) {
  // Forgets a wait of the interrupted code, so that a hang message names only a wait of the
  // handler itself.
  waitingOn = nullptr;
  nvic.pending.set(entry, false);
  nvic.active = entry;
  nvic.activeSince = current;
}

void Model::exceptionReturn() {
  // Must come before updateLines, which latches a steadily high line only if its entry is no
  // longer active.
  nvic.active = 0;
  updateLines();
}

void Model::dispatchLoop() {
  const bool manual = !tlsCoreThread;
  if (manual)
    dispatching = true;
  for (;;) {
    Vector handler = nullptr;
    unsigned entry = 0;
    {
      std::unique_lock<std::mutex> lock(mutex);
      moveToNow();
      checkStops(lock);
      entry = deliverable();
      if (entry == 0)
        break;
      handler = vectors != nullptr ? vectors[entry] : nullptr;
      if (handler == nullptr) {
        fault(kExitFault, "interrupt of vector entry " + std::to_string(entry) +
                              " taken, but that entry holds no handler");
      }
      take(entry);
    }
    // Called without the mutex, because driver operations in the handler lock it again and
    // std::mutex is not recursive.
    handler();
    {
      std::unique_lock<std::mutex> lock(mutex);
      moveToNow();
      // Comes before checkStops, so a slow handler that did return is not reported as hung.
      exceptionReturn();
      checkStops(lock);
    }
  }
  if (manual)
    dispatching = false;
}

void Model::checkStops(std::unique_lock<std::mutex>& lock) {
  if (halted) {
    if (tlsCoreThread)
      park(lock);
    return;
  }
  const bool running = core.registered || vectors != nullptr;
  // A handler taken at 1 s counts as hung once `current` reaches 3 s.
  if (running && nvic.active != 0 && current - nvic.activeSince >= kParkedAfter) {
    std::string text = "the handler of vector entry " + std::to_string(nvic.active) +
                       " has run for 2 simulated seconds without returning: the core is parked";
    if (waitingOn != nullptr)
      text += std::string(" (it waits in ") + waitingOn + ")";
    fault(kExitHung, text);
  }
  // Interrupts deliverable at the end time are still served first, so `current` may pass endAt
  // before the run halts.
  if (endAt && current >= *endAt && nvic.active == 0 && deliverable() == 0) {
    halted = true;
    haltedChanged.notify_all();
    if (tlsCoreThread)
      park(lock);
  }
}

void Model::park(std::unique_lock<std::mutex>& lock) {
  // This thread never goes on, so it must give up the mutex for the others. pause returns after a
  // handled signal, hence the loop.
  lock.unlock();
  for (;;)
    pause();
}

// ---- strictness ---------------------------------------------------------------------------------

namespace {
const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::gpio:
      return "GPIO port";
    case Kind::uart:
      return "UART";
    case Kind::ssi:
      return "SSI";
    case Kind::timer:
      return "timer";
  }
  return "peripheral";
}

std::uint32_t gateMask(std::uint32_t peripheral) {
  // For 0x10100001 the low half is 1 and the shift is 16, giving the mask 0x10000.
  return (peripheral & 0xFFFFu) << ((peripheral >> 16) & 0x1Fu);
}
}  // namespace

bool Model::gateOpen(std::uint32_t peripheral) const {
  const std::uint32_t reg = peripheral >> 28;
  const std::uint32_t mask = gateMask(peripheral);
  // A zero mask would match any register value, so it counts as closed, as does a register number
  // above 2.
  return reg < sys.rcgc.size() && mask != 0 && (sys.rcgc[reg] & mask) == mask;
}

// Checks that the base exists, then its kind, then its clock gate. The order matters: fault does
// not return, so `found` is never dereferenced at the end of the table.
const Peripheral& Model::require(Kind kind, std::uint32_t base, const char* op) {
  const auto found = std::find_if(kPeripherals.begin(), kPeripherals.end(),
                                  [&](const Peripheral& p) { return p.base == base; });
  if (found == kPeripherals.end()) {
    fault(kExitFault, std::string(op) + " on " + hex(base) + ": this chip has no " +
                          kindName(kind) + " there (the part would take a bus fault)");
  }
  if (found->kind != kind) {
    fault(kExitFault, std::string(op) + " on " + hex(base) + ": that is " + found->name +
                          ", not a " + kindName(kind));
  }
  if (!gateOpen(found->gate)) {
    fault(kExitFault, std::string(op) + " on " + found->name + " (" + hex(base) +
                          ") before its clock gate is open");
  }
  return *found;
}

void Model::fault(int code, const std::string& text) {
  const std::string message =
      std::string("chip model: ") + (code == kExitHung ? "hung: " : "fault: ") + text;
  // Set before the note is recorded, since formattedRecord takes the text of a fault note from
  // here.
  faultText = message;
  recordNote(Note::fault, "", 0);
  if (onExit) {
    ExitReport report;
    report.code = code;
    report.message = message;
    report.output = std::move(uarts[0].terminal);
    report.record = formattedRecord();
    // The callers in the model hold the mutex at this point, so a callback that used Chip would
    // try to lock it a second time.
    onExit(report);
  }
  (void)std::fflush(stdout);
  (void)std::fprintf(stderr, "%s\n", message.c_str());
  (void)std::fflush(stderr);
  // Skips static destructors and exit handlers while other threads may still be running. It need
  // not flush the streams, so that is done above.
  std::_Exit(code);
}

// ---- record -------------------------------------------------------------------------------------

void Model::recordCall(const char* name, std::initializer_list<std::uint32_t> args) {
  if (!recording)
    return;
  RecordEntry entry;
  // Only the pointer is kept, so the name must live as long as the record. Arguments beyond the
  // sixth are dropped.
  entry.name = name;
  for (std::uint32_t arg : args) {
    if (entry.argc < entry.args.size())
      entry.args[entry.argc++] = arg;
  }
  record.push_back(entry);
}

void Model::recordNote(Note note, const char* what, std::uint32_t value) {
  if (!recording)
    return;
  RecordEntry entry;
  entry.note = note;
  entry.name = what;
  entry.argc = 1;
  entry.args[0] = value;
  record.push_back(entry);
}

std::vector<std::string> Model::formattedRecord() const {
  std::vector<std::string> lines;
  lines.reserve(record.size());
  for (const RecordEntry& e : record) {
    const std::string value = hex(e.args[0]);
    switch (e.note) {
      case Note::call: {
        std::string line = std::string(e.name) + "(";
        for (unsigned i = 0; i < e.argc; ++i)
          line += (i ? ", " : "") + hex(e.args[i]);
        lines.push_back(line + ")");
        break;
      }
      case Note::lostOverrun:
      case Note::lostSsi:
        lines.push_back(std::string("lost ") + e.name + " " + value);
        break;
      case Note::lostReceiverOff:
        lines.push_back(std::string("lost ") + e.name + " " + value + " receiver-off");
        break;
      case Note::unsentNoPin:
        lines.push_back(std::string("unsent ") + e.name + " " + value + " pin-not-routed");
        break;
      case Note::fault:
        lines.push_back(faultText);
        break;
    }
  }
  return lines;
}

// ---- entering the model -------------------------------------------------------------------------

SignalBlock::SignalBlock() {
  if (!tlsCoreThread)
    return;
  // Only the outermost block changes the mask; an inner one that restored it would let the signal
  // in while the outer section still holds the mutex.
  if (tlsSignalDepth++ == 0) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, kInterruptSignal);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
    outermost_ = true;
  }
}

SignalBlock::~SignalBlock() {
  if (!tlsCoreThread)
    return;
  --tlsSignalDepth;
  if (outermost_) {
    // Raised while still blocked, the signal stays pending and arrives when the old mask is
    // restored.
    if (raise_)
      pthread_kill(pthread_self(), kInterruptSignal);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
}

// Members are built in declaration order, so the signal is blocked before the mutex is taken, and
// unblocked only after it is released.
Lock::Lock() : m(model()), lock_(m.mutex) {}

Entry::Entry() : m(model()), lock_(m.mutex) {
  m.moveToNow();
  m.checkStops(lock_);
}

Entry::~Entry() {
  m.updateLines();
  const bool due = m.deliverable() != 0;
  const bool manual = !m.core.registered && m.vectors != nullptr && !m.dispatching;
  // Both decisions are made under the lock, but dispatchLoop takes the mutex itself, so it must be
  // free by then.
  lock_.unlock();
  if (!due)
    return;
  if (tlsCoreThread) {
    // Inside an outer block or a handler nothing is raised, and delivery is left to the outer
    // level.
    if (block_.outermost())
      block_.raiseOnExit();
  } else if (manual) {
    m.dispatchLoop();
  }
}

void waitPass() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace hostchip::detail
