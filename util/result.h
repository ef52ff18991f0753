// A call's end as a value: what it made, or the text of why it failed. Nothing here throws.
#pragma once

#include <cassert>
#include <optional>
#include <utility>

#include "util/types.h"

namespace tavrimo {

// The end of a call that makes nothing: success, or a failure with its reason.
class Status {
 public:
  static Status Success() { return Status(); }
  // A failure whose reason is never empty, so that a caller can show it as it is.
  static Status Failure(Text error) { return Status(error.empty() ? Text("unknown error") : std::move(error)); }

  bool Ok() const { return !failed_; }
  const Text& Error() const { return error_; }

 private:
  Status() = default;
  explicit Status(Text error) : failed_(true), error_(std::move(error)) {}

  bool failed_ = false;
  Text error_;
};

// The end of a call that makes a T: the value, or a failure with its reason. There is no conversion to bool, so a
// Result<bool> cannot be mistaken for its value in a condition.
template <typename T>
class Result {
 public:
  // Builds the value in place: passed on by value, an optional T made GCC 12 warn falsely under the sanitizers.
  template <typename U = T>
  static Result Success(U&& value) {
    Result result;
    result.value_.emplace(std::forward<U>(value));
    return result;
  }
  static Result Failure(Text error) { return Result(Status::Failure(std::move(error))); }
  // Passes on the failure of an earlier step; status must not be a success.
  static Result Failure(const Status& status) {
    assert(!status.Ok());
    return Result(status);
  }

  bool Ok() const { return value_.has_value(); }
  // The reason of a failure; empty on success.
  const Text& Error() const { return error_; }
  // The failure as a Status, to pass on from a call that makes nothing.
  Status ToStatus() const { return Ok() ? Status::Success() : Status::Failure(error_); }

  // The value; only on success.
  const T& Value() const& {
    assert(Ok());
    return *value_;
  }
  T& Value() & {
    assert(Ok());
    return *value_;
  }
  T&& Value() && {
    assert(Ok());
    return std::move(*value_);
  }

 private:
  Result() = default;
  explicit Result(const Status& status) : error_(status.Error()) {}

  std::optional<T> value_;
  Text error_;
};

}  // namespace tavrimo
