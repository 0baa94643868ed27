#include "app_fixture.h"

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

ProgramDir::ProgramDir() : TempDir("app") {
  const fs::path program = PELORIN_PROGRAM_DIR;
  fs::copy(program / "Language", path() / "Language", fs::copy_options::recursive);
  fs::copy_file(program / "pelorin_icon64.ico", path() / "pelorin_icon64.ico");
  working_directory_.emplace(path());
}

GoreApp& AppTest::make_app() {
  app = std::make_unique<GoreApp>();
  // settle() dereferences `app`, so it can run only once the window exists.
  settle();
  return *app;
}

void AppTest::settle() { app->tk().update(); }

std::vector<std::string> control_texts(const GoreApp& a) {
  return {a.gores_var.text(),       a.mode_var.get(),       a.invert_var.text(),
          a.strength_var.text(),    a.bias_var.text(),      a.frequency_var.text(),
          a.p1_var.text(),          a.p2_var.text(),        a.flat_center_var.text(),
          a.slope_width_var.text(), a.f_top_var.text(),     a.f_bottom_var.text()};
}

void set_control_texts(GoreApp& a, const std::vector<std::string>& texts) {
  a.gores_var.set_value(TclObj(texts.at(0)));
  a.mode_var.set(texts.at(1));
  a.invert_var.set_value(TclObj(texts.at(2)));
  a.strength_var.set_value(TclObj(texts.at(3)));
  a.bias_var.set_value(TclObj(texts.at(4)));
  a.frequency_var.set_value(TclObj(texts.at(5)));
  a.p1_var.set_value(TclObj(texts.at(6)));
  a.p2_var.set_value(TclObj(texts.at(7)));
  a.flat_center_var.set_value(TclObj(texts.at(8)));
  a.slope_width_var.set_value(TclObj(texts.at(9)));
  a.f_top_var.set_value(TclObj(texts.at(10)));
  a.f_bottom_var.set_value(TclObj(texts.at(11)));
}

std::string grid_column(TkInterp& tk, const std::string& widget) {
  const TclObj info = tk.call_obj({"grid", "info", widget});
  // A widget outside the grid gives an empty text, and `dict get` would fail on it for lack of the
  // key.
  if (info.text().empty()) return "";
  return tk.call({"dict", "get", info, "-column"});
}

}  // namespace pelorin::testing_support
