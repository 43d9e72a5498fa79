// What the ring and handler tests need from the chip model, in the firmware's terms.
#pragma once

#include <cstdint>
#include <string>

// Power-on chip with the console up (UART0 at 115200, receive interrupts enabled), every ring slot
// and flag zero, every position on slot 0, console output cleared.
void resetBridgeState();

// Bytes arriving on the console port, straight into its receive FIFO.
void typeOnConsole(const std::string& bytes);
// Lets the console line stay idle long enough for the receive time-out.
void consoleLineIdle();

std::string consoleOutput();
void clearConsoleOutput();
bool consoleCharsWaiting();
uint32_t consoleInterruptStatus();
// The sources passed to the last UARTIntClear on the console port.
uint32_t lastUartIntClear();
