// One native simulator binary per image: the firmware compiled for the host, with its own vector
// table, on the native core. The firmware's main is renamed in its host archive, so this is the
// process's only main.
#include <stdexcept>
#include <string>

#include "cores/native/native.h"
#include "session/frontend.h"

#ifndef SIM_IMAGE_NAME
#error "SIM_IMAGE_NAME must name the image"
#endif

extern "C" const sim::native::Vector g_pfnVectors[];

int main(int argc, char** argv) {
  using sim::session::Options;
  sim::session::Core core;
  core.prepare = [](const Options& o) {
    if (o.stack || o.gdb) {
      throw std::runtime_error(std::string(o.stack ? "--stack" : "--gdb") +
                               " needs the emulated core (run without --native): the host build "
                               "has neither the part's stack nor its registers");
    }
    if (o.profile || o.coverage) {
      throw std::runtime_error(std::string(o.profile ? "--profile" : "--coverage") +
                               " needs the emulated core (run without --native): the host build "
                               "does not run the image's instructions");
    }
    if (o.statistics) {
      sim::session::reportAtEnd([] {
        return "core: " + std::to_string(sim::native::accesses()) + " register accesses and " +
               std::to_string(sim::native::idlePasses()) + " idle passes in " +
               sim::formatSeconds(sim::session::board().chip.now()) + " simulated seconds";
      });
    }
  };
  core.start = [](const Options&) { sim::native::runFromReset(g_pfnVectors); };
  return sim::session::run({argv + 1, argv + argc}, SIM_IMAGE_NAME, core);
}
