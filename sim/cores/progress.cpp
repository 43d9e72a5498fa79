/*
 * Decides when a loop that nothing can preempt ends the run, and words the stop. A loop that does
 * not poll is parked at once; a poll gets a time limit, measured across calls from stuckSince_
 * until progressed() clears it.
 */
#include "cores/progress.h"

namespace sim::cores {

std::optional<Verdict> ProgressWatch::judge(const Standstill& s, Picos now, Picos next) {
  if (!s.polling)
    return Verdict{StopKind::parked, false};
  // The first judgement of a stuck poll starts the clock: first seen at 5 s, it is hung from 7 s
  // on, or at once if nothing is due.
  if (stuckSince_ == kNever)
    stuckSince_ = now;
  const bool nothingDue = s.provenFixpoint && next == kNever;
  if (nothingDue || now - stuckSince_ >= kHungAfter)
    return Verdict{StopKind::hung, nothingDue};
  return std::nullopt;
}

Stop ProgressWatch::stop(const Verdict& verdict, const Standstill& s, const std::string& code,
                         const std::string& reads) {
  // "the core polls SYSCTL RIS as 0x100 in the handler of exception 21", "the core loops in wait
  // with interrupts masked".
  std::string text = verdict.kind == StopKind::parked ? "the core loops" : "the core polls";
  if (!reads.empty())
    text += " " + reads;
  const std::string handler = "the handler of exception " + std::to_string(s.active);
  if (code.empty())
    text += s.active != 0 ? " in " + handler : " in thread mode with interrupts masked";
  else
    text += " in " + code + (s.active != 0 ? ", " + handler : " with interrupts masked");
  if (verdict.kind == StopKind::parked)
    return Stop(verdict.kind, text + ", and nothing can preempt it: only a reset gets it out");
  // The 2 seconds are spelled out here, so this text must change along with kHungAfter.
  return Stop(verdict.kind, text + ", for a change that " +
                                (verdict.nothingDue ? "nothing due can make"
                                                    : "has not come for 2 simulated seconds") +
                                ": it waits for ever");
}

}  // namespace sim::cores
