#include "platform/tk/tcl_obj.h"

#include <utility>

namespace pelorin {

namespace {

Tcl_Encoding utf8_encoding() {
  // Loaded once and kept: the encoding is used for every string that crosses.
  static Tcl_Encoding encoding = [] {
    // Tcl must have been through Tcl_FindExecutable before other calls are made to it, and a
    // TclObj may be the first use of Tcl in the process.
    init_tcl_library();
    return Tcl_GetEncoding(nullptr, "utf-8");
  }();
  return encoding;
}

// The returned object has a reference count of zero; the caller must take the first reference.
Tcl_Obj* new_text(std::string_view utf8) {
  Tcl_DString ds;
  Tcl_ExternalToUtfDString(utf8_encoding(), utf8.data(), static_cast<int>(utf8.size()), &ds);
  Tcl_Obj* obj = Tcl_NewStringObj(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
  Tcl_DStringFree(&ds);
  return obj;
}

Tcl_Obj* hold(Tcl_Obj* obj) {
  Tcl_IncrRefCount(obj);
  return obj;
}

}  // namespace

void init_tcl_library() {
  static const bool done = [] {
    Tcl_FindExecutable(nullptr);
    // With LANG unset or C, Tcl would take iso8859-1 for file names and the
    // environment; Pelorin's files and texts are UTF-8 everywhere.
    Tcl_SetSystemEncoding(nullptr, "utf-8");
    return true;
  }();
  (void)done;
}

// The length is carried through instead of relying on a terminator, so a NUL inside the text
// survives: "a", NUL, "b" is four bytes in Tcl and three in the result.
std::string to_utf8(Tcl_Obj* obj) {
  int length = 0;
  const char* text = Tcl_GetStringFromObj(obj, &length);
  Tcl_DString ds;
  Tcl_UtfToExternalDString(utf8_encoding(), text, length, &ds);
  std::string out(Tcl_DStringValue(&ds), static_cast<std::size_t>(Tcl_DStringLength(&ds)));
  Tcl_DStringFree(&ds);
  return out;
}

TclObj::TclObj() : obj_(hold(Tcl_NewObj())) {}
TclObj::TclObj(Tcl_Obj* obj) : obj_(hold(obj)) {}
TclObj::TclObj(std::string_view utf8) : obj_(hold(new_text(utf8))) {}
TclObj::TclObj(int value) : obj_(hold(Tcl_NewIntObj(value))) {}
TclObj::TclObj(long value) : obj_(hold(Tcl_NewWideIntObj(value))) {}
TclObj::TclObj(long long value) : obj_(hold(Tcl_NewWideIntObj(value))) {}
TclObj::TclObj(double value) : obj_(hold(Tcl_NewDoubleObj(value))) {}

TclObj TclObj::boolean(bool value) { return TclObj(Tcl_NewBooleanObj(value ? 1 : 0)); }

TclObj TclObj::list(std::initializer_list<TclObj> items) {
  return list(std::vector<TclObj>(items));
}

TclObj TclObj::list(const std::vector<TclObj>& items) {
  std::vector<Tcl_Obj*> objs;
  objs.reserve(items.size());
  for (const TclObj& item : items) objs.push_back(item.get());
  // The new list takes its own references to the elements, so `items` may go away afterwards.
  return TclObj(Tcl_NewListObj(static_cast<int>(objs.size()), objs.data()));
}

TclObj TclObj::bytes(const std::uint8_t* data, std::size_t size) {
  return TclObj(Tcl_NewByteArrayObj(data, static_cast<int>(size)));
}

TclObj::TclObj(const TclObj& other) : obj_(hold(other.obj_)) {}

TclObj& TclObj::operator=(const TclObj& other) {
  if (this != &other) {
    Tcl_Obj* old = obj_;
    obj_ = hold(other.obj_);
    Tcl_DecrRefCount(old);
  }
  return *this;
}

// Takes a second reference instead of stealing the first, so the moved-from object stays usable
// and the destructor needs no null check.
TclObj::TclObj(TclObj&& other) noexcept : obj_(hold(other.obj_)) {}

TclObj& TclObj::operator=(TclObj&& other) noexcept {
  // The old value lives on in `other` until that is destroyed or assigned.
  std::swap(obj_, other.obj_);
  return *this;
}

TclObj::~TclObj() { Tcl_DecrRefCount(obj_); }

void add_option(std::vector<TclObj>& words, const char* name, TclObj value) {
  words.emplace_back(name);
  words.push_back(std::move(value));
}

}  // namespace pelorin
