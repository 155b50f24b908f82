#pragma once
// The bytes of the run's journal: a header line, then the records of one generation, each
// under a check of its own. The generation's first record begins it: the report and the
// log as they stood before any of its entries were written. One record follows for each
// batch of replacements whose sizes are not yet known to be on the disk: where its
// bodies and their entries go, never the bytes of a body or an entry. Each record also
// says how far the scan of the configuration in hand had come, so that the next run goes
// on from there. A record is written and flushed before any body of its batch is
// renamed, so a record torn by a kill or a power cut promises nothing: reading stops at
// the first record that does not check, or that is not of the generation begun. The
// format is in doc/formats.md; this version's records are read here, the version
// before's in journal_format_v3.cpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/files/file_handle.hpp"

namespace velkor {

// The most bodies a batch puts in place together (--batch), and so the most intents a
// record holds.
inline constexpr std::size_t maxBatchBodies = 4096;
// The most files a batch's entries go to: the report and the log.
inline constexpr std::size_t maxEntryFiles = 2;

// One body of a batch: the replacement renamed onto target, and the size write that
// follows once it is in place.
struct JournalIntent {
    std::string target;     // host path the replacement is renamed onto
    FileIdentity identity;  // the replacement's, which the target has once renamed
    std::string temp;       // host path of the replacement before the rename
    std::string patchFile;  // host path of the file the size goes to (the message index)
    std::uint64_t patchOffset = 0;
    std::string patch;
    // The bytes the file must still hold at guardOffset for a later run to make the
    // write: the record's message number, so that a record the BBS has moved meanwhile
    // keeps its own size.
    std::uint64_t guardOffset = 0;
    std::string guard;
    // The hand-over it was stripped for: the message number and the search section
    // (from 1). None in a journal of the version before.
    std::uint64_t msgNumber = 0;
    std::uint64_t section = 0;
    bool operator==(const JournalIntent&) const = default;
};

// What a file that entries are appended to is, as far as the next append depends on it:
// which file, its length, and its bytes from where the next entry begins (an end-of-file
// mark among its last bytes, else its end) to its end.
struct JournalFileState {
    std::string file;  // host path
    FileIdentity identity;
    std::uint64_t length = 0;
    std::uint64_t tailFrom = 0;
    std::string tail;  // the bytes from tailFrom to length
    bool operator==(const JournalFileState&) const = default;
};

// Where one body's entry went in a file: where it begins, the file's length after it, and
// the bytes it wrote over (from where it begins to the file's end before it).
struct JournalEntry {
    std::uint64_t offset = 0;
    std::uint64_t lengthAfter = 0;
    std::string overwritten;
    bool operator==(const JournalEntry&) const = default;
};

// The entries of a batch in one file (the report or the log), one for each of the first
// intents of the batch: a later run cuts the file back to the end of the entries of the
// bodies in place, putting back what later entries wrote over.
struct JournalAppend {
    std::string file;  // host path
    FileIdentity identity;
    std::uint64_t lengthBefore = 0;
    std::vector<JournalEntry> entries;
    // The file after the entries: where the next batch's entries begin, and the bytes
    // from there to its end.
    std::uint64_t tailFrom = 0;
    std::string tail;
    bool operator==(const JournalAppend&) const = default;
};

// A stretch of one configuration's scan that a run has done: every record from the
// message numbered top down to the hand-over of message msgNumber for its section
// section was judged, and each message it selected put in place. Section 0: the scan
// has begun at top and put nothing in place yet.
struct JournalStretch {
    std::uint64_t top = 0;
    std::uint64_t msgNumber = 0;
    std::uint64_t section = 0;
    bool operator==(const JournalStretch&) const = default;
};

// How far the runs have come in the scan of one configuration not yet rewritten: its
// place on the command line (from 1), its path, the LAST_MSG it was read with (the bits
// of the number), and the stretches of its scan done (those of runs cut short first).
struct JournalScan {
    std::uint64_t configIndex = 0;
    std::string configPath;
    std::uint64_t lastMsgBits = 0;
    std::vector<JournalStretch> done;
    bool operator==(const JournalScan&) const = default;
};

// Where the run stands in its configurations: the one in hand (0 when none is, as when
// the run has come to its end), the scans begun and not finished (the one in hand last,
// those a run cut short had begun and this one has not reached yet before it), and the
// configurations ended with a failure.
struct JournalProgress {
    std::uint64_t inHand = 0;
    std::vector<JournalScan> scans;
    std::vector<std::uint64_t> failed;
    bool operator==(const JournalProgress&) const = default;
};

struct JournalBatch {
    std::uint64_t generation = 0;
    JournalProgress progress;  // as it stood before the batch's bodies
    std::vector<JournalIntent> intents;
    std::vector<JournalAppend> appends;
    bool operator==(const JournalBatch&) const = default;
};

// The record that begins a generation.
struct JournalBegin {
    std::uint64_t generation = 0;
    std::vector<JournalFileState> files;
    JournalProgress progress;
    bool operator==(const JournalBegin&) const = default;
};

using JournalRecord = std::variant<JournalBegin, JournalBatch>;

// The header line.
std::string journalHeader();
// A generation's first record, to be written right after the header.
std::string encodeJournalBegin(const JournalBegin& begin);
// One batch's record, to be appended after the records before it in its generation.
std::string encodeJournalBatch(const JournalBatch& batch);

enum class JournalState {
    foreign,  // plainly not this program's journal
    torn,     // this program's, but cut short or zeroed before its header was whole
    retired,  // this program's, of a version no longer read
    idle,     // a whole header, with the records that check (none, or some)
};

// The header the bytes begin with: which version wrote them, and the header's length.
struct JournalHead {
    enum class Version { current, third, retired, none };
    Version version = Version::none;
    std::size_t length = 0;
    int number = 0;  // the version's number in the header
};
JournalHead journalHeadOf(std::string_view bytes);
// Of the whole bytes of a journal file with no header: torn or foreign.
JournalState journalStateOfHeadless(std::string_view bytes);

// Where a reader of records stands: a batch's record is taken only after the begin
// record, and only of the generation it began.
struct JournalReading {
    bool begun = false;
    std::uint64_t generation = 0;
};
// The record at the front of bytes, when it is whole, checks and follows the records
// read before it: bytes is left after it. False when it is not (yet) whole, does not
// check or does not follow. Each version that is read has its reader; a retired one
// reads no record.
bool decodeJournalRecord(std::string_view& bytes, JournalHead::Version version,
                         JournalReading& reading, JournalRecord& record);
// This version's records, and the version before's (journal_format_v3.cpp).
bool decodeCurrentRecord(std::string_view& bytes, JournalReading& reading, JournalRecord& record);
bool decodeThirdVersionRecord(std::string_view& bytes, JournalReading& reading,
                              JournalRecord& record);

}  // namespace velkor
