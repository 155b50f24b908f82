#pragma once
// The pieces every version of the journal is spelled with: a field as its length, a
// colon and its bytes, then a blank (so any path fits); a number as the field of its
// decimal digits, never with a leading zero but in 0; a path as the length it shares with
// the one before it and the rest; a record's check line; and the lines the versions have
// in common (a file's state, a batch's entries in one file, an intent's fields). Used by
// the readers of each version (journal_format.cpp, journal_format_v3.cpp) alone.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/guards/journal_format.hpp"

namespace velkor::journal_fields {

inline constexpr std::string_view beginMark = "begin ";
inline constexpr std::string_view fileMark = "file ";
inline constexpr std::string_view batchMark = "batch ";
inline constexpr std::string_view intentMark = "intent ";
inline constexpr std::string_view appendMark = "append ";
inline constexpr std::string_view checkMark = "check ";

void putField(std::string& out, std::string_view field);
void putNumberField(std::string& out, std::uint64_t number);
// A path as the length it shares with the one before it in the record and the rest: a
// batch's paths differ in a few characters.
void putPathAfter(std::string& out, std::string_view before, std::string_view path);
// The record's check line after its bytes.
void putCheck(std::string& record);

// Reads the fields of a record off the front of its bytes.
class FieldReader {
public:
    explicit FieldReader(std::string_view bytes) : in_(bytes) {}

    bool mark(std::string_view mark);
    bool field(std::string& out);
    bool number(std::uint64_t& value);
    bool identity(FileIdentity& identity) {
        return number(identity.device) && number(identity.inode);
    }
    // A path written by putPathAfter: only as it spells it, the longest prefix shared.
    bool pathAfter(std::string_view before, std::string& path);
    std::string_view rest() const { return in_; }

private:
    std::string_view in_;
};

// The check line that ends the record begun at bytes, where in stands; bytes is left
// after it.
bool takeCheck(std::string_view& bytes, FieldReader& in);

void putFileState(std::string& out, const JournalFileState& state);
bool takeFileState(FieldReader& in, JournalFileState& state);
// A begin record's fields as both versions have them: its generation and its entry files.
bool takeBeginFields(FieldReader& in, JournalBegin& begin);
void putAppend(std::string& out, const JournalAppend& append);
bool takeAppend(FieldReader& in, JournalAppend& append);
// An intent's fields as both versions have them, up to its own additions.
void putIntentFields(std::string& out, const JournalIntent& before, const JournalIntent& intent);
bool takeIntentFields(FieldReader& in, const JournalIntent& before, JournalIntent& intent);

// One record of a version's journal, read by that version's own readers of its begin and
// batch records: the begin record first, then the batches of its generation alone.
using BeginReader = bool (*)(std::string_view& bytes, JournalBegin& begin);
using BatchReader = bool (*)(std::string_view& bytes, JournalBatch& batch);
bool decodeRecordWith(std::string_view& bytes, JournalReading& reading, JournalRecord& record,
                      BeginReader readBegin, BatchReader readBatch);

}  // namespace velkor::journal_fields
