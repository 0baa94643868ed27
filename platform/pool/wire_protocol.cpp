/*
 * Carries an exception across a process boundary as a kind and its text.
 * describe_current_exception() sorts the exception being handled into an ErrorKind, and
 * rebuild_exception() makes a new exception of the matching type from the two. The original object
 * does not travel, so members beyond what() are lost.
 */
#include "platform/pool/wire_protocol.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "platform/pool/pool_error.h"

namespace pelorin::pool::wire {

std::pair<ErrorKind, std::string> describe_current_exception() {
  try {
    // Rethrowing lets the handlers sort by type, so this must be called while an exception is
    // being handled; otherwise the throw ends the process. Handlers are tried in order, so derived
    // types stand before their bases: PoolError after std::runtime_error would never be reached.
    throw;
  } catch (const std::invalid_argument& e) {
    return {ErrorKind::kInvalidArgument, e.what()};
  } catch (const std::domain_error& e) {
    return {ErrorKind::kDomainError, e.what()};
  } catch (const std::out_of_range& e) {
    return {ErrorKind::kOutOfRange, e.what()};
  } catch (const std::length_error& e) {
    return {ErrorKind::kLengthError, e.what()};
  } catch (const std::logic_error& e) {
    return {ErrorKind::kLogicError, e.what()};
  } catch (const std::range_error& e) {
    return {ErrorKind::kRangeError, e.what()};
  } catch (const std::overflow_error& e) {
    return {ErrorKind::kOverflowError, e.what()};
  } catch (const std::underflow_error& e) {
    return {ErrorKind::kUnderflowError, e.what()};
  } catch (const std::bad_alloc& e) {
    return {ErrorKind::kBadAlloc, e.what()};
  } catch (const PoolError& e) {
    return {ErrorKind::kPoolError, e.what()};
  } catch (const std::runtime_error& e) {
    // Other subclasses end up here too: a std::system_error comes back as a plain
    // std::runtime_error without its error code.
    return {ErrorKind::kRuntimeError, e.what()};
  } catch (const std::exception& e) {
    return {ErrorKind::kOther, e.what()};
  } catch (...) {
    return {ErrorKind::kOther, "unknown error in a pool task"};
  }
}

std::exception_ptr rebuild_exception(ErrorKind kind, std::string_view text) {
  const std::string what(text);
  switch (kind) {
    case ErrorKind::kInvalidArgument: return std::make_exception_ptr(std::invalid_argument(what));
    case ErrorKind::kDomainError: return std::make_exception_ptr(std::domain_error(what));
    case ErrorKind::kOutOfRange: return std::make_exception_ptr(std::out_of_range(what));
    case ErrorKind::kLengthError: return std::make_exception_ptr(std::length_error(what));
    case ErrorKind::kLogicError: return std::make_exception_ptr(std::logic_error(what));
    case ErrorKind::kRangeError: return std::make_exception_ptr(std::range_error(what));
    case ErrorKind::kOverflowError: return std::make_exception_ptr(std::overflow_error(what));
    case ErrorKind::kUnderflowError: return std::make_exception_ptr(std::underflow_error(what));
    case ErrorKind::kRuntimeError: return std::make_exception_ptr(std::runtime_error(what));
    // std::bad_alloc takes no text, so the one received is dropped.
    case ErrorKind::kBadAlloc: return std::make_exception_ptr(std::bad_alloc());
    case ErrorKind::kPoolError: return std::make_exception_ptr(PoolError(what));
    // A kind outside the enumeration matches no case and also becomes a TaskError.
    case ErrorKind::kOther: break;
  }
  return std::make_exception_ptr(TaskError(what));
}

}  // namespace pelorin::pool::wire
