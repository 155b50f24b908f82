#pragma once
// The console the program runs with: the terminal when standard output is one, else a
// plain transcript on standard output.

#include <memory>
#include <ostream>

#include "platform/console.hpp"

namespace velkor {

// transcript: where the lines go when standard output is no terminal (normally std::cout).
std::unique_ptr<Console> makeHostConsole(std::ostream& transcript);

}  // namespace velkor
