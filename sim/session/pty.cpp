/*
 * Opens a pseudo-terminal pair and sets its slave side raw.
 */
#include "session/pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>

namespace sim::session {

int openConsolePty(std::string& path) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    return -1;
  char name[64];
  if (ptsname_r(master, name, sizeof name) != 0)
    return -1;
  path = name;
  // Left open on success: on Linux, reading the master fails once no slave is open, and
  // Console::read() would take that for the end of input.
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0)
    return -1;
  termios raw{};
  if (tcgetattr(slave, &raw) == 0) {
    cfmakeraw(&raw);
    cfsetspeed(&raw, B115200);
    tcsetattr(slave, TCSANOW, &raw);
  }
  return master;
}

}  // namespace sim::session
