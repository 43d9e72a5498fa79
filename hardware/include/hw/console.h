// Console output: one formatter for both builds, sending every byte through UARTCharPut.
#pragma once

#include <stdint.h>

extern "C" {

void UARTStdioInit(uint32_t ulPortNum);
void UARTStdioInitExpClk(uint32_t ulPortNum, uint32_t ulBaud);
void UARTprintf(const char* pcString, ...);

}  // extern "C"
