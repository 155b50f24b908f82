#pragma once
// The files of one batch of stripped bodies, on the seam: each body's new file written
// beside it, the new files flushed together (with the journal and the files the entries
// went to), renamed over the bodies in scan order with each directory flushed once, and
// the index sizes that follow. BatchCommit owns it and says the order
// (strip/batch_commit.hpp). None of its steps raises; a failure comes back with the DOS
// path of its file.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.hpp"
#include "core/follow_up_write.hpp"
#include "platform/files/file_system.hpp"

namespace velkor {

// How far a batch's renames went.
struct BatchPlacement {
    std::size_t placed = 0;          // files in place, from the first
    std::optional<Failure> failure;  // what stopped the batch
    // Every file was renamed but a directory could not be flushed: no write may follow.
    bool directoriesFailed = false;
};

class BatchFiles {
public:
    explicit BatchFiles(FileSystem& fs) : fs_(&fs) {}
    BatchFiles(BatchFiles&& other) noexcept = default;
    BatchFiles& operator=(BatchFiles&& other) noexcept = default;
    BatchFiles(const BatchFiles&) = delete;
    BatchFiles& operator=(const BatchFiles&) = delete;
    // New files never renamed are removed.
    ~BatchFiles();

    // A whole new file for path, written beside it, and the size write that follows its
    // rename.
    std::optional<Failure> add(std::string_view path, std::string_view bytes, FollowUpWrite size);
    const FollowUpWrite& sizeWriteOf(std::size_t i) const { return files_[i].size; }
    const std::string& newFileOf(std::size_t i) const { return files_[i].temp.hostPath(); }
    const std::string& pathOf(std::size_t i) const { return files_[i].path; }

    // The host path the new file i is renamed onto, and its identity, for the journal.
    std::optional<Failure> describe(std::size_t i, std::string& target, FileIdentity& identity);
    // Flushes the new files together, and the files alongside in the same go: how many new
    // files from the first are flushed, the failure of the next one, and the first failure
    // of a file alongside.
    std::size_t flushTogether(std::span<FileHandle* const> alongside,
                              std::optional<Failure>& failure,
                              std::optional<Failure>& alongsideFailure);
    // Renames the first count in order, removes the others, then flushes each directory
    // renamed into (directoriesFailed). A body that another program removed or replaced
    // since it was read is left as it is, its new file removed (leftOut), and is the last
    // renamed: the new files after it, up to count, stay for takeOut.
    BatchPlacement renameInOrder(std::size_t count);
    // The new files from first to before end, moved out to be put in place as a batch of
    // their own; those left here are no longer this batch's to rename.
    BatchFiles takeOut(std::size_t first, std::size_t end);
    // Whether new file i, renamed in order, was left out, and why.
    Placement placementOf(std::size_t i) const { return files_[i].placement; }
    bool leftOut(std::size_t i) const { return files_[i].placement != Placement::placed; }
    // The size writes of the first count but those left out, through one open of their
    // file (the file that has their name now); done is how many of the count were seen.
    std::optional<Failure> writeSizes(std::size_t count, std::size_t& done);

private:
    struct NewFile {
        FileHandle temp;
        std::string path;    // the DOS path of the body it replaces
        FollowUpWrite size;  // none when its dosPath is empty
        Placement placement = Placement::placed;
    };

    FileSystem* fs_;
    std::vector<NewFile> files_;
};

}  // namespace velkor
