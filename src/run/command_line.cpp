#include "run/command_line.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/constants.hpp"
#include "core/text.hpp"
#include "platform/guards/journal_format.hpp"

namespace velkor {

namespace {

constexpr int maxListLength = 50;
constexpr int maxSlashes = 10;

// "--drive C:=DIR" or "--drive=C:=DIR"; an empty usage error when the mapping is taken.
std::string takeDriveOption(const std::vector<std::string>& arguments, std::size_t& i,
                            DriveMap& drives) {
    const std::string& argument = arguments[i];
    std::string value;
    if (argument.rfind("--drive=", 0) == 0) {
        value = argument.substr(8);
    } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
    } else {
        return "--drive needs a mapping such as C:=/srv/bbs";
    }
    if (!addDriveMapping(value, drives)) {
        return "malformed drive mapping '" + value + "' (use --drive C:=DIR)";
    }
    return {};
}

// "--wait" waits for the lock without a limit, "--wait=SECONDS" at most so long.
std::string takeWaitOption(const std::string& argument, HostOptions& host) {
    host.wait = true;
    if (argument == "--wait") {
        return {};
    }
    const std::string value = argument.substr(7);
    char* end = nullptr;
    const double seconds = std::strtod(value.c_str(), &end);
    if (value.empty() || end != value.c_str() + value.size() || !(seconds >= 0) || seconds > 1e9) {
        return "malformed wait '" + value + "' (use --wait=SECONDS, e.g. --wait=600)";
    }
    host.waitSeconds = seconds;
    return {};
}

// "--batch=N": N bodies put in place together, 1 for one at a time.
std::string takeBatchOption(const std::string& argument, HostOptions& host) {
    const std::string value = argument.substr(8);
    char* end = nullptr;
    const unsigned long bodies = std::strtoul(value.c_str(), &end, 10);
    if (value.empty() || value.front() < '1' || value.front() > '9' ||
        end != value.c_str() + value.size() || bodies > maxBatchBodies) {
        return "malformed batch '" + value + "' (use --batch=N, N from 1 to " +
               std::to_string(maxBatchBodies) + ")";
    }
    host.batch = bodies;
    return {};
}

// "--user=NAME": the user whose rights the run acts with.
std::string takeUserOption(const std::string& argument, HostOptions& host) {
    const std::string value = argument.substr(7);
    if (value.empty()) {
        return "--user needs a user name, such as --user=bbs";
    }
    host.user = value;
    return {};
}

// A word that starts with a dash is an option and never part of the command tail: read as
// tail letters, "-h" would switch H on and strip the base of a sysop who asked for help.
bool isOptionWord(const std::string& argument) {
    return !argument.empty() && argument.front() == '-';
}

// The options that take no value, long and short.
bool takeSwitch(const std::string& argument, HostOptions& host) {
    if (argument == "--help" || argument == "-h" || argument == "-?") {
        host.help = true;
    } else if (argument == "--version" || argument == "-V") {
        host.version = true;
    } else if (argument == "--dry-run") {
        host.dryRun = true;
    } else if (argument == "--stats") {
        host.stats = true;
    } else if (argument == "--no-lock") {
        host.lock = false;
    } else {
        return false;
    }
    return true;
}

bool isKnownOption(const std::string& argument) {
    HostOptions ignored;
    return takeSwitch(argument, ignored) || argument == "--" || argument == "--drive" ||
           argument.rfind("--drive=", 0) == 0 || argument == "--wait" ||
           argument.rfind("--wait=", 0) == 0 || argument.rfind("--batch=", 0) == 0 ||
           argument.rfind("--user=", 0) == 0;
}

bool takeHostOption(const std::vector<std::string>& arguments, std::size_t& i, CommandLine& line) {
    const std::string& argument = arguments[i];
    if (takeSwitch(argument, line.host)) {
        return true;
    }
    if (argument.rfind("--batch=", 0) == 0) {
        line.usageError = takeBatchOption(argument, line.host);
    } else if (argument.rfind("--user=", 0) == 0) {
        line.usageError = takeUserOption(argument, line.host);
    } else if (argument == "--wait" || argument.rfind("--wait=", 0) == 0) {
        line.usageError = takeWaitOption(argument, line.host);
    } else if (argument == "--drive" || argument.rfind("--drive=", 0) == 0) {
        line.usageError = takeDriveOption(arguments, i, line.host.drives);
    } else {
        line.usageError = "unknown option '" + argument + "'";
    }
    return line.usageError.empty();
}

Text configName(const Text& collected) {
    return Text(defaultConfigFile.substr(0, 5)) + rightText(joinText("000", collected), 3);
}

std::vector<Text> parseConfigList(const Text& tail) {
    const int firstSlash = findText(1, tail, "/");
    const Text trimmed = trimRight(tail);
    if (firstSlash == 0 || trimmed.empty() || trimmed.back() != '/') {
        return {Text(defaultConfigFile)};
    }
    const Text list = trimLeft(leftText(midText(tail, firstSlash, maxTextLength), maxListLength));
    std::vector<Text> files;
    int slashes = 0;
    Text name;
    for (char c : list) {
        if (c == '/') {
            if (slashes >= 1) {
                files.push_back(configName(name));
            }
            ++slashes;
            name.clear();
        } else {
            name.push_back(c);
        }
        if (slashes > maxSlashes) {
            break;
        }
    }
    return files;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::size_t i = 0;
    for (; i < arguments.size() && isOptionWord(arguments[i]) && arguments[i] != "--"; ++i) {
        if (!takeHostOption(arguments, i, line)) {
            return line;
        }
    }
    // "--" ends the options: the words after it are the tail as they stand, dashes and all.
    const bool optionsEnded = i < arguments.size() && arguments[i] == "--";
    i += optionsEnded ? 1 : 0;
    // An option typed after the command tail is refused, not joined into it: "velkor h
    // --dry-run" would otherwise strip for real.
    std::string raw;
    for (; i < arguments.size(); ++i) {
        if (!optionsEnded && isOptionWord(arguments[i])) {
            line.usageError = isKnownOption(arguments[i])
                                  ? "option " + arguments[i] + " must come before the command tail"
                                  : "unknown option '" + arguments[i] + "'";
            return line;
        }
        raw += raw.empty() ? arguments[i] : " " + arguments[i];
    }
    line.tail = readCommandTail(raw);
    return line;
}

Text readCommandTail(std::string_view raw) {
    const auto end = raw.find_first_of(std::string_view("\r\0", 2));
    return upperCase(trimLeft(raw.substr(0, end)));
}

RunOptions parseRunOptions(const Text& tail) {
    RunOptions options;
    options.addCountHeader = occursIn("H", tail);
    options.writeLog = occursIn("L", tail);
    for (int n = 1; n <= 5; ++n) {
        if (occursIn("(" + std::to_string(n) + ")", tail)) {
            options.keepHeaderLines = n;
        }
    }
    options.configFiles = parseConfigList(tail);
    return options;
}

}  // namespace velkor
