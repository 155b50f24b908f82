#pragma once
// Everything the failure handler does by the code of a failure: the kind of line the
// console shows for it (the system's own texts), its meaning on standard error where the
// host gave no words of its own, and whether the count of files processed starts again.
// One row per code the program raises.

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

// What becomes of the count of files processed ("N Files processed" at the end).
enum class Count { kept, cleared };

struct FailureTexts {
    FailureCode code;
    ConsoleLine console;
    std::string_view meaning;
    Count processed;
};

const FailureTexts& textsOf(FailureCode code);

// The console's line for the failure, as its place in the run has it.
void writeConsoleLine(Console& console, const Failure& failure);

}  // namespace velkor
