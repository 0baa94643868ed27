/*
 * Runs a Tcl interpreter with Tk and carries calls both ways across the C++ border. Outgoing calls
 * go through call_obj, which turns a Tcl failure into a TclError. Incoming ones reach run_command,
 * which finds the C++ handler in the CommandData registered with the command and lets no exception
 * through. The creation hook is shared by all interpreters of the process and must be set before
 * the one it is meant for is constructed.
 */
#include "platform/tk/tk_interp.h"

#include <tk.h>

#include <exception>
#include <iostream>
#include <memory>

namespace pelorin {

namespace {

// Allocated by create_result_command and then owned by Tcl, which frees it through
// delete_command_data when the command is deleted or replaced or the interpreter goes away.
struct CommandData {
  std::string name;
  TkInterp::ResultHandler handler;
};

TkInterp::CreationHook& creation_hook() {
  static TkInterp::CreationHook hook;
  return hook;
}

void report_handler_error(const std::string& command, const std::string& what) {
  std::cerr << "Pelorin: error in " << command << ": " << what << std::endl;
}

// The arguments start at objv[1], since objv[0] is the command's own name. Exceptions must stop
// here because the caller is Tcl's C code, which cannot be unwound through.
int run_command(ClientData client_data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* data = static_cast<CommandData*>(client_data);
  try {
    TkInterp::Arguments args;
    args.reserve(static_cast<std::size_t>(objc > 0 ? objc - 1 : 0));
    for (int i = 1; i < objc; ++i) args.push_back(to_utf8(objv[i]));
    const std::string result = data->handler(args);
    Tcl_SetObjResult(interp, TclObj(result).get());
    return TCL_OK;
  } catch (const std::exception& e) {
    report_handler_error(data->name, e.what());
  } catch (...) {
    report_handler_error(data->name, "unknown error");
  }
  // Tcl calls made by the handler may have left a result in the interpreter; without the reset it
  // would pass for this command's result.
  Tcl_ResetResult(interp);
  return TCL_OK;
}

void delete_command_data(ClientData client_data) { delete static_cast<CommandData*>(client_data); }

}  // namespace

TkInterp::TkInterp() {
  init_tcl_library();
  interp_ = Tcl_CreateInterp();
  if (Tcl_Init(interp_) != TCL_OK || Tk_Init(interp_) != TCL_OK) {
    // The message is copied first because deleting the interpreter releases its result. The
    // deletion happens here because a constructor that throws gets no destructor call.
    const std::string message = to_utf8(Tcl_GetObjResult(interp_));
    Tcl_DeleteInterp(interp_);
    interp_ = nullptr;
    throw std::runtime_error("cannot start Tcl/Tk: " + message);
  }
  // Errors in Tk's own background work go to standard error, not to a dialog.
  create_command("bgerror", [](const Arguments& args) {
    report_handler_error("a background task", args.empty() ? std::string() : args[0]);
  });
  // Runs last, so the hook finds Tk loaded and can replace commands, bgerror included.
  if (creation_hook()) creation_hook()(*this);
}

void TkInterp::set_creation_hook(CreationHook hook) { creation_hook() = std::move(hook); }

TkInterp::~TkInterp() {
  if (interp_ == nullptr) return;
  Tk_Window main = Tk_MainWindow(interp_);
  // The window goes while the interpreter still exists, so bindings that fire on its destruction
  // can still run.
  if (main != nullptr) Tk_DestroyWindow(main);
  Tcl_DeleteInterp(interp_);
}

TclObj TkInterp::call_obj(const std::vector<TclObj>& words) {
  std::vector<Tcl_Obj*> objv;
  objv.reserve(words.size());
  // These pointers are borrowed; `words` holds the references that keep the values alive during
  // the call.
  for (const TclObj& word : words) objv.push_back(word.get());
  if (Tcl_EvalObjv(interp_, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL) !=
      TCL_OK) {
    throw TclError(to_utf8(Tcl_GetObjResult(interp_)));
  }
  // Taking a reference keeps the result alive after the next command replaces it in the
  // interpreter.
  return TclObj(Tcl_GetObjResult(interp_));
}

void TkInterp::create_command(const std::string& name, Handler handler) {
  create_result_command(name, ResultHandler([handler = std::move(handler)](const Arguments& args) {
                   handler(args);
                   return std::string();
                 }));
}

void TkInterp::create_result_command(const std::string& name, ResultHandler handler) {
  auto data = std::make_unique<CommandData>(CommandData{name, std::move(handler)});
  const TclObj tcl_name(name);
  Tcl_CreateObjCommand(interp_, Tcl_GetString(tcl_name.get()), run_command, data.release(),
                       delete_command_data);
}

void TkInterp::delete_command(const std::string& name) {
  const TclObj tcl_name(name);
  Tcl_DeleteCommand(interp_, Tcl_GetString(tcl_name.get()));
}

void TkInterp::run_event_loop() {
  // Lets the loop be run again after an earlier quit(); a quit() made before this point has no
  // effect. The flag is looked at between events, and the window count covers all of Tk's main
  // windows, not just this interpreter's.
  quit_requested_ = false;
  while (!quit_requested_ && Tk_GetNumMainWindows() > 0) Tcl_DoOneEvent(0);
}

}  // namespace pelorin
