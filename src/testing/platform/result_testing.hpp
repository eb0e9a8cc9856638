// For tests: a result in the form a test compares and prints.
#pragma once

#include <optional>
#include <string>

#include "platform/result.hpp"

namespace clarimo {

// The error text of a failure; nullopt for a success.
template <typename T>
std::optional<std::string> failure_of(const Result<T>& result) {
  if (result.ok()) return std::nullopt;
  return result.error();
}

}  // namespace clarimo
