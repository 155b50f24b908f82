#pragma once
// What a directory's times tell of a listing read from it: whether a name the listing
// does not know is surely not in the directory. It is only while the directory's identity
// and times are what they were when it was read, its modification time is older than the
// moment of the read (a change made in the tick of that read leaves the time as it was),
// and the program has not changed the directory since (another writer's change in the
// same tick as the program's would leave no trace). Only on a file system whose every
// change this kernel makes and dates (see kernelSeesEveryChange): the times of a
// directory on a file server or behind a mount of a user's program may lag behind.

#include <sys/types.h>
#include <time.h>

namespace velkor {

// A directory's identity and times, as its status gives them.
struct DirectoryStamp {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    off_t size = 0;  // the directory's own size, which grows with its entries

    bool sameDirectory(const DirectoryStamp& other) const {
        return device == other.device && inode == other.inode;
    }
    bool operator==(const DirectoryStamp& other) const;
};

// Whether a listing of a directory whose modification time was modified, read at the
// moment readAt (by the clock the system dates changes by), may lack a change made after
// that moment which left the modification time as it was. It may unless modified is
// older than the earliest time the file system can give such a change, which depends on
// how finely it dates changes (as the time modified shows: a time in whole seconds may
// come from one that keeps only even seconds).
bool changeMayHideAfterRead(const timespec& modified, const timespec& readAt);

class StampedListing {
public:
    StampedListing() = default;
    StampedListing(const DirectoryStamp& stamp, const timespec& readAt)
        : stamp_(stamp), readAt_(readAt), unchangedByRun_(true) {}

    // The program changed the directory: another writer's change in the same tick would
    // leave the times as the program's change left them.
    void changedByRun() { unchangedByRun_ = false; }
    // Whether the directory, whose stamp is now, holds no name the listing lacks.
    bool provesAbsence(const DirectoryStamp& now) const;

private:
    DirectoryStamp stamp_;
    timespec readAt_{};
    bool unchangedByRun_ = false;
};

}  // namespace velkor
