#pragma once
// A batch's entries in the report or the log, appended to the file open on a channel of
// the file table: planned before any is written, so that the run's journal can hold where
// each goes and what it covers, then written, cut back to fewer, and closed. None of
// these raises: each gives its failure back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.hpp"
#include "core/file_table.hpp"
#include "core/text.hpp"

namespace velkor {

// What one text of an append plan leaves: the file's length after it, the bytes it
// wrote over (from where it begins to the file's end before it), and where the next
// append would begin, with the bytes from there to the end.
struct AppendStep {
    std::uint64_t lengthAfter = 0;
    std::string overwritten;
    std::uint64_t tailFrom = 0;
    std::string tail;
};

// Texts to append to a file one after another, each as an append on its own would place
// it (core/append_rule.hpp), planned before any is written: where each goes, and what the
// file held there.
struct AppendPlan {
    std::string path;      // the DOS path
    std::string hostPath;  // the file opened for it
    std::optional<FileIdentity> identity;
    std::uint64_t lengthBefore = 0;
    std::uint64_t writtenFrom = 0;  // where the first text begins
    std::string overwritten;        // the bytes from writtenFrom to lengthBefore
    std::vector<std::string_view> texts;
    std::vector<std::uint64_t> offsets;  // where each text begins
    std::vector<AppendStep> steps;       // what each text leaves
};

// Opens the file on the channel, which must be closed, and plans the texts (which must
// outlive the plan).
std::optional<Failure> planAppends(FileTable& files, int channel, std::string_view path,
                                   const std::vector<Text>& texts, AppendPlan& plan);
// Writes the first count texts of the plan; whole is how many are in the file whole.
std::optional<Failure> writeAppends(FileTable& files, int channel, const AppendPlan& plan,
                                    std::size_t count, std::size_t& whole);
// The planned file, to be flushed with a batch's new files; null when the channel is
// closed.
FileHandle* fileOfAppends(FileTable& files, int channel);
// Closes the planned file: the failure of the close, if any.
std::optional<Failure> closeAppends(FileTable& files, int channel);
// Opens the planned file on the channel again and puts it back as it was with only the
// first keep texts of the plan written.
std::optional<Failure> keepAppends(FileTable& files, int channel, const AppendPlan& plan,
                                   std::size_t keep);

}  // namespace velkor
