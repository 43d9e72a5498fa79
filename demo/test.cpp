// The wait in thread mode for the flag that the tick sets.
#include "flag.h"

#include "hw/driver.h"

extern "C" int testVariableUpdate(void) {
  while (myFlag == 0) {
    IdleSpin();
  }
  return 1;
}
