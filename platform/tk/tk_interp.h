// The one place where Pelorin talks to Tcl/Tk: an interpreter with Tk loaded,
// whose root window "." is the program's main window.
//
// Safety: commands are only ever called with each argument as its own Tcl
// value (Tcl_EvalObjv); no script text is ever built out of data, so a file
// name or a translated text can never run anything.
//
// Handlers: a C++ function registered with create_command() runs when Tcl
// calls the command. An exception that escapes it is caught at that
// boundary, reported on standard error with its description, and the event
// loop goes on; Tcl sees the command succeed. Errors that Tk reports in the
// background (bgerror) go to standard error the same way instead of a dialog.
//
// Ownership: a TkInterp owns its interpreter and root window and destroys both
// with itself. Several may exist one after another in one process.
// Threads: only the thread that created it.
// Errors: TclError with Tcl's own message for a command that fails;
// std::runtime_error when Tcl or Tk cannot be initialised.
#pragma once

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include <tcl.h>

#include "platform/tk/tcl_obj.h"

namespace pelorin {

// A Tcl command failed; what() is Tcl's message, e.g.
// expected floating-point number but got "abc".
class TclError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TkInterp {
 public:
  // The arguments a handler receives (the command name not included), as UTF-8.
  using Arguments = std::vector<std::string>;
  using Handler = std::function<void(const Arguments& args)>;
  // A handler whose text becomes the command's result.
  using ResultHandler = std::function<std::string(const Arguments& args)>;
  // Runs on every new interpreter right after Tk is loaded, before its owner
  // uses it. Tests put their scripted dialogs in place through it.
  using CreationHook = std::function<void(TkInterp& tk)>;
  static void set_creation_hook(CreationHook hook);

  // Creates the interpreter, runs Tcl_Init and Tk_Init; the root window exists
  // afterwards (mapped once the event loop or an update runs).
  TkInterp();
  ~TkInterp();
  TkInterp(const TkInterp&) = delete;
  TkInterp& operator=(const TkInterp&) = delete;

  Tcl_Interp* raw() const { return interp_; }

  // Calls one command at global level; returns its result.
  TclObj call_obj(const std::vector<TclObj>& words);
  TclObj call_obj(std::initializer_list<TclObj> words) {
    return call_obj(std::vector<TclObj>(words));
  }
  // The same, with the result as UTF-8 text.
  std::string call(const std::vector<TclObj>& words) { return call_obj(words).text(); }
  std::string call(std::initializer_list<TclObj> words) { return call_obj(words).text(); }

  // Registers `name` (replacing a command of that name) to run `handler`.
  void create_command(const std::string& name, Handler handler);
  void create_result_command(const std::string& name, ResultHandler handler);
  void delete_command(const std::string& name);

  // A widget option's value (`path cget option`), and setting it.
  std::string cget(const std::string& path, const std::string& option) {
    return call({path, "cget", option});
  }
  void configure(const std::string& path, const std::string& option, const TclObj& value) {
    call({path, "configure", option, value});
  }

  // Runs the event loop until quit() is called or the root window is gone.
  void run_event_loop();
  // Ends run_event_loop() once the handler that is running returns. The
  // window is not destroyed.
  void quit() { quit_requested_ = true; }
  bool quit_requested() const { return quit_requested_; }

  // Processes every pending event, idle work included ("update").
  void update() { call({"update"}); }
  // Processes only pending idle work: redraws and layout ("update idletasks").
  void update_idletasks() { call({"update", "idletasks"}); }

 private:
  Tcl_Interp* interp_ = nullptr;
  bool quit_requested_ = false;
};

}  // namespace pelorin
