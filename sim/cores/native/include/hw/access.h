// Register access and the CPU instructions the firmware needs beside it, on the host: calls into
// the native core (cores/native/native.h), which hands every access to the chip model.
#pragma once

#include <stdint.h>

extern "C" {

uint32_t hwRead32(uint32_t address);
void hwWrite32(uint32_t address, uint32_t value);

// One pass of a busy idle loop: lets the model move simulated time on and take due interrupts.
void IdleSpin(void);

// The processor's interrupt mask: cpsie i, cpsid i.
void hwCpsie(void);
void hwCpsid(void);

}  // extern "C"

#define HW_JUMP_INSN "jmp"
