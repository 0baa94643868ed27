// What the pool and its workers say to each other (private to the pool).
//
// Pool to worker: a task message, 'T', the task's index, the function's name,
// then the payload's bytes; the payload's block rides along as a descriptor.
// Worker to pool: 'R', the index, the result's bytes (and its block), or 'E',
// the index, the error's kind and its text.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace pelorin::pool::wire {

inline constexpr char kTask = 'T';
inline constexpr char kResult = 'R';
inline constexpr char kError = 'E';

// The standard error kinds that keep their type across the process boundary.
enum class ErrorKind : std::uint8_t {
  kOther,
  kInvalidArgument,
  kDomainError,
  kOutOfRange,
  kLengthError,
  kLogicError,
  kRangeError,
  kOverflowError,
  kUnderflowError,
  kRuntimeError,
  kBadAlloc,
  kPoolError,
};

// The kind and text of the error in flight (call inside a catch block).
std::pair<ErrorKind, std::string> describe_current_exception();

// The error of that kind and text, ready to be rethrown.
std::exception_ptr rebuild_exception(ErrorKind kind, std::string_view text);

}  // namespace pelorin::pool::wire
