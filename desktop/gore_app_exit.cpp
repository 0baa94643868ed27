// Leaving the program: the alert sound, the confirmation, and dropping the
// images before the event loop ends.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(_WIN32)
#include <windows.h>
#endif
#if !defined(_WIN32)
#include <sys/utsname.h>
#endif

#include "desktop/gore_app.h"
#include "platform/tk/tk_dialogs.h"
#include "platform/tk/tk_widgets.h"

extern char** environ;

namespace pelorin {

namespace {

std::string& name_override() {
  static std::string name;
  return name;
}

constexpr const char* kAfplay = "/usr/bin/afplay";
constexpr const char* kGlassSound = "/System/Library/Sounds/Glass.aiff";

// Starts the macOS sound player without waiting, its output discarded.
// Returns 0 or the error number of the failed start.
int start_afplay() {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(kAfplay), const_cast<char*>(kGlassSound), nullptr};
  pid_t pid = 0;
  const int error = posix_spawn(&pid, kAfplay, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

void play_exit_sound() {
  const std::string os = operating_system_name();
  if (os == "Windows") {
#if defined(_WIN32)
    if (!MessageBeep(MB_OK)) throw std::runtime_error("MessageBeep failed");
#endif
  } else if (os == "Darwin") {
    const int error = start_afplay();
    if (error != 0) {
      std::cout << "Sound play failed: " << std::strerror(error) << ": '" << kAfplay << "'"
                << std::endl;
    }
  }
}

}  // namespace

std::string operating_system_name() {
  if (!name_override().empty()) return name_override();
#if defined(_WIN32)
  return "Windows";
#else
  utsname info{};
  if (uname(&info) != 0) return "";
  return info.sysname;
#endif
}

void override_operating_system_name(const std::string& name) { name_override() = name; }

void GoreApp::on_exit() {
  play_exit_sound();
  if (!ask_yes_no(tk_, tr_msg("exit_confirm_title"), tr_msg("exit_confirm_message"))) return;
  input_image.reset();
  output_image.reset();
  tk_preview.reset();
  clear_canvas(tk_, canvas);
  resize_canvas(tk_, canvas, 1, 1);
#if defined(__GLIBC__)
  // The dropped images may be hundreds of megabytes; hand them back now.
  malloc_trim(0);
#endif
  tk_.quit();
}

}  // namespace pelorin
