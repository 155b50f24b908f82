/*
 * Finds the on-disk spelling of a name through a map from upper-cased names to real ones, kept for
 * each recently read directory. find stamps the directory, tries the cached listing with that
 * stamp, and goes on to readAfresh when there is none, when the name is not in it, or when the
 * name has left the disk. added and removed edit a cached listing in place and then restamp it.
 * The Listing pointers passed between these methods point into listings_ or to uncached_, so they
 * hold only until the next change there.
 */
#include "platform/directory_listings.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_path.hpp"

namespace velkor {

namespace {

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// lstat does not follow a symbolic link, so a link whose target is gone still counts as a name in
// the directory.
bool existsOnDisk(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Several names can fold to one key; the smallest wins, so that lookups do not depend on
// the order the directory is read in.
void keepSmallest(std::unordered_map<std::string, std::string>& names, std::string key,
                  const std::string& name) {
    auto [it, inserted] = names.try_emplace(std::move(key), name);
    // With "readme" stored under README, a later "Readme" replaces it, because 'R' (82) sorts
    // before 'r' (114).
    if (!inserted && name < it->second) {
        it->second = name;
    }
}

void eraseIfNamed(std::unordered_map<std::string, std::string>& names, const std::string& key,
                  const std::string& name) {
    auto it = names.find(key);
    // The key may belong to another spelling: removing "readme" leaves the entry alone when it
    // holds "README".
    if (it != names.end() && it->second == name) {
        names.erase(it);
    }
}

}  // namespace

std::string joinHostPath(std::string_view dir, std::string_view name) {
    // An empty dir also gives the name alone, which keeps path.back() below from meeting an empty
    // string.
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

bool DirectoryListings::Stamp::read(const std::string& dir) {
    struct stat info {};
    // stat follows links, so a link to a directory is stamped with the identity and times of its
    // target.
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    device = info.st_dev;
    inode = info.st_ino;
    modified = info.st_mtim;
    changed = info.st_ctim;
    return true;
}

bool DirectoryListings::Stamp::operator==(const Stamp& other) const {
    return device == other.device && inode == other.inode && sameTime(modified, other.modified) &&
           sameTime(changed, other.changed);
}

void DirectoryListings::Listing::add(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return;
    }
    keepSmallest(byUpperName, asciiUpper(name), name);
}

void DirectoryListings::Listing::remove(const std::string& name) {
    eraseIfNamed(byUpperName, asciiUpper(name), name);
}

std::string DirectoryListings::Listing::match(std::string_view component) const {
    const auto it = byUpperName.find(asciiUpper(component));
    return it == byUpperName.end() ? std::string() : it->second;
}

std::string DirectoryListings::find(const std::string& dir, std::string_view component,
                                    int& error) {
    error = 0;
    // The stamp is taken before the directory is read. A change that comes during the reading then
    // makes the stored stamp out of date, and the next find drops the listing instead of relying
    // on it.
    Stamp stamp;
    if (!stamp.read(dir)) {
        return {};
    }
    Listing* listing = cached(dir, stamp);
    if (listing != nullptr) {
        std::string name = listing->match(component);
        if (!name.empty() && existsOnDisk(joinHostPath(dir, name))) {
            return name;
        }
    }
    listing = readAfresh(dir, stamp, error);
    return listing == nullptr ? std::string() : listing->match(component);
}

DirectoryListings::Listing* DirectoryListings::cached(const std::string& dir, const Stamp& stamp) {
    auto it = std::find_if(listings_.begin(), listings_.end(),
                           [&](const Listing& l) { return l.dir == dir; });
    if (it == listings_.end()) {
        return nullptr;
    }
    if (!(it->stamp == stamp)) {
        listings_.erase(it);
        return nullptr;
    }
    // Moves the hit to the front and keeps the order of the rest: a hit on C in A, B, C gives C,
    // A, B. The element changes place, so the pointer is taken afterwards.
    std::rotate(listings_.begin(), it, it + 1);
    return &listings_.front();
}

DirectoryListings::Listing* DirectoryListings::readAfresh(const std::string& dir,
                                                          const Stamp& stamp, int& error) {
    // Goes first, so that a directory never has two listings and a failed reading leaves no old
    // one behind.
    std::erase_if(listings_, [&](const Listing& l) { return l.dir == dir; });
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr) {
        return nullptr;
    }
    Listing listing;
    listing.dir = dir;
    listing.stamp = stamp;
    std::size_t count = 0;
    // readdir ends the listing with null both at its end and on a failure (EOVERFLOW, EIO);
    // only a failure sets errno, and it leaves the listing incomplete, so no name is
    // taken from it.
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        listing.add(entry->d_name);
        ++count;
        // add allocates and may leave errno set even when it succeeds, which would look like a
        // readdir failure after the last entry.
        errno = 0;
    }
    error = errno;
    ::closedir(stream);
    if (error != 0) {
        return nullptr;
    }
    // count takes in "." and ".." and names that fold to one key. A listing over the limit serves
    // only the current find: cached and lookup do not search uncached_, and the next oversized
    // directory overwrites it.
    if (count > maxNames) {
        uncached_ = std::move(listing);
        return &uncached_;
    }
    if (listings_.size() >= maxListings) {
        listings_.pop_back();
    }
    listings_.insert(listings_.begin(), std::move(listing));
    return &listings_.front();
}

// The program's own change has moved the directory's times, so without a new stamp the next find
// would throw the listing away. If the path now leads to another directory, the listing is dropped
// and the reference is dead on return.
void DirectoryListings::restamp(Listing& listing) {
    Stamp stamp;
    if (!stamp.read(listing.dir) || stamp.device != listing.stamp.device ||
        stamp.inode != listing.stamp.inode) {
        std::erase_if(listings_, [&](const Listing& l) { return &l == &listing; });
        return;
    }
    listing.stamp = stamp;
}

// Unlike cached, this compares no stamp, since the change being reported has already made the
// stored one differ, and it leaves the order alone.
DirectoryListings::Listing* DirectoryListings::lookup(const std::string& dir) {
    auto it = std::find_if(listings_.begin(), listings_.end(),
                           [&](const Listing& l) { return l.dir == dir; });
    return it == listings_.end() ? nullptr : &*it;
}

void DirectoryListings::added(const std::string& dir, const std::string& name) {
    if (Listing* listing = lookup(dir)) {
        listing->add(name);
        restamp(*listing);
    }
}

// Call it after the file is gone from the disk, as restamp takes the times of that moment. If
// "README" goes while "readme" remains, the key is empty until the next find misses it and reads
// the directory again.
void DirectoryListings::removed(const std::string& dir, const std::string& name) {
    if (Listing* listing = lookup(dir)) {
        listing->remove(name);
        restamp(*listing);
    }
}

}  // namespace velkor
