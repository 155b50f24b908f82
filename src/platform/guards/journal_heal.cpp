#include "platform/guards/journal_heal.hpp"

#include <type_traits>
#include <variant>

#include "platform/files/read_fully.hpp"

namespace velkor {

namespace {

// The file may be gone or moved meanwhile (the BBS took the report in): nothing to make
// good there. Any other failure to open it is one.
bool isGone(const FsResult& code) {
    return code == FailureCode::fileNotFound || code == FailureCode::pathNotFound;
}

// A failure of a step of making good names the file of the step, where the file system
// gave no path of its own.
FsResult onFile(FsResult code, const std::string& hostPath) {
    if (code != FailureCode::none && code.detail.hostPath.empty()) {
        code.detail.hostPath = hostPath;
    }
    return code;
}

}  // namespace

JournalHeal::~JournalHeal() {
    for (auto& [path, file] : open_) {
        (void)fs_.close(file);
    }
}

FsResult JournalHeal::take(const JournalRecord& record) {
    return std::visit(
        [this](const auto& taken) {
            if constexpr (std::is_same_v<std::decay_t<decltype(taken)>, JournalBegin>) {
                return takeBegin(taken);
            } else {
                return takeBatch(taken);
            }
        },
        record);
}

FsResult JournalHeal::takeBegin(const JournalBegin& begin) {
    for (const JournalFileState& state : begin.files) {
        cuts_[state.file] = Cut{state.identity, state.length, {{state.tailFrom, state.tail}}};
    }
    takeProgress(begin.progress, nullptr, 0);
    return FailureCode::none;
}

// Each size whose replacement took its place; the entries of the bodies in place from
// the first on, as the renames were made in order.
FsResult JournalHeal::takeBatch(const JournalBatch& batch) {
    std::size_t placed = 0;
    if (const FsResult code = placedOf(batch, placed); code != FailureCode::none) {
        return code;
    }
    for (const JournalAppend& append : batch.appends) {
        cutAfter(append, placed);
        countEntries(append.file, std::min(placed, append.entries.size()));
    }
    takeProgress(batch.progress, &batch, placed);
    ++found_.records;
    return FailureCode::none;
}

// The last record's progress holds, the stretch of the scan in hand going down to the
// last body of its batch in place. A journal of the version before says nothing of its
// scan, and a run that came to its end has no configuration in hand.
void JournalHeal::takeProgress(const JournalProgress& progress, const JournalBatch* batch,
                               std::size_t placed) {
    if (progress.inHand == 0) {
        found_.progress.reset();
        return;
    }
    JournalProgress now = progress;
    if (batch != nullptr && placed > 0 && !now.scans.empty() &&
        now.scans.back().configIndex == now.inHand && !now.scans.back().done.empty()) {
        const JournalIntent& last = batch->intents[placed - 1];
        now.scans.back().done.back().msgNumber = last.msgNumber;
        now.scans.back().done.back().section = last.section;
    }
    found_.progress = std::move(now);
}

std::vector<JournalStretch> stretchesToSkip(const std::vector<JournalStretch>& done) {
    std::vector<JournalStretch> skip;
    // Whether stretch a went at least as far as b: the scan goes down the message numbers,
    // and up the sections of one message.
    const auto asFar = [](const JournalStretch& a, const JournalStretch& b) {
        return a.msgNumber < b.msgNumber || (a.msgNumber == b.msgNumber && a.section >= b.section);
    };
    for (const JournalStretch& stretch : done) {
        if (stretch.section == 0) {
            continue;
        }
        std::erase_if(skip, [&](const JournalStretch& earlier) {
            return stretch.top >= earlier.top && asFar(stretch, earlier);
        });
        skip.push_back(stretch);
    }
    return skip;
}

FsResult JournalHeal::placedOf(const JournalBatch& batch, std::size_t& placed) {
    bool inOrder = true;
    for (const JournalIntent& intent : batch.intents) {
        bool inPlace = false;
        bool written = false;
        if (const FsResult code = replacementInPlace(intent, inPlace); code != FailureCode::none) {
            return onFile(code, intent.target);
        }
        if (inPlace) {
            if (const FsResult code = writeSize(intent, written); code != FailureCode::none) {
                return onFile(code, intent.patchFile);
            }
        }
        found_.sizes += written ? 1 : 0;
        inOrder = inOrder && inPlace;
        placed += inOrder ? 1 : 0;
    }
    return FailureCode::none;
}

void JournalHeal::countEntries(const std::string& file, std::size_t count) {
    (file == scope_.reportFile ? found_.reportEntries : found_.logEntries) += count;
}

FsResult JournalHeal::replacementInPlace(const JournalIntent& intent, bool& inPlace) {
    FileHandle target;
    FileIdentity identity;
    inPlace = false;
    if (const FsResult code = fs_.openHostFile(intent.target, OpenMode::readExisting, target);
        code != FailureCode::none) {
        return isGone(code) ? FsResult{} : code;
    }
    if (const FsResult code = fs_.identityOf(target, identity); code != FailureCode::none) {
        return code;
    }
    inPlace = identity == intent.identity;
    return fs_.close(target);
}

FsResult JournalHeal::openOnce(const std::string& path, FileHandle*& file) {
    auto [it, fresh] = open_.try_emplace(path);
    if (fresh) {
        if (const FsResult code = fs_.openHostFile(path, OpenMode::readWrite, it->second);
            code != FailureCode::none) {
            open_.erase(it);
            return code;
        }
    }
    file = &it->second;
    return FailureCode::none;
}

// Only while the record still holds its message: the BBS may have moved it meanwhile.
FsResult JournalHeal::writeSize(const JournalIntent& intent, bool& written) {
    FileHandle* file = nullptr;
    written = false;
    if (const FsResult code = openOnce(intent.patchFile, file); code != FailureCode::none) {
        return code;
    }
    std::string guard(intent.guard.size(), '\0');
    std::size_t got = 0;
    if (const FsResult code =
            readFully(fs_, *file, intent.guardOffset, guard.data(), guard.size(), got);
        code != FailureCode::none) {
        return code;
    }
    if (got != guard.size() || guard != intent.guard) {
        return FailureCode::none;
    }
    if (const FsResult code =
            fs_.writeAt(*file, intent.patchOffset, intent.patch.data(), intent.patch.size());
        code != FailureCode::none) {
        return code;
    }
    written = true;
    return FailureCode::none;
}

// With every body of the batch in place, the file as the batch's entries left it, and the
// bytes a later batch's entries may have written over put back; else the entries of the
// bodies not in place taken off, from the last, each putting back what it wrote over.
void JournalHeal::cutAfter(const JournalAppend& append, std::size_t placed) {
    Cut cut{append.identity, append.lengthBefore, {}};
    if (placed >= append.entries.size()) {
        if (!append.entries.empty()) {
            cut.length = append.entries.back().lengthAfter;
        }
        cut.putBack.emplace_back(append.tailFrom, append.tail);
    } else {
        if (placed > 0) {
            cut.length = append.entries[placed - 1].lengthAfter;
        }
        for (std::size_t i = append.entries.size(); i-- > placed;) {
            cut.putBack.emplace_back(append.entries[i].offset, append.entries[i].overwritten);
        }
    }
    cuts_[append.file] = std::move(cut);
}

// Only in the file the entries were written to, as long as it is at least as long as the
// cut (the BBS may have taken the report in and removed it meanwhile).
FsResult JournalHeal::cutBack(const std::string& path, const Cut& cut) {
    FileHandle file;
    if (const FsResult code = openEntryFile(path, cut.identity, cut.length, file);
        code != FailureCode::none || !file.isOpen()) {
        return code;
    }
    for (const auto& [offset, bytes] : cut.putBack) {
        if (const FsResult code = fs_.writeAt(file, offset, bytes.data(), bytes.size());
            code != FailureCode::none) {
            return code;
        }
    }
    if (const FsResult code = fs_.truncate(file, cut.length); code != FailureCode::none) {
        return code;
    }
    if (const FsResult code = fs_.flush(file); code != FailureCode::none) {
        return code;
    }
    return fs_.close(file);
}

// The file the entries were written to, when it is still that file and at least length
// bytes long; file stays closed, and nothing fails, when it is gone or is no longer so.
FsResult JournalHeal::openEntryFile(const std::string& path, const FileIdentity& identity,
                                    std::uint64_t length, FileHandle& file) {
    FileIdentity now;
    std::uint64_t size = 0;
    if (const FsResult code = fs_.openHostFile(path, OpenMode::readWrite, file);
        code != FailureCode::none) {
        return isGone(code) ? FsResult{} : code;
    }
    if (const FsResult code = fs_.identityOf(file, now); code != FailureCode::none) {
        return code;
    }
    if (const FsResult code = fs_.length(file, size); code != FailureCode::none) {
        return code;
    }
    if (now != identity || size < length) {
        return fs_.close(file);
    }
    return FailureCode::none;
}

FsResult JournalHeal::finish() {
    for (const auto& [path, cut] : cuts_) {
        if (const FsResult code = cutBack(path, cut); code != FailureCode::none) {
            return onFile(code, path);
        }
    }
    for (auto& [path, file] : open_) {
        if (const FsResult code = fs_.flush(file); code != FailureCode::none) {
            return onFile(code, path);
        }
        if (const FsResult code = fs_.close(file); code != FailureCode::none) {
            return onFile(code, path);
        }
    }
    open_.clear();
    return FailureCode::none;
}

}  // namespace velkor
