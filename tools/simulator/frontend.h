// The simulator front end: runs one image's firmware on the native core against the chip model,
// scripted or interactive. Each sim/<image> binary is a one-line main that calls run() with its
// own vector table.
#pragma once

#include "hostchip/native.h"

namespace simulator {

inline constexpr int kExitUsage = 2;

// Never returns once the firmware runs (the session ends the process); returns an exit status
// only for usage errors and --help.
int run(int argc, char** argv, const char* image, const hostchip::native::Vector* vectors);

}  // namespace simulator
