// The one way a function reports an expected failure, in every layer: a
// value, or the error that takes its place. Failures travel as values, never
// as exceptions. An error is a text, which is what the user is shown, and a
// kind, on which a caller branches: the two are set together where the error
// is formed (for the system's errors, once, from the system's code).
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace clarimo {

// What a caller may need to tell apart about a failure; anything else is
// kOther and known by its text only.
enum class ErrorKind {
  kOther,
  kAlreadyExists,  // an entry exists under the name
  kNotFound,       // no entry exists under the path
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  static Result failure(std::string error, ErrorKind kind = ErrorKind::kOther) {
    return Result(Failed{std::move(error), kind});
  }

  bool ok() const { return state_.index() == 0; }
  // The value; only when ok().
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  // The error text; only when !ok().
  const std::string& error() const { return std::get<1>(state_).text; }
  // The error's kind; only when !ok().
  ErrorKind kind() const { return std::get<1>(state_).kind; }

 private:
  struct Failed {
    std::string text;
    ErrorKind kind;
  };
  explicit Result(Failed failed) : state_(std::in_place_index<1>, std::move(failed)) {}
  std::variant<T, Failed> state_;
};

// Success with nothing to give back, or the error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  static Result failure(std::string error, ErrorKind kind = ErrorKind::kOther) {
    return Result(std::move(error), kind);
  }

  bool ok() const { return !failed_; }
  // The error text; only when !ok().
  const std::string& error() const { return error_; }
  // The error's kind; only when !ok().
  ErrorKind kind() const { return kind_; }

 private:
  Result(std::string error, ErrorKind kind)
      : error_(std::move(error)), kind_(kind), failed_(true) {}
  std::string error_;
  ErrorKind kind_ = ErrorKind::kOther;
  bool failed_ = false;
};

}  // namespace clarimo
