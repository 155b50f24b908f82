#include "config/section_lines.hpp"

#include "core/constants.hpp"
#include "core/files_by_path.hpp"
#include "core/text.hpp"

namespace velkor {

namespace {

// Only the first ten stretches between quote characters are looked at.
constexpr std::size_t maxCandidates = 10;

bool blanksOnly(std::string_view text) {
    return trimLeft(text).empty();
}

}  // namespace

std::vector<Text> parseQuotedItems(const Text& value) {
    std::vector<Text> items;
    std::size_t quote = value.find('"');
    for (std::size_t candidates = 0; quote != Text::npos && candidates < maxCandidates;
         ++candidates) {
        const std::size_t next = value.find('"', quote + 1);
        if (next == Text::npos) {
            break;
        }
        const Text candidate = value.substr(quote + 1, next - quote - 1);
        if (!blanksOnly(candidate)) {
            items.push_back(candidate);
        }
        quote = next;
    }
    return items;
}

// A line that does not sort after a single blank (empty, one blank, or beginning with a
// control character such as a tab) is skipped; a line of blanks gives an empty entry.
std::vector<Text> readNostripList(RunContext& run, const Text& fileName) {
    std::vector<Text> calls;
    run.files.openForLines(secondChannel, fileName);
    while (!run.files.atEndOfFile(secondChannel)) {
        const Text line = run.files.readLine(secondChannel);
        if (compareText(line, " ") <= 0) {
            continue;
        }
        if (static_cast<int>(calls.size()) < maxNostripCalls) {
            calls.push_back(upperCase(trimRight(trimLeft(line))));
        }
    }
    run.files.closeChannel(secondChannel);
    return calls;
}

void applySectionLine(RunContext& run, SearchSection& section, SectionKey key,
                      const Text& storedLine, const Text& value) {
    switch (key) {
        case SectionKey::lookOne:
            section.lookOneLine = storedLine;
            section.subjectItems = parseQuotedItems(value);
            break;
        case SectionKey::stripType:
            section.stripTypeLine = storedLine;
            section.typeItems = parseQuotedItems(value);
            break;
        case SectionKey::lastExt:
            break;
        case SectionKey::nostripList:
            // Only the last NOSTRIP_LIST line is written back, and only its list decides
            // whether the section's list is missing.
            section.nostripListLine = storedLine;
            section.missingNostripList.clear();
            if (!value.empty() && !fileExists(run.files.fileSystem(), value).empty()) {
                section.nostripCalls = readNostripList(run, value);
            } else if (!value.empty()) {
                section.missingNostripList = value;
            }
            break;
    }
}

}  // namespace velkor
