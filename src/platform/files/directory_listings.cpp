#include "platform/files/directory_listings.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/ascii_case.hpp"
#include "platform/files/name_rule.hpp"

namespace velkor {

namespace {

// The system dates changes by its coarse clock, which can be up to a tick behind the
// fine one: a change made just after a moment taken from the fine clock can be dated
// before it.
timespec changeClockNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

std::uint32_t typeOf(const struct statfs& info) {
    return static_cast<std::uint32_t>(info.f_type);
}

}  // namespace

std::string joinHostPath(std::string_view dir, std::string_view name) {
    if (dir.empty() || dir == ".") {
        return std::string(name);
    }
    std::string path(dir);
    if (path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

int DirectoryListings::openDirectoryByPath(const std::string& dir) {
    return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool DirectoryListings::entryByPath(const std::string& dir, const std::string& name) {
    struct stat info {};
    return ::lstat(joinHostPath(dir, name).c_str(), &info) == 0;
}

std::uint32_t DirectoryListings::fileSystemTypeByPath(const std::string& dir) {
    struct statfs info {};
    return ::statfs(dir.c_str(), &info) == 0 ? typeOf(info) : 0;
}

DirectoryListings::DirectoryListings(Host host) : host_(std::move(host)) {}

DirectoryListings DirectoryListings::throughHandles(HandleOf handleOf) {
    Host host{changeClockNow, [handleOf](const std::string& dir, struct stat& info) {
                  const int fd = handleOf(dir);
                  return fd < 0 ? -1 : ::fstat(fd, &info);
              }};
    // A descriptor of its own, so that reading it moves no position of the handle.
    host.openForReading = [handleOf](const std::string& dir) {
        const int fd = handleOf(dir);
        return fd < 0 ? -1 : ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    };
    host.hasEntry = [handleOf](const std::string& dir, const std::string& name) {
        const int fd = handleOf(dir);
        struct stat info {};
        return fd >= 0 && ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    };
    host.fileSystemType = [handleOf](const std::string& dir) -> std::uint32_t {
        const int fd = handleOf(dir);
        struct statfs info {};
        return fd >= 0 && ::fstatfs(fd, &info) == 0 ? typeOf(info) : 0;
    };
    host.handle = handleOf;
    host.identityFixed = true;
    return DirectoryListings(std::move(host));
}

bool DirectoryListings::readStamp(const std::string& dir, DirectoryStamp& stamp) const {
    struct stat info {};
    if (host_.status(dir, info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    stamp.size = info.st_size;
    return true;
}

bool DirectoryListings::identityOf(const std::string& dir, DirectoryStamp& identity) {
    if (const auto known = identities_.find(dir); known != identities_.end()) {
        identity = known->second;
        return true;
    }
    if (!readStamp(dir, identity)) {
        return false;
    }
    if (host_.identityFixed) {
        identities_.emplace(dir, identity);
    }
    return true;
}

bool DirectoryListings::Listing::provesAbsence(const DirectoryStamp& now) const {
    return complete && seenInFull && (watch >= 0 || times.provesAbsence(now));
}

// A name the listing yields is checked on disk; one it lacks is settled by the listing
// when it can, else looked for on disk.
std::string DirectoryListings::find(const std::string& dir, std::string_view component,
                                    int& error) {
    error = 0;
    DirectoryStamp now;
    if (!readStamp(dir, now)) {
        return {};
    }
    followWatches();
    Listing* listing = listingOf(now);
    if (listing == nullptr && (listing = readAfresh(dir, now, error)) == nullptr) {
        return {};
    }
    const std::string name = listing->names.winnerFor(component);
    if (!name.empty() && host_.hasEntry(dir, name)) {
        return name;
    }
    if (name.empty() && listing->provesAbsence(now)) {
        return {};
    }
    std::string found;
    if (firstSpellingThere(dir, component, found)) {
        return found;
    }
    listing = readAfresh(dir, now, error);
    return listing == nullptr ? std::string() : listing->names.winnerFor(component);
}

// In order from the smallest spelling (upper case before lower, the first letter first),
// so that the first found is the one the name rule picks among them.
bool DirectoryListings::firstSpellingThere(const std::string& dir, std::string_view component,
                                           std::string& found) {
    std::vector<std::size_t> letters;
    for (std::size_t i = 0; i < component.size(); ++i) {
        if (isAsciiLetter(component[i])) {
            letters.push_back(i);
        }
    }
    if (letters.size() > maxProbedLetters) {
        return false;
    }
    const std::string asked(component);
    const std::string lower = asciiLower(asked);
    const std::string upper = asciiUpper(asked);
    std::string spelling = asked;
    const std::size_t count = letters.size();
    for (std::size_t mask = 0; mask < (std::size_t{1} << count); ++mask) {
        for (std::size_t bit = 0; bit < count; ++bit) {
            const char c = component[letters[bit]];
            const bool lowerHere = (mask >> (count - 1 - bit) & 1) != 0;
            spelling[letters[bit]] = lowerHere ? asciiLower(c) : asciiUpper(c);
        }
        if (spelling == asked || spelling == lower || spelling == upper) {
            continue;
        }
        ++spellingLookups_;
        if (host_.hasEntry(dir, spelling)) {
            found = spelling;
            return true;
        }
    }
    found.clear();
    return true;
}

DirectoryListings::Listing* DirectoryListings::listingOf(const DirectoryStamp& identity) {
    auto it = std::find_if(listings_.begin(), listings_.end(),
                           [&](const Listing& l) { return l.identity.sameDirectory(identity); });
    if (it == listings_.end()) {
        return nullptr;
    }
    std::rotate(listings_.begin(), it, it + 1);
    return &listings_.front();
}

// Watched before it is read, so that no change made meanwhile goes untold; a directory
// of more names than a listing keeps is read only as far as that, once.
DirectoryListings::Listing* DirectoryListings::readAfresh(const std::string& dir,
                                                          const DirectoryStamp& stamp, int& error) {
    if (Listing* old = listingOf(stamp)) {
        stopWatching(*old);
        listings_.erase(listings_.begin());
    }
    Listing listing;
    listing.identity = stamp;
    listing.seenInFull = kernelSeesEveryChange(host_.fileSystemType(dir));
    const timespec readAt = host_.now();
    if (listing.seenInFull && stamp.size > watchedSize && host_.handle) {
        listing.watch = watches_.begin(host_.handle(dir));
    }
    if (!readNames(dir, listing, error)) {
        stopWatching(listing);
        return nullptr;
    }
    if (!listing.complete) {
        stopWatching(listing);
    }
    listing.times = StampedListing(stamp, readAt);
    keep(std::move(listing));
    return &listings_.front();
}

// readdir ends the listing with null both at its end and on a failure (EOVERFLOW, EIO);
// only a failure sets errno, and it leaves the listing incomplete, so no name is taken
// from it.
bool DirectoryListings::readNames(const std::string& dir, Listing& listing, int& error) {
    ++directoryReads_;
    const int fd = host_.openForReading(dir);
    DIR* stream = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (stream == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    std::size_t count = 0;
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        if (!isDotName(entry->d_name) && ++count <= maxNames) {
            listing.names.take(entry->d_name);
        }
        if (count > maxNames) {
            break;
        }
        errno = 0;
    }
    error = count > maxNames ? 0 : errno;
    ::closedir(stream);
    listing.complete = count <= maxNames;
    if (!listing.complete) {
        listing.names = NameSet();
    }
    listing.names.seal();
    return error == 0;
}

void DirectoryListings::keep(Listing listing) {
    if (listings_.size() >= maxListings) {
        stopWatching(listings_.back());
        listings_.pop_back();
    }
    listings_.insert(listings_.begin(), std::move(listing));
}

void DirectoryListings::stopWatching(Listing& listing) {
    watches_.end(listing.watch);
    listing.watch = -1;
}

DirectoryListings::Listing* DirectoryListings::listingOfWatch(int watch) {
    auto it = std::find_if(listings_.begin(), listings_.end(),
                           [&](const Listing& l) { return l.watch >= 0 && l.watch == watch; });
    return it == listings_.end() ? nullptr : &*it;
}

// A listing whose watch ended keeps its names, which are checked on disk, but no longer
// settles a miss: it is neither watched nor, having missed changes, whole at its stamp.
void DirectoryListings::followWatches() {
    watches_.follow(
        [this](int watch) {
            Listing* listing = listingOfWatch(watch);
            return listing == nullptr ? nullptr : &listing->names;
        },
        [this](int watch) {
            for (Listing& listing : listings_) {
                if (listing.watch >= 0 &&
                    (watch == WatchedListings::everyWatch || listing.watch == watch)) {
                    stopWatching(listing);
                    listing.times.changedByRun();
                }
            }
        });
}

// A watched listing hears of the change from the kernel too, in its order among the
// others; a stamped one no longer proves a miss.
void DirectoryListings::added(const std::string& dir, const std::string& name) {
    DirectoryStamp stamp;
    Listing* listing = identityOf(dir, stamp) ? listingOf(stamp) : nullptr;
    if (listing != nullptr && !name.empty() && !isDotName(name)) {
        listing->names.add(name);
        listing->times.changedByRun();
    }
}

void DirectoryListings::removed(const std::string& dir, const std::string& name) {
    DirectoryStamp stamp;
    if (Listing* listing = identityOf(dir, stamp) ? listingOf(stamp) : nullptr) {
        listing->names.remove(name);
        listing->times.changedByRun();
    }
}

}  // namespace velkor
