/*
 * Gives each desktop test its own program directory and dialogs that answer by themselves.
 * ProgramDir copies the needed files and changes the working directory, and ScriptedDialogs hooks
 * interpreter creation; both must exist before make_app() builds the window. Every dialog call
 * then ends in reply(), which records it and takes the next queued answer.
 */
#include "app_fixture.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace pelorin::testing_support {

namespace fs = std::filesystem;

std::string DialogCall::option(const std::string& name) const {
  // Arguments are read as name and value pairs, so a value that looks like an option is not taken
  // for one; a last name without a value is ignored.
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == name) return args[i + 1];
  }
  return "";
}

ScriptedDialogs::ScriptedDialogs() {
  // The hook and the commands keep `this`, so this object must outlive the interpreters. AppTest
  // declares `dialogs` before `app`, so the window is destroyed first.
  TkInterp::set_creation_hook([this](TkInterp& tk) {
    for (const char* command : {"tk_messageBox", "tk_getOpenFile", "tk_getSaveFile"}) {
      const std::string name = command;
      tk.create_result_command(name, [this, name](const TkInterp::Arguments& args) {
        return reply(name, args);
      });
    }
  });
}

ScriptedDialogs::~ScriptedDialogs() { TkInterp::set_creation_hook(nullptr); }

void ScriptedDialogs::answer(const std::string& command, const std::string& reply) {
  for (auto& [name, queue] : answers_) {
    if (name == command) {
      queue.push_back(reply);
      return;
    }
  }
  answers_.push_back({command, {reply}});
}

std::vector<DialogCall> ScriptedDialogs::of(const std::string& command) const {
  std::vector<DialogCall> out;
  for (const DialogCall& call : calls) {
    if (call.command == command) out.push_back(call);
  }
  return out;
}

std::string ScriptedDialogs::reply(const std::string& command, const TkInterp::Arguments& args) {
  // Recorded before the queue is searched, so calls that get the default answer are listed too.
  calls.push_back({command, args});
  for (auto& [name, queue] : answers_) {
    if (name == command && !queue.empty()) {
      std::string reply = queue.front();
      queue.pop_front();
      return reply;
    }
  }
  return command == "tk_messageBox" ? "ok" : "";
}

ProgramDir::ProgramDir() {
  old_cwd_ = fs::current_path();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    // Parameterized tests have slashes in their names, which would otherwise make nested folders.
    if (c == '/') c = '_';
  }
  dir_ = fs::temp_directory_path() / ("pelorin_app_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  const fs::path program = PELORIN_PROGRAM_DIR;
  fs::copy(program / "Language", dir_ / "Language", fs::copy_options::recursive);
  fs::copy_file(program / "pelorin_icon64.ico", dir_ / "pelorin_icon64.ico");
  fs::current_path(dir_);
}

ProgramDir::~ProgramDir() {
  // The working directory moves away before the folder under it is removed.
  fs::current_path(old_cwd_);
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void ProgramDir::write(const fs::path& relative, const std::string& bytes) const {
  std::ofstream(dir_ / relative, std::ios::binary) << bytes;
}

std::string ProgramDir::read(const fs::path& relative) const {
  std::ifstream in(dir_ / relative, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

GoreApp& AppTest::make_app() {
  app = std::make_unique<GoreApp>();
  // settle() dereferences `app`, so it can run only once the window exists.
  settle();
  return *app;
}

void AppTest::settle() { app->tk().update(); }

std::string grid_column(TkInterp& tk, const std::string& widget) {
  const TclObj info = tk.call_obj({"grid", "info", widget});
  // A widget outside the grid gives an empty text, and `dict get` would fail on it for lack of the
  // key.
  if (info.text().empty()) return "";
  return tk.call({"dict", "get", info, "-column"});
}

}  // namespace pelorin::testing_support
