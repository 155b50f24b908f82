#pragma once
// The names of a few recently read directories, so that a DOS name that matches a name on
// disk only without regard to case is found without reading a
// directory of tens of thousands of message bodies again for every file.
//
// A listing is used only while the directory's identity and change times are what they
// were when it was read. A name it yields is checked on disk before it is used. A name it
// does not know is taken as not there only when no change can have escaped the listing:
// the directory's times have not moved since it was read, its modification time is older
// than the moment of the read (a change made in the tick of that read leaves the time as
// it was), and the program has not changed the directory since (another writer's change
// in the same tick as the program's would leave no trace). After the program's own
// change, a name with few letters is looked up on disk in every spelling of its case
// instead (a body's name has five), which settles the miss as a fresh read would;
// otherwise the directory is read afresh. So a file that has just come or gone is never
// missed or invented, and a run that looks for many missing bodies among its own
// replacements reads their directory about once. Where the kernel watches the
// directory's entries (entry_watch.hpp), none of this is needed: the listing follows
// every change, the run's own and any other writer's, and settles every miss.

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/entry_watch.hpp"
#include "platform/files/name_set.hpp"

namespace velkor {

// dir/name, without doubling a separator; "." as dir gives name alone.
std::string joinHostPath(std::string_view dir, std::string_view name);

// Whether a listing of a directory whose modification time was modified, read at the
// moment readAt (by the clock the system dates changes by), may lack a change made after
// that moment which left the modification time as it was. It may unless modified is
// older than the earliest time the file system can give such a change, which depends on
// how finely it dates changes (as the time modified shows: a time in whole seconds may
// come from one that keeps only even seconds).
bool racilyClean(const timespec& modified, const timespec& readAt);

class DirectoryListings {
public:
    // What the listings ask of the system: the time it dates changes by, the status of a
    // directory (0, or -1 with errno set), a descriptor of its own to read the directory
    // (-1 with errno set), and whether it has an entry of a name. Tests put in their own;
    // the file system on Linux reaches each directory through its handle.
    struct Host {
        std::function<timespec()> now;
        std::function<int(const std::string&, struct stat&)> status;
        std::function<int(const std::string&)> openForReading = openDirectoryByPath;
        std::function<bool(const std::string&, const std::string&)> hasEntry = entryByPath;
        // The directory's own handle, for the kernel's watch on its entries (-1 for none);
        // none given: no watch.
        std::function<int(const std::string&)> handle = {};
    };
    static int openDirectoryByPath(const std::string& dir);
    static bool entryByPath(const std::string& dir, const std::string& name);

    explicit DirectoryListings(Host host);
    // Each directory reached through its handle, which handleOf gives (-1 with errno set
    // when there is none).
    using HandleOf = std::function<int(const std::string& dir)>;
    static DirectoryListings throughHandles(HandleOf handleOf);

    // The on-disk name in the Linux directory dir that the name component stands for
    // (equal without regard to ASCII case, and nothing else), or empty. error is the errno
    // of a directory that could not be read to its end, else 0.
    std::string find(const std::string& dir, std::string_view component, int& error);

    // The program itself made or removed name in dir: keep a cached listing current.
    void added(const std::string& dir, const std::string& name);
    void removed(const std::string& dir, const std::string& name);

    // How many times a directory has been read so far.
    std::size_t directoryReads() const { return directoryReads_; }

private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        timespec modified{};
        timespec changed{};
        off_t size = 0;  // the directory's own size, which grows with its entries
        bool operator==(const Stamp& other) const;
    };
    struct Listing {
        std::string dir;
        Stamp stamp;
        timespec readAt{};  // the moment just before the directory was read
        // Whether the names are all the directory held at the stamp. Not after the
        // program's own change: another writer's, made in the same tick, would have left
        // the stamp as the program saw it then.
        bool wholeAtStamp = false;
        // The kernel's watch on the directory's entries, begun before it was read, whose
        // changes the names follow: the directory as it stands. -1 for none.
        int watch = -1;
        NameSet names;
        void add(const std::string& name);
        void remove(const std::string& name);
        std::string match(std::string_view component) const;
        // A name the listing does not know is not in the directory, which still has the
        // listing's stamp.
        bool settlesMiss() const;
    };

    static constexpr std::size_t maxListings = 4;
    // The most letters a name may have to be looked up in every spelling of its case.
    static constexpr std::size_t maxProbedLetters = 6;
    static constexpr std::size_t maxNames = 250000;
    // A directory whose own size is above this (some 3,000 entries on ext4) is watched:
    // below it, asking for the spellings of a few names costs less than the kernel takes
    // to end a watch (about 10 ms, once, when the run ends).
    static constexpr off_t watchedSize = 64 * 1024;

    // False when dir is no directory that can be examined.
    bool readStamp(const std::string& dir, Stamp& stamp) const;
    Listing* cached(const std::string& dir, const Stamp& stamp);
    Listing* readAfresh(const std::string& dir, const Stamp& stamp, int& error);
    void restamp(Listing& listing);
    // Whether no spelling of component's case is in dir, asked of the directory entry by
    // entry; false also when component has too many letters to ask for each.
    bool noSpellingThere(const std::string& dir, std::string_view component) const;
    Listing* lookup(const std::string& dir);
    // The changes the kernel has told of since, applied to the watched listings; all of
    // them dropped when changes were lost.
    void applyWatchedChanges();
    void drop(std::vector<Listing>::iterator listing);
    // The kernel's watch on the directory's entries, begun at its first use: -1 where the
    // host gives none.
    int watchOf(const std::string& dir);

    Host host_;
    std::unique_ptr<EntryWatch> watch_;  // none until a directory is watched
    bool watchTried_ = false;
    std::vector<Listing> listings_;  // most recently read first
    Listing uncached_;               // a directory too large to keep
    std::size_t directoryReads_ = 0;
};

}  // namespace velkor
