#include "config/config_reader.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "config/section_lines.hpp"
#include "core/constants.hpp"
#include "core/number.hpp"
#include "core/raise.hpp"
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

constexpr std::array<std::string_view, 4> headerKeys{"LAST_MSG", "STRIP_SIZE", "LEFT_ADDR",
                                                     "RIGHT_ADDR"};

bool startsWithAnyOf(std::string_view line, std::span<const std::string_view> keys) {
    return std::any_of(keys.begin(), keys.end(),
                       [line](std::string_view key) { return startsWithKey(line, key); });
}

bool startsWithHeaderKey(std::string_view line) {
    return startsWithAnyOf(line, headerKeys);
}

bool startsWithSectionsKey(std::string_view line) {
    return startsWithKey(line, "SEARCH") || startsWithKey(line, "END_SEARCH") ||
           std::any_of(sectionKeys.begin(), sectionKeys.end(), [line](const SectionKeyName& entry) {
               return startsWithKey(line, entry.name);
           });
}

// A key behind a tab (and perhaps blanks), which only blanks may stand before.
bool keyBehindTab(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line.find('\t') > start) {
        return false;
    }
    const std::string_view key = line.substr(start);
    return startsWithHeaderKey(key) || startsWithSectionsKey(key);
}

enum class Phase { header, sections, afterEnd };

// The reading of one file, line after line, to its end: the header up to its fourth key
// line, then the sections up to END_SEARCH, then blanks and comments. The first line
// passed over that is neither blank nor a comment makes the file malformed; the rest is
// then only read.
class ConfigLines {
public:
    ConfigLines(RunContext& run, const Text& configPath) : run_(run) {
        config_.configPath = configPath;
    }

    void take(const Text& line) {
        ++number_;
        if (badLine_) {
            return;
        }
        const Text trimmed = trimLeft(line);
        switch (phase_) {
            case Phase::header:
                takeHeaderLine(line, trimmed);
                break;
            case Phase::sections:
                takeSectionsLine(line, trimmed);
                break;
            case Phase::afterEnd:
                if (!isBlankOrComment(line)) {
                    markBad(line, BadLineReason::afterEndSearch);
                }
                break;
        }
    }

    ConfigReading result() {
        if (badLine_) {
            return {std::nullopt, badLine_};
        }
        if (phase_ != Phase::afterEnd) {
            return {};
        }
        return {std::move(config_), std::nullopt};
    }

private:
    void takeHeaderLine(const Text& line, const Text& trimmed) {
        if (applyHeaderLine(config_, trimmed)) {
            if (++headerKeyLines_ == headerKeyCount) {
                phase_ = Phase::sections;
            }
        } else if (startsWithSectionsKey(trimmed)) {
            markBad(line, BadLineReason::sectionsKeyInHeader);
        } else {
            passOver(line);
        }
    }

    void takeSectionsLine(const Text& line, const Text& trimmed) {
        if (startsWithKey(trimmed, "SEARCH")) {
            if (static_cast<int>(config_.sections.size()) == maxSections) {
                markBad(line, BadLineReason::beyondLastSection);
            } else {
                config_.sections.emplace_back();
            }
        } else if (startsWithKey(trimmed, "END_SEARCH")) {
            phase_ = Phase::afterEnd;
        } else if (!takeSectionKeyLine(line, trimmed)) {
            if (startsWithHeaderKey(trimmed)) {
                markBad(line, BadLineReason::headerKeyInSections);
            } else {
                passOver(line);
            }
        }
    }

    // Hands a section key line to the section opened last; false when the line holds none
    // of the section keys.
    bool takeSectionKeyLine(const Text& line, const Text& trimmed) {
        for (const SectionKeyName& entry : sectionKeys) {
            if (!startsWithKey(trimmed, entry.name)) {
                continue;
            }
            if (config_.sections.empty()) {
                markBad(line, BadLineReason::beforeFirstSearch);
            } else {
                const Text stored = storedLineOf(trimmed);
                applySectionLine(run_, config_.sections.back(), entry.key, stored,
                                 keyValue(stored, -1));
            }
            return true;
        }
        return false;
    }

    // A line that holds no key of its phase.
    void passOver(const Text& line) {
        if (isBlankOrComment(line)) {
            return;
        }
        markBad(line, keyBehindTab(line) ? BadLineReason::tabBeforeKey : BadLineReason::notAKey);
    }

    void markBad(const Text& line, BadLineReason reason) {
        badLine_ = BadConfigLine{number_, line, reason};
    }

    RunContext& run_;
    StripConfig config_;
    Phase phase_ = Phase::header;
    int headerKeyLines_ = 0;
    int number_ = 0;
    std::optional<BadConfigLine> badLine_;
};

// A section whose last NOSTRIP_LIST line names a file that does not exist would strip the
// very senders it is there to keep: the whole configuration is abandoned through the
// failure handler, as a failed read of the list would abandon it.
void requireNostripLists(RunContext& run, const StripConfig& config) {
    for (std::size_t i = 0; i < config.sections.size(); ++i) {
        const Text& list = config.sections[i].missingNostripList;
        if (list.empty()) {
            continue;
        }
        std::string hostPath;
        (void)run.files.fileSystem().hostPath(list, hostPath);
        raise(FailureCode::fileNotFound, list,
              HostDetail{hostPath, "no such file, the no-strip list of search section " +
                                       std::to_string(i + 1) +
                                       " (NOSTRIP_LIST), so nothing of this configuration was "
                                       "stripped"});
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

ConfigReading readStripConfig(RunContext& run, const Text& configPath) {
    ConfigLines lines(run, configPath);
    do {
        lines.take(run.files.readLine(mainChannel));
    } while (!run.files.atEndOfFile(mainChannel));
    ConfigReading reading = lines.result();
    if (reading.config) {
        requireNostripLists(run, *reading.config);
        run.files.closeChannel(mainChannel);
    }
    return reading;
}

}  // namespace velkor
