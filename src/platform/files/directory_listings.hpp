#pragma once
// The names of a few recently read directories, so that a DOS name that matches a name on
// disk only without regard to case is found without reading a directory of tens of
// thousands of message bodies again for every file.
//
// A listing belongs to a directory, known by its identity (device and inode), so that two
// paths to one directory share it. A name it yields is checked on disk before it is used.
// A name it does not know is taken as not there only where the listing proves it: a
// watched listing (watched_listings.hpp) as long as its watch holds, or a stamped one
// (stamped_listing.hpp) while the directory's times show no change since it was read,
// both only on a file system whose every change this kernel sees. Any other miss is
// settled on the disk, by looking the name up in each spelling of its case (at most 32
// lookups for a body's name), never by reading the directory again: so a run costs the
// same whatever another writer does to the directory, or how many names it holds. Only a
// name with too many letters to ask for each spelling (a long directory name above the
// base) has its directory read again.

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files/name_set.hpp"
#include "platform/files/stamped_listing.hpp"
#include "platform/files/watched_listings.hpp"

namespace velkor {

// dir/name, without doubling a separator; "." as dir gives name alone.
std::string joinHostPath(std::string_view dir, std::string_view name);

class DirectoryListings {
public:
    // What the listings ask of the system: the time it dates changes by, the status of a
    // directory (0, or -1 with errno set), a descriptor of its own to read the directory
    // (-1 with errno set), whether it has an entry of a name, and its file system's type
    // (statfs's f_type; 0 when unknown). Tests put in their own; the file system on Linux
    // reaches each directory through its handle.
    struct Host {
        std::function<timespec()> now;
        std::function<int(const std::string&, struct stat&)> status;
        std::function<int(const std::string&)> openForReading = openDirectoryByPath;
        std::function<bool(const std::string&, const std::string&)> hasEntry = entryByPath;
        std::function<std::uint32_t(const std::string&)> fileSystemType = fileSystemTypeByPath;
        // The directory's own handle, for the kernel's watch on its entries (-1 for none);
        // none given: no watch.
        std::function<int(const std::string&)> handle = {};
        // Each directory is reached through one handle for the whole run, so its device
        // and inode stay as first read.
        bool identityFixed = false;
    };
    static int openDirectoryByPath(const std::string& dir);
    static bool entryByPath(const std::string& dir, const std::string& name);
    static std::uint32_t fileSystemTypeByPath(const std::string& dir);

    explicit DirectoryListings(Host host);
    // Each directory reached through its handle, which handleOf gives (-1 with errno set
    // when there is none).
    using HandleOf = std::function<int(const std::string& dir)>;
    static DirectoryListings throughHandles(HandleOf handleOf);

    // The on-disk name in the Linux directory dir that the name component stands for
    // (equal without regard to ASCII case, and nothing else), or empty, once the caller
    // found none of its direct spellings (trySpellings), which are not asked again. error
    // is the errno of a directory that could not be read to its end, else 0.
    std::string find(const std::string& dir, std::string_view component, int& error);

    // The program itself made or removed name in dir: keep its listing current.
    void added(const std::string& dir, const std::string& name);
    void removed(const std::string& dir, const std::string& name);

    // How many times a directory has been read, and how many names looked up on disk in
    // one spelling or another to settle a miss: the cost of a base whose names are in
    // mixed case.
    std::size_t directoryReads() const { return directoryReads_; }
    std::size_t spellingLookups() const { return spellingLookups_; }

private:
    struct Listing {
        DirectoryStamp identity;  // of the directory, as it was read
        NameSet names;
        // Read to its end within maxNames: the names are all it held.
        bool complete = false;
        // Its file system is one whose every change this kernel sees.
        bool seenInFull = false;
        StampedListing times;
        int watch = -1;  // the kernel's watch that keeps the names current, -1 for none

        // Whether a name the names lack is not in the directory, whose stamp is now.
        bool provesAbsence(const DirectoryStamp& now) const;
    };

    static constexpr std::size_t maxListings = 4;
    // The most letters a name may have to be looked up in every spelling of its case: a
    // name cut to 8.3 has no more.
    static constexpr std::size_t maxProbedLetters = 11;
    // A directory of more names than this keeps none: its misses and hits alike are
    // settled on disk, and it is read once, as far as this.
    static constexpr std::size_t maxNames = 250000;
    // A directory whose own size is above this (some 3,000 entries on ext4) is watched:
    // below it, asking for the spellings of a few names costs less than the kernel takes
    // to end a watch (about 10 ms, once, when the run ends).
    static constexpr off_t watchedSize = 64 * 1024;

    // False when dir is no directory that can be examined.
    bool readStamp(const std::string& dir, DirectoryStamp& stamp) const;
    // The directory's device and inode, asked of the kernel only once where they stay.
    bool identityOf(const std::string& dir, DirectoryStamp& identity);
    Listing* listingOf(const DirectoryStamp& identity);
    Listing* readAfresh(const std::string& dir, const DirectoryStamp& stamp, int& error);
    bool readNames(const std::string& dir, Listing& listing, int& error);
    // The smallest spelling of component's case that dir has an entry of, asked of the
    // directory entry by entry (the direct spellings aside), or empty when none; false
    // when component has too many letters to ask for each.
    bool firstSpellingThere(const std::string& dir, std::string_view component, std::string& found);
    void keep(Listing listing);
    void followWatches();
    void stopWatching(Listing& listing);
    Listing* listingOfWatch(int watch);

    Host host_;
    WatchedListings watches_;
    std::vector<Listing> listings_;                               // most recently used first
    std::unordered_map<std::string, DirectoryStamp> identities_;  // where identityFixed
    std::size_t directoryReads_ = 0;
    std::size_t spellingLookups_ = 0;
};

}  // namespace velkor
