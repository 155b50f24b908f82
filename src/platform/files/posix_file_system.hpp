#pragma once
// The file system on Linux. A DOS path is looked up one name at a time: a drive letter
// stands for the directory it is mapped to (a drive with no mapping is path not found),
// a leading separator starts at the Linux root, anything else at the current directory.
// A file name longer than 8.3 is first cut to 8.3, as DOS cuts what a program asks for
// (a directory name is cut only when no directory has it as spelled); a name
// matches an entry of its directory that equals it without regard to ASCII case,
// and nothing else (an entry on disk is never shortened to match). A name with no entry
// is created as spelled.

#include <sys/stat.h>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files/background_close.hpp"
#include "platform/files/directory_handles.hpp"
#include "platform/files/directory_listings.hpp"
#include "platform/files/dos_path.hpp"
#include "platform/files/drive_map.hpp"
#include "platform/files/file_attributes.hpp"
#include "platform/files/file_system.hpp"
#include "platform/files/host_files.hpp"
#include "platform/files/host_lock.hpp"
#include "platform/files/parallel_flush.hpp"
#include "platform/files/replacement_name.hpp"
#include "platform/files/root_trust.hpp"

namespace velkor {

// Its definitions, by what they do: posix_file_system.cpp (the calls on open files),
// posix_file_system_names.cpp (the lookups), posix_file_system_replace.cpp (replacements),
// posix_file_system_own.cpp (the run's own files by host path, for the journal),
// posix_file_system_lock.cpp (the base's lock) and posix_file_system_trust.cpp (what a
// run as root trusts).
class PosixFileSystem : public FileSystem {
public:
    // closeOldFiles: how the closing thread closes a batch's old bodies.
    explicit PosixFileSystem(DriveMap drives = {},
                             BackgroundClose::CloseCall closeOldFiles = BackgroundClose::hostClose);

    [[nodiscard]] FsResult open(std::string_view dosPath, OpenMode mode, FileHandle& file) override;
    [[nodiscard]] FsResult readAt(FileHandle& file, std::uint64_t offset, char* buffer,
                                  std::size_t size, std::size_t& got) override;
    [[nodiscard]] FsResult writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                                   std::size_t size) override;
    [[nodiscard]] FsResult length(FileHandle& file, std::uint64_t& size) override;
    [[nodiscard]] FsResult close(FileHandle& file) override;
    [[nodiscard]] FsResult remove(std::string_view dosPath) override;
    [[nodiscard]] std::string plainFileName(std::string_view dosPath) override;
    [[nodiscard]] FsResult openPlainFileIfThere(std::string_view dosPath, FileHandle& file,
                                                bool& found) override;

    [[nodiscard]] FsResult beginReplace(std::string_view dosPath, FileHandle& temp) override;
    [[nodiscard]] FsResult placeReplacement(FileHandle& temp, std::string_view dosPath,
                                            Placement& placement) override;
    void abandonReplace(FileHandle& temp) override;
    void flushReplacements(std::span<FileHandle* const> temps, std::span<FsResult> codes) override;
    [[nodiscard]] FsResult syncDirectories() override;
    [[nodiscard]] FsResult targetOf(FileHandle& temp, std::string& hostPath) override;
    [[nodiscard]] FsResult targetVersionOf(FileHandle& temp,
                                           std::optional<FileVersion>& version) override;

    [[nodiscard]] FsResult flush(FileHandle& file) override;
    [[nodiscard]] FsResult truncate(FileHandle& file, std::uint64_t size) override;
    [[nodiscard]] FsResult identityOf(FileHandle& file, FileIdentity& identity) override;
    [[nodiscard]] FsResult versionOf(FileHandle& file, FileVersion& version) override;
    [[nodiscard]] FsResult checkOwnFile(FileHandle& file) override;
    [[nodiscard]] FsResult checkTrusted(FileHandle& file) override;
    [[nodiscard]] FsResult openHostFile(const std::string& hostPath, OpenMode mode,
                                        FileHandle& file) override;
    [[nodiscard]] FsResult removeHostFile(const std::string& hostPath) override;
    void removeLeftoverReplacements(const std::string& hostDir) override;
    [[nodiscard]] LockResult lockBase(std::string_view dosPath,
                                      const LockRequest& request) override;
    [[nodiscard]] FsResult directoryOf(std::string_view prefix, std::string& hostDir) override;

    // How many replacements may wait to be put in place at once: each holds two
    // descriptors (its own and the old file's) until its batch is put in place, and the
    // process may have only so many open (often 1,024 on a Pi). The old files still open
    // on the closing thread count against the same number (waitForRoomForAReplacement).
    static std::size_t replacementsAtOnce();

    // How many times a directory has been read to find a name in it: the cost of a base
    // whose names are in mixed case.
    std::size_t directoryReads() const { return listings_.directoryReads(); }
    // How many names were looked up on disk in one spelling or another to settle a miss.
    std::size_t spellingLookups() const { return listings_.spellingLookups(); }

    [[nodiscard]] FsResult hostPath(std::string_view dosPath, std::string& path) override;
    [[nodiscard]] FsResult replacedPath(std::string_view dosPath, std::string& path) override;

    // For a run that acts as root: from now on every file it reads instructions from
    // (checkTrusted) or writes in place, and every directory it opens one in, must be
    // root's and no one else's to change (root_trust.hpp).
    void trustOnlyRoot() { rootOnly_ = true; }
    // Who other than root may change the walked host directory or one above it, looked
    // at on the handle the run uses in it (nobody for a run that is not root's).
    OtherWriter otherWriterOfDirectory(const std::string& hostDir);
    // Who other than root may change the file the DOS path names, looked at on the file
    // opened through its directory's handle (nobody when there is no such file).
    OtherWriter otherWriterOfFile(std::string_view dosPath);

private:
    struct Location {
        std::string dir;      // the Linux directory that holds (or would hold) the entry
        std::string name;     // the entry's name on disk, or the name as spelled
        bool exists = false;  // the directory has an entry of that name
        // The entry's own status (not through a symbolic link), when a direct spelling
        // found it.
        bool statusKnown = false;
        struct stat status {};
        std::string path() const { return joinHostPath(dir, name); }
    };

    // The entry the path names, looked up in its directory.
    FsResult locate(std::string_view dosPath, Location& where);
    // Only the directory: where.name is the last name as spelled.
    FsResult locateDirectory(std::string_view dosPath, Location& where);
    FailureCode startDirectory(const DosPath& path, std::string& dir) const;
    FsResult walkDirectories(const std::string& key, const std::vector<std::string>& components,
                             std::size_t count, Location& where);
    // The handle of a walked directory (see DirectoryHandles), or -1 with the failure in
    // code.
    int handleOf(const std::string& dir, FailureCode& code);
    FsResult enterDirectory(std::string& dir, const std::string& component);
    FsResult findEntry(const std::string& dir, const std::string& component, Location& where);
    // The path a replacement of the entry is renamed onto: its own, or where its links lead.
    FsResult targetOfEntry(const Location& where, std::string& target);
    // With throughLink given, a symbolic link is opened too, and *throughLink says
    // whether the name was one.
    FsResult openEntry(Location& where, int flags, int& fd, bool* throughLink = nullptr);
    // A replacement begun: where it goes, and what the file there carries.
    struct Pending {
        std::string target;
        struct stat status {};
        bool statusKnown = false;
        struct stat own {};        // the replacement's own status when it was made
        bool metadataSet = false;  // an owner or mode was given to it
        bool flushed = false;
        // The old file, kept open until the rename, so that the rename does not free its
        // blocks; after the rename it waits in renamedOver_ for the end of the batch and
        // is closed on the background thread (or here, when the replacement is given up).
        std::unique_ptr<OpenFile> oldFile;
        FailureCode failure = FailureCode::none;  // what carrying it over or flushing it met
        HostDetail detail;
    };
    // The target's status is given too when it is known (an existing plain file).
    FsResult replacementTarget(std::string_view dosPath, Pending& pending);
    FsResult openReplacedFile(Pending& pending);
    FsResult makeReplacementFile(const std::string& dir, const Pending& pending, FileHandle& temp);
    // fresh: what the batch knows of new files in the replacement's directory.
    bool carryOver(FileHandle& temp, Pending& pending, FreshAttributes& fresh);
    FsResult syncOpenDirectory(const std::string& dir);
    std::string handleOrPath(const std::string& target);
    // False with errno set when the rename fails; placement says whether the replacement
    // took the target's place.
    bool renameInPlace(const std::string& temp, const Pending& pending, Placement& placement);
    void closeRenamedOver();
    void waitForRoomForAReplacement();
    Pending* pendingOf(const FileHandle& temp);
    // A file opened for a run as root, fd and its status: the failure when it or its
    // directory is another user's to change.
    FsResult refusedUnlessRoots(const std::string& dir, const std::string& path, int fd,
                                const struct stat& status);
    // A failure with the host's words for it: the host path and the reason.
    static FileVersion versionFrom(const struct stat& status);
    static FsResult failed(FailureCode code, const std::string& hostPath,
                           const std::string& reason);

    static constexpr std::size_t maxWalkedPaths = 64;

    // The plain file the last openPlainFileIfThere opened under its own name (no symbolic
    // link): a replacement of it begun next needs no second look-up of its target, and
    // takes over its descriptor once it is closed (see Pending::oldFile).
    struct OpenedPlain {
        std::string dosPath;
        std::string path;
        struct stat status {};
        std::unique_ptr<OpenFile> held;  // the file once its handle closed it
    };
    std::optional<OpenedPlain> lastPlain_;

    DriveMap drives_;
    DirectoryListings listings_;
    // Directory paths already walked: the start directory and the names as spelled,
    // separated by "\n", to the Linux directory they led to.
    std::unordered_map<std::string, std::string> walked_;

    HostLock baseLock_;
    std::unordered_map<std::string, Pending> pending_;    // by the replacement's host path
    std::vector<std::string> renamedInto_;                // directories to flush by syncDirectories
    std::vector<std::unique_ptr<OpenFile>> renamedOver_;  // old files, closed by syncDirectories
    DirectoryHandles directories_;
    FlushPool flushPool_;
    BackgroundClose closer_;
    // Descriptors the replacements and the old files not yet closed may hold together:
    // two for each of replacementsAtOnce (SIZE_MAX for no limit).
    std::size_t replacementDescriptors_;
    unsigned long replacements_ = 0;
    ReplacementMaker maker_;  // the run's process, in the names of its replacement files
    bool superuser_;          // the run's user is root: permission bits alone say read-only
    OpenDetails opened_;      // what the last open found
    bool rootOnly_ = false;
    std::unordered_map<std::string, OtherWriter> checkedDirectories_;  // by host directory
};

}  // namespace velkor
