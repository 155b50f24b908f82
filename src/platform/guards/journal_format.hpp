#pragma once
// The bytes of the run's journal: a header line, then one record for each batch of
// replacements whose follow-ups are not yet known to be on the disk, each record under a
// check of its own. A record is appended and flushed before anything of its batch is
// written, so a record torn by a kill or a power cut promises nothing: reading stops at
// the first record that does not check. The format is in doc/formats.md.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.hpp"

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

// What the entries of one body write to a file (the report or the log).
struct JournalWrite {
    std::uint64_t offset = 0;
    std::string bytes;
    bool operator==(const JournalWrite&) const = default;
};

// The entries of a batch in one file. A later run puts the file back as it stood before
// them (its length, and the bytes before an end mark that the entries wrote over) and
// writes the entries of the bodies that are in place, so that each is there once.
struct JournalAppend {
    std::string file;  // host path
    FileIdentity identity;
    std::uint64_t lengthBefore = 0;
    std::uint64_t writtenFrom = 0;     // where the first entry begins
    std::string overwritten;           // the bytes from writtenFrom to lengthBefore
    std::vector<JournalWrite> writes;  // one for each intent of the batch, in its order
    bool operator==(const JournalAppend&) const = default;
};

struct JournalBatch {
    std::vector<JournalIntent> intents;
    std::vector<JournalAppend> appends;
    bool operator==(const JournalBatch&) const = default;
};

// The header line.
std::string journalHeader();
// One batch's record, to be appended after the header or the records before it.
std::string encodeJournalBatch(const JournalBatch& batch);

enum class JournalState {
    foreign,  // plainly not this program's journal
    torn,     // this program's, but cut short or zeroed before its header was whole
    idle,     // a whole header, with the batches that check (none, or some)
};
// What the bytes of a journal file hold: the batches of every record that checks, up to
// the first one that does not. A journal of an earlier version reads as one batch of its
// intents.
JournalState decodeJournal(std::string_view bytes, std::vector<JournalBatch>& batches);

// The same in steps, for a reader that takes a journal's records one at a time.
// The header the bytes begin with: this version's, the version before's, or none, and its
// length.
struct JournalHead {
    enum Version { current, first, none } version = none;
    std::size_t length = 0;
};
JournalHead journalHeadOf(std::string_view bytes);
// Of the whole bytes of a journal file with no header: torn or foreign.
JournalState journalStateOfHeadless(std::string_view bytes);
// The record at the front of bytes, when it is whole and checks: bytes is left after it.
// False when it is not (yet) whole or does not check.
bool decodeJournalBatch(std::string_view& bytes, JournalBatch& batch);

}  // namespace velkor
