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
#include "platform/file_system.hpp"

namespace velkor {

constexpr int indexRecordLength = 272;

// One file of a batch of replacements.
struct PlacedFile {
    FileHandle temp;
    std::string path;
    FollowUpWrite followUp;  // none when its dosPath is empty
};

struct BatchPlacement {
    std::size_t placed = 0;          // files in place, from the first
    std::optional<Failure> failure;  // what stopped the batch
    // Every file was renamed but a directory could not be flushed: no write may follow.
    bool directoriesFailed = false;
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

    // A whole new file for path, written beside it and not yet in place: one of a batch
    // that placeReplacements puts in place together. The handle closes (and a file
    // system removes) it when dropped unplaced.
    FileHandle writeReplacement(std::string_view path, std::string_view bytes);
    // Puts the batch in place in its order; what follows each one (a body's size into its
    // index record) is journalled first, so that a run killed before the caller makes
    // those writes is made good by the next; followUpsDone says they are made. Raises
    // nothing: the first failure comes back, with how many files were put in place
    // before it.
    BatchPlacement placeReplacements(std::span<PlacedFile> files);
    void followUpsDone();
    void openForAppend(int channel, std::string_view path);
    void openForBytes(int channel, std::string_view path);
    void openForRecords(int channel, std::string_view path, int recordLength);

    Text readLine(int channel);
    bool atEndOfFile(int channel);
    // Writes the items one after another, then CR LF when lineEnd is set.
    void writeItems(int channel, std::initializer_list<std::string_view> items, bool lineEnd);
    Text readBytes(int channel, int n);
    // Appends each text as openForAppend and writeItems would, one after another, and
    // closes all files: in one write when each would begin where the one before it ends
    // (no end-of-file mark at the end of the file or in the texts).
    void appendEach(int channel, std::string_view path, const std::vector<Text>& texts);
    // The first length bytes of the file of an open line or byte channel, whatever its
    // position, marks included; fewer when it is shorter.
    Text readWhole(int channel, std::int32_t length);
    std::int32_t fileLength(int channel);
    // Record r (from 1); bytes beyond the end of the file read as zeros.
    Text readRecord(int channel, std::int32_t r);
    void writeRecord(int channel, std::int32_t r, std::string_view record);
    // Writes bytes at offset within record r and nothing else of the record.
    void writeRecordField(int channel, std::int32_t r, int offset, std::string_view bytes);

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
    void check(FailureCode code, std::string_view path);
    Failure failureOf(FailureCode code, const std::string& path) const;
    void placeInOrder(std::span<PlacedFile> files, std::size_t good, BatchPlacement& result);
    Channel& slot(int channel);
    Channel& openSlot(int channel, std::string_view path);
    Channel& channelIn(int channel, Mode mode);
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
