// Register access and CPU hints on the part: plain volatile accesses, inlined.
#pragma once

#include <stdint.h>

inline uint32_t hwRead32(uint32_t address) {
  return *reinterpret_cast<volatile uint32_t*>(address);
}

inline void hwWrite32(uint32_t address, uint32_t value) {
  *reinterpret_cast<volatile uint32_t*>(address) = value;
}

// One pass of a busy idle loop. The volatile asm is a side effect the compiler must keep, so the
// loop around it is not undefined behaviour; the part neither sleeps nor waits here.
inline void IdleSpin() {
  __asm volatile("nop");
}

// The processor's interrupt mask (PRIMASK). The memory clobber keeps the compiler from moving
// shared-variable accesses across the change.
inline void hwCpsie() {
  __asm volatile("cpsie i" ::: "memory");
}

inline void hwCpsid() {
  __asm volatile("cpsid i" ::: "memory");
}

// Mnemonic of a plain branch, for hand-over code that must not push a return address.
#define HW_JUMP_INSN "b"
