// The one way a function reports an expected failure, in every layer: a
// value, or the error text that takes its place. Failures travel as values,
// never as exceptions; the text is what the user is shown.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace clarimo {

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  static Result failure(std::string error) { return Result(Failed{std::move(error)}); }

  bool ok() const { return state_.index() == 0; }
  // The value; only when ok().
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  // The error text; only when !ok().
  const std::string& error() const { return std::get<1>(state_).text; }

 private:
  struct Failed {
    std::string text;
  };
  explicit Result(Failed failed) : state_(std::in_place_index<1>, std::move(failed)) {}
  std::variant<T, Failed> state_;
};

// Success with nothing to give back, or the error text.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  static Result failure(std::string error) { return Result(std::move(error), true); }

  bool ok() const { return !failed_; }
  // The error text; only when !ok().
  const std::string& error() const { return error_; }

 private:
  Result(std::string error, bool) : error_(std::move(error)), failed_(true) {}
  std::string error_;
  bool failed_ = false;
};

}  // namespace clarimo
