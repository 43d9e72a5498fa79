// One native simulator binary per image: the firmware compiled for the host, with its own vector
// table, on the native core. The firmware's main is renamed in its host archive, so this is the
// process's only main.
#include <cstdio>

#include "frontend.h"
#include "hostchip/native.h"

#ifndef SIM_IMAGE_NAME
#error "SIM_IMAGE_NAME must name the image"
#endif

extern "C" const hostchip::native::Vector g_pfnVectors[];

int main(int argc, char** argv) {
  return simulator::run({argv + 1, argv + argc}, SIM_IMAGE_NAME, [](const simulator::Options& o) {
    if (o.stack) {
      (void)std::fprintf(stderr,
                         "%s: --stack measures the part's stack, which only the emulated core "
                         "has (run without --native)\n",
                         SIM_IMAGE_NAME);
      std::_Exit(simulator::kExitUsage);
    }
    hostchip::native::runFromReset(g_pfnVectors);
  });
}
