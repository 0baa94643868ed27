// Pelorin's entry point: the module start-up that every process runs, then
// the main window and its event loop.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <optional>

#include "desktop/gore_app.h"
#include "desktop/module_startup.h"

namespace {

// Started from a desktop, the program may have no standard streams. Writing
// to them must neither fail nor land in a file that happens to get their
// number, so each missing one is opened on the null device.
void ensure_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) {
      const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
  // A closed pipe on the other end of a stream must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  ensure_standard_streams();
  // A conversion worker opens no window and never loads Tk.
  if (const std::optional<int> status = pelorin::start_process(argc, argv, "Pelorin: ")) {
    return *status;
  }
  try {
    pelorin::GoreApp app;
    app.mainloop();
  } catch (const std::exception& e) {
    std::cerr << "Pelorin: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
