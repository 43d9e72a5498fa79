// The bridge's global state, in one place and in declaration order. All of it is zero after reset;
// main puts the positions on slot 0 before any interrupt is enabled.
#include "rings.h"

extern "C" {

volatile uint32_t UART0DataWaiting;
volatile uint32_t SSI0DataWaiting;
volatile uint8_t uart0DataReceived[kRingSlots];
volatile uint32_t ssi0DataReceived[kRingSlots];
volatile uint32_t ssi0DataToTransfer[kRingSlots];
volatile uint32_t* volatile ssi0ReceivingNewLocation;
volatile uint32_t* volatile ssi0ReadLocation;
// The SPI transmit positions and the suite counter are only referenced by the revisions that use
// them; the image's link drops them from the others.
volatile uint32_t* volatile ssi0CurrentSendingLocation;
volatile uint32_t* volatile ssi0BufferWriteLocation;
volatile uint8_t* volatile uart0ReceivingNewLocation;
volatile uint8_t* volatile uart0ReadLocation;

int32_t tests_run;

}  // extern "C"
