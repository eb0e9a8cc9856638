// Clarimo: the desktop program. It reads no arguments, environment variables
// or files of its own; see start_up for the exit codes.
#include "program/program.hpp"

int main() { return clarimo::start_up({}); }
