#pragma once
// The program: the command line read, the help or the version printed, or the run handed
// the command line (on the host: the lock, the signals, the real file system, console and
// clock, then the run).

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "run/command_line.hpp"

namespace velkor {

// Where the program writes, and what runs a command line that asks for a run.
struct ProgramParts {
    std::ostream& out;
    std::ostream& err;
    std::function<int(const CommandLine&)> run;
};

// The program for its arguments (without the program's name): its exit status.
int velkorProgram(const std::vector<std::string>& arguments, const ProgramParts& parts);

// The program on the host: velkorProgram on standard output and error, with runOnHost.
int velkorMain(int argc, char** argv);

}  // namespace velkor
