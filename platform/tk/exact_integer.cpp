#include "platform/tk/exact_integer.h"

#include <charconv>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace pelorin {

namespace {

bool is_canonical(const std::string& digits) {
  const std::size_t first = digits.starts_with('-') ? 1 : 0;
  if (first == digits.size()) return false;
  if (digits[first] == '0' && digits.size() != first + 1) return false;
  if (digits == "-0") return false;
  for (std::size_t i = first; i < digits.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') return false;
  }
  return true;
}

}  // namespace

ExactInteger::ExactInteger(long long value) : digits_(std::to_string(value)) {}

ExactInteger ExactInteger::from_digits(std::string digits) {
  if (!is_canonical(digits)) {
    throw std::invalid_argument("not an integer in decimal digits: \"" + digits + "\"");
  }
  return ExactInteger(Checked{}, std::move(digits));
}

std::optional<long long> ExactInteger::to_long_long() const {
  long long value = 0;
  const char* end = digits_.data() + digits_.size();
  const auto [ptr, ec] = std::from_chars(digits_.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace pelorin
