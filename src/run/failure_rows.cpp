#include "run/failure_rows.hpp"

#include <algorithm>
#include <array>

namespace velkor {

namespace {

constexpr std::string_view inputOutputError = "input or output error";
constexpr std::string_view indexNotMade = ", and it is not made (check MSG_FILE in PARMS.BB)";
constexpr std::string_view whileTooLong =
    " not rewritten, and it stops at this message on every run while the body is so long";
constexpr std::string_view untilReplaceable =
    " not rewritten, and it stops at this message on every run until the body can be "
    "replaced: let this user write it (chmod u+w, chattr -i) or run velkor as its owner";

using enum ConsoleLine;
using enum Count;

constexpr std::array failureRows{
    FailureRow{FailureCode::badArgument,
               errorNumber,
               "an argument out of range",
               cleared,
               {},
               lookedAtAgain},
    FailureRow{FailureCode::overflow, errorNumber, "a number too large", cleared, {}, whileTooLong},
    FailureRow{FailureCode::badFileNameOrNumber,
               errorNumber,
               "bad file name or number",
               cleared,
               {},
               lookedAtAgain},
    FailureRow{FailureCode::fileNotFound, fileNotFound, "file not found", kept, indexNotMade,
               lookedAtAgain},
    FailureRow{FailureCode::badFileMode, errorNumber, "bad file mode", cleared, {}, lookedAtAgain},
    FailureRow{
        FailureCode::fileAlreadyOpen, errorNumber, "file already open", cleared, {}, lookedAtAgain},
    FailureRow{
        FailureCode::deviceIoError, errorNumber, inputOutputError, cleared, {}, lookedAtAgain},
    FailureRow{FailureCode::diskFull, errorNumber, inputOutputError, cleared, {}, lookedAtAgain},
    FailureRow{FailureCode::inputPastEnd,
               errorNumber,
               "input past the end of the file",
               cleared,
               {},
               lookedAtAgain},
    FailureRow{
        FailureCode::badRecordNumber, errorNumber, "bad record number", cleared, {}, lookedAtAgain},
    FailureRow{FailureCode::badFileName, errorNumber, inputOutputError, cleared, {}, lookedAtAgain},
    FailureRow{
        FailureCode::tooManyFiles, errorNumber, inputOutputError, cleared, {}, lookedAtAgain},
    FailureRow{
        FailureCode::deviceUnavailable, errorNumber, inputOutputError, cleared, {}, lookedAtAgain},
    FailureRow{FailureCode::permissionDenied,
               errorNumber,
               inputOutputError,
               cleared,
               {},
               untilReplaceable},
    FailureRow{
        FailureCode::diskNotReady, errorNumber, inputOutputError, cleared, {}, lookedAtAgain},
    FailureRow{
        FailureCode::diskMediaError, errorNumber, inputOutputError, cleared, {}, lookedAtAgain},
    FailureRow{FailureCode::pathFileAccessError,
               errorNumber,
               inputOutputError,
               cleared,
               {},
               untilReplaceable},
    FailureRow{FailureCode::pathNotFound, pathNotFound, "path not found", kept, {}, lookedAtAgain},
};

// A code with no row of its own (none reaches the handler) is told as an error number.
constexpr FailureRow otherFailure{FailureCode::none, errorNumber,        inputOutputError,
                                  cleared,           std::string_view{}, lookedAtAgain};

}  // namespace

const FailureRow& rowOf(FailureCode code) {
    const auto row = std::find_if(failureRows.begin(), failureRows.end(),
                                  [code](const FailureRow& row) { return row.code == code; });
    return row == failureRows.end() ? otherFailure : *row;
}

}  // namespace velkor
