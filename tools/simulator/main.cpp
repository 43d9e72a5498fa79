// One simulator binary per image: the image's own vector table, handed to the front end. The
// firmware's main is renamed in its host archive, so this is the process's only main.
#include "frontend.h"

#ifndef SIM_IMAGE_NAME
#error "SIM_IMAGE_NAME must name the image"
#endif

extern "C" const hostchip::native::Vector g_pfnVectors[];

int main(int argc, char** argv) {
  return simulator::run(argc, argv, SIM_IMAGE_NAME, g_pfnVectors);
}
