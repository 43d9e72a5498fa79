// The simulator front end: runs one image's firmware against the chip model, scripted or
// interactive. Each sim/<image> binary is a one-line main that calls run() with its own table.
#pragma once

#include "hostchip/chip.h"

namespace simulator {

inline constexpr int kExitUsage = 2;

// Never returns on a run that started the firmware (the core thread cannot be stopped); returns an
// exit status only for usage errors and --help.
int run(int argc, char** argv, const char* image, const hostchip::Vector* vectors);

}  // namespace simulator
