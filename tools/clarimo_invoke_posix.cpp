/*
 * Hands the arguments after the program name to run_invoke_tool unchanged.
 */
#include "clarimo_invoke.hpp"

int main(int argc, char** argv) {
  return clarimo::run_invoke_tool(std::vector<std::string>(argv + 1, argv + argc));
}
