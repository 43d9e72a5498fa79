// One native simulator binary per image: the firmware compiled for the host, with its own vector
// table, on the native core. The firmware's main is renamed in its host archive, so this is the
// process's only main.
#include <cstdio>
#include <string>

#include "cores/native/native.h"
#include "session/frontend.h"

#ifndef SIM_IMAGE_NAME
#error "SIM_IMAGE_NAME must name the image"
#endif

extern "C" const sim::native::Vector g_pfnVectors[];

int main(int argc, char** argv) {
  return sim::session::run(
      {argv + 1, argv + argc}, SIM_IMAGE_NAME, [](const sim::session::Options& o) {
        if (o.stack || o.gdb) {
          (void)std::fprintf(
              stderr,
              "%s: %s needs the emulated core (run without --native): the host build "
              "has neither the part's stack nor its registers\n",
              SIM_IMAGE_NAME, o.stack ? "--stack" : "--gdb");
          std::_Exit(sim::session::kExitUsage);
        }
        if (o.statistics) {
          sim::session::reportAtEnd([] {
            return "core: " + std::to_string(sim::native::accesses()) + " register accesses and " +
                   std::to_string(sim::native::idlePasses()) + " idle passes in " +
                   sim::formatSeconds(sim::session::board().chip.now()) + " simulated seconds";
          });
        }
        sim::native::runFromReset(g_pfnVectors);
      });
}
