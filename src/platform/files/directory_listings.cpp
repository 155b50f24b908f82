#include "platform/files/directory_listings.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/ascii_case.hpp"
#include "platform/files/dos_path.hpp"
#include "platform/files/name_rule.hpp"

namespace velkor {

namespace {

constexpr long nanosecondsPerSecond = 1'000'000'000;

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The system dates changes by its coarse clock, which can be up to a tick behind the
// fine one: a change made just after a moment taken from the fine clock can be dated
// before it.
timespec changeClockNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

// The coarsest step below a second, a power of ten nanoseconds, that the nanoseconds of
// a time the file system gave are a whole number of: it dates changes no finer, as far as
// that time shows.
long datingStep(long nanoseconds) {
    long step = 1;
    while (step < nanosecondsPerSecond / 10 && nanoseconds % (step * 10) == 0) {
        step *= 10;
    }
    return step;
}

// The earliest time the file system, dating changes as finely as modified shows, can give
// a change made at moment or later: moment cut down to that step; a second before the
// whole second of moment for a time in whole seconds, which may come from one that keeps
// only even seconds.
timespec earliestDateFrom(timespec moment, const timespec& modified) {
    if (modified.tv_nsec == 0) {
        timespec earliest{};
        earliest.tv_sec = moment.tv_sec - 1;
        return earliest;
    }
    moment.tv_nsec -= moment.tv_nsec % datingStep(modified.tv_nsec);
    return moment;
}

}  // namespace

bool racilyClean(const timespec& modified, const timespec& readAt) {
    return !earlier(modified, earliestDateFrom(readAt, modified));
}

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
    host.handle = handleOf;
    return DirectoryListings(std::move(host));
}

bool DirectoryListings::readStamp(const std::string& dir, Stamp& stamp) const {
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

bool DirectoryListings::Stamp::operator==(const Stamp& other) const {
    return device == other.device && inode == other.inode && sameTime(modified, other.modified) &&
           sameTime(changed, other.changed);
}

void DirectoryListings::Listing::add(const std::string& name) {
    if (!name.empty() && !isDotName(name)) {
        names.add(name);
    }
}

void DirectoryListings::Listing::remove(const std::string& name) {
    names.remove(name);
}

std::string DirectoryListings::Listing::match(std::string_view component) const {
    return names.winnerFor(component);
}

bool DirectoryListings::Listing::settlesMiss() const {
    return wholeAtStamp && !racilyClean(stamp.modified, readAt);
}

std::string DirectoryListings::find(const std::string& dir, std::string_view component,
                                    int& error) {
    error = 0;
    applyWatchedChanges();
    if (Listing* watched = lookup(dir); watched != nullptr && watched->watch >= 0) {
        std::string name = watched->match(component);
        if (name.empty() || host_.hasEntry(dir, name)) {
            return name;
        }
    }
    Stamp stamp;
    if (!readStamp(dir, stamp)) {
        return {};
    }
    Listing* listing = cached(dir, stamp);
    if (listing != nullptr) {
        std::string name = listing->match(component);
        if (name.empty() ? listing->settlesMiss() || noSpellingThere(dir, component)
                         : host_.hasEntry(dir, name)) {
            return name;
        }
    }
    listing = readAfresh(dir, stamp, error);
    return listing == nullptr ? std::string() : listing->match(component);
}

bool DirectoryListings::noSpellingThere(const std::string& dir, std::string_view component) const {
    std::vector<std::size_t> letters;
    for (std::size_t i = 0; i < component.size(); ++i) {
        if (isAsciiLetter(component[i])) {
            letters.push_back(i);
        }
    }
    if (letters.size() > maxProbedLetters) {
        return false;
    }
    std::string spelling(component);
    for (std::size_t mask = 0; mask < (std::size_t{1} << letters.size()); ++mask) {
        for (std::size_t bit = 0; bit < letters.size(); ++bit) {
            const char c = component[letters[bit]];
            spelling[letters[bit]] = (mask >> bit & 1) != 0 ? asciiUpper(c) : asciiLower(c);
        }
        if (host_.hasEntry(dir, spelling)) {
            return false;
        }
    }
    return true;
}

DirectoryListings::Listing* DirectoryListings::cached(const std::string& dir, const Stamp& stamp) {
    auto it = std::find_if(listings_.begin(), listings_.end(),
                           [&](const Listing& l) { return l.dir == dir; });
    if (it == listings_.end()) {
        return nullptr;
    }
    if (!(it->stamp == stamp)) {
        drop(it);
        return nullptr;
    }
    std::rotate(listings_.begin(), it, it + 1);
    return &listings_.front();
}

DirectoryListings::Listing* DirectoryListings::readAfresh(const std::string& dir,
                                                          const Stamp& stamp, int& error) {
    if (auto it = std::find_if(listings_.begin(), listings_.end(),
                               [&](const Listing& l) { return l.dir == dir; });
        it != listings_.end()) {
        drop(it);
    }
    Listing listing;
    listing.dir = dir;
    listing.stamp = stamp;
    listing.readAt = host_.now();
    // Watched before it is read, so that no change made meanwhile goes untold.
    if (stamp.size > watchedSize) {
        listing.watch = watchOf(dir);
    }
    ++directoryReads_;
    const int fd = host_.openForReading(dir);
    DIR* stream = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (stream == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
        if (watch_) {
            watch_->unwatch(listing.watch);
        }
        return nullptr;
    }
    std::size_t count = 0;
    // readdir ends the listing with null both at its end and on a failure (EOVERFLOW, EIO);
    // only a failure sets errno, and it leaves the listing incomplete, so no name is
    // taken from it.
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        if (!isDotName(entry->d_name)) {
            listing.names.take(entry->d_name);
        }
        ++count;
        errno = 0;
    }
    listing.names.seal();
    error = errno;
    ::closedir(stream);
    if (error != 0 || count > maxNames) {
        if (watch_) {
            watch_->unwatch(listing.watch);
        }
        listing.watch = -1;
    }
    if (error != 0) {
        return nullptr;
    }
    listing.wholeAtStamp = true;
    if (count > maxNames) {
        uncached_ = std::move(listing);
        return &uncached_;
    }
    if (listings_.size() >= maxListings) {
        drop(listings_.end() - 1);
    }
    listings_.insert(listings_.begin(), std::move(listing));
    return &listings_.front();
}

// The stamp after the program's own change may include another writer's, made in the
// same tick or since: the listing goes on serving the names it knows, which are checked
// on disk, but a name it does not know makes the directory be read again.
void DirectoryListings::restamp(Listing& listing) {
    Stamp stamp;
    if (!readStamp(listing.dir, stamp) || stamp.device != listing.stamp.device ||
        stamp.inode != listing.stamp.inode) {
        drop(std::find_if(listings_.begin(), listings_.end(),
                          [&](const Listing& l) { return &l == &listing; }));
        return;
    }
    listing.stamp = stamp;
    listing.wholeAtStamp = false;
}

DirectoryListings::Listing* DirectoryListings::lookup(const std::string& dir) {
    auto it = std::find_if(listings_.begin(), listings_.end(),
                           [&](const Listing& l) { return l.dir == dir; });
    return it == listings_.end() ? nullptr : &*it;
}

// A watched listing hears of the change from the kernel too, in its order among the
// others; one that is not watched takes the directory's new times.
void DirectoryListings::added(const std::string& dir, const std::string& name) {
    if (Listing* listing = lookup(dir)) {
        listing->add(name);
        if (listing->watch < 0) {
            restamp(*listing);
        }
    }
}

void DirectoryListings::removed(const std::string& dir, const std::string& name) {
    if (Listing* listing = lookup(dir)) {
        listing->remove(name);
        if (listing->watch < 0) {
            restamp(*listing);
        }
    }
}

int DirectoryListings::watchOf(const std::string& dir) {
    if (!host_.handle) {
        return -1;
    }
    if (!watchTried_) {
        watchTried_ = true;
        auto watch = std::make_unique<EntryWatch>();
        if (watch->available()) {
            watch_ = std::move(watch);
        }
    }
    return watch_ ? watch_->watch(host_.handle(dir)) : -1;
}

void DirectoryListings::drop(std::vector<Listing>::iterator listing) {
    if (listing == listings_.end()) {
        return;
    }
    if (watch_) {
        watch_->unwatch(listing->watch);
    }
    listings_.erase(listing);
}

void DirectoryListings::applyWatchedChanges() {
    if (!watch_) {
        return;
    }
    std::vector<int> gone;
    const bool whole =
        watch_->drain([&](int watch, EntryWatch::Change change, std::string_view name) {
            auto it = std::find_if(listings_.begin(), listings_.end(),
                                   [&](const Listing& l) { return l.watch == watch; });
            if (it == listings_.end()) {
                return;
            }
            if (change == EntryWatch::Change::gone) {
                gone.push_back(watch);
            } else if (change == EntryWatch::Change::added) {
                it->add(std::string(name));
            } else {
                it->remove(std::string(name));
            }
        });
    std::erase_if(listings_, [&](const Listing& l) {
        const bool lost =
            l.watch >= 0 && (!whole || std::find(gone.begin(), gone.end(), l.watch) != gone.end());
        if (lost) {
            watch_->unwatch(l.watch);
        }
        return lost;
    });
}

}  // namespace velkor
