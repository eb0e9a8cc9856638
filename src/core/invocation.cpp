#include "core/invocation.hpp"

namespace clarimo {

std::string command_not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace clarimo
