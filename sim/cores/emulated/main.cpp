// The emulator: an image for the part (its ELF) on the emulated Cortex-M4F core, with the same
// command line and session as the native simulators: emulator IMAGE.elf [options].
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "cortex.h"
#include "coverage/run_coverage.h"
#include "image.h"
#include "profile/run_profile.h"
#include "session/frontend.h"

namespace {

std::vector<sim::profile::Symbol> symbolsOf(const sim::emulated::Image& image) {
  std::vector<sim::profile::Symbol> symbols;
  for (const auto& f : image.functions())
    symbols.push_back(sim::profile::Symbol{f.start, f.size, f.name});
  return symbols;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    (void)std::fprintf(stderr, "usage: %s IMAGE.elf [options]; --help after the image lists them\n",
                       argv[0]);
    return sim::session::kExitUsage;
  }
  const std::string path = argv[1];
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.size() > 4 && name.ends_with(".elf"))
    name.resize(name.size() - 4);
  try {
    static const sim::emulated::Image image = sim::emulated::Image::load(path);
    static sim::emulated::Cortex core(sim::session::board(), image);
    sim::session::Core session;
    // The debugger's port is listened on, and gdb waited for, before the session touches the
    // terminal: a port that is taken is an error like any other.
    session.prepare = [&path, &name](const sim::session::Options& o) {
      if (o.gdb) {
        core.attach(std::make_unique<sim::gdb::GdbStub>(*o.gdb));
        sim::session::board().watch(core.debugger()->connection());
        sim::session::onEnd([](int code) {
          if (core.debugger() != nullptr)
            core.debugger()->exited(code);
        });
      }
      if (o.stack)
        sim::session::reportAtEnd([] { return core.stackReport(); });
      if (o.statistics)
        sim::session::reportAtEnd([] { return core.statistics(); });
      if (o.profile) {
        static sim::profile::RunProfile profile(symbolsOf(image), *o.profile, name);
        core.observe(&profile.observer());
        sim::session::reportAtEnd(
            [] { return profile.finish(core.clocksAt(sim::session::board().endedAt())); });
      }
      if (o.coverage) {
        static sim::coverage::RunCoverage coverage(path, *o.coverage);
        core.observe(&coverage.observer());
        sim::session::reportAtEnd([] { return coverage.finish(); });
      }
    };
    session.start = [](const sim::session::Options&) { core.run(); };
    return sim::session::run({argv + 2, argv + argc}, name, session);
  } catch (const std::exception& e) {
    (void)std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return sim::session::kExitUsage;
  }
}
