// A peripheral's FIFO: at most N entries, kept in place. The blocks' FIFOs are a few entries deep
// and looked at on nearly every access to their registers (a status read counts them), so they
// hold their entries in a ring rather than on the heap.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>

namespace sim {

template <typename T, std::size_t N>
class Fifo {
 public:
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  const T& front() const { return slots_[head_]; }
  // The block checks for room first, as the part drops what a full FIFO cannot take.
  void push_back(T value) {
    if (count_ == N)
      throw std::logic_error("a FIFO was written past its depth");
    slots_[(head_ + count_) % N] = value;
    ++count_;
  }
  void pop_front() {
    head_ = (head_ + 1) % N;
    --count_;
  }
  void pop_back() { --count_; }
  void clear() { head_ = count_ = 0; }

 private:
  std::array<T, N> slots_{};
  std::size_t head_ = 0, count_ = 0;
};

}  // namespace sim
