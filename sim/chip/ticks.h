// A count of a clock's periods (or of every Nth period, through a prescaler) from an instant on:
// what a counter has counted by a given time, and when it gets to a given count. Times come from
// the instant counting began at the present rate, never from a sum of rounded periods, so they
// stay exact for every rate whose period is a whole number of picoseconds, however long it counts.
// A change of rate goes on from the instant of the change; the period under way then starts
// afresh, as a counter whose clock is switched over does.
#pragma once

#include <cstdint>

#include "chip/time.h"

namespace sim {

class Ticks {
 public:
  void start(Picos at, std::uint32_t hz, std::uint32_t divide = 1) {
    from_ = at;
    hz_ = hz;
    divide_ = divide;
    base_ = 0;
  }
  // Ticks completed by `t`.
  std::uint64_t at(Picos t) const {
    if (t <= from_)
      return base_;
    return base_ + static_cast<std::uint64_t>(static_cast<unsigned __int128>(t - from_) * hz_ /
                                              (static_cast<unsigned __int128>(divide_) * kSecond));
  }
  // The instant tick `n` completes.
  Picos when(std::uint64_t n) const {
    if (n <= base_)
      return from_;
    const unsigned __int128 scaled =
        static_cast<unsigned __int128>(n - base_) * divide_ * static_cast<std::uint64_t>(kSecond);
    return from_ + static_cast<Picos>((scaled + hz_ - 1) / hz_);
  }
  // From `now` on, the clock runs at `hz`.
  void changeRate(Picos now, std::uint32_t hz) {
    base_ = at(now);
    from_ = now;
    hz_ = hz;
  }

 private:
  Picos from_ = 0;
  std::uint32_t hz_ = 1;
  std::uint32_t divide_ = 1;
  std::uint64_t base_ = 0;
};

}  // namespace sim
