// The flag the tick sets and thread mode waits for.
#pragma once

#include <stdint.h>

extern "C" {

// Written by the tick in interrupt context while thread mode waits on it: every read is fresh.
extern volatile uint32_t myFlag;

int testVariableUpdate(void);

// The one-second tick, entry 35 of the vector table.
void Timer0IntHandler(void);

}  // extern "C"
