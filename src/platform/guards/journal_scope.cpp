#include "platform/guards/journal_scope.hpp"

#include <algorithm>

#include "platform/ascii_case.hpp"
#include "platform/files/dos_path.hpp"
#include "platform/files/host_files.hpp"
#include "platform/files/replacement_name.hpp"

namespace velkor {

namespace {

// No file the run writes in place is so long (the index is under 2 GiB), no entry of a
// body so long, nor an end mark written over so long.
constexpr std::uint64_t maxFileLength = std::uint64_t{1} << 31;
constexpr std::uint64_t maxEntryBytes = std::uint64_t{1} << 20;
constexpr std::uint64_t maxOverwritten = 4096;

bool isBodyPath(const std::string& path, const std::vector<std::string>& known,
                const std::string& bodyDir) {
    if (std::find(known.begin(), known.end(), path) != known.end()) {
        return true;
    }
    return !known.empty() && parentOf(path) == bodyDir &&
           asciiUpper(baseNameOf(path)) == asciiUpper(baseNameOf(known.front()));
}

std::string intentOutside(const JournalIntent& intent, const JournalScope& scope) {
    const IndexFieldPlaces& index = scope.index;
    if (intent.patchFile != scope.indexFile) {
        return "a size for " + intent.patchFile + ", which is not the message index";
    }
    const std::uint64_t record = intent.patchOffset - index.sizeOffset;
    if (intent.patchOffset < index.sizeOffset || record % index.recordLength != 0 ||
        intent.patchOffset >= maxFileLength || intent.patch.size() != index.sizeWidth ||
        intent.guardOffset != record + index.numberOffset ||
        intent.guard.size() != index.numberWidth) {
        return "a write at " + std::to_string(intent.patchOffset) +
               " of the message index, which is no size of an index record";
    }
    if (!isBodyPath(intent.target, scope.bodyPaths(intent.guard), scope.bodyDir)) {
        return "a replacement of " + intent.target + ", which is not the body of its message";
    }
    pid_t process = 0;
    if (parentOf(intent.temp) != parentOf(intent.target) ||
        !isReplacementName(baseNameOf(intent.temp), process)) {
        return "a replacement file " + intent.temp + " that this program does not make";
    }
    return {};
}

bool isEntryFile(const std::string& file, const JournalScope& scope) {
    return file == scope.reportFile || file == scope.logFile;
}

std::string notEntryFile(const std::string& file) {
    return "entries for " + file + ", which is neither the report nor the log";
}

std::string beyondEntries(const std::string& file) {
    return "entries for " + file + " beyond what this program writes";
}

// A length, and bytes from a place before it to it: at most an end mark's span back.
bool fitsTail(std::uint64_t from, std::uint64_t length, const std::string& bytes) {
    return length < maxFileLength && from <= length && bytes.size() == length - from &&
           bytes.size() <= maxOverwritten;
}

// Each entry begins within what may be written over of the file before it (bytes as far
// back as an end mark's span), and leaves the file no shorter.
bool entriesFit(const JournalAppend& append) {
    std::uint64_t length = append.lengthBefore;
    for (const JournalEntry& entry : append.entries) {
        if (!fitsTail(entry.offset, length, entry.overwritten) || entry.lengthAfter < length ||
            entry.lengthAfter >= maxFileLength ||
            entry.lengthAfter - entry.offset > maxEntryBytes) {
            return false;
        }
        length = entry.lengthAfter;
    }
    return fitsTail(append.tailFrom, length, append.tail);
}

std::string appendOutside(const JournalAppend& append, const JournalScope& scope) {
    if (!isEntryFile(append.file, scope)) {
        return notEntryFile(append.file);
    }
    return entriesFit(append) ? std::string() : beyondEntries(append.file);
}

std::string beginOutside(const JournalBegin& begin, const JournalScope& scope) {
    for (const JournalFileState& state : begin.files) {
        if (!isEntryFile(state.file, scope)) {
            return notEntryFile(state.file);
        }
        if (!fitsTail(state.tailFrom, state.length, state.tail)) {
            return beyondEntries(state.file);
        }
    }
    return {};
}

}  // namespace

std::string outsideScope(const JournalRecord& record, const JournalScope& scope) {
    if (const auto* begin = std::get_if<JournalBegin>(&record)) {
        return beginOutside(*begin, scope);
    }
    const JournalBatch& batch = std::get<JournalBatch>(record);
    for (const JournalIntent& intent : batch.intents) {
        if (std::string why = intentOutside(intent, scope); !why.empty()) {
            return why;
        }
    }
    for (const JournalAppend& append : batch.appends) {
        if (std::string why = appendOutside(append, scope); !why.empty()) {
            return why;
        }
    }
    return {};
}

}  // namespace velkor
