// Shared set-up for the tests that build a real main window: a temporary
// program directory as the working directory, and scripted message boxes and
// file dialogs in every interpreter the window creates.
//
// The dialogs are replaced by C++ commands of the same names (tk_messageBox,
// tk_getOpenFile, tk_getSaveFile) that record their arguments and answer from
// a queue, so nothing in a test ever waits for a person.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/gore_app.h"
#include "platform/tk/tk_interp.h"
#include "test_support.h"

namespace pelorin::testing_support {

// One call of a scripted dialog.
struct DialogCall {
  std::string command;
  TkInterp::Arguments args;
  // The value given after `option` ("-title"), or "" when absent.
  std::string option(const std::string& name) const;
};

class ScriptedDialogs {
 public:
  // Installs the scripted dialogs in every interpreter made from now on.
  ScriptedDialogs();
  ~ScriptedDialogs();

  // Answers handed out in order to the next calls of `command`; when none is
  // queued, tk_messageBox answers "ok" and the file dialogs "" (cancelled).
  void answer(const std::string& command, const std::string& reply);

  std::vector<DialogCall> calls;
  // Only the calls of one command.
  std::vector<DialogCall> of(const std::string& command) const;

 private:
  std::string reply(const std::string& command, const TkInterp::Arguments& args);
  std::vector<std::pair<std::string, std::deque<std::string>>> answers_;
};

// A fresh program directory holding "Language/" and the icon as the build
// lays them out, made the working directory for the test's life.
class ProgramDir : public TempDir {
 public:
  ProgramDir();

 private:
  std::optional<WorkingDirectory> working_directory_;
};

// The common fixture: program directory and dialogs, then make_app().
class AppTest : public ::testing::Test {
 protected:
  GoreApp& make_app();
  // Processes pending events and redraws, as the event loop would.
  void settle();

  ProgramDir dir;
  ScriptedDialogs dialogs;
  std::unique_ptr<GoreApp> app;
};

// The twelve controls' texts, in the order of a parameter file.
std::vector<std::string> control_texts(const GoreApp& a);
// Gives the twelve controls, in that order, the texts `texts`.
void set_control_texts(GoreApp& a, const std::vector<std::string>& texts);

// Tk's answer to `grid info` for a widget: "" when it is not in the layout.
std::string grid_column(TkInterp& tk, const std::string& widget);

}  // namespace pelorin::testing_support
