#include "platform/tk/tk_variable.h"

#include <tclTomMath.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

namespace pelorin {

TkVariable::TkVariable(TkInterp& tk, std::string name, const TclObj& value)
    : tk_(&tk), name_(std::move(name)) {
  // Needs tk_ and name_ already set. If it throws, the destructor does not run, so nothing is
  // unset.
  set_value(value);
}

TkVariable::TkVariable(TkVariable&& other) noexcept
    : tk_(std::exchange(other.tk_, nullptr)), name_(std::move(other.name_)) {}

TkVariable& TkVariable::operator=(TkVariable&& other) noexcept {
  if (this != &other) {
    release();
    tk_ = std::exchange(other.tk_, nullptr);
    name_ = std::move(other.name_);
  }
  return *this;
}

TkVariable::~TkVariable() { release(); }

void TkVariable::release() noexcept {
  if (tk_ == nullptr) return;
  const TclObj name(name_);
  // The result is ignored, so a variable that a script has already unset does no harm here.
  Tcl_UnsetVar2(tk_->raw(), Tcl_GetString(name.get()), nullptr, TCL_GLOBAL_ONLY);
  tk_ = nullptr;
}

TkInterp& TkVariable::interp() const {
  if (tk_ == nullptr) throw std::logic_error("a Tk variable was used before it was created");
  return *tk_;
}

void TkVariable::set_value(const TclObj& value) {
  const TclObj name(name_);
  if (Tcl_ObjSetVar2(interp().raw(), name.get(), nullptr, value.get(),
                     TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) == nullptr) {
    throw TclError(to_utf8(Tcl_GetObjResult(tk_->raw())));
  }
}

TclObj TkVariable::value() const {
  const TclObj name(name_);
  Tcl_Obj* value = Tcl_ObjGetVar2(interp().raw(), name.get(), nullptr,
                                  TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  if (value == nullptr) throw TclError(to_utf8(Tcl_GetObjResult(tk_->raw())));
  return TclObj(value);
}

namespace {

TclError out_of_range(const TclObj& value) {
  return TclError("integer value out of range: \"" + value.text() + "\"");
}

// Tcl's canonical decimal text of `big`, which Tcl takes over (and clears).
ExactInteger digits_of(mp_int* big) {
  const TclObj number(Tcl_NewBignumObj(big));
  return ExactInteger::from_digits(number.text());
}

ExactInteger exact_integer_of(Tcl_Interp* interp, const TclObj& value) {
  mp_int big;
  if (Tcl_GetBignumFromObj(nullptr, value.get(), &big) == TCL_OK) return digits_of(&big);
  double number = 0.0;
  if (Tcl_GetDoubleFromObj(interp, value.get(), &number) != TCL_OK) {
    throw TclError(to_utf8(Tcl_GetObjResult(interp)));
  }
  if (!std::isfinite(number)) throw out_of_range(value);
  // Every finite double is a binary fraction, so its whole part is exact
  // (1e300 gives all 301 digits of the double, not a rounded decimal).
  if (Tcl_InitBignumFromDouble(interp, std::trunc(number), &big) != TCL_OK) {
    throw TclError(to_utf8(Tcl_GetObjResult(interp)));
  }
  return digits_of(&big);
}

}  // namespace

ExactInteger IntVar::exact() const { return exact_integer_of(var_.interp().raw(), var_.value()); }

long long IntVar::get() const {
  const TclObj value = var_.value();
  const ExactInteger whole = exact_integer_of(var_.interp().raw(), value);
  if (const std::optional<long long> fits = whole.to_long_long()) return *fits;
  throw out_of_range(value);
}

double DoubleVar::get() const {
  const TclObj value = var_.value();
  Tcl_Interp* interp = var_.interp().raw();
  double number = 0.0;
  if (Tcl_GetDoubleFromObj(interp, value.get(), &number) != TCL_OK) {
    throw TclError(to_utf8(Tcl_GetObjResult(interp)));
  }
  return number;
}

BoolVar::BoolVar(TkInterp& tk, std::string name)
    : var_(tk, std::move(name), TclObj::boolean(false)) {}

bool BoolVar::get() const {
  const TclObj value = var_.value();
  Tcl_Interp* interp = var_.interp().raw();
  int truth = 0;
  if (Tcl_GetBooleanFromObj(interp, value.get(), &truth) != TCL_OK) {
    throw TclError(to_utf8(Tcl_GetObjResult(interp)));
  }
  return truth != 0;
}

// Stores a fresh boolean through set(), not the caller's object, and only after the text has
// parsed.
void BoolVar::set_value(const TclObj& value) {
  Tcl_Interp* interp = var_.interp().raw();
  int truth = 0;
  // The text is read as a boolean word, not as any number: "2" and "12.7"
  // are refused like "maybe". Tcl's internal text holds no NUL, so the C
  // string is the whole text.
  if (Tcl_GetBoolean(interp, Tcl_GetString(value.get()), &truth) != TCL_OK) {
    throw TclError(to_utf8(Tcl_GetObjResult(interp)));
  }
  set(truth != 0);
}

}  // namespace pelorin
