#pragma once
// One row for each failure code the program raises: the system's own texts for it and
// what the failure handler does for it (the console's line, the count of files processed,
// the consequence told on standard error). The handler looks the row up once and hands it
// to what tells the failure; nothing else decides by the code.

#include <string_view>

#include "platform/files/failure_code.hpp"

namespace velkor {

// The console's line for a failure:
//   fileNotFound  " File not found ", or, while a configuration file is opened,
//                 "Couldn't find Config.file <file> Velkor aborting this file ! "
//   pathNotFound  "Can't find the path to <DOS path> Velkor aborting ! "
//   errorNumber   "Error # <n> Msg.# <message number> Aborted "
enum class ConsoleLine { fileNotFound, pathNotFound, errorNumber };

// What becomes of the count of files processed ("N Files processed" at the end).
enum class Count { kept, cleared };

// What follows the configuration's name on standard error for a failure that is not the
// selected message's body's own: the configuration is looked at again next run.
inline constexpr std::string_view lookedAtAgain =
    " not rewritten, its messages are looked at again next run";

struct FailureRow {
    FailureCode code;
    ConsoleLine console;
    // Its meaning on standard error, where the host gave no words of its own.
    std::string_view meaning;
    Count processed;
    // Added on standard error when the file that failed is the message index itself.
    std::string_view ofTheIndex;
    // What follows the configuration's name on standard error when the file that failed
    // is the body of the message in hand: a body the run may not replace, or one too
    // long, stops its configuration at that message on every run until the sysop mends it.
    std::string_view ofTheBody;
};

const FailureRow& rowOf(FailureCode code);

}  // namespace velkor
