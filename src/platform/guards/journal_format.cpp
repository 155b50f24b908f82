#include "platform/guards/journal_format.hpp"

#include <algorithm>
#include <charconv>

namespace velkor {

namespace {

constexpr std::string_view header = "VELKOR JOURNAL 3\n";
// The journal of the version before: batch records with their entries' bytes, in one
// sequence without generations.
constexpr std::string_view secondHeader = "VELKOR JOURNAL 2\n";
// The journal of the first version: its intent lines under one check, no entries.
constexpr std::string_view firstHeader = "VELKOR JOURNAL 1\n";
constexpr std::string_view beginMark = "begin ";
constexpr std::string_view fileMark = "file ";
constexpr std::string_view batchMark = "batch ";
constexpr std::string_view intentMark = "intent ";
constexpr std::string_view appendMark = "append ";
constexpr std::string_view checkMark = "check ";
// No batch of this program has more bodies (--batch=4096 at most), nor entries in more
// files (the report and the log). The parts of a record are taken one by one as they are
// read, so that what a record declares sets nothing aside.
constexpr std::uint64_t maxIntents = 4096;
constexpr std::uint64_t maxAppends = 2;

std::uint64_t checksum(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string hexOf(std::uint64_t value) {
    char text[17] = {};
    const auto end = std::to_chars(text, text + 16, value, 16).ptr;
    return std::string(text, end);
}

// A field as its length, a colon and its bytes, so that any bytes of a path fit.
void putField(std::string& out, std::string_view field) {
    char length[24];
    const auto end = std::to_chars(length, length + sizeof length, field.size()).ptr;
    out.append(length, end);
    out += ':';
    out += field;
    out += ' ';
}

// A number as a field: its decimal digits.
void putNumberField(std::string& out, std::uint64_t number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    putField(out, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

std::size_t sharedPrefix(std::string_view a, std::string_view b) {
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                                    a.begin());
}

// A path as the length it shares with the one before it in the record and the rest: a
// batch's paths differ in a few characters.
void putPathAfter(std::string& out, std::string_view before, std::string_view path) {
    const std::size_t shared = sharedPrefix(before, path);
    putNumberField(out, shared);
    putField(out, path.substr(shared));
}

// Digits as the journal writes a number: no leading zero but in "0" itself, so that every
// record read has the one spelling its encoding gives.
bool canonicalDigits(std::string_view digits) {
    return !digits.empty() && (digits.size() == 1 || digits.front() != '0');
}

// Reads the fields of a record off the front of its bytes.
class FieldReader {
public:
    explicit FieldReader(std::string_view bytes) : in_(bytes) {}

    bool mark(std::string_view mark) {
        if (!in_.starts_with(mark)) {
            return false;
        }
        in_.remove_prefix(mark.size());
        return true;
    }
    bool field(std::string& out) {
        std::size_t length = 0;
        const auto [end, error] = std::from_chars(in_.data(), in_.data() + in_.size(), length);
        const std::size_t digits = static_cast<std::size_t>(end - in_.data());
        if (error != std::errc() || !canonicalDigits(in_.substr(0, digits)) ||
            digits >= in_.size() || in_[digits] != ':' || in_.size() - digits - 1 < length + 1 ||
            in_[digits + 1 + length] != ' ') {
            return false;
        }
        out.assign(in_.substr(digits + 1, length));
        in_.remove_prefix(digits + 2 + length);
        return true;
    }
    bool number(std::uint64_t& value) {
        std::string text;
        if (!field(text)) {
            return false;
        }
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size() && canonicalDigits(text);
    }
    bool identity(FileIdentity& identity) {
        return number(identity.device) && number(identity.inode);
    }
    // A path written by putPathAfter: only as it spells it, the longest prefix shared.
    bool pathAfter(std::string_view before, std::string& path) {
        std::uint64_t shared = 0;
        std::string rest;
        if (!number(shared) || shared > before.size() || !field(rest)) {
            return false;
        }
        path.assign(before.substr(0, shared));
        path += rest;
        return sharedPrefix(before, path) == shared;
    }
    std::string_view rest() const { return in_; }

private:
    std::string_view in_;
};

// The record's check line after its bytes; bytes is left after it.
void putCheck(std::string& record) {
    const std::uint64_t check = checksum(record);
    record += checkMark;
    record += hexOf(check);
    record += '\n';
}

bool takeCheck(std::string_view& bytes, FieldReader& in) {
    const std::size_t recordLength = bytes.size() - in.rest().size();
    if (!in.mark(checkMark)) {
        return false;
    }
    const std::string expected = hexOf(checksum(bytes.substr(0, recordLength))) + "\n";
    if (!in.rest().starts_with(expected)) {
        return false;
    }
    bytes = in.rest().substr(expected.size());
    return true;
}

// An intent line of the versions before, every path whole.
bool takeWholeIntent(FieldReader& in, JournalIntent& intent) {
    return in.mark(intentMark) && in.field(intent.target) && in.identity(intent.identity) &&
           in.field(intent.temp) && in.field(intent.patchFile) && in.number(intent.patchOffset) &&
           in.field(intent.patch) && in.number(intent.guardOffset) && in.field(intent.guard) &&
           in.mark("\n");
}

void putIntent(std::string& out, const JournalIntent& before, const JournalIntent& intent) {
    out += intentMark;
    putPathAfter(out, before.target, intent.target);
    putNumberField(out, intent.identity.device);
    putNumberField(out, intent.identity.inode);
    putPathAfter(out, before.temp, intent.temp);
    putPathAfter(out, before.patchFile, intent.patchFile);
    putNumberField(out, intent.patchOffset);
    putField(out, intent.patch);
    putNumberField(out, intent.guardOffset);
    putField(out, intent.guard);
    out += '\n';
}

bool takeIntent(FieldReader& in, const JournalIntent& before, JournalIntent& intent) {
    return in.mark(intentMark) && in.pathAfter(before.target, intent.target) &&
           in.identity(intent.identity) && in.pathAfter(before.temp, intent.temp) &&
           in.pathAfter(before.patchFile, intent.patchFile) && in.number(intent.patchOffset) &&
           in.field(intent.patch) && in.number(intent.guardOffset) && in.field(intent.guard) &&
           in.mark("\n");
}

void putAppend(std::string& out, const JournalAppend& append) {
    out += appendMark;
    putField(out, append.file);
    putNumberField(out, append.identity.device);
    putNumberField(out, append.identity.inode);
    putNumberField(out, append.lengthBefore);
    putNumberField(out, append.entries.size());
    for (const JournalEntry& entry : append.entries) {
        putNumberField(out, entry.offset);
        putNumberField(out, entry.lengthAfter);
        putField(out, entry.overwritten);
    }
    putNumberField(out, append.tailFrom);
    putField(out, append.tail);
    out += '\n';
}

bool takeAppend(FieldReader& in, JournalAppend& append) {
    std::uint64_t entries = 0;
    if (!(in.mark(appendMark) && in.field(append.file) && in.identity(append.identity) &&
          in.number(append.lengthBefore) && in.number(entries) && entries <= maxIntents)) {
        return false;
    }
    for (std::uint64_t i = 0; i < entries; ++i) {
        JournalEntry entry;
        if (!in.number(entry.offset) || !in.number(entry.lengthAfter) ||
            !in.field(entry.overwritten)) {
            return false;
        }
        append.entries.push_back(std::move(entry));
    }
    return in.number(append.tailFrom) && in.field(append.tail) && in.mark("\n");
}

bool takeSecondAppend(FieldReader& in, JournalAppend& append) {
    std::uint64_t writes = 0;
    if (!(in.mark(appendMark) && in.field(append.file) && in.identity(append.identity) &&
          in.number(append.lengthBefore) && in.number(append.writtenFrom) &&
          in.field(append.overwritten) && in.number(writes) && writes <= maxIntents)) {
        return false;
    }
    for (std::uint64_t i = 0; i < writes; ++i) {
        JournalWrite write;
        if (!in.number(write.offset) || !in.field(write.bytes)) {
            return false;
        }
        append.writes.push_back(std::move(write));
    }
    return in.mark("\n");
}

void putFileState(std::string& out, const JournalFileState& state) {
    out += fileMark;
    putField(out, state.file);
    putNumberField(out, state.identity.device);
    putNumberField(out, state.identity.inode);
    putNumberField(out, state.length);
    putNumberField(out, state.tailFrom);
    putField(out, state.tail);
    out += '\n';
}

bool takeFileState(FieldReader& in, JournalFileState& state) {
    return in.mark(fileMark) && in.field(state.file) && in.identity(state.identity) &&
           in.number(state.length) && in.number(state.tailFrom) && in.field(state.tail) &&
           in.mark("\n");
}

bool decodeBegin(std::string_view& bytes, JournalBegin& begin) {
    FieldReader in(bytes);
    std::uint64_t files = 0;
    if (!(in.mark(beginMark) && in.number(begin.generation) && in.number(files) && in.mark("\n")) ||
        files > maxAppends) {
        return false;
    }
    for (std::uint64_t i = 0; i < files; ++i) {
        JournalFileState state;
        if (!takeFileState(in, state)) {
            return false;
        }
        begin.files.push_back(std::move(state));
    }
    return takeCheck(bytes, in);
}

bool decodeBatch(std::string_view& bytes, bool second, JournalBatch& batch) {
    FieldReader in(bytes);
    std::uint64_t intents = 0;
    std::uint64_t appends = 0;
    if (!in.mark(batchMark) || (!second && !in.number(batch.generation)) ||
        !(in.number(intents) && in.number(appends) && in.mark("\n")) || intents > maxIntents ||
        appends > maxAppends) {
        return false;
    }
    JournalIntent before;
    for (std::uint64_t i = 0; i < intents; ++i) {
        JournalIntent intent;
        if (!(second ? takeWholeIntent(in, intent) : takeIntent(in, before, intent))) {
            return false;
        }
        before = intent;
        batch.intents.push_back(std::move(intent));
    }
    for (std::uint64_t i = 0; i < appends; ++i) {
        JournalAppend append;
        if (second ? !takeSecondAppend(in, append) || append.writes.size() != intents
                   : !takeAppend(in, append) || append.entries.size() > intents) {
            return false;
        }
        batch.appends.push_back(std::move(append));
    }
    return takeCheck(bytes, in);
}

// The first version: intent lines up to one check line that checks them all.
void decodeFirstVersion(std::string_view bytes, std::vector<JournalRecord>& records) {
    const std::size_t checkAt = bytes.rfind(checkMark);
    if (checkAt == std::string_view::npos || (checkAt > 0 && bytes[checkAt - 1] != '\n')) {
        return;
    }
    const std::string_view lines = bytes.substr(0, checkAt);
    if (bytes.substr(checkAt) != std::string(checkMark) + hexOf(checksum(lines)) + "\n") {
        return;
    }
    JournalRecord record;
    for (FieldReader in(lines); !in.rest().empty();) {
        JournalIntent intent;
        if (!takeWholeIntent(in, intent)) {
            return;
        }
        record.batch.intents.push_back(std::move(intent));
    }
    if (!record.batch.intents.empty()) {
        records.push_back(std::move(record));
    }
}

// Bytes that only a journal of this program cut short can be: nothing, zeros where a
// power cut lost the data of a length it kept, or the start of a header.
bool isTornStart(std::string_view bytes) {
    const std::size_t end = bytes.find_last_not_of('\0');
    const std::string_view kept = end == std::string_view::npos ? "" : bytes.substr(0, end + 1);
    return header.starts_with(kept) || secondHeader.starts_with(kept) ||
           firstHeader.starts_with(kept);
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
    putCheck(bytes);
    return bytes;
}

std::string encodeJournalBatch(const JournalBatch& batch) {
    std::string bytes(batchMark);
    putNumberField(bytes, batch.generation);
    putNumberField(bytes, batch.intents.size());
    putNumberField(bytes, batch.appends.size());
    bytes += '\n';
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

bool decodeJournalRecord(std::string_view& bytes, JournalHead::Version version,
                         JournalReading& reading, JournalRecord& record) {
    record = {};
    if (version == JournalHead::second) {
        return decodeBatch(bytes, true, record.batch);
    }
    std::string_view rest = bytes;
    if (!reading.begun) {
        record.begins = true;
        if (!decodeBegin(rest, record.begin)) {
            return false;
        }
        reading = JournalReading{true, record.begin.generation};
    } else if (!decodeBatch(rest, false, record.batch) ||
               record.batch.generation != reading.generation) {
        return false;
    }
    bytes = rest;
    return true;
}

JournalHead journalHeadOf(std::string_view bytes) {
    for (const auto& [text, version] :
         {std::pair{header, JournalHead::current}, std::pair{secondHeader, JournalHead::second},
          std::pair{firstHeader, JournalHead::first}}) {
        if (bytes.starts_with(text)) {
            return JournalHead{version, text.size()};
        }
    }
    return JournalHead{JournalHead::none, 0};
}

JournalState journalStateOfHeadless(std::string_view bytes) {
    return isTornStart(bytes) ? JournalState::torn : JournalState::foreign;
}

JournalState decodeJournal(std::string_view bytes, std::vector<JournalRecord>& records) {
    records.clear();
    const JournalHead head = journalHeadOf(bytes);
    if (head.version == JournalHead::none) {
        return journalStateOfHeadless(bytes);
    }
    bytes.remove_prefix(head.length);
    if (head.version == JournalHead::first) {
        decodeFirstVersion(bytes, records);
        return JournalState::idle;
    }
    JournalReading reading;
    for (JournalRecord record; decodeJournalRecord(bytes, head.version, reading, record);) {
        records.push_back(std::move(record));
    }
    return JournalState::idle;
}

}  // namespace velkor
