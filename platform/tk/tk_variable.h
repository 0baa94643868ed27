// Bound variables: global Tcl variables that a widget shows and edits
// (-textvariable, -variable) and that C++ reads and sets.
//
// A variable holds a Tcl value; the kinds differ only in how they read it:
//   StringVar  the text as it stands;
//   IntVar     a whole number, or a number with a fraction as its whole part
//              toward zero ("12.7" reads 12), of any size when read exactly;
//   DoubleVar  any number Tcl accepts;
//   BoolVar    anything Tcl_GetBooleanFromObj accepts ("yes", "0", "12.7").
// Every kind can be given any value with set_value() and then holds its text,
// except BoolVar, which stores only a truth value and takes only the texts
// that are boolean words to Tcl (Tcl_GetBoolean: 0, 1, true, false, yes, no,
// on, off and their unique prefixes, in any case); other numbers are refused.
//
// Ownership: the object owns the Tcl variable and unsets it when destroyed. A
// default-constructed variable is unbound until one is moved into it.
// REQUIRES: the TkInterp outlives its variables.
// Threads: the interpreter's thread only.
// Errors: reads that do not convert, and a refused BoolVar value, throw
// TclError with Tcl's own message (expected floating-point number but got
// "abc"); any use of an unbound variable throws std::logic_error.
#pragma once

#include <string>
#include <string_view>

#include "platform/tk/exact_integer.h"
#include "platform/tk/tcl_obj.h"
#include "platform/tk/tk_interp.h"

namespace pelorin {

class TkVariable {
 public:
  TkVariable() = default;
  // Creates (or takes over) the global variable `name` holding `value`.
  TkVariable(TkInterp& tk, std::string name, const TclObj& value);
  TkVariable(TkVariable&& other) noexcept;
  TkVariable& operator=(TkVariable&& other) noexcept;
  TkVariable(const TkVariable&) = delete;
  TkVariable& operator=(const TkVariable&) = delete;
  ~TkVariable();

  // The Tcl name, for -variable and -textvariable.
  const std::string& name() const { return name_; }
  TkInterp& interp() const;

  void set_value(const TclObj& value);
  TclObj value() const;
  std::string text() const { return value().text(); }

 private:
  void release() noexcept;

  TkInterp* tk_ = nullptr;
  std::string name_;
};

class StringVar {
 public:
  StringVar() = default;
  StringVar(TkInterp& tk, std::string name, std::string_view value)
      : var_(tk, std::move(name), TclObj(value)) {}
  const std::string& name() const { return var_.name(); }
  std::string get() const { return var_.text(); }
  void set(std::string_view value) { var_.set_value(TclObj(value)); }
  void set_value(const TclObj& value) { var_.set_value(value); }

 private:
  TkVariable var_;
};

class IntVar {
 public:
  IntVar() = default;
  IntVar(TkInterp& tk, std::string name, const TclObj& value) : var_(tk, std::move(name), value) {}
  const std::string& name() const { return var_.name(); }
  std::string text() const { return var_.text(); }
  // The whole number exactly: a text in Tcl's integer syntax as the integer
  // it is ("99999999999999999999", "0x10"), any other number the exact value
  // of the double Tcl reads, toward zero ("1e20" is 100000000000000000000).
  // Infinities throw TclError "integer value out of range: "inf"".
  ExactInteger exact() const;
  // exact() as a C++ integer; a value beyond long long throws TclError
  // "integer value out of range: "<text>"".
  long long get() const;
  void set(long long value) { var_.set_value(TclObj(value)); }
  void set_value(const TclObj& value) { var_.set_value(value); }

 private:
  TkVariable var_;
};

class DoubleVar {
 public:
  DoubleVar() = default;
  DoubleVar(TkInterp& tk, std::string name, const TclObj& value)
      : var_(tk, std::move(name), value) {}
  const std::string& name() const { return var_.name(); }
  std::string text() const { return var_.text(); }
  double get() const;
  void set(double value) { var_.set_value(TclObj(value)); }
  void set_value(const TclObj& value) { var_.set_value(value); }

 private:
  TkVariable var_;
};

class BoolVar {
 public:
  BoolVar() = default;
  // Starts at false.
  BoolVar(TkInterp& tk, std::string name);
  const std::string& name() const { return var_.name(); }
  std::string text() const { return var_.text(); }
  bool get() const;
  void set(bool value) { var_.set_value(TclObj::boolean(value)); }
  // Stores the truth value of the boolean word `value` ("yes", "0"); throws
  // TclError, leaving the variable unchanged, for any other text ("2", "12.7").
  void set_value(const TclObj& value);

 private:
  TkVariable var_;
};

}  // namespace pelorin
