#pragma once
// The file system on Linux. A DOS path is looked up one name at a time: a drive letter
// stands for the directory it is mapped to (a drive with no mapping is path not found),
// a leading separator starts at the Linux root, anything else at the current directory.
// Each name matches an entry of its directory without regard to ASCII case, or an entry
// longer than 8.3 whose 8.3 form it is; a name with no entry is created as spelled.

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/directory_listings.hpp"
#include "platform/dos_path.hpp"
#include "platform/drive_map.hpp"
#include "platform/file_system.hpp"

namespace velkor {

class PosixFileSystem : public FileSystem {
  public:
    explicit PosixFileSystem(DriveMap drives = {});

    [[nodiscard]] int open(std::string_view dosPath, OpenMode mode, FileHandle& file) override;
    [[nodiscard]] int readAt(FileHandle& file, std::uint64_t offset, char* buffer, std::size_t size,
                             std::size_t& got) override;
    [[nodiscard]] int writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                              std::size_t size) override;
    [[nodiscard]] int length(FileHandle& file, std::uint64_t& size) override;
    [[nodiscard]] int close(FileHandle& file) override;
    [[nodiscard]] int remove(std::string_view dosPath) override;
    std::string plainFileName(std::string_view dosPath) override;
    void removeStaleFile(std::string_view dosPath) override;

    [[nodiscard]] int beginReplace(std::string_view dosPath, FileHandle& temp) override;
    [[nodiscard]] int commitReplace(FileHandle& temp, std::string_view dosPath) override;
    void abandonReplace(FileHandle& temp) override;

    // The Linux path a DOS path stands for: its existing entry, or where a new file of
    // that name would be made. 0, or the failure code of the path.
    [[nodiscard]] int hostPath(std::string_view dosPath, std::string& path);

    // The name of the file a replacement is written to before it takes the target's place.
    static constexpr const char* replacementName = replacementFileName.data();

  private:
    struct Location {
        std::string dir;      // the Linux directory that holds (or would hold) the entry
        std::string name;     // the entry's name on disk, or the name as spelled
        bool exists = false;  // the directory has an entry of that name
        // The entry's own status (not through a symbolic link), when a direct spelling
        // found it.
        bool statusKnown = false;
        struct stat status {};
        // The key of the walked directory path the directory came from, or empty when it
        // was walked just now.
        std::string walkKey;
        std::string path() const { return joinHostPath(dir, name); }
    };

    // The entry the path names, looked up in its directory.
    int locate(std::string_view dosPath, Location& where);
    // Only the directory: where.name is the last name as spelled.
    int locateDirectory(std::string_view dosPath, Location& where);
    int startDirectory(const DosPath& path, std::string& dir) const;
    int walkDirectories(const std::string& key, const std::vector<std::string>& components,
                        std::size_t count, Location& where);
    // After a lookup found nothing: whether it went through a walked path that no longer
    // leads to a directory (which is then forgotten, so that a second try walks afresh).
    bool walkWentStale(const Location& where);
    int enterDirectory(std::string& dir, const std::string& component);
    int findEntry(const std::string& dir, const std::string& component, Location& where);
    int openEntry(Location& where, int flags, int& fd);
    // The target's status is given too when it is known (an existing plain file).
    int replacementTarget(std::string_view dosPath, std::string& target, struct stat& status,
                          bool& statusKnown);

    static constexpr std::size_t maxWalkedPaths = 64;

    DriveMap drives_;
    DirectoryListings listings_;
    // Directory paths already walked: the start directory and the names as spelled,
    // separated by "\n", to the Linux directory they led to.
    std::unordered_map<std::string, std::string> walked_;
};

}  // namespace velkor
