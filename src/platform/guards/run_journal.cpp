#include "platform/guards/run_journal.hpp"

namespace velkor {

namespace {

// No journal of this program is so long: a batch's record holds its bodies' log entries.
constexpr std::uint64_t maxJournalLength = 256u << 20;

}  // namespace

FsResult RunJournal::readAll(std::string& bytes) {
    std::uint64_t size = 0;
    if (const FsResult code = fs_.length(file_, size); code != FailureCode::none) {
        return code;
    }
    if (size > maxJournalLength) {
        return FailureCode::pathFileAccessError;  // read as not this program's journal
    }
    bytes.assign(static_cast<std::size_t>(size), '\0');
    std::size_t total = 0;
    while (total < bytes.size()) {
        std::size_t got = 0;
        if (const FsResult code =
                fs_.readAt(file_, total, bytes.data() + total, bytes.size() - total, got);
            code != FailureCode::none) {
            return code;
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    bytes.resize(total);
    return FailureCode::none;
}

FsResult RunJournal::writeAt(std::uint64_t offset, const std::string& bytes) {
    if (const FsResult code = fs_.writeAt(file_, offset, bytes.data(), bytes.size());
        code != FailureCode::none) {
        return code;
    }
    return fs_.flush(file_);
}

// A journal this run made and cannot keep goes again; one the last run left stays.
FsResult RunJournal::givenUp(FsResult failure, bool made) {
    file_.reset();
    if (made) {
        (void)fs_.removeHostFile(std::string(journalFileName));
    }
    return failure;
}

FsResult RunJournal::start(const std::vector<std::string>& leftoverDirs, JournalStart& found) {
    found = {};
    const std::string path(journalFileName);
    FsResult code = fs_.openHostFile(path, OpenMode::readWrite, file_);
    const bool made = code == FailureCode::fileNotFound;
    if (made) {
        code = fs_.openHostFile(path, OpenMode::readWriteCreate, file_);
    }
    if (code != FailureCode::none) {
        return code;
    }
    std::string bytes;
    if (const FsResult failure = readAll(bytes); failure != FailureCode::none) {
        return givenUp(failure, made);
    }
    std::vector<JournalBatch> batches;
    const JournalState state = made ? JournalState::idle : decodeJournal(bytes, batches);
    if (state == JournalState::foreign) {
        const HostDetail detail{file_.hostPath(), "not this program's journal"};
        file_.reset();
        found.foreign = true;
        return FsResult(FailureCode::pathFileAccessError, detail);
    }
    found.lastRunUnfinished = !made;
    found.torn = state == JournalState::torn;
    for (const JournalBatch& batch : batches) {
        heal(batch);
    }
    if (found.lastRunUnfinished) {
        for (const std::string& dir : leftoverDirs) {
            fs_.removeLeftoverReplacements(dir);
        }
    }
    const std::string header = journalHeader();
    if (const FsResult failure = fs_.truncate(file_, 0); failure != FailureCode::none) {
        return givenUp(failure, made);
    }
    if (const FsResult failure = writeAt(0, header); failure != FailureCode::none) {
        return givenUp(failure, made);
    }
    length_ = header.size();
    return FailureCode::none;
}

FsResult RunJournal::append(const JournalBatch& batch) {
    if (!active()) {
        return FailureCode::none;
    }
    lastRecord_ = length_;
    const std::string bytes = encodeJournalBatch(batch);
    if (const FsResult code = fs_.writeAt(file_, length_, bytes.data(), bytes.size());
        code != FailureCode::none) {
        dropLast();
        return code;
    }
    length_ += bytes.size();
    return FailureCode::none;
}

// Torn or not, a record that did not reach the disk promises nothing: nothing of its
// batch was written.
void RunJournal::dropLast() {
    if (!active() || lastRecord_ == 0) {
        return;
    }
    (void)fs_.truncate(file_, lastRecord_);
    length_ = lastRecord_;
    lastRecord_ = 0;
}

void RunJournal::finish() {
    if (!active()) {
        return;
    }
    (void)fs_.close(file_);
    if (!keep_) {
        (void)fs_.removeHostFile(std::string(journalFileName));
    }
}

// Each size whose replacement took its place; the entries of the bodies in place from
// the first on, as the renames were made in order.
void RunJournal::heal(const JournalBatch& batch) {
    std::size_t placed = 0;
    bool inOrder = true;
    for (const JournalIntent& intent : batch.intents) {
        const bool inPlace = replacementInPlace(intent);
        if (inPlace) {
            writeSize(intent);
        }
        inOrder = inOrder && inPlace;
        placed += inOrder ? 1 : 0;
    }
    for (const JournalAppend& append : batch.appends) {
        restoreEntries(append, placed);
    }
}

bool RunJournal::replacementInPlace(const JournalIntent& intent) {
    FileHandle target;
    FileIdentity identity;
    return fs_.openHostFile(intent.target, OpenMode::readExisting, target) == FailureCode::none &&
           fs_.identityOf(target, identity) == FailureCode::none && identity == intent.identity;
}

// Only while the record still holds its message: the BBS may have moved it meanwhile.
void RunJournal::writeSize(const JournalIntent& intent) {
    FileHandle file;
    if (fs_.openHostFile(intent.patchFile, OpenMode::readWrite, file) != FailureCode::none) {
        return;
    }
    std::string guard(intent.guard.size(), '\0');
    std::size_t got = 0;
    if (fs_.readAt(file, intent.guardOffset, guard.data(), guard.size(), got) ==
            FailureCode::none &&
        got == guard.size() && guard == intent.guard &&
        fs_.writeAt(file, intent.patchOffset, intent.patch.data(), intent.patch.size()) ==
            FailureCode::none) {
        (void)fs_.flush(file);
    }
    (void)fs_.close(file);
}

// Only in the file the entries were written to, as long as it is at least as long as it
// was before them (the BBS may have taken the report in and removed it meanwhile).
void RunJournal::restoreEntries(const JournalAppend& append, std::size_t placed) {
    FileHandle file;
    FileIdentity identity;
    std::uint64_t size = 0;
    if (fs_.openHostFile(append.file, OpenMode::readWrite, file) != FailureCode::none ||
        fs_.identityOf(file, identity) != FailureCode::none || identity != append.identity ||
        fs_.length(file, size) != FailureCode::none || size < append.lengthBefore) {
        return;
    }
    bool written = fs_.writeAt(file, append.writtenFrom, append.overwritten.data(),
                               append.overwritten.size()) == FailureCode::none &&
                   fs_.truncate(file, append.lengthBefore) == FailureCode::none;
    for (std::size_t i = 0; written && i < placed && i < append.writes.size(); ++i) {
        const JournalWrite& write = append.writes[i];
        written = fs_.writeAt(file, write.offset, write.bytes.data(), write.bytes.size()) ==
                  FailureCode::none;
    }
    if (written) {
        (void)fs_.flush(file);
    }
    (void)fs_.close(file);
}

}  // namespace velkor
