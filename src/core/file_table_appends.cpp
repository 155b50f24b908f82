// The file table: texts appended to a file as a batch's entries, planned before any is
// written so that the run's journal can hold where each goes and what it covers, then
// written, cut back to fewer, and flushed. None of these raises.
#include <algorithm>

#include "core/append_rule.hpp"
#include "core/failure.hpp"
#include "core/file_table.hpp"
#include "platform/files/read_fully.hpp"

namespace velkor {

// Planning, reopening and follow-up writes all enter here. The channel must be closed beforehand;
// its mode turns to write only once the open has succeeded, and a failed open resets the slot.
// After a success the caller has to close the channel, even when a later step fails.
std::optional<Failure> FileTable::openForWrites(int channel, std::string_view path, OpenMode mode) {
    Channel& ch = slot(channel);
    if (ch.mode != Mode::closed) {
        return Failure(FailureCode::fileAlreadyOpen, std::string(path));
    }
    ch = Channel{};
    ch.path = std::string(path);
    if (const FsResult code = fs_.open(path, mode, ch.file); code != FailureCode::none) {
        ch = Channel{};
        return failureOf(code, std::string(path));
    }
    ch.mode = Mode::write;
    return std::nullopt;
}

std::optional<Failure> FileTable::planAppends(int channel, std::string_view path,
                                              const std::vector<Text>& texts, AppendPlan& plan) {
    if (auto failure = openForWrites(channel, path, OpenMode::readWriteCreate)) {
        return failure;
    }
    Channel& ch = slot(channel);
    plan = AppendPlan{};
    plan.path = std::string(path);
    plan.hostPath = ch.file.hostPath();
    FileIdentity identity;
    if (const FsResult code = fs_.identityOf(ch.file, identity); code != FailureCode::none) {
        return failureOf(code, ch.path);
    }
    plan.identity = identity;
    if (const FsResult code = fs_.length(ch.file, plan.lengthBefore); code != FailureCode::none) {
        return failureOf(code, ch.path);
    }
    // The file's last bytes, which the texts' places depend on and may write over.
    const std::uint64_t base =
        plan.lengthBefore > appendSearchSpan ? plan.lengthBefore - appendSearchSpan : 0;
    std::string image(static_cast<std::size_t>(plan.lengthBefore - base), '\0');
    std::size_t got = 0;
    if (!image.empty()) {
        if (const FsResult code = readFully(fs_, ch.file, base, image.data(), image.size(), got);
            code != FailureCode::none) {
            return failureOf(code, ch.path);
        }
        image.resize(got);
    }
    plan.writtenFrom = appendPosition(image, base);
    plan.overwritten = image.substr(static_cast<std::size_t>(plan.writtenFrom - base));
    for (const Text& text : texts) {
        const std::uint64_t at = appendPosition(image, base);
        const auto start = static_cast<std::size_t>(at - base);
        AppendStep step;
        step.overwritten = image.substr(start);
        image.resize(std::max(image.size(), start + text.size()));
        std::copy(text.begin(), text.end(), image.begin() + static_cast<long>(start));
        step.lengthAfter = base + image.size();
        step.tailFrom = appendPosition(image, base);
        step.tail = image.substr(static_cast<std::size_t>(step.tailFrom - base));
        plan.texts.push_back(text);
        plan.offsets.push_back(at);
        plan.steps.push_back(std::move(step));
    }
    return std::nullopt;
}

// Texts that follow one another go in one write; a failed write leaves whole those that
// end within the file's length after it, and the file is cut back to the end of the last
// of them, with the bytes the torn text wrote over put back: no part of an entry stays.
std::optional<Failure> FileTable::writeAppends(int channel, const AppendPlan& plan,
                                               std::size_t count, std::size_t& whole) {
    Channel& ch = channelIn(channel, Mode::write);
    whole = 0;
    while (whole < count) {
        std::size_t end = whole + 1;
        std::string bytes(plan.texts[whole]);
        while (end < count &&
               plan.offsets[end] == plan.offsets[end - 1] + plan.texts[end - 1].size()) {
            bytes += plan.texts[end++];
        }
        const FsResult code = fs_.writeAt(ch.file, plan.offsets[whole], bytes.data(), bytes.size());
        if (code != FailureCode::none) {
            const Failure failure = failureOf(code, ch.path);
            std::uint64_t size = 0;
            if (fs_.length(ch.file, size) == FailureCode::none) {
                while (whole < end && plan.offsets[whole] + plan.texts[whole].size() <= size) {
                    ++whole;
                }
            }
            cutBackTo(ch, plan, whole);
            return failure;
        }
        whole = end;
    }
    return std::nullopt;
}

// The file as the first whole texts of the plan left it. Where the cut itself fails, the
// failure of the write is the one told.
void FileTable::cutBackTo(Channel& ch, const AppendPlan& plan, std::size_t whole) {
    const std::string& overwritten = plan.steps[whole].overwritten;
    const std::uint64_t length = whole == 0 ? plan.lengthBefore : plan.steps[whole - 1].lengthAfter;
    if (fs_.writeAt(ch.file, plan.offsets[whole], overwritten.data(), overwritten.size()) ==
        FailureCode::none) {
        (void)fs_.truncate(ch.file, length);
    }
}

// The covered bytes go back and the file is cut to its old length before the kept texts are
// written again. Their planned offsets still hold for fewer texts, since each was worked out from
// the ones before it alone. With keep 0 the old contents are all that remains.
std::optional<Failure> FileTable::keepAppends(int channel, const AppendPlan& plan,
                                              std::size_t keep) {
    Channel& ch = channelIn(channel, Mode::write);
    FsResult code =
        fs_.writeAt(ch.file, plan.writtenFrom, plan.overwritten.data(), plan.overwritten.size());
    if (code == FailureCode::none) {
        code = fs_.truncate(ch.file, plan.lengthBefore);
    }
    if (code != FailureCode::none) {
        return failureOf(code, ch.path);
    }
    std::size_t whole = 0;
    return writeAppends(channel, plan, keep, whole);
}

std::optional<Failure> FileTable::flushChannel(int channel) {
    Channel& ch = slot(channel);
    if (const FsResult code = fs_.flush(ch.file); code != FailureCode::none) {
        return failureOf(code, ch.path);
    }
    return std::nullopt;
}

void FileTable::flushFile(std::string_view path) {
    if (auto failure = flushFileIfThere(path)) {
        throw *failure;
    }
}

std::optional<Failure> FileTable::flushFileIfThere(std::string_view path) {
    FileHandle file;
    bool found = false;
    FsResult code = fs_.openPlainFileIfThere(path, file, found);
    if (code == FailureCode::none && found) {
        code = fs_.flush(file);
        const FsResult closed = fs_.close(file);
        code = code != FailureCode::none ? code : closed;
    }
    if (code != FailureCode::none) {
        return failureOf(code, std::string(path));
    }
    return std::nullopt;
}

FileHandle* FileTable::openFileOf(int channel) {
    Channel& ch = slot(channel);
    return ch.mode == Mode::closed ? nullptr : &ch.file;
}

std::optional<Failure> FileTable::closeChecked(int channel) {
    Channel& ch = slot(channel);
    if (ch.mode == Mode::closed) {
        return std::nullopt;
    }
    // Copied because the slot is reset before the failure is built. The reset happens even when
    // the close fails, so the channel can be opened again.
    const std::string path = ch.path;
    const FsResult code = fs_.close(ch.file);
    ch = Channel{};
    return code == FailureCode::none ? std::nullopt : std::optional(failureOf(code, path));
}

std::optional<Failure> FileTable::reopenForAppends(int channel, const AppendPlan& plan) {
    return openForWrites(channel, plan.path, OpenMode::readWrite);
}

}  // namespace velkor
