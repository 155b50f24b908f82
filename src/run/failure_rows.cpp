#include "run/failure_texts.hpp"

#include <algorithm>
#include <array>

#include "core/number.hpp"

namespace velkor {

namespace {

constexpr std::string_view inputOutputError = "input or output error";

constexpr std::array failureTexts{
    FailureTexts{FailureCode::badArgument, ConsoleLine::errorNumber, "an argument out of range",
                 Count::cleared},
    FailureTexts{FailureCode::overflow, ConsoleLine::errorNumber, "a number too large",
                 Count::cleared},
    FailureTexts{FailureCode::badFileNameOrNumber, ConsoleLine::errorNumber,
                 "bad file name or number", Count::cleared},
    FailureTexts{FailureCode::fileNotFound, ConsoleLine::fileNotFound, "file not found",
                 Count::kept},
    FailureTexts{FailureCode::badFileMode, ConsoleLine::errorNumber, "bad file mode",
                 Count::cleared},
    FailureTexts{FailureCode::fileAlreadyOpen, ConsoleLine::errorNumber, "file already open",
                 Count::cleared},
    FailureTexts{FailureCode::deviceIoError, ConsoleLine::errorNumber, inputOutputError,
                 Count::cleared},
    FailureTexts{FailureCode::diskFull, ConsoleLine::errorNumber, inputOutputError, Count::cleared},
    FailureTexts{FailureCode::inputPastEnd, ConsoleLine::errorNumber,
                 "input past the end of the file", Count::cleared},
    FailureTexts{FailureCode::badRecordNumber, ConsoleLine::errorNumber, "bad record number",
                 Count::cleared},
    FailureTexts{FailureCode::badFileName, ConsoleLine::errorNumber, inputOutputError,
                 Count::cleared},
    FailureTexts{FailureCode::tooManyFiles, ConsoleLine::errorNumber, inputOutputError,
                 Count::cleared},
    FailureTexts{FailureCode::deviceUnavailable, ConsoleLine::errorNumber, inputOutputError,
                 Count::cleared},
    FailureTexts{FailureCode::permissionDenied, ConsoleLine::errorNumber, inputOutputError,
                 Count::cleared},
    FailureTexts{FailureCode::diskNotReady, ConsoleLine::errorNumber, inputOutputError,
                 Count::cleared},
    FailureTexts{FailureCode::diskMediaError, ConsoleLine::errorNumber, inputOutputError,
                 Count::cleared},
    FailureTexts{FailureCode::pathFileAccessError, ConsoleLine::errorNumber, inputOutputError,
                 Count::cleared},
    FailureTexts{FailureCode::pathNotFound, ConsoleLine::pathNotFound, "path not found",
                 Count::kept},
};

// A code with no row of its own (none reaches the handler) is told as an error number.
constexpr FailureTexts otherFailure{FailureCode::none, ConsoleLine::errorNumber, inputOutputError,
                                    Count::cleared};

}  // namespace

const FailureTexts& textsOf(FailureCode code) {
    const auto row = std::find_if(failureTexts.begin(), failureTexts.end(),
                                  [code](const FailureTexts& texts) { return texts.code == code; });
    return row == failureTexts.end() ? otherFailure : *row;
}

void writeConsoleLine(Console& console, const Failure& failure) {
    const FailurePlace& place = failure.place();
    switch (textsOf(failure.code()).console) {
        case ConsoleLine::fileNotFound:
            if (place.openingConfig) {
                console.writeLine(
                    {"Couldn't find Config.file ", place.config, " Velkor aborting this file ! "});
            } else {
                console.writeLine({" File not found "});
            }
            break;
        case ConsoleLine::pathNotFound:
            console.writeLine({"Can't find the path to ", failure.path(), " Velkor aborting ! "});
            break;
        case ConsoleLine::errorNumber:
            console.writeLine({"Error #", numberItem(static_cast<float>(failure.number())),
                               "Msg.# ", place.msgNumberText, " Aborted "});
            break;
    }
}

}  // namespace velkor
