// One Tcl value held from C++, and the text conversions at the border of Tcl.
//
// Tcl 8.6 keeps text in its own UTF-8 variant: a character outside the Basic
// Multilingual Plane is stored as two surrogate sequences and a NUL as C0 80.
// Text that leaves Tcl for a file path, JSON or the engine therefore goes
// through to_utf8(), and text entering Tcl through from_utf8(); both use Tcl's
// utf-8 encoding, so an emoji arrives as the four bytes it is everywhere else.
//
// Ownership: a TclObj holds one reference to its Tcl_Obj and drops it when
// destroyed; copies share the value (Tcl values are immutable once shared).
// Threads: only the thread that runs the interpreter.
// Errors: nothing here throws but for std::bad_alloc.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <tcl.h>

namespace pelorin {

// Makes the Tcl library ready for use in this process (once; later calls do
// nothing) and sets its system encoding to utf-8.
void init_tcl_library();

// Standard UTF-8 of a Tcl value's text.
std::string to_utf8(Tcl_Obj* obj);

class TclObj {
 public:
  // The empty text.
  TclObj();
  // Takes a new reference to `obj`. REQUIRES: obj != nullptr.
  explicit TclObj(Tcl_Obj* obj);
  // A text value from standard UTF-8.
  TclObj(std::string_view utf8);
  TclObj(const std::string& utf8) : TclObj(std::string_view(utf8)) {}
  TclObj(const char* utf8) : TclObj(std::string_view(utf8)) {}
  // Numbers keep their kind: Tcl shows a double in its shortest round-trip
  // form (1.0, 0.3), an integer without a fraction.
  TclObj(int value);
  TclObj(long value);
  TclObj(long long value);
  TclObj(double value);
  static TclObj boolean(bool value);
  // A list whose elements are the given values, each its own element.
  static TclObj list(std::initializer_list<TclObj> items);
  static TclObj list(const std::vector<TclObj>& items);
  static TclObj bytes(const std::uint8_t* data, std::size_t size);

  TclObj(const TclObj& other);
  TclObj& operator=(const TclObj& other);
  TclObj(TclObj&& other) noexcept;
  TclObj& operator=(TclObj&& other) noexcept;
  ~TclObj();

  Tcl_Obj* get() const { return obj_; }
  // The value's text in standard UTF-8.
  std::string text() const { return to_utf8(obj_); }

 private:
  Tcl_Obj* obj_;
};

// Appends the option `name` and its value to the words of a command.
void add_option(std::vector<TclObj>& words, const char* name, TclObj value);

}  // namespace pelorin
