#include "platform/guards/run_journal.hpp"

#include <algorithm>
#include <variant>

#include "platform/files/read_fully.hpp"

namespace velkor {

namespace {

// No record of this program is longer: a batch's bodies (4,096 at most) with where their
// report and log entries go, or a record of the version before with the entries' bytes.
// The reader holds one record's bytes at a time, and what it decodes of them, so that no
// journal, whatever it declares, makes it take much more.
constexpr std::size_t maxRecordBytes = 12u << 20;
constexpr std::size_t firstRead = 64u << 10;

FsResult notTrusted(const FileHandle& file, const std::string& why) {
    return FsResult(FailureCode::pathFileAccessError, HostDetail{file.hostPath(), why});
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
// begins with no header (to tell a torn journal from a foreign file).
FsResult RunJournal::readHead(JournalHead& head, std::string& whole) {
    std::string bytes(firstRead, '\0');
    std::size_t got = 0;
    if (const FsResult code = readFully(fs_, file_, 0, bytes.data(), bytes.size(), got);
        code != FailureCode::none) {
        return code;
    }
    bytes.resize(got);
    head = journalHeadOf(bytes);
    if (head.version != JournalHead::Version::none) {
        return FailureCode::none;
    }
    for (std::size_t more = got; more == firstRead && bytes.size() < maxRecordBytes;) {
        const std::size_t had = bytes.size();
        bytes.resize(had + firstRead);
        if (const FsResult code = readFully(fs_, file_, had, bytes.data() + had, firstRead, more);
            code != FailureCode::none) {
            return code;
        }
        bytes.resize(had + more);
    }
    whole = std::move(bytes);
    return FailureCode::none;
}

// The records are read a piece at a time, each read twice the size of the last while a
// record is not yet whole, so that a long record costs its length and not its square.
FsResult RunJournal::eachRecord(const JournalHead& head,
                                const std::function<FsResult(const JournalRecord&)>& use) {
    std::string buffer;
    std::size_t used = 0;  // the bytes of the buffer's records taken already
    std::uint64_t readTo = head.length;
    bool atEnd = false;
    std::size_t nextRead = firstRead;
    JournalReading reading;
    while (true) {
        std::string_view rest = std::string_view(buffer).substr(used);
        JournalRecord record;
        if (decodeJournalRecord(rest, head.version, reading, record)) {
            used = buffer.size() - rest.size();
            nextRead = firstRead;
            if (const FsResult code = use(record); code != FailureCode::none) {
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
    if (head.version == JournalHead::Version::none) {
        found.foreign = journalStateOfHeadless(whole) == JournalState::foreign;
        found.torn = !found.foreign;
        return found.foreign ? notTrusted(file_, "not this program's journal") : FsResult{};
    }
    if (head.version == JournalHead::Version::retired) {
        found.retired = head.number;
        return notTrusted(file_, "written by an older Velkor (journal version " +
                                     std::to_string(head.number) +
                                     "), which this one no "
                                     "longer reads");
    }
    const auto inScope = [&](const JournalRecord& record) {
        const std::string why = outsideScope(record, scope);
        found.untrusted = !why.empty();
        found.generation =
            std::max(found.generation,
                     std::visit([](const auto& taken) { return taken.generation; }, record));
        return why.empty() ? FsResult{} : notTrusted(file_, "its record names " + why);
    };
    JournalHeal heal(fs_, scope, found);
    const auto makeGood = [&](const JournalRecord& record) { return heal.take(record); };
    if (const FsResult code = eachRecord(head, inScope); code != FailureCode::none) {
        return code;
    }
    FsResult healed = eachRecord(head, makeGood);
    if (healed == FailureCode::none) {
        healed = heal.finish();
    }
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
    headerLength_ = header.size();
    length_ = headerLength_;
    // Beyond any generation the file held, so that no record of the last run's can be
    // taken for one of this run's where a cut left it behind the header.
    generation_ = found.generation;
    // Where the last run stood is written at once, so that this run, cut short in turn
    // before its first batch, leaves it for the next.
    if (found.progress) {
        progress_ = *found.progress;
        failedBefore_ = progress_.failed;
        if (const FsResult failure = beginAnew({}); failure != FailureCode::none) {
            return givenUp(failure, made);
        }
    }
    return FailureCode::none;
}

bool RunJournal::endedWithAFailureBefore(std::uint64_t index) const {
    return std::find(failedBefore_.begin(), failedBefore_.end(), index) != failedBefore_.end();
}

std::vector<JournalStretch> RunJournal::startConfiguration(std::uint64_t index, std::string path,
                                                           std::uint64_t lastMsgBits) {
    std::vector<JournalStretch> done;
    for (const JournalScan& scan : progress_.scans) {
        if (scan.configIndex == index && scan.configPath == path &&
            scan.lastMsgBits == lastMsgBits) {
            done = stretchesToSkip(scan.done);
        }
    }
    std::erase_if(progress_.scans,
                  [&](const JournalScan& scan) { return scan.configIndex <= index; });
    progress_.scans.push_back(JournalScan{index, std::move(path), lastMsgBits, done});
    progress_.inHand = index;
    scanning_ = false;
    return done;
}

void RunJournal::scanning(std::uint64_t top) {
    if (!scanning_ && !progress_.scans.empty()) {
        progress_.scans.back().done.push_back(JournalStretch{top, 0, 0});
        scanning_ = true;
    }
}

void RunJournal::placed(std::uint64_t msgNumber, std::uint64_t section) {
    if (scanning_) {
        progress_.scans.back().done.back().msgNumber = msgNumber;
        progress_.scans.back().done.back().section = section;
    }
}

void RunJournal::configurationFailed(std::uint64_t index) {
    progress_.failed.push_back(index);
}

bool RunJournal::describes(const std::vector<JournalFileState>& states) const {
    return begun_ && std::all_of(states.begin(), states.end(), [&](const JournalFileState& state) {
               return std::find(described_.begin(), described_.end(), state) != described_.end();
           });
}

bool RunJournal::hasRoomFor(std::size_t bytes, std::size_t limit) const {
    return length_ + bytes <= limit;
}

// The begin record is written where the header ends, over the records of the generation
// before, which were flushed with everything they promise, and flushed; the file is cut
// after it only then, so that a kill at any moment leaves a begin record that says where
// the scan has come. The new generation's number leaves none of the old records readable
// after the begin record where the cut did not reach the disk.
FsResult RunJournal::beginAnew(std::vector<JournalFileState> files) {
    if (!active()) {
        return FailureCode::none;
    }
    begun_ = false;
    batches_ = 0;
    lastRecord_ = 0;
    const JournalBegin begin{
        .generation = generation_ + 1, .files = std::move(files), .progress = progress_};
    const std::string bytes = encodeJournalBegin(begin);
    generation_ = begin.generation;
    if (const FsResult code = writeAt(headerLength_, bytes); code != FailureCode::none) {
        length_ = std::max(length_, headerLength_ + bytes.size());
        return code;
    }
    length_ = headerLength_ + bytes.size();
    if (const FsResult code = fs_.truncate(file_, length_); code != FailureCode::none) {
        return code;
    }
    described_ = begin.files;
    begun_ = true;
    return FailureCode::none;
}

std::size_t RunJournal::recordSize(JournalBatch& batch) const {
    batch.generation = generation_ + (begun_ ? 0 : 1);
    batch.progress = progress_;
    return encodeJournalBatch(batch).size();
}

FsResult RunJournal::append(JournalBatch& batch) {
    if (!active()) {
        return FailureCode::none;
    }
    if (!begun_) {
        return FsResult(FailureCode::deviceIoError,
                        HostDetail{file_.hostPath(), "a record before its generation's begin"});
    }
    batch.generation = generation_;
    batch.progress = progress_;
    lastRecord_ = length_;
    const std::string bytes = encodeJournalBatch(batch);
    if (const FsResult code = fs_.writeAt(file_, length_, bytes.data(), bytes.size());
        code != FailureCode::none) {
        dropLast();
        return code;
    }
    length_ += bytes.size();
    ++batches_;
    for (const JournalAppend& append : batch.appends) {
        std::erase_if(described_,
                      [&](const JournalFileState& state) { return state.file == append.file; });
        const std::uint64_t length =
            append.entries.empty() ? append.lengthBefore : append.entries.back().lengthAfter;
        described_.push_back(
            JournalFileState{append.file, append.identity, length, append.tailFrom, append.tail});
    }
    return FailureCode::none;
}

// Torn or not, a record that did not reach the disk promises nothing: no body of its
// batch was renamed. What its entries left is no longer described.
void RunJournal::dropLast() {
    if (!active() || lastRecord_ == 0) {
        return;
    }
    (void)fs_.truncate(file_, lastRecord_);
    length_ = lastRecord_;
    lastRecord_ = 0;
    begun_ = false;
    described_.clear();
}

// A journal kept for the next run ends with a record that no configuration is in hand:
// the run came to its end, and the next one goes over what a failure left as a new run
// does, making good only what the records promise.
void RunJournal::finish() {
    if (!active()) {
        return;
    }
    if (keep_) {
        JournalBatch ended{.generation = generation_, .progress = {}, .intents = {}, .appends = {}};
        (void)writeAt(length_, encodeJournalBatch(ended));
    }
    (void)fs_.close(file_);
    if (!keep_) {
        (void)fs_.removeHostFile(std::string(journalFileName));
    }
}

}  // namespace velkor
