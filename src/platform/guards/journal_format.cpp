#include "platform/guards/journal_format.hpp"

#include <array>

#include "platform/guards/journal_fields.hpp"

namespace velkor {

namespace {

using namespace journal_fields;

constexpr int currentVersion = 4;
constexpr std::string_view header = "VELKOR JOURNAL 4\n";
constexpr std::string_view scanMark = "scan ";
// No run has more configurations than a command line can name, nor more stretches of
// one configuration than runs cut short; these bounds are far above either.
constexpr std::uint64_t maxConfigurations = 4096;
constexpr std::uint64_t maxStretches = 4096;

// Each version this program has written: which reader takes its records.
struct KnownVersion {
    std::string_view header;
    JournalHead::Version version;
    int number;
};
constexpr std::array<KnownVersion, 4> knownVersions = {{
    {header, JournalHead::Version::current, currentVersion},
    {"VELKOR JOURNAL 3\n", JournalHead::Version::third, 3},
    {"VELKOR JOURNAL 2\n", JournalHead::Version::retired, 2},
    {"VELKOR JOURNAL 1\n", JournalHead::Version::retired, 1},
}};

void putProgress(std::string& out, const JournalProgress& progress) {
    out += scanMark;
    putNumberField(out, progress.inHand);
    putNumberField(out, progress.scans.size());
    for (const JournalScan& scan : progress.scans) {
        putNumberField(out, scan.configIndex);
        putField(out, scan.configPath);
        putNumberField(out, scan.lastMsgBits);
        putNumberField(out, scan.done.size());
        for (const JournalStretch& stretch : scan.done) {
            putNumberField(out, stretch.top);
            putNumberField(out, stretch.msgNumber);
            putNumberField(out, stretch.section);
        }
    }
    putNumberField(out, progress.failed.size());
    for (const std::uint64_t index : progress.failed) {
        putNumberField(out, index);
    }
    out += '\n';
}

bool takeScan(FieldReader& in, JournalScan& scan) {
    std::uint64_t stretches = 0;
    if (!(in.number(scan.configIndex) && in.field(scan.configPath) && in.number(scan.lastMsgBits) &&
          in.number(stretches) && stretches <= maxStretches)) {
        return false;
    }
    for (std::uint64_t i = 0; i < stretches; ++i) {
        JournalStretch stretch;
        if (!in.number(stretch.top) || !in.number(stretch.msgNumber) ||
            !in.number(stretch.section)) {
            return false;
        }
        scan.done.push_back(stretch);
    }
    return true;
}

bool takeProgress(FieldReader& in, JournalProgress& progress) {
    std::uint64_t scans = 0;
    if (!(in.mark(scanMark) && in.number(progress.inHand) && in.number(scans) &&
          scans <= maxConfigurations)) {
        return false;
    }
    for (std::uint64_t i = 0; i < scans; ++i) {
        JournalScan scan;
        if (!takeScan(in, scan)) {
            return false;
        }
        progress.scans.push_back(std::move(scan));
    }
    std::uint64_t failed = 0;
    if (!in.number(failed) || failed > maxConfigurations) {
        return false;
    }
    for (std::uint64_t i = 0; i < failed; ++i) {
        std::uint64_t index = 0;
        if (!in.number(index)) {
            return false;
        }
        progress.failed.push_back(index);
    }
    return in.mark("\n");
}

void putIntent(std::string& out, const JournalIntent& before, const JournalIntent& intent) {
    putIntentFields(out, before, intent);
    putNumberField(out, intent.msgNumber);
    putNumberField(out, intent.section);
    out += '\n';
}

bool takeIntent(FieldReader& in, const JournalIntent& before, JournalIntent& intent) {
    return takeIntentFields(in, before, intent) && in.number(intent.msgNumber) &&
           in.number(intent.section) && in.mark("\n");
}

bool decodeBegin(std::string_view& bytes, JournalBegin& begin) {
    FieldReader in(bytes);
    return takeBeginFields(in, begin) && takeProgress(in, begin.progress) && takeCheck(bytes, in);
}

bool decodeBatch(std::string_view& bytes, JournalBatch& batch) {
    FieldReader in(bytes);
    std::uint64_t intents = 0;
    std::uint64_t appends = 0;
    if (!(in.mark(batchMark) && in.number(batch.generation) && in.number(intents) &&
          in.number(appends) && in.mark("\n")) ||
        intents > maxBatchBodies || appends > maxEntryFiles || !takeProgress(in, batch.progress)) {
        return false;
    }
    JournalIntent before;
    for (std::uint64_t i = 0; i < intents; ++i) {
        JournalIntent intent;
        if (!takeIntent(in, before, intent)) {
            return false;
        }
        before = intent;
        batch.intents.push_back(std::move(intent));
    }
    for (std::uint64_t i = 0; i < appends; ++i) {
        JournalAppend append;
        if (!takeAppend(in, append) || append.entries.size() > intents) {
            return false;
        }
        batch.appends.push_back(std::move(append));
    }
    return takeCheck(bytes, in);
}

// Bytes that only a journal of this program cut short can be: nothing, zeros where a
// power cut lost the data of a length it kept, or the start of a header.
bool isTornStart(std::string_view bytes) {
    const std::size_t end = bytes.find_last_not_of('\0');
    const std::string_view kept = end == std::string_view::npos ? "" : bytes.substr(0, end + 1);
    for (const KnownVersion& known : knownVersions) {
        if (known.header.starts_with(kept)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string journalHeader() {
    return std::string(header);
}

std::string encodeJournalBegin(const JournalBegin& begin) {
    std::string bytes(beginMark);
    putNumberField(bytes, begin.generation);
    putNumberField(bytes, begin.files.size());
    bytes += '\n';
    for (const JournalFileState& state : begin.files) {
        putFileState(bytes, state);
    }
    putProgress(bytes, begin.progress);
    putCheck(bytes);
    return bytes;
}

std::string encodeJournalBatch(const JournalBatch& batch) {
    std::string bytes(batchMark);
    putNumberField(bytes, batch.generation);
    putNumberField(bytes, batch.intents.size());
    putNumberField(bytes, batch.appends.size());
    bytes += '\n';
    putProgress(bytes, batch.progress);
    JournalIntent before;
    for (const JournalIntent& intent : batch.intents) {
        putIntent(bytes, before, intent);
        before = intent;
    }
    for (const JournalAppend& append : batch.appends) {
        putAppend(bytes, append);
    }
    putCheck(bytes);
    return bytes;
}

bool decodeCurrentRecord(std::string_view& bytes, JournalReading& reading, JournalRecord& record) {
    return decodeRecordWith(bytes, reading, record, decodeBegin, decodeBatch);
}

bool decodeJournalRecord(std::string_view& bytes, JournalHead::Version version,
                         JournalReading& reading, JournalRecord& record) {
    switch (version) {
        case JournalHead::Version::current:
            return decodeCurrentRecord(bytes, reading, record);
        case JournalHead::Version::third:
            return decodeThirdVersionRecord(bytes, reading, record);
        case JournalHead::Version::retired:
        case JournalHead::Version::none:
            return false;
    }
    return false;
}

JournalHead journalHeadOf(std::string_view bytes) {
    for (const KnownVersion& known : knownVersions) {
        if (bytes.starts_with(known.header)) {
            return JournalHead{known.version, known.header.size(), known.number};
        }
    }
    return JournalHead{};
}

JournalState journalStateOfHeadless(std::string_view bytes) {
    return isTornStart(bytes) ? JournalState::torn : JournalState::foreign;
}

}  // namespace velkor
