// The emulator: an image for the part (its ELF) on the emulated Cortex-M4F core, with the same
// command line and session as the native simulators: emulator IMAGE.elf [options].
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "cortex.h"
#include "session/frontend.h"
#include "image.h"

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    (void)std::fprintf(stderr, "usage: %s IMAGE.elf [options]; --help after the image lists them\n",
                       argv[0]);
    return simulator::kExitUsage;
  }
  const std::string path = argv[1];
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.size() > 4 && name.ends_with(".elf"))
    name.resize(name.size() - 4);
  try {
    static const emulator::Image image = emulator::Image::load(path);
    return simulator::run({argv + 2, argv + argc}, name, [](const simulator::Options& o) {
      static emulator::Cortex core(hostchip::board(), image);
      if (o.gdb) {
        core.attach(std::make_unique<emulator::GdbStub>(*o.gdb));
        hostchip::board().watch(core.debugger()->connection());
        simulator::onEnd([](int code) {
          if (core.debugger() != nullptr)
            core.debugger()->exited(code);
        });
      }
      if (o.stack)
        simulator::reportAtEnd([] { return core.stackReport(); });
      if (o.statistics)
        simulator::reportAtEnd([] { return core.statistics(); });
      core.run();
    });
  } catch (const std::exception& e) {
    (void)std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return simulator::kExitUsage;
  }
}
