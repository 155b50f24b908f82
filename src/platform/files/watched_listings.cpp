#include "platform/files/watched_listings.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace velkor {

namespace {

// The file systems whose every change this kernel sees, by their statfs type.
constexpr std::uint32_t seenInFull[] = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x9123683E,  // btrfs
    0xF2F52010,  // f2fs
    0x01021994,  // tmpfs
};

}  // namespace

bool kernelSeesEveryChange(std::uint32_t fileSystemType) {
    return std::find(std::begin(seenInFull), std::end(seenInFull), fileSystemType) !=
           std::end(seenInFull);
}

int WatchedListings::begin(int dirFd) {
    if (!tried_) {
        tried_ = true;
        auto watch = std::make_unique<EntryWatch>();
        if (watch->available()) {
            watch_ = std::move(watch);
        }
    }
    return watch_ ? watch_->watch(dirFd) : -1;
}

void WatchedListings::end(int watch) {
    if (watch_) {
        watch_->unwatch(watch);
    }
}

void WatchedListings::follow(const std::function<NameSet*(int watch)>& namesOf,
                             const std::function<void(int watch)>& lost) {
    if (!watch_) {
        return;
    }
    std::vector<int> gone;
    const bool whole =
        watch_->drain([&](int watch, EntryWatch::Change change, std::string_view name) {
            NameSet* names = namesOf(watch);
            if (names == nullptr || name.empty()) {
                if (change == EntryWatch::Change::gone) {
                    gone.push_back(watch);
                }
                return;
            }
            if (change == EntryWatch::Change::added) {
                names->add(std::string(name));
            } else if (change == EntryWatch::Change::removed) {
                names->remove(std::string(name));
            }
        });
    for (const int watch : gone) {
        lost(watch);
    }
    if (!whole) {
        lost(everyWatch);
    }
}

}  // namespace velkor
