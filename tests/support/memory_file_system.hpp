#pragma once
// A file system held in memory, for tests and micro-benchmarks that need files but no
// disk: a tree of directories and plain files under "/", looked up by the same name rule
// as PosixFileSystem. A drive letter stands for the directory of the tree it is mapped to
// (a drive with no mapping is path not found), a leading separator starts at the root,
// anything else at the current directory. A file name longer than 8.3 is first cut to
// 8.3 (a directory name only when no directory has it as spelled); a name matches an
// entry that equals it without regard to ASCII case, and nothing else: as spelled, then
// in lower case, then in upper case, then the smallest of the entries that equal it so.
// A name with no entry is created as spelled. The failure codes are those PosixFileSystem
// gives for the same condition (tests/platform/files/name_rule_test.cpp holds both to it).
//
// A replacement is a file of its own beside its target, named as the run's replacement
// files are, until it is committed over the target or abandoned. An open file stays
// readable and writable when its entry is removed or replaced, as on Linux. There are no
// permissions and no lock; the run's journal lives in the tree like any file.
//
// The test side reaches the tree by its own paths ("/srv/bbs/MSG/BB1.MSG"): "/" separated,
// names exactly as they are in the tree, relative ones from the current directory; a
// DOS path never goes through them.
//
//     MemoryFileSystem files(DriveMap{{{'C', "/srv/bbs"}}});
//     files.write("/srv/bbs/MSG/BB1.MSG", "R:...\r\n");  // directories made on the way
//     ... a run over "C:\\MSG\\" ...
//     EXPECT_EQ(files.read("/srv/bbs/MSG/BB1.MSG"), "...");
//     EXPECT_EQ(files.list("/srv/bbs/MSG"), std::vector<std::string>{"BB1.MSG"});
//
// Power cuts, on the model of ext4 mounted with data=ordered (its default):
// - Of a file's data, only what it held at its last flush is surely on the disk. The
//   writes and cuts of its length made since (through the seam) are kept in order, and
//   a power cut keeps a prefix of them: none, some, all, or some and the first part of
//   the next write, up to a sector boundary (a later part of the data lost).
// - The entries made, renamed over or removed in directories since the last commit are
//   one list in the order they were made, for all directories together; a cut keeps a
//   prefix of it, each operation whole (a rename is atomic).
// - A flush point makes durable: flush of a file, each replacement flushed by
//   flushReplacements, and commitReplace's own flush of a replacement no batch flushed
//   make that file's data durable, and, as ext4's journal commit does, commit every
//   directory operation made so far; syncDirectories (when something was renamed since
//   its last call) and removeHostFile (which flushes its directory) commit them too.
//   Closing a file keeps nothing. With FlushRule::commitsWhenLengthChanged, the flush
//   of a file commits only when the file was made since the last commit or its length
//   changed since its last flush, as ext4's fdatasync of bytes written over in place
//   writes them and commits nothing.
// - What the test side does (write, makeDir, erase, bytesOf) is on the disk at once, and
//   first commits the directory operations made before it.
// It leaves out: writes that reach the disk out of their order within one file; a sector
// written in part; one file's data carried to the disk by another file's flush; file
// metadata (owner, mode, times: the tree has none); ext4's exact test of whether an
// fdatasync commits (under commitsWhenLengthChanged a flush that only fills holes within
// the length commits nothing, where ext4 would); the replacements of a batch flushed at
// once on several threads (here one after another, each a flush point); and a disk that
// fails a flush or loses what it said was durable. The kernel's own commits every few
// seconds are what a plan that keeps directory operations stands for.
//
// The test side cuts the power with powerCut, at a flush point (a hook sees each one) or
// between any two calls (from a decorator around the file system); or takes survivorOf,
// the file system a cut now would leave, while the run goes on.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/dos_path.hpp"
#include "platform/files/drive_map.hpp"
#include "platform/files/file_system.hpp"
#include "support/power_cut.hpp"

namespace velkor::test {

struct DataChange;

// Which flushes of a file commit the directory operations made before them.
enum class FlushRule { everyFlushCommits, commitsWhenLengthChanged };

class MemoryFileSystem : public FileSystem {
public:
    // The drives map to directories of the tree, by tree paths; the current directory is
    // the root.
    explicit MemoryFileSystem(DriveMap drives = {});
    ~MemoryFileSystem() override;
    MemoryFileSystem(const MemoryFileSystem&) = delete;
    MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

    [[nodiscard]] FsResult open(std::string_view dosPath, OpenMode mode, FileHandle& file) override;
    [[nodiscard]] FsResult readAt(FileHandle& file, std::uint64_t offset, char* buffer,
                                  std::size_t size, std::size_t& got) override;
    [[nodiscard]] FsResult writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                                   std::size_t size) override;
    [[nodiscard]] FsResult length(FileHandle& file, std::uint64_t& size) override;
    [[nodiscard]] FsResult close(FileHandle& file) override;
    [[nodiscard]] FsResult remove(std::string_view dosPath) override;
    [[nodiscard]] std::string plainFileName(std::string_view dosPath) override;
    // Nothing changes a base held in memory between the two calls but its test.
    [[nodiscard]] FsResult openPlainFileIfThere(std::string_view dosPath, FileHandle& file,
                                                bool& found) override {
        return openPlainFileByItsName(*this, dosPath, file, found);
    }
    // A base held in memory is its test's alone: there is no other run to keep out.
    [[nodiscard]] LockResult lockBase(std::string_view dosPath,
                                      const LockRequest& request) override {
        (void)dosPath;
        (void)request;
        return LockOutcome::taken;
    }

    [[nodiscard]] FsResult beginReplace(std::string_view dosPath, FileHandle& temp) override;
    void flushReplacements(std::span<FileHandle* const> temps, std::span<FsResult> codes) override;
    [[nodiscard]] FsResult placeReplacement(FileHandle& temp, std::string_view dosPath,
                                            Placement& placement) override;
    [[nodiscard]] FsResult syncDirectories() override;
    void abandonReplace(FileHandle& temp) override;
    [[nodiscard]] FsResult targetOf(FileHandle& temp, std::string& hostPath) override;
    [[nodiscard]] FsResult targetVersionOf(FileHandle& temp,
                                           std::optional<FileVersion>& version) override;

    [[nodiscard]] FsResult flush(FileHandle& file) override;
    [[nodiscard]] FsResult truncate(FileHandle& file, std::uint64_t size) override;
    [[nodiscard]] FsResult identityOf(FileHandle& file, FileIdentity& identity) override;
    [[nodiscard]] FsResult versionOf(FileHandle& file, FileVersion& version) override;
    // A file is the run's user's own unless the test side gave it to another user.
    [[nodiscard]] FsResult checkOwnFile(FileHandle& file) override;
    // The memory holds no run as root: every file may give instructions.
    [[nodiscard]] FsResult checkTrusted(FileHandle& file) override {
        return file.isOpen() ? FailureCode::none : FailureCode::badFileNameOrNumber;
    }
    [[nodiscard]] FsResult openHostFile(const std::string& hostPath, OpenMode mode,
                                        FileHandle& file) override;
    [[nodiscard]] FsResult removeHostFile(const std::string& hostPath) override;
    void removeLeftoverReplacements(const std::string& hostDir) override;

    [[nodiscard]] FsResult directoryOf(std::string_view prefix, std::string& hostDir) override;

    // The tree path a DOS path stands for: its existing entry, or where a new file of that
    // name would be made.
    [[nodiscard]] FsResult hostPath(std::string_view dosPath, std::string& path) override;
    // The tree has no symbolic links: the entry's own path.
    [[nodiscard]] FsResult replacedPath(std::string_view dosPath, std::string& path) override {
        return hostPath(dosPath, path);
    }

    // The test side, by tree paths. Each throws std::invalid_argument when the path does
    // not lead where it must (a file on the way, no such file for bytesOf).
    void mapDrive(char letter, std::string treePath);
    // The directory, which must be there, becomes the current one.
    void setCurrentDirectory(std::string_view treePath);
    std::string currentDirectory() const;
    // Makes the directory and those on the way to it.
    void makeDir(std::string_view treePath);
    // Writes the whole file, making the directories on the way.
    void write(std::string_view treePath, std::string_view bytes);
    // The whole file; empty when there is no such file.
    std::string read(std::string_view treePath) const;
    // The file's bytes themselves, to be changed in place (another program at work).
    std::string& bytesOf(std::string_view treePath);
    bool exists(std::string_view treePath) const;
    bool isDirectory(std::string_view treePath) const;
    // The names in the directory, sorted by their bytes; none when it is not there.
    std::vector<std::string> list(std::string_view treePath) const;
    // Everything below the directory by its path from there: a file with its bytes, a
    // directory with a trailing "/" and no bytes.
    std::map<std::string, std::string> tree(std::string_view treePath = "/") const;
    // The file, which must be there, becomes another user's (the BBS's user's, say): the
    // run no longer takes it for its own.
    void giveToAnotherUser(std::string_view treePath);
    // Takes the entry (a file, or a directory with everything in it) out of the tree.
    void erase(std::string_view treePath);

    // Power cuts (see above). The flush points so far, and a hook called at each one once
    // it has taken effect, with its number from 1 (it may cut the power).
    std::size_t flushCount() const { return flushes_; }
    void onFlush(std::function<void(std::size_t)> hook) { flushHook_ = std::move(hook); }
    void setFlushRule(FlushRule rule) { flushRule_ = rule; }
    // The file system a power cut now would leave: what survives, all of it on the disk,
    // the files with the identities they have here, no replacement pending, the same drives
    // and current directory. This one goes on as it is.
    std::unique_ptr<MemoryFileSystem> survivorOf(const CutPlan& plan) const;
    // Cuts the power: the tree becomes what survives, every file handle open before is
    // invalid for good (badFileNameOrNumber), and every call fails with deviceIoError until
    // powerOn.
    void powerCut(const CutPlan& plan);
    void powerOn() { powered_ = true; }
    bool powered() const { return powered_; }
    // Everything the tree holds is on the disk: a cut now keeps all of it, whatever its plan
    // (what a file removed for good was still to write does not count).
    bool allOnDisk() const;
    // A hash of the whole tree, names, identities and bytes: the same for two file systems
    // that hold the same files (the same on every host).
    std::uint64_t fingerprint() const;

private:
    struct Node;
    struct DirectoryChange;
    class MemoryFile;
    struct Place;
    // A replacement begun: the directory it and its target are in, and the target's name.
    struct Pending {
        std::vector<std::string> dir;
        std::string target;
        bool flushed = false;
        std::shared_ptr<Node> was;  // the file the target held when it was begun, if any
        FileVersion wasVersion;     // and as it stood then
    };
    // What a cut keeps: of the directory operations, and of each file with unflushed
    // changes, by its serial.
    // The memory keeps no change times: a digest of the bytes stands in for one.
    static FileVersion versionOfNode(const Node& node);
    struct Survivors {
        std::size_t directoryOperations = 0;
        std::map<std::uint64_t, KeptWrites> files;
    };

    // The DOS path's directory, and its last name as asked for ("." for the directory
    // itself); locate looks that name up as well.
    FsResult locateDirectory(std::string_view dosPath, Place& where);
    FsResult locate(std::string_view dosPath, Place& where);
    FsResult startDirectory(const DosPath& path, Place& where);
    FsResult enterDirectory(Place& where, const std::string& component) const;
    void findEntry(Place& where, const std::string& component) const;
    FsResult createFile(Place& where);
    Placement placementOf(const Pending& pending);
    FsResult putInPlace(FileHandle& temp, const Pending& pending);
    FsResult bind(const std::shared_ptr<Node>& node, const std::string& treePath, OpenMode mode,
                  FileHandle& file);
    // A failure with the host's words for it: the tree path and the reason.
    static FsResult failed(FailureCode code, const std::string& treePath,
                           const std::string& reason);
    // The file system's record of an open file made while the power has been on since.
    MemoryFile* ownOf(const FileHandle& file) const;
    FsResult writableOf(const FileHandle& file, const MemoryFile*& own);
    FsResult powerIsOff();

    // What a power cut may lose, as the changes are made.
    void changeData(const std::shared_ptr<Node>& node, DataChange change);
    void madeEntry(Node* dir, const std::string& name, const std::shared_ptr<Node>& node);
    void removedEntry(Node* dir, const std::string& name);
    void makeDurable(Node& node);
    void commitDirectories();
    bool flushCommits(const Node& node) const;
    // Makes the node's data durable (none: only the directories) and commits, counts the
    // point and calls the hook: deviceIoError when the hook cut the power.
    FsResult flushPoint(Node* node, const std::string& treePath);
    Survivors survivorsOf(const CutPlan& plan) const;
    std::map<const Node*, std::string> livePaths() const;

    // The names from the root that a tree path leads to.
    std::vector<std::string> namesOf(std::string_view treePath) const;
    Node* nodeAt(const std::vector<std::string>& names) const;
    Node* directoryNodeAt(const std::vector<std::string>& names) const;
    Node& directoryAt(const std::vector<std::string>& names, bool make);

    std::shared_ptr<Node> root_;
    DriveMap drives_;
    std::vector<std::string> current_;
    std::map<std::string, Pending> pending_;  // by the replacement's tree path
    unsigned long replacements_ = 0;
    std::uint64_t serials_ = 0;  // the identities given to files so far

    std::map<std::uint64_t, std::shared_ptr<Node>> unflushed_;  // files, by serial
    std::vector<DirectoryChange> uncommitted_;                  // in the order made
    bool renamedSinceSync_ = false;
    std::size_t flushes_ = 0;
    FlushRule flushRule_ = FlushRule::everyFlushCommits;
    std::function<void(std::size_t)> flushHook_;
    bool powered_ = true;
    std::uint64_t powerCuts_ = 0;  // the handles of files opened before one are invalid
};

}  // namespace velkor::test
