// The two interrupt handlers of the bridge, entered only through the vector table.
#pragma once

extern "C" {

void UART0IntHandler(void);   // console receive, entry 21
void Timer0IntHandler(void);  // one-second tick, entry 35

}  // extern "C"
