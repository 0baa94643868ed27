// An integer of any size, held as its decimal digits: what a whole-number
// control holds may be far beyond a C++ integer ("1e20", a pasted serial
// number), and it must be judged and written as the number it is.
//
// Threads: any; a plain value.
// Errors: from_digits throws std::invalid_argument for a text that is not an
// integer in canonical decimal form; nothing else throws but std::bad_alloc.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace pelorin {

class ExactInteger {
 public:
  // Implicit on purpose: every C++ integer is one.
  ExactInteger(long long value);
  // `digits` as Tcl and JSON write an integer: an optional '-', then "0" or
  // digits without a leading zero; "-0" is refused.
  static ExactInteger from_digits(std::string digits);

  const std::string& digits() const { return digits_; }
  // The value when it fits a long long, else nullopt.
  std::optional<long long> to_long_long() const;

  bool operator==(const ExactInteger& other) const = default;

 private:
  struct Checked {};
  ExactInteger(Checked, std::string digits) : digits_(std::move(digits)) {}

  std::string digits_;
};

}  // namespace pelorin
