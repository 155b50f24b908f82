#include "platform/guards/journal_scope.hpp"

#include <algorithm>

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

std::string appendOutside(const JournalAppend& append, const JournalScope& scope) {
    if (append.file != scope.reportFile && append.file != scope.logFile) {
        return "entries for " + append.file + ", which is neither the report nor the log";
    }
    const bool fits = append.lengthBefore < maxFileLength &&
                      append.writtenFrom <= append.lengthBefore &&
                      append.overwritten.size() == append.lengthBefore - append.writtenFrom &&
                      append.overwritten.size() <= maxOverwritten;
    bool entriesFit = fits;
    for (const JournalWrite& write : append.writes) {
        entriesFit = entriesFit && write.offset >= append.writtenFrom &&
                     write.offset < maxFileLength && write.bytes.size() <= maxEntryBytes;
    }
    return entriesFit ? std::string()
                      : "entries for " + append.file + " beyond what this program writes";
}

}  // namespace

std::string outsideScope(const JournalBatch& batch, const JournalScope& scope) {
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
