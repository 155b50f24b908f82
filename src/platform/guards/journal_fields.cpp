#include "platform/guards/journal_fields.hpp"

#include <utility>

#include <algorithm>
#include <charconv>

namespace velkor::journal_fields {

namespace {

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

std::size_t sharedPrefix(std::string_view a, std::string_view b) {
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                                    a.begin());
}

// Digits as the journal writes a number: no leading zero but in "0" itself, so that every
// record read has the one spelling its encoding gives.
bool canonicalDigits(std::string_view digits) {
    return !digits.empty() && (digits.size() == 1 || digits.front() != '0');
}

}  // namespace

void putField(std::string& out, std::string_view field) {
    char length[24];
    const auto end = std::to_chars(length, length + sizeof length, field.size()).ptr;
    out.append(length, end);
    out += ':';
    out += field;
    out += ' ';
}

void putNumberField(std::string& out, std::uint64_t number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    putField(out, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void putPathAfter(std::string& out, std::string_view before, std::string_view path) {
    const std::size_t shared = sharedPrefix(before, path);
    putNumberField(out, shared);
    putField(out, path.substr(shared));
}

void putCheck(std::string& record) {
    const std::uint64_t check = checksum(record);
    record += checkMark;
    record += hexOf(check);
    record += '\n';
}

bool FieldReader::mark(std::string_view mark) {
    if (!in_.starts_with(mark)) {
        return false;
    }
    in_.remove_prefix(mark.size());
    return true;
}

bool FieldReader::field(std::string& out) {
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(in_.data(), in_.data() + in_.size(), length);
    const std::size_t digits = static_cast<std::size_t>(end - in_.data());
    if (error != std::errc() || !canonicalDigits(in_.substr(0, digits)) || digits >= in_.size() ||
        in_[digits] != ':' || in_.size() - digits - 1 < length + 1 ||
        in_[digits + 1 + length] != ' ') {
        return false;
    }
    out.assign(in_.substr(digits + 1, length));
    in_.remove_prefix(digits + 2 + length);
    return true;
}

bool FieldReader::number(std::uint64_t& value) {
    std::string text;
    if (!field(text)) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && canonicalDigits(text);
}

bool FieldReader::pathAfter(std::string_view before, std::string& path) {
    std::uint64_t shared = 0;
    std::string rest;
    if (!number(shared) || shared > before.size() || !field(rest)) {
        return false;
    }
    path.assign(before.substr(0, shared));
    path += rest;
    return sharedPrefix(before, path) == shared;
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

// The parts of a record are taken one by one as they are read, so that what a record
// declares sets nothing aside.
bool takeAppend(FieldReader& in, JournalAppend& append) {
    std::uint64_t entries = 0;
    if (!(in.mark(appendMark) && in.field(append.file) && in.identity(append.identity) &&
          in.number(append.lengthBefore) && in.number(entries) && entries <= maxBatchBodies)) {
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

void putIntentFields(std::string& out, const JournalIntent& before, const JournalIntent& intent) {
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
}

bool takeIntentFields(FieldReader& in, const JournalIntent& before, JournalIntent& intent) {
    return in.mark(intentMark) && in.pathAfter(before.target, intent.target) &&
           in.identity(intent.identity) && in.pathAfter(before.temp, intent.temp) &&
           in.pathAfter(before.patchFile, intent.patchFile) && in.number(intent.patchOffset) &&
           in.field(intent.patch) && in.number(intent.guardOffset) && in.field(intent.guard);
}

bool takeBeginFields(FieldReader& in, JournalBegin& begin) {
    std::uint64_t files = 0;
    if (!(in.mark(beginMark) && in.number(begin.generation) && in.number(files) && in.mark("\n")) ||
        files > maxEntryFiles) {
        return false;
    }
    for (std::uint64_t i = 0; i < files; ++i) {
        JournalFileState state;
        if (!takeFileState(in, state)) {
            return false;
        }
        begin.files.push_back(std::move(state));
    }
    return true;
}

bool decodeRecordWith(std::string_view& bytes, JournalReading& reading, JournalRecord& record,
                      BeginReader readBegin, BatchReader readBatch) {
    std::string_view rest = bytes;
    if (!reading.begun) {
        JournalBegin begin;
        if (!readBegin(rest, begin)) {
            return false;
        }
        reading = JournalReading{true, begin.generation};
        record = std::move(begin);
    } else {
        JournalBatch batch;
        if (!readBatch(rest, batch) || batch.generation != reading.generation) {
            return false;
        }
        record = std::move(batch);
    }
    bytes = rest;
    return true;
}

}  // namespace velkor::journal_fields
