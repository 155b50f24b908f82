#pragma once
// The table of open files: numbered channels 1 (parameter file, configuration file,
// message index, log), 2 (no-strip list, message body) and 5 (report file). Every
// operation raises its failure code; closing a channel that is not open does nothing.
// Open channels are closed when the table goes out of scope.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.hpp"
#include "core/text.hpp"
#include "platform/files/file_system.hpp"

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
// it, planned before any is written: where each goes, and what the file held there.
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

class FileTable {
public:
    explicit FileTable(FileSystem& fs);
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;
    ~FileTable();

    FileSystem& fileSystem() { return fs_; }

    void openForLines(int channel, std::string_view path);
    // openForLines when the path names a plain file; false, and the channel closed, when
    // it names none (as fileExists has it).
    bool openForLinesIfThere(int channel, std::string_view path);
    void createAnew(int channel, std::string_view path);
    // Like createAnew, but the lines go to a new file beside the old one, which stays
    // whole until commitChannel puts the new file in its place. Closing the channel
    // without a commit drops the new file.
    void createReplacing(int channel, std::string_view path);
    void commitChannel(int channel);

    // A batch's entries in the report or the log, none of which raises: the file opened
    // on the channel for the texts and the texts planned (texts must outlive the plan).
    std::optional<Failure> planAppends(int channel, std::string_view path,
                                       const std::vector<Text>& texts, AppendPlan& plan);
    // Writes the first count texts of the plan; whole is how many are in the file whole.
    std::optional<Failure> writeAppends(int channel, const AppendPlan& plan, std::size_t count,
                                        std::size_t& whole);
    // Puts the file back as it was with only the first keep texts of the plan written.
    std::optional<Failure> keepAppends(int channel, const AppendPlan& plan, std::size_t keep);
    std::optional<Failure> flushChannel(int channel);
    // The open file of a channel, to be flushed with a batch's new files; null when the
    // channel is closed.
    FileHandle* openFileOf(int channel);
    // Flushes the file, when there is one: for the end of a run.
    void flushFile(std::string_view path);
    // The same, giving the failure instead of raising it.
    std::optional<Failure> flushFileIfThere(std::string_view path);
    // Closes the channel: the failure of the close, if any.
    std::optional<Failure> closeChecked(int channel);
    // Opens the planned file again for keepAppends.
    std::optional<Failure> reopenForAppends(int channel, const AppendPlan& plan);
    void openForAppend(int channel, std::string_view path);
    void openForBytes(int channel, std::string_view path);
    void openForRecords(int channel, std::string_view path, int recordLength);

    Text readLine(int channel);
    bool atEndOfFile(int channel);
    // Writes the items one after another, then CR LF when lineEnd is set.
    void writeItems(int channel, std::initializer_list<std::string_view> items, bool lineEnd);
    // The first length bytes of the file of an open line or byte channel, whatever its
    // position, marks included; fewer when it is shorter.
    Text readWhole(int channel, std::int32_t length);
    std::int32_t fileLength(int channel);
    // Record r (from 1); bytes beyond the end of the file read as zeros.
    Text readRecord(int channel, std::int32_t r);

    void deleteFile(std::string_view path);
    // The file's own name when a plain file of that name exists, else empty.
    Text fileExists(std::string_view path);

    void closeChannel(int channel);
    // Closes every channel; a failure while closing one is raised after all are closed.
    void closeAll();
    // Closes every channel and drops any failure: for the failure handler.
    void closeAllQuietly() noexcept;

    bool isOpen(int channel) const;

    // The path of the last file read as lines on channel 1 (the parameter file or a
    // configuration file) when it held line feeds and no carriage return: saved by a
    // Linux editor, it reads as one long line. Empty otherwise; cleared when taken.
    std::string takeUnixLineEndsNote();

private:
    enum class Mode { closed, lines, write, replace, bytes, records };
    struct Channel {
        Mode mode = Mode::closed;
        FileHandle file;
        std::string path;
        std::uint64_t position = 0;  // next byte to read or write
        std::string buffer;          // read-ahead for lines
        std::size_t bufferStart = 0;
        bool sawEndMark = false;   // a byte 26 has ended the file
        bool sawLineFeed = false;  // the bytes read held a LF
        bool sawReturn = false;    // ... and a CR
        int recordLength = 0;
    };

    // Raises the code, with the file system's words for it, unless it is none.
    void check(const FsResult& result, std::string_view path);
    Failure failureOf(const FsResult& result, const std::string& path) const;
    Channel& slot(int channel);
    Channel& openSlot(int channel, std::string_view path);
    Channel& channelIn(int channel, Mode mode);
    void cutBackTo(Channel& ch, const AppendPlan& plan, std::size_t whole);
    // Opens the path on a closed channel for writing, as the batch's steps do: the failure
    // instead of raising it, the channel left closed.
    std::optional<Failure> openForWrites(int channel, std::string_view path, OpenMode mode);
    void openFile(Channel& ch, std::string_view path, OpenMode mode);
    int peekByte(Channel& ch);
    int nextByte(Channel& ch);
    void closeSlot(Channel& ch);

    void noteLineEnds(const Channel& ch);

    FileSystem& fs_;
    std::array<Channel, 3> channels_;
    std::string unixLineEnds_;
};

}  // namespace velkor
