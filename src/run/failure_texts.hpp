#pragma once
// What is said of a failure code: the kind of line the console shows for it (the
// system's own texts) and its meaning on standard error where the host gave no words of
// its own. One row per code.

#include <string_view>

#include "core/failure.hpp"
#include "platform/consoles/console.hpp"

namespace velkor {

// The console's line for a failure:
//   fileNotFound  " File not found ", or, while a configuration file is opened,
//                 "Couldn't find Config.file <file> Velkor aborting this file ! "
//   pathNotFound  "Can't find the path to <DOS path> Velkor aborting ! "
//   errorNumber   "Error # <n> Msg.# <message number> Aborted "
enum class ConsoleLine { fileNotFound, pathNotFound, errorNumber };

struct FailureTexts {
    FailureCode code;
    ConsoleLine console;
    std::string_view meaning;
};

const FailureTexts& textsOf(FailureCode code);

// The console's line for the failure, as its place in the run has it.
void writeConsoleLine(Console& console, const Failure& failure);

}  // namespace velkor
