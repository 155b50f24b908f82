#pragma once
// The table of open files: numbered channels 1 (parameter file, configuration file,
// message index, log), 2 (no-strip list, message body) and 5 (report file). Every
// operation but flushChannel raises its failure code; closing a channel that is not open
// does nothing. The batch's entries on channels 1 and 5 are core/append_plan.hpp's.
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

struct AppendPlan;

class FileTable {
public:
    explicit FileTable(FileSystem& fs);
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;
    ~FileTable();

    FileSystem& fileSystem() { return fs_; }

    // A file of instructions (PARMS.BB, a configuration, a no-strip list), which a run as
    // root takes only from a file that no one but root can change (checkTrusted).
    void openForLines(int channel, std::string_view path);
    // A message body's lines: data, which anyone who may write the body may have written.
    void openBodyForLines(int channel, std::string_view path);
    // openForLines when the path names a plain file; false, and the channel closed, when
    // it names none (as fileExists, core/files_by_path.hpp, has it).
    bool openForLinesIfThere(int channel, std::string_view path);
    void createAnew(int channel, std::string_view path);
    // Like createAnew, but the lines go to a new file beside the old one, which stays
    // whole until commitChannel puts the new file in its place. Closing the channel
    // without a commit drops the new file. The commit says whether it took the old file's
    // place, or was left out because another program removed or replaced that file.
    void createReplacing(int channel, std::string_view path);
    Placement commitChannel(int channel);
    // The file that the path of a channel being replaced named when createReplacing began
    // it, the one commitChannel holds it to; none when the path named none.
    std::optional<FileVersion> replacedVersion(int channel);
    // The file open on the channel as it stands now.
    FileVersion versionOf(int channel);

    // Flushes the file open on the channel: the failure instead of raising it.
    std::optional<Failure> flushChannel(int channel);
    void openForBytes(int channel, std::string_view path);
    void openForRecords(int channel, std::string_view path, int recordLength);

    Text readLine(int channel);
    bool atEndOfFile(int channel);
    // Writes the items one after another, then CR LF when lineEnd is set.
    void writeItems(int channel, std::initializer_list<std::string_view> items, bool lineEnd);
    // The first length bytes of the file of an open line or byte channel, whatever its
    // position, end-of-file marks included; fewer when it is shorter.
    Text readWhole(int channel, std::int32_t length);
    std::int32_t fileLength(int channel);
    // Record r (from 1); bytes beyond the end of the file read as zeros.
    Text readRecord(int channel, std::int32_t r);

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
    // The batch's entries (core/append_plan.hpp) work on a channel's file, giving their
    // failures back.
    friend std::optional<Failure> planAppends(FileTable& files, int channel, std::string_view path,
                                              const std::vector<Text>& texts, AppendPlan& plan);
    friend std::optional<Failure> writeAppends(FileTable& files, int channel,
                                               const AppendPlan& plan, std::size_t count,
                                               std::size_t& whole);
    friend FileHandle* fileOfAppends(FileTable& files, int channel);
    friend std::optional<Failure> closeAppends(FileTable& files, int channel);
    friend std::optional<Failure> keepAppends(FileTable& files, int channel, const AppendPlan& plan,
                                              std::size_t keep);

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
    Channel& slot(int channel);
    Channel& openSlot(int channel, std::string_view path);
    Channel& channelIn(int channel, Mode mode);
    // Opens the path on a closed channel for writing, as the batch's entries are: the
    // failure instead of raising it, the channel left closed.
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
