#include "config/config_reader.hpp"

#include <array>
#include <string_view>

#include "config/section_lines.hpp"
#include "core/constants.hpp"
#include "core/number.hpp"
#include "core/text.hpp"

namespace velkor {

namespace {

// Header values are cut to this many characters, counted before they are trimmed.
constexpr int headerValueLength = 40;
constexpr int headerKeyCount = 4;

// The stored form of a key line: leading blanks gone, upper case, trailing blanks kept.
Text storedLineOf(const Text& line) {
    return upperCase(trimLeft(line));
}

// An address value: a trailing "%" asks for an exact match and is taken off; the rest
// is kept as it stands, a blank before the "%" included.
void setAddress(const Text& value, Text& addr, bool& exact) {
    exact = !value.empty() && value.back() == '%';
    addr = exact ? leftText(value, textLength(value) - 1) : value;
}

// Applies one header line; false when it holds none of the header keys.
bool applyHeaderLine(StripConfig& config, const Text& line) {
    if (startsWithKey(line, "LAST_MSG")) {
        config.lastMsgLine = storedLineOf(line);
        config.lastMsg = parseNumber(keyValue(config.lastMsgLine, headerValueLength));
    } else if (startsWithKey(line, "STRIP_SIZE")) {
        config.stripSizeLine = storedLineOf(line);
        config.stripSize = parseNumber(keyValue(config.stripSizeLine, headerValueLength));
    } else if (startsWithKey(line, "LEFT_ADDR")) {
        config.leftAddrLine = storedLineOf(line);
        setAddress(keyValue(config.leftAddrLine, headerValueLength), config.leftAddr,
                   config.leftExact);
    } else if (startsWithKey(line, "RIGHT_ADDR")) {
        config.rightAddrLine = storedLineOf(line);
        setAddress(keyValue(config.rightAddrLine, headerValueLength), config.rightAddr,
                   config.rightExact);
    } else {
        return false;
    }
    return true;
}

// Reads the header up to its fourth key line; false when the file ends first or right
// after that line. The first line is read without an end-of-file test, so an empty file
// fails in readLine.
bool readHeader(RunContext& run, StripConfig& config) {
    int keyLines = 0;
    for (;;) {
        const Text line = trimLeft(run.files.readLine(mainChannel));
        if (applyHeaderLine(config, line)) {
            ++keyLines;
        }
        if (run.files.atEndOfFile(mainChannel)) {
            return false;
        }
        if (keyLines == headerKeyCount) {
            return true;
        }
    }
}

struct SectionKeyName {
    std::string_view name;
    SectionKey key;
};

constexpr std::array<SectionKeyName, 4> sectionKeys{{
    {"LOOK_ONE", SectionKey::lookOne},
    {"STRIP_TYPE", SectionKey::stripType},
    {"LAST_EXT", SectionKey::lastExt},
    {"NOSTRIP_LIST", SectionKey::nostripList},
}};

// Hands a section key line to the section opened last; before the first SEARCH line
// there is none and the line is ignored, as is every other line.
void applySectionsLine(RunContext& run, StripConfig& config, const Text& line) {
    if (config.sections.empty()) {
        return;
    }
    for (const SectionKeyName& entry : sectionKeys) {
        if (startsWithKey(line, entry.name)) {
            const Text stored = storedLineOf(line);
            applySectionLine(run, config.sections.back(), entry.key, stored, keyValue(stored, -1));
            return;
        }
    }
}

// Reads the sections up to END_SEARCH, or up to a SEARCH line beyond the last section
// the configuration can hold; false when the file ends first.
bool readSections(RunContext& run, StripConfig& config) {
    for (;;) {
        const Text line = trimLeft(run.files.readLine(mainChannel));
        if (startsWithKey(line, "SEARCH")) {
            if (static_cast<int>(config.sections.size()) == maxSections) {
                config.sectionsDropped = true;
                return true;
            }
            config.sections.emplace_back();
        } else if (startsWithKey(line, "END_SEARCH")) {
            return true;
        } else {
            applySectionsLine(run, config, line);
        }
        if (run.files.atEndOfFile(mainChannel)) {
            return false;
        }
    }
}

}  // namespace

Text keyValue(const Text& storedLine, int maxLength) {
    const int equals = findText(1, storedLine, "=");
    Text value = equals > 0 ? rightText(storedLine, textLength(storedLine) - equals) : storedLine;
    if (maxLength >= 0) {
        value = leftText(value, maxLength);
    }
    return trimLeft(trimRight(value));
}

std::optional<StripConfig> readStripConfig(RunContext& run, const Text& configPath) {
    StripConfig config;
    config.configPath = configPath;
    if (!readHeader(run, config) || !readSections(run, config)) {
        return std::nullopt;
    }
    run.files.closeChannel(mainChannel);
    return config;
}

}  // namespace velkor
