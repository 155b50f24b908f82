#include "platform/guards/run_journal.hpp"

#include <algorithm>

namespace velkor {

namespace {

// No record of this program is longer: a batch's bodies (4,096 at most) with their report
// and log entries. The reader holds one record's bytes at a time, and what it decodes of
// them, so that no journal, whatever it declares, makes it take much more.
constexpr std::size_t maxRecordBytes = 12u << 20;
constexpr std::size_t firstRead = 64u << 10;

FsResult notTrusted(const FileHandle& file, const std::string& why) {
    return FsResult(FailureCode::pathFileAccessError, HostDetail{file.hostPath(), why});
}

// The file may be gone or moved meanwhile (the BBS took the report in): nothing to make
// good there. Any other failure to open it is one.
bool isGone(const FsResult& code) {
    return code == FailureCode::fileNotFound || code == FailureCode::pathNotFound;
}

// A failure of a step of making good names the file of the step, where the file system
// gave no path of its own.
FsResult onFile(FsResult code, const std::string& hostPath) {
    if (code != FailureCode::none && code.detail.hostPath.empty()) {
        code.detail.hostPath = hostPath;
    }
    return code;
}

using BatchUse = std::function<FsResult(const JournalBatch&)>;

// The records of a journal read whole: each looked at first, then each made good.
FsResult eachOf(const std::vector<JournalBatch>& batches, const BatchUse& look,
                const BatchUse& makeGood, JournalStart& found) {
    for (const JournalBatch& batch : batches) {
        if (const FsResult code = look(batch); code != FailureCode::none) {
            return code;
        }
    }
    for (const JournalBatch& batch : batches) {
        if (const FsResult code = makeGood(batch); code != FailureCode::none) {
            found.healFailed = true;
            return code;
        }
    }
    return FailureCode::none;
}

}  // namespace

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

// The last run's journal stays as it is, for the next run or to be looked at.
FsResult RunJournal::kept(FsResult failure) {
    file_.reset();
    return failure;
}

// The first bytes, enough for any header; the whole file, up to a record's bytes, when it
// begins with no header (to tell a torn journal from a foreign file) or with the version
// before's, whose records are checked as one.
FsResult RunJournal::readHead(JournalHead& head, std::string& whole) {
    std::string bytes(firstRead, '\0');
    std::size_t got = 0;
    if (const FsResult code = fs_.readAt(file_, 0, bytes.data(), bytes.size(), got);
        code != FailureCode::none) {
        return code;
    }
    bytes.resize(got);
    head = journalHeadOf(bytes);
    if (head.version == JournalHead::current) {
        return FailureCode::none;
    }
    while (got != 0 && bytes.size() < maxRecordBytes) {
        std::string more(firstRead, '\0');
        if (const FsResult code = fs_.readAt(file_, bytes.size(), more.data(), more.size(), got);
            code != FailureCode::none) {
            return code;
        }
        bytes.append(more, 0, got);
    }
    whole = std::move(bytes);
    return FailureCode::none;
}

// The records are read a piece at a time, each read twice the size of the last while a
// record is not yet whole, so that a long record costs its length and not its square.
FsResult RunJournal::eachRecord(std::uint64_t from,
                                const std::function<FsResult(const JournalBatch&)>& use) {
    std::string buffer;
    std::size_t used = 0;  // the bytes of the buffer's records taken already
    std::uint64_t readTo = from;
    bool atEnd = false;
    std::size_t nextRead = firstRead;
    while (true) {
        std::string_view rest = std::string_view(buffer).substr(used);
        JournalBatch batch;
        if (decodeJournalBatch(rest, batch)) {
            used = buffer.size() - rest.size();
            nextRead = firstRead;
            if (const FsResult code = use(batch); code != FailureCode::none) {
                return code;
            }
            continue;
        }
        if (atEnd) {
            return FailureCode::none;  // the end, or a record that does not check
        }
        buffer.erase(0, used);  // once for each read, not for each record
        used = 0;
        if (buffer.size() >= maxRecordBytes) {
            return notTrusted(file_, "a record longer than this program writes");
        }
        const std::size_t size = std::min(nextRead, maxRecordBytes - buffer.size());
        const std::size_t had = buffer.size();
        buffer.resize(had + size);
        std::size_t got = 0;
        if (const FsResult code = fs_.readAt(file_, readTo, buffer.data() + had, size, got);
            code != FailureCode::none) {
            return code;
        }
        buffer.resize(had + got);
        readTo += got;
        atEnd = got == 0;
        nextRead = std::min(nextRead * 2, maxRecordBytes);
    }
}

// Every record is looked at before any is made good: a journal that names one file
// outside the scope is not this run's to heal.
FsResult RunJournal::readLastRun(const JournalScope& scope, JournalStart& found) {
    if (const FsResult code = fs_.checkOwnFile(file_); code != FailureCode::none) {
        found.untrusted = code == FailureCode::pathFileAccessError;
        return code;
    }
    JournalHead head;
    std::string whole;
    if (const FsResult code = readHead(head, whole); code != FailureCode::none) {
        return code;
    }
    if (head.version == JournalHead::none) {
        found.foreign = journalStateOfHeadless(whole) == JournalState::foreign;
        found.torn = !found.foreign;
        return found.foreign ? notTrusted(file_, "not this program's journal") : FsResult{};
    }
    const auto inScope = [&](const JournalBatch& batch) {
        const std::string why = outsideScope(batch, scope);
        found.untrusted = !why.empty();
        return why.empty() ? FsResult{} : notTrusted(file_, "its record names " + why);
    };
    const auto makeGood = [&](const JournalBatch& batch) { return heal(batch, scope, found); };
    if (head.version == JournalHead::first) {
        std::vector<JournalBatch> batches;
        (void)decodeJournal(whole, batches);
        return eachOf(batches, inScope, makeGood, found);
    }
    if (const FsResult code = eachRecord(head.length, inScope); code != FailureCode::none) {
        return code;
    }
    const FsResult healed = eachRecord(head.length, makeGood);
    found.healFailed = healed != FailureCode::none;
    return healed;
}

FsResult RunJournal::start(const JournalScope& scope, const std::vector<std::string>& leftoverDirs,
                           JournalStart& found) {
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
    if (made) {
        if (const FsResult failure = fs_.checkOwnFile(file_); failure != FailureCode::none) {
            found.untrusted = true;
            return kept(failure);
        }
    } else {
        found.lastRunUnfinished = true;
        if (const FsResult failure = readLastRun(scope, found); failure != FailureCode::none) {
            return kept(failure);
        }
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
FsResult RunJournal::heal(const JournalBatch& batch, const JournalScope& scope,
                          JournalStart& found) {
    std::size_t placed = 0;
    bool inOrder = true;
    for (const JournalIntent& intent : batch.intents) {
        bool inPlace = false;
        bool written = false;
        if (const FsResult code = replacementInPlace(intent, inPlace); code != FailureCode::none) {
            return onFile(code, intent.target);
        }
        if (inPlace) {
            if (const FsResult code = writeSize(intent, written); code != FailureCode::none) {
                return onFile(code, intent.patchFile);
            }
        }
        found.sizes += written ? 1 : 0;
        inOrder = inOrder && inPlace;
        placed += inOrder ? 1 : 0;
    }
    for (const JournalAppend& append : batch.appends) {
        std::size_t made = 0;
        if (const FsResult code = restoreEntries(append, placed, made); code != FailureCode::none) {
            return onFile(code, append.file);
        }
        (append.file == scope.reportFile ? found.reportEntries : found.logEntries) += made;
    }
    ++found.records;
    return FailureCode::none;
}

FsResult RunJournal::replacementInPlace(const JournalIntent& intent, bool& inPlace) {
    FileHandle target;
    FileIdentity identity;
    inPlace = false;
    if (const FsResult code = fs_.openHostFile(intent.target, OpenMode::readExisting, target);
        code != FailureCode::none) {
        return isGone(code) ? FsResult{} : code;
    }
    if (const FsResult code = fs_.identityOf(target, identity); code != FailureCode::none) {
        return code;
    }
    inPlace = identity == intent.identity;
    return fs_.close(target);
}

// Only while the record still holds its message: the BBS may have moved it meanwhile.
FsResult RunJournal::writeSize(const JournalIntent& intent, bool& written) {
    FileHandle file;
    written = false;
    if (const FsResult code = fs_.openHostFile(intent.patchFile, OpenMode::readWrite, file);
        code != FailureCode::none) {
        return code;
    }
    std::string guard(intent.guard.size(), '\0');
    std::size_t got = 0;
    if (const FsResult code = fs_.readAt(file, intent.guardOffset, guard.data(), guard.size(), got);
        code != FailureCode::none) {
        return code;
    }
    if (got == guard.size() && guard == intent.guard) {
        if (const FsResult code =
                fs_.writeAt(file, intent.patchOffset, intent.patch.data(), intent.patch.size());
            code != FailureCode::none) {
            return code;
        }
        if (const FsResult code = fs_.flush(file); code != FailureCode::none) {
            return code;
        }
        written = true;
    }
    return fs_.close(file);
}

// Only in the file the entries were written to, as long as it is at least as long as it
// was before them (the BBS may have taken the report in and removed it meanwhile).
FsResult RunJournal::restoreEntries(const JournalAppend& append, std::size_t placed,
                                    std::size_t& made) {
    FileHandle file;
    FileIdentity identity;
    std::uint64_t size = 0;
    made = 0;
    if (const FsResult code = fs_.openHostFile(append.file, OpenMode::readWrite, file);
        code != FailureCode::none) {
        return isGone(code) ? FsResult{} : code;
    }
    if (const FsResult code = fs_.identityOf(file, identity); code != FailureCode::none) {
        return code;
    }
    if (const FsResult code = fs_.length(file, size); code != FailureCode::none) {
        return code;
    }
    if (identity != append.identity || size < append.lengthBefore) {
        return fs_.close(file);
    }
    FsResult code =
        fs_.writeAt(file, append.writtenFrom, append.overwritten.data(), append.overwritten.size());
    if (code == FailureCode::none) {
        code = fs_.truncate(file, append.lengthBefore);
    }
    for (std::size_t i = 0; code == FailureCode::none && i < placed && i < append.writes.size();
         ++i) {
        const JournalWrite& write = append.writes[i];
        code = fs_.writeAt(file, write.offset, write.bytes.data(), write.bytes.size());
        made += code == FailureCode::none ? 1 : 0;
    }
    if (code == FailureCode::none) {
        code = fs_.flush(file);
    }
    if (code != FailureCode::none) {
        return code;
    }
    return fs_.close(file);
}

}  // namespace velkor
