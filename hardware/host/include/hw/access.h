// Register access and CPU hints on the host: calls into the chip model.
#pragma once

#include <stdint.h>

extern "C" {

uint32_t hwRead32(uint32_t address);
void hwWrite32(uint32_t address, uint32_t value);

// One pass of a busy idle loop: lets the model move simulated time on and take due interrupts.
void IdleSpin(void);

}  // extern "C"

#define HW_JUMP_INSN "jmp"
