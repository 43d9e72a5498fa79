// The on-target suite of bridge-r7. A test returns null when all its checks passed, else its
// failure text.
#pragma once

#include <stdint.h>

extern "C" {

const uint8_t* TESTAll(void);
const uint8_t* TESTputSSITransmitBuffer(void);

}  // extern "C"
