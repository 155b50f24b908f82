#include "core/append_plan.hpp"

#include <algorithm>

#include "core/append_rule.hpp"
#include "platform/files/read_fully.hpp"

namespace velkor {

std::optional<Failure> planAppends(FileTable& files, int channel, std::string_view path,
                                   const std::vector<Text>& texts, AppendPlan& plan) {
    if (auto failure = files.openForWrites(channel, path, OpenMode::readWriteCreate)) {
        return failure;
    }
    FileTable::Channel& ch = files.slot(channel);
    FileSystem& fs = files.fs_;
    plan = AppendPlan{};
    plan.path = std::string(path);
    plan.hostPath = ch.file.hostPath();
    FileIdentity identity;
    if (const FsResult code = fs.identityOf(ch.file, identity); code != FailureCode::none) {
        return Failure(code, ch.path);
    }
    plan.identity = identity;
    if (const FsResult code = fs.length(ch.file, plan.lengthBefore); code != FailureCode::none) {
        return Failure(code, ch.path);
    }
    // The file's last bytes, which the texts' places depend on and may write over.
    const std::uint64_t base =
        plan.lengthBefore > appendSearchSpan ? plan.lengthBefore - appendSearchSpan : 0;
    std::string image(static_cast<std::size_t>(plan.lengthBefore - base), '\0');
    std::size_t got = 0;
    if (!image.empty()) {
        if (const FsResult code = readFully(fs, ch.file, base, image.data(), image.size(), got);
            code != FailureCode::none) {
            return Failure(code, ch.path);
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

namespace {

// The file as the first whole texts of the plan left it. Where the cut itself fails, the
// failure of the write is the one told.
void cutBackTo(FileSystem& fs, FileHandle& file, const AppendPlan& plan, std::size_t whole) {
    const std::string& overwritten = plan.steps[whole].overwritten;
    const std::uint64_t length = whole == 0 ? plan.lengthBefore : plan.steps[whole - 1].lengthAfter;
    if (fs.writeAt(file, plan.offsets[whole], overwritten.data(), overwritten.size()) ==
        FailureCode::none) {
        (void)fs.truncate(file, length);
    }
}

}  // namespace

// Texts that follow one another go in one write; a failed write leaves whole those that
// end within the file's length after it, and the file is cut back to the end of the last
// of them, with the bytes the torn text wrote over put back: no part of an entry stays.
std::optional<Failure> writeAppends(FileTable& files, int channel, const AppendPlan& plan,
                                    std::size_t count, std::size_t& whole) {
    FileTable::Channel& ch = files.channelIn(channel, FileTable::Mode::write);
    FileSystem& fs = files.fs_;
    whole = 0;
    while (whole < count) {
        std::size_t end = whole + 1;
        std::string bytes(plan.texts[whole]);
        while (end < count &&
               plan.offsets[end] == plan.offsets[end - 1] + plan.texts[end - 1].size()) {
            bytes += plan.texts[end++];
        }
        const FsResult code = fs.writeAt(ch.file, plan.offsets[whole], bytes.data(), bytes.size());
        if (code != FailureCode::none) {
            const Failure failure = Failure(code, ch.path);
            std::uint64_t size = 0;
            if (fs.length(ch.file, size) == FailureCode::none) {
                while (whole < end && plan.offsets[whole] + plan.texts[whole].size() <= size) {
                    ++whole;
                }
            }
            cutBackTo(fs, ch.file, plan, whole);
            return failure;
        }
        whole = end;
    }
    return std::nullopt;
}

// The texts after the first keep taken off from the last, each putting back what it wrote
// over, as the journal's healing does: the bytes of the texts kept are never touched, so
// a kill at any moment leaves them whole.
std::optional<Failure> keepAppends(FileTable& files, int channel, const AppendPlan& plan,
                                   std::size_t keep) {
    if (auto failure = files.openForWrites(channel, plan.path, OpenMode::readWrite)) {
        return failure;
    }
    FileTable::Channel& ch = files.channelIn(channel, FileTable::Mode::write);
    keep = std::min(keep, plan.steps.size());
    FsResult code = FailureCode::none;
    for (std::size_t i = plan.steps.size(); i-- > keep && code == FailureCode::none;) {
        const std::string& overwritten = plan.steps[i].overwritten;
        code = files.fs_.writeAt(ch.file, plan.offsets[i], overwritten.data(), overwritten.size());
    }
    if (code == FailureCode::none) {
        code = files.fs_.truncate(ch.file,
                                  keep == 0 ? plan.lengthBefore : plan.steps[keep - 1].lengthAfter);
    }
    return code == FailureCode::none ? std::nullopt : std::optional(Failure(code, ch.path));
}

FileHandle* fileOfAppends(FileTable& files, int channel) {
    FileTable::Channel& ch = files.slot(channel);
    return ch.mode == FileTable::Mode::closed ? nullptr : &ch.file;
}

std::optional<Failure> closeAppends(FileTable& files, int channel) {
    FileTable::Channel& ch = files.slot(channel);
    if (ch.mode == FileTable::Mode::closed) {
        return std::nullopt;
    }
    const std::string path = ch.path;
    const FsResult code = files.fs_.close(ch.file);
    ch = FileTable::Channel{};
    return code == FailureCode::none ? std::nullopt : std::optional(Failure(code, path));
}

}  // namespace velkor
