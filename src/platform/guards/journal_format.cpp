#include "platform/guards/journal_format.hpp"

#include <charconv>

namespace velkor {

namespace {

constexpr std::string_view header = "VELKOR JOURNAL 2\n";
// The journal of the version before: its intent lines under one check, no entries.
constexpr std::string_view firstHeader = "VELKOR JOURNAL 1\n";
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
    std::string_view rest() const { return in_; }

private:
    std::string_view in_;
};

void putIntent(std::string& out, const JournalIntent& intent) {
    out += intentMark;
    putField(out, intent.target);
    putNumberField(out, intent.identity.device);
    putNumberField(out, intent.identity.inode);
    putField(out, intent.temp);
    putField(out, intent.patchFile);
    putNumberField(out, intent.patchOffset);
    putField(out, intent.patch);
    putNumberField(out, intent.guardOffset);
    putField(out, intent.guard);
    out += '\n';
}

bool takeIntent(FieldReader& in, JournalIntent& intent) {
    return in.mark(intentMark) && in.field(intent.target) && in.identity(intent.identity) &&
           in.field(intent.temp) && in.field(intent.patchFile) && in.number(intent.patchOffset) &&
           in.field(intent.patch) && in.number(intent.guardOffset) && in.field(intent.guard) &&
           in.mark("\n");
}

void putAppend(std::string& out, const JournalAppend& append) {
    out += appendMark;
    putField(out, append.file);
    putNumberField(out, append.identity.device);
    putNumberField(out, append.identity.inode);
    putNumberField(out, append.lengthBefore);
    putNumberField(out, append.writtenFrom);
    putField(out, append.overwritten);
    putNumberField(out, append.writes.size());
    for (const JournalWrite& write : append.writes) {
        putNumberField(out, write.offset);
        putField(out, write.bytes);
    }
    out += '\n';
}

bool takeAppend(FieldReader& in, JournalAppend& append) {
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

}  // namespace

bool decodeJournalBatch(std::string_view& bytes, JournalBatch& batch) {
    batch = {};
    FieldReader in(bytes);
    std::uint64_t intents = 0;
    std::uint64_t appends = 0;
    if (!(in.mark(batchMark) && in.number(intents) && in.number(appends) && in.mark("\n")) ||
        intents > maxIntents || appends > maxAppends) {
        return false;
    }
    for (std::uint64_t i = 0; i < intents; ++i) {
        JournalIntent intent;
        if (!takeIntent(in, intent)) {
            return false;
        }
        batch.intents.push_back(std::move(intent));
    }
    for (std::uint64_t i = 0; i < appends; ++i) {
        JournalAppend append;
        if (!takeAppend(in, append) || append.writes.size() != batch.intents.size()) {
            return false;
        }
        batch.appends.push_back(std::move(append));
    }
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

namespace {

// The version before: intent lines up to one check line that checks them all.
JournalState decodeFirstVersion(std::string_view bytes, std::vector<JournalBatch>& batches) {
    const std::size_t checkAt = bytes.rfind(checkMark);
    if (checkAt == std::string_view::npos || (checkAt > 0 && bytes[checkAt - 1] != '\n')) {
        return JournalState::idle;
    }
    const std::string_view lines = bytes.substr(0, checkAt);
    if (bytes.substr(checkAt) != std::string(checkMark) + hexOf(checksum(lines)) + "\n") {
        return JournalState::idle;
    }
    JournalBatch batch;
    for (FieldReader in(lines); !in.rest().empty();) {
        JournalIntent intent;
        if (!takeIntent(in, intent)) {
            return JournalState::idle;
        }
        batch.intents.push_back(std::move(intent));
    }
    if (!batch.intents.empty()) {
        batches.push_back(std::move(batch));
    }
    return JournalState::idle;
}

// Bytes that only a journal of this program cut short can be: nothing, zeros where a
// power cut lost the data of a length it kept, or the start of a header.
bool isTornStart(std::string_view bytes) {
    const std::size_t end = bytes.find_last_not_of('\0');
    const std::string_view kept = end == std::string_view::npos ? "" : bytes.substr(0, end + 1);
    return header.starts_with(kept) || firstHeader.starts_with(kept);
}

}  // namespace

std::string journalHeader() {
    return std::string(header);
}

std::string encodeJournalBatch(const JournalBatch& batch) {
    std::string bytes(batchMark);
    putNumberField(bytes, batch.intents.size());
    putNumberField(bytes, batch.appends.size());
    bytes += '\n';
    for (const JournalIntent& intent : batch.intents) {
        putIntent(bytes, intent);
    }
    for (const JournalAppend& append : batch.appends) {
        putAppend(bytes, append);
    }
    const std::uint64_t check = checksum(bytes);
    bytes += checkMark;
    bytes += hexOf(check);
    bytes += '\n';
    return bytes;
}

JournalHead journalHeadOf(std::string_view bytes) {
    if (bytes.starts_with(header)) {
        return JournalHead{JournalHead::current, header.size()};
    }
    if (bytes.starts_with(firstHeader)) {
        return JournalHead{JournalHead::first, firstHeader.size()};
    }
    return JournalHead{JournalHead::none, 0};
}

JournalState journalStateOfHeadless(std::string_view bytes) {
    return isTornStart(bytes) ? JournalState::torn : JournalState::foreign;
}

JournalState decodeJournal(std::string_view bytes, std::vector<JournalBatch>& batches) {
    batches.clear();
    const JournalHead head = journalHeadOf(bytes);
    if (head.version == JournalHead::first) {
        return decodeFirstVersion(bytes.substr(head.length), batches);
    }
    if (head.version == JournalHead::none) {
        return journalStateOfHeadless(bytes);
    }
    bytes.remove_prefix(head.length);
    for (JournalBatch batch; decodeJournalBatch(bytes, batch);) {
        batches.push_back(std::move(batch));
    }
    return JournalState::idle;
}

}  // namespace velkor
