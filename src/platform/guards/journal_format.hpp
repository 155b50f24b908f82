#pragma once
// The bytes of the run's journal: a header line, then the records of one generation, each
// under a check of its own. The generation's first record begins it: the report and the
// log as they stood before any of its entries were written. One record follows for each
// batch of replacements whose sizes are not yet known to be on the disk: where its
// bodies and their entries go, never the bytes of a body or an entry. A record is written
// and flushed before any body of its batch is renamed, so a record torn by a kill or a
// power cut promises nothing: reading stops at the first record that does not check, or
// that is not of the generation begun. The format is in doc/formats.md.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_handle.hpp"

namespace velkor {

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

// An entry of a journal of the version before: its bytes, written again by a later run.
struct JournalWrite {
    std::uint64_t offset = 0;
    std::string bytes;
    bool operator==(const JournalWrite&) const = default;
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
    // A journal of the version before: the entries' bytes, and the end mark they wrote
    // over; entries and the tail are empty.
    std::uint64_t writtenFrom = 0;
    std::string overwritten;
    std::vector<JournalWrite> writes;
    bool operator==(const JournalAppend&) const = default;
};

struct JournalBatch {
    std::uint64_t generation = 0;
    std::vector<JournalIntent> intents;
    std::vector<JournalAppend> appends;
    bool operator==(const JournalBatch&) const = default;
};

// The record that begins a generation.
struct JournalBegin {
    std::uint64_t generation = 0;
    std::vector<JournalFileState> files;
    bool operator==(const JournalBegin&) const = default;
};

struct JournalRecord {
    bool begins = false;  // the begin record, else a batch's
    JournalBegin begin;
    JournalBatch batch;
    bool operator==(const JournalRecord&) const = default;
};

// The header line.
std::string journalHeader();
// A generation's first record, to be written right after the header.
std::string encodeJournalBegin(const JournalBegin& begin);
// One batch's record, to be appended after the records before it in its generation.
std::string encodeJournalBatch(const JournalBatch& batch);

enum class JournalState {
    foreign,  // plainly not this program's journal
    torn,     // this program's, but cut short or zeroed before its header was whole
    idle,     // a whole header, with the records that check (none, or some)
};
// What the bytes of a journal file hold: every record that checks, up to the first one
// that does not. A journal of an earlier version reads as its batches.
JournalState decodeJournal(std::string_view bytes, std::vector<JournalRecord>& records);

// The same in steps, for a reader that takes a journal's records one at a time.
// The header the bytes begin with and its length.
struct JournalHead {
    enum Version { current, second, first, none } version = none;
    std::size_t length = 0;
};
JournalHead journalHeadOf(std::string_view bytes);
// Of the whole bytes of a journal file with no header: torn or foreign.
JournalState journalStateOfHeadless(std::string_view bytes);
// Where a reader of this version's records stands: a batch's record is taken only after
// the begin record, and only of the generation it began.
struct JournalReading {
    bool begun = false;
    std::uint64_t generation = 0;
};
// The record at the front of bytes, when it is whole, checks and follows the records
// read before it: bytes is left after it. False when it is not (yet) whole, does not
// check or does not follow. The version before's records are batches without a
// generation.
bool decodeJournalRecord(std::string_view& bytes, JournalHead::Version version,
                         JournalReading& reading, JournalRecord& record);

}  // namespace velkor
