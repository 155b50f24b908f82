/*
 * Reads the parameter file line by line, matches each line against paramKeys and stores the
 * upper-cased, trimmed value in the field the key points to. Reading ends at the fourth counted
 * line or at the end of the file; keys not met leave their fields as they were made.
 */
#include "run/host_params_reader.hpp"

#include <array>

#include "core/constants.hpp"
#include "core/text.hpp"

namespace velkor {

namespace {

constexpr int maxValueLength = 60;
constexpr int countedKeysWanted = 4;

struct ParamKey {
    std::string_view key;
    Text HostParams::*field;
    // False for a key that does not bring the end of reading nearer; such a line is seen only if
    // it comes before the fourth counted one.
    bool counted;
};

constexpr std::array<ParamKey, 5> paramKeys{{
    {";VELKOR_DIR", &HostParams::homeDir, false},
    {"BB_SIGN", &HostParams::bbsCall, true},
    {"MSG_FILE", &HostParams::indexFile, true},
    {"MSG_DIR", &HostParams::bodyDir, true},
    {"BB_HIER_ADDR", &HostParams::hierAddress, true},
}};

// The text after the first "=" (the whole line without one), cut to 60 characters
// before its blanks are removed.
Text paramValue(const Text& line) {
    const Text upper = upperCase(line);
    // Positions count from 1, with 0 for not found: "MSG_DIR = c:\m" has its "=" at 9 and yields
    // "C:\M".
    const int equals = findText(1, upper, "=");
    const Text rest = equals > 0 ? midText(upper, equals + 1, maxTextLength) : upper;
    return trimLeft(trimRight(leftText(rest, maxValueLength)));
}

}  // namespace

HostParams readHostParams(RunContext& run) {
    HostParams params;
    run.files.openForLines(mainChannel, paramFileName);
    int counted = 0;
    while (counted < countedKeysWanted && !run.files.atEndOfFile(mainChannel)) {
        const Text line = trimLeft(run.files.readLine(mainChannel));
        for (const ParamKey& key : paramKeys) {
            if (!startsWithKey(line, key.key)) {
                continue;
            }
            Text value = paramValue(line);
            // "USA.EU" becomes ".USA.EU"; an empty value becomes a lone ".".
            if (key.field == &HostParams::hierAddress && leftText(value, 1) != ".") {
                value = joinText(".", value);
            }
            params.*key.field = value;
            counted += key.counted ? 1 : 0;
            break;
        }
    }
    run.files.closeAll();
    return params;
}

}  // namespace velkor
