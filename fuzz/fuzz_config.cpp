// A configuration file of arbitrary bytes, with a no-strip list of arbitrary bytes: the
// reader gives a configuration, finds the file malformed, or fails with a failure code
// (a missing no-strip list among them);
// and a configuration whose four header keys were all read is written anew in the
// layout its name asks for and reads back to the same settings, LAST_MSG aside (the
// commented layout gives a configuration without sections one empty section, and a
// section's no-strip list is what its last NOSTRIP_LIST line names, read anew). Not
// checked: a configuration with a stored line that ends in a line feed.
#include <algorithm>
#include <vector>

#include "config/config_reader.hpp"
#include "config/config_writer.hpp"
#include "config/section_lines.hpp"
#include "core/constants.hpp"
#include "core/failure.hpp"
#include "core/files_by_path.hpp"
#include "core/number.hpp"
#include "fuzz_support.hpp"

namespace velkor::fuzz {
namespace {

// The configuration file and the no-strip list file are separated by this.
constexpr std::string_view listMark = "@@@@";

std::optional<StripConfig> readConfig(const Text& configPath) {
    FuzzRun fuzz;
    try {
        fuzz.run.files.openForLines(mainChannel, configPath);
        return readStripConfig(fuzz.run, configPath).config;
    } catch (const Failure&) {
        return std::nullopt;
    }
}

std::vector<Text> listNamedBy(const Text& nostripListLine) {
    const Text name = keyValue(nostripListLine, -1);
    FuzzRun fuzz;
    if (name.empty() || fileExists(fuzz.run.files.fileSystem(), name).empty()) {
        return {};
    }
    return readNostripList(fuzz.run, name);
}

// The list the line names when it names one that is not there.
Text missingListNamedBy(const Text& nostripListLine) {
    const Text name = keyValue(nostripListLine, -1);
    FuzzRun fuzz;
    return !name.empty() && fileExists(fuzz.run.files.fileSystem(), name).empty() ? name : Text();
}

bool allHeaderKeysRead(const StripConfig& config) {
    return !config.lastMsgLine.empty() && !config.stripSizeLine.empty() &&
           !config.leftAddrLine.empty() && !config.rightAddrLine.empty();
}

// A stored line that ends with a line feed (bytes 0 stood between it and the carriage
// return that ended it) runs into the next line once it is written back with CR LF.
bool storesALineEndingInLineFeed(const StripConfig& config) {
    std::vector<const Text*> lines = {&config.lastMsgLine, &config.stripSizeLine,
                                      &config.leftAddrLine, &config.rightAddrLine};
    for (const SearchSection& section : config.sections) {
        lines.insert(lines.end(),
                     {&section.lookOneLine, &section.stripTypeLine, &section.nostripListLine});
    }
    return std::any_of(lines.begin(), lines.end(),
                       [](const Text* line) { return line->ends_with('\n'); });
}

void checkRewrite(StripConfig config) {
    const float newestMsg = config.lastMsg + 1;
    {
        FuzzRun fuzz;
        try {
            writeStripConfig(fuzz.run, config, newestMsg);
        } catch (const Failure&) {
            check(false, "writing a configuration in the scratch directory does not fail");
        }
    }
    StripConfig expected = config;
    expected.lastMsgLine = upperCase(config.lastMsgLine);
    expected.lastMsg = parseNumber(keyValue(expected.lastMsgLine, 40));
    // Only a section's last NOSTRIP_LIST line is written back, and its file is read again:
    // a list read from an earlier line is gone when the last one names no file, and a
    // list file that is the configuration file itself has changed.
    for (SearchSection& section : expected.sections) {
        section.nostripCalls = listNamedBy(section.nostripListLine);
        section.missingNostripList = missingListNamedBy(section.nostripListLine);
    }
    if (expected.sections.empty() && config.configPath == "VELK.001") {
        // The commented layout explains the keys of a first section, empty as it is.
        expected.sections.emplace_back();
    }
    const std::optional<StripConfig> again = readConfig(config.configPath);
    check(again.has_value(), "a configuration written anew reads back");
    check(*again == expected, "a configuration written anew reads back to the same settings");
}

}  // namespace
}  // namespace velkor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velkor;
    using namespace velkor::fuzz;
    if (size < 1) {
        return 0;
    }
    std::string bytes = bytesOf(data + 1, size - 1);
    // No path leaves the scratch directory.
    std::replace_if(
        bytes.begin(), bytes.end(), [](char c) { return c == '/' || c == '\\' || c == ':'; }, '_');
    const std::size_t mark = bytes.find(listMark);
    const Text configPath = (data[0] & 1) != 0 ? "VELK.001" : "VELK.002";
    scratchDir().write(std::string(configPath), bytes.substr(0, mark));
    scratchDir().write("NOSTRIP.LST",
                       mark == std::string::npos ? "" : bytes.substr(mark + listMark.size()));
    const std::optional<StripConfig> config = readConfig(configPath);
    if (config && allHeaderKeysRead(*config) && !storesALineEndingInLineFeed(*config)) {
        checkRewrite(*config);
    }
    return 0;
}
