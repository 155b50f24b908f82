// The cached listings of directories: a name a listing does not know is taken as not
// there only when no change can have escaped the listing, and is otherwise looked up on
// disk in each spelling of its case, so a file another writer makes at any moment is
// found, and a run that looks for many missing bodies reads their directory once.

#include "platform/files/directory_listings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace velkor {
namespace {

using test::TempDir;

constexpr time_t someSecond = 1'700'000'000;

timespec at(time_t seconds, long nanoseconds) {
    timespec time{};
    time.tv_sec = seconds;
    time.tv_nsec = nanoseconds;
    return time;
}

// A directory of bodies, listed by listings whose clock the test sets. While dated is
// set, the directory reports that as its modification and change time, as a file system
// that dates changes coarsely does for every change within one step of its clock.
struct Scene {
    Scene()
        : listings(DirectoryListings::Host{[this] { return now; },
                                           [this](const std::string& path, struct stat& info) {
                                               return statusOf(path, info);
                                           }}) {
        dir.write("Bb1.Msg", "one");
    }

    int statusOf(const std::string& path, struct stat& info) const {
        const int result = ::stat(path.c_str(), &info);
        if (result == 0 && dated) {
            info.st_mtim = *dated;
            info.st_ctim = *dated;
        }
        return result;
    }

    std::string find(std::string_view component) {
        int error = -1;
        std::string found = listings.find(dir.path(), component, error);
        EXPECT_EQ(error, 0) << component;
        return found;
    }

    // Sets the directory's modification time as stored on disk.
    void setModified(const timespec& modified) const {
        const timespec times[2] = {modified, modified};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), times, 0), 0);
    }

    TempDir dir;
    timespec now{};
    std::optional<timespec> dated;
    DirectoryListings listings;
};

TEST(DirectoryListingsTest, MissInAnUnchangedDirectoryDoesNotReadItAgain) {
    Scene scene;
    scene.setModified(at(someSecond, 123'456'789));
    scene.now = at(someSecond + 100, 0);
    EXPECT_EQ(scene.find("BB2.MSG"), "");
    EXPECT_EQ(scene.listings.directoryReads(), 1U);
    EXPECT_EQ(scene.find("BB2.MSG"), "");
    EXPECT_EQ(scene.find("bb3.msg"), "");
    EXPECT_EQ(scene.find("BB1.MSG"), "Bb1.Msg");
    EXPECT_EQ(scene.listings.directoryReads(), 1U);

    EXPECT_EQ(scene.listings.spellingLookups(), 0U);

    // Another writer's file, made later, moves the directory's times on disk: the miss is
    // settled by the spellings of the name, not by a new read.
    scene.dir.write("bB2.mSG", "two");
    EXPECT_EQ(scene.find("BB2.MSG"), "bB2.mSG");
    EXPECT_EQ(scene.listings.directoryReads(), 1U);
    EXPECT_GT(scene.listings.spellingLookups(), 0U);
}

TEST(DirectoryListingsTest, MissInAListingNotOlderThanTheLastChangeIsSettledOnDisk) {
    const struct {
        const char* what;
        timespec modified;
        timespec readAt;
        bool lookedUp;
    } cases[] = {
        {"read after the last change", at(someSecond, 123'456'789), at(someSecond, 123'456'790),
         false},
        {"read in the tick of the last change", at(someSecond, 123'456'789),
         at(someSecond, 123'456'789), true},
        {"modification time ahead of the read", at(someSecond + 60, 1), at(someSecond, 1), true},
        {"whole seconds, read in the same second", at(someSecond, 0), at(someSecond, 700'000'000),
         true},
    };
    for (const auto& c : cases) {
        Scene scene;
        scene.setModified(c.modified);
        scene.now = c.readAt;
        EXPECT_EQ(scene.find("MISSING.MSG"), "") << c.what;
        EXPECT_EQ(scene.find("MISSING.MSG"), "") << c.what;
        EXPECT_EQ(scene.find("BB1.MSG"), "Bb1.Msg") << c.what;
        EXPECT_EQ(scene.listings.directoryReads(), 1U) << c.what;
        // The 1,024 spellings of its ten letters but the two direct ones, for each miss.
        EXPECT_EQ(scene.listings.spellingLookups(), c.lookedUp ? 2U * 1022U : 0U) << c.what;
    }
}

// The writer's file comes just after the listing was read, dated as the file system
// would date it: in the tick of the directory's last change, which leaves its times as
// they were, or later.
TEST(DirectoryListingsTest, FileMadeByAnotherWriterRightAfterAMissIsFound) {
    const struct {
        const char* what;
        timespec lastChange;
        timespec readAt;
        timespec writersChange;
    } cases[] = {
        {"same second, dated in seconds", at(someSecond, 0), at(someSecond, 400'000'000),
         at(someSecond, 0)},
        {"same tick", at(someSecond, 123'456'789), at(someSecond, 123'456'789),
         at(someSecond, 123'456'789)},
        {"next second, dated in seconds", at(someSecond, 0), at(someSecond + 2, 1),
         at(someSecond + 2, 0)},
        {"next tick", at(someSecond, 100), at(someSecond, 200), at(someSecond, 200)},
        {"a minute later", at(someSecond, 123'456'789), at(someSecond, 223'456'789),
         at(someSecond + 60, 5)},
    };
    for (const auto& c : cases) {
        Scene scene;
        scene.dated = c.lastChange;
        scene.now = c.readAt;
        EXPECT_EQ(scene.find("LATE.MSG"), "") << c.what;
        scene.dir.write("Late.Msg", "late");
        scene.dated = c.writersChange;
        scene.now = at(someSecond + 100, 0);
        EXPECT_EQ(scene.find("LATE.MSG"), "Late.Msg") << c.what;
    }
}

// The program's own file, and another writer's made in the same tick: the directory's
// stamp after the program's change is the same with or without the other's, so the
// listing kept current by the program's change does not settle a miss. Also where the
// directory's times come from a file server whose clock is behind this one.
TEST(DirectoryListingsTest, OwnChangeDoesNotHideAnotherWritersInTheSameTick) {
    const struct {
        const char* what;
        time_t behind;  // seconds the directory's dates are behind the clock
    } cases[] = {{"one clock", 0}, {"a file server a minute behind", 60}};
    for (const auto& c : cases) {
        const auto dated = [&](time_t seconds, long nanoseconds) {
            return at(seconds - c.behind, nanoseconds);
        };
        Scene scene;
        scene.dated = dated(someSecond, 100'000'001);
        scene.now = at(someSecond, 200'000'001);
        EXPECT_EQ(scene.find("OTHER.MSG"), "") << c.what;
        EXPECT_EQ(scene.find("OTHER.MSG"), "") << c.what;
        EXPECT_EQ(scene.listings.directoryReads(), 1U) << c.what;

        scene.dir.write("Own.Msg", "own");
        scene.dir.write("Other.Msg", "other");
        scene.dated = dated(someSecond, 300'000'001);
        scene.now = at(someSecond, 400'000'001);
        scene.listings.added(scene.dir.path(), "Own.Msg");
        EXPECT_EQ(scene.find("OWN.MSG"), "Own.Msg") << c.what;
        EXPECT_EQ(scene.listings.directoryReads(), 1U) << c.what;
        scene.now = at(someSecond + 100, 0);
        EXPECT_EQ(scene.find("OTHER.MSG"), "Other.Msg") << c.what;
        EXPECT_EQ(scene.find("NONE.MSG"), "") << c.what;
        EXPECT_EQ(scene.listings.directoryReads(), 1U) << c.what;

        std::filesystem::remove(scene.dir.pathOf("Own.Msg"));
        scene.dir.write("Third.Msg", "third");
        scene.dated = dated(someSecond + 100, 5);
        scene.now = at(someSecond + 100, 6);
        scene.listings.removed(scene.dir.path(), "Own.Msg");
        EXPECT_EQ(scene.find("THIRD.MSG"), "Third.Msg") << c.what;
        EXPECT_EQ(scene.find("OWN.MSG"), "") << c.what;
    }
}

// After the program's own change in the tick of another writer's, a miss is settled on
// disk, in every spelling of its case, without reading the directory again; only a name of
// too many letters to ask for each (a long directory name) reads it again.
TEST(DirectoryListingsTest, MissAfterOwnChangeIsSettledOnDisk) {
    const struct {
        const char* what;
        const char* othersFile;  // another writer's, made in the same tick; null for none
        const char* asked;
        const char* found;
        std::size_t reads;
    } cases[] = {
        {"missing, few letters", nullptr, "BB8.MSG", "", 1},
        {"missing, few letters, asked in lower case", nullptr, "bb8.msg", "", 1},
        {"another's file, few letters", "bB7.mSg", "BB7.MSG", "bB7.mSg", 1},
        {"another's file, few letters, odd case asked", "bB7.mSg", "Bb7.MsG", "bB7.mSg", 1},
        {"missing, ten letters", nullptr, "MISSING.MSG", "", 1},
        {"another's file, ten letters", "Missing.Msg", "MISSING.MSG", "Missing.Msg", 1},
        {"missing, twelve letters", nullptr, "MESSAGEBASES", "", 2},
        {"another's file, twelve letters", "MessageBases", "MESSAGEBASES", "MessageBases", 2},
    };
    for (const auto& c : cases) {
        Scene scene;
        scene.dated = at(someSecond, 100'000'001);
        scene.now = at(someSecond, 200'000'001);
        EXPECT_EQ(scene.find("BB9.MSG"), "") << c.what;
        scene.dir.write("Own.Msg", "own");
        if (c.othersFile != nullptr) {
            scene.dir.write(c.othersFile, "other");
        }
        scene.dated = at(someSecond, 300'000'001);
        scene.now = at(someSecond, 300'000'001);
        scene.listings.added(scene.dir.path(), "Own.Msg");
        EXPECT_EQ(scene.find(c.asked), c.found) << c.what;
        EXPECT_EQ(scene.find("OWN.MSG"), "Own.Msg") << c.what;
        EXPECT_EQ(scene.listings.directoryReads(), c.reads) << c.what;
    }
}

// Where the kernel watches the directory (the real file system, through its handle), the
// listing follows every change, the run's own and another writer's in any tick, made,
// removed or renamed, and settles every miss without reading the directory again.
TEST(DirectoryListingsTest, AWatchedListingFollowsEveryChangeWithoutReadingAgain) {
    TempDir dir;
    dir.write("Bb1.Msg", "one");
    // A directory large enough to be watched.
    for (int n = 0; n < 4000; ++n) {
        dir.write("x" + std::to_string(n), "");
    }
    const int handle = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(handle, 0);
    DirectoryListings listings =
        DirectoryListings::throughHandles([&](const std::string&) { return handle; });
    const auto find = [&](std::string_view component) {
        int error = -1;
        std::string found = listings.find(dir.path(), component, error);
        EXPECT_EQ(error, 0) << component;
        return found;
    };
    EntryWatch probe;
    if (!probe.available() || probe.watch(handle) < 0) {
        ::close(handle);
        GTEST_SKIP() << "the kernel gives this host no watch on a directory's entries";
    }
    EXPECT_EQ(find("BB2.MSG"), "");
    dir.write("Own.Msg", "own");
    listings.added(dir.path(), "Own.Msg");
    dir.write("bB7.mSg", "another writer's");
    std::filesystem::remove(dir.pathOf("Bb1.Msg"));
    EXPECT_EQ(find("BB7.MSG"), "bB7.mSg");
    EXPECT_EQ(find("OWN.MSG"), "Own.Msg");
    EXPECT_EQ(find("BB1.MSG"), "");
    EXPECT_EQ(find("MISSING.MSG"), "");
    std::filesystem::rename(dir.pathOf("bB7.mSg"), dir.pathOf("Moved.Msg"));
    EXPECT_EQ(find("BB7.MSG"), "");
    EXPECT_EQ(find("MOVED.MSG"), "Moved.Msg");
    EXPECT_EQ(listings.directoryReads(), 1U);
    ::close(handle);
}

// A directory of many names beside the listing's directory, reached through handles as
// the file system on Linux reaches it: by path, or through a symbolic link.
struct LargeDirectory {
    explicit LargeDirectory(int others) {
        dir.write("Bb1.Msg", "one");
        for (int n = 0; n < others; ++n) {
            dir.write("x" + std::to_string(n), "");
        }
        std::filesystem::create_directory_symlink(dir.path(), link.pathOf("mail"));
    }
    ~LargeDirectory() {
        for (const auto& [path, fd] : handles) {
            ::close(fd);
        }
    }
    int handleOf(const std::string& path) {
        auto [it, fresh] = handles.try_emplace(path, -1);
        if (fresh) {
            it->second = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        return it->second;
    }
    std::string viaLink() const { return link.pathOf("mail"); }

    TempDir dir;
    TempDir link;
    std::map<std::string, int> handles;
};

std::string found(DirectoryListings& listings, const std::string& dir, std::string_view component) {
    int error = -1;
    std::string name = listings.find(dir, component, error);
    EXPECT_EQ(error, 0) << component;
    return name;
}

// A file system whose changes may be made behind this kernel (a FUSE file system's
// backing directory, an overlay's layers, a file server) proves no miss, not even with
// the directory's times unmoved: the miss is looked up on disk in each spelling, and a
// body another writer made there is found.
TEST(DirectoryListingsTest, OnAFileSystemWhoseChangesTheKernelMayNotSeeAMissIsLookedUp) {
    const struct {
        const char* what;
        std::uint32_t type;
        bool seenInFull;
    } cases[] = {
        {"ext4", 0xEF53, true},         {"xfs", 0x58465342, true},   {"btrfs", 0x9123683E, true},
        {"f2fs", 0xF2F52010, true},     {"tmpfs", 0x01021994, true}, {"FUSE", 0x65735546, false},
        {"overlay", 0x794C7630, false}, {"NFS", 0x6969, false},      {"CIFS", 0xFF534D42, false},
        {"SMB2", 0xFE534D42, false},    {"unknown", 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kernelSeesEveryChange(c.type), c.seenInFull) << c.what;
        Scene scene;
        DirectoryListings listings(DirectoryListings::Host{
            [&] { return scene.now; },
            [&](const std::string& path, struct stat& info) { return scene.statusOf(path, info); },
            DirectoryListings::openDirectoryByPath, DirectoryListings::entryByPath,
            [&](const std::string&) { return c.type; }});
        // The times say nothing changed since long before the read.
        scene.dated = at(someSecond, 123'456'789);
        scene.now = at(someSecond + 100, 0);
        EXPECT_EQ(found(listings, scene.dir.path(), "BB2.MSG"), "") << c.what;
        scene.dir.write("bB2.mSG", "behind the kernel's back");
        EXPECT_EQ(found(listings, scene.dir.path(), "BB2.MSG"), c.seenInFull ? "" : "bB2.mSG")
            << c.what;
        EXPECT_EQ(listings.directoryReads(), 1U) << c.what;
    }
}

// Two paths to one directory share its listing and its watch: a file another writer
// makes is found through either, and the directory is read once.
TEST(DirectoryListingsTest, OneDirectoryThroughTwoPathsHasOneListing) {
    LargeDirectory large(4000);
    DirectoryListings listings = DirectoryListings::throughHandles(
        [&](const std::string& path) { return large.handleOf(path); });
    const std::string paths[] = {large.dir.path(), large.viaLink()};
    EXPECT_EQ(found(listings, paths[0], "BB1.MSG"), "Bb1.Msg");
    EXPECT_EQ(found(listings, paths[1], "BB1.MSG"), "Bb1.Msg");
    large.dir.write("bB7.mSg", "another writer's");
    large.dir.write("bB8.mSg", "another writer's");
    listings.added(paths[1], "Own.Msg");
    large.dir.write("Own.Msg", "own");
    for (const std::string& path : paths) {
        EXPECT_EQ(found(listings, path, "BB7.MSG"), "bB7.mSg") << path;
        EXPECT_EQ(found(listings, path, "BB8.MSG"), "bB8.mSg") << path;
        EXPECT_EQ(found(listings, path, "OWN.MSG"), "Own.Msg") << path;
    }
    std::filesystem::remove(large.dir.pathOf("bB7.mSg"));
    EXPECT_EQ(found(listings, paths[1], "BB7.MSG"), "");
    EXPECT_EQ(listings.directoryReads(), 1U);
}

// Where the watch is lost (the kernel's queue overflowed by another writer's churn) or
// was never granted (no watch left for the user), a miss costs at most the spellings of
// the name (the 32 of a body's name of five letters, 30 beyond the two direct ones the caller
// asked for), and the
// directory is never read again; a body made meanwhile is found.
TEST(DirectoryListingsTest, WithoutTheWatchAMissCostsTheNamesSpellingsAlone) {
    const struct {
        const char* what;
        bool watchGiven;
        int churn;  // files another writer makes and removes between two lookups
    } cases[] = {
        {"no watch granted", false, 0},
        {"the queue overflowed", true, 20000},
    };
    for (const auto& c : cases) {
        LargeDirectory large(4000);
        DirectoryListings::Host host{[] {
                                         timespec now{};
                                         ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
                                         return now;
                                     },
                                     [&](const std::string& path, struct stat& info) {
                                         return ::fstat(large.handleOf(path), &info);
                                     }};
        if (c.watchGiven) {
            host.handle = [&](const std::string& path) { return large.handleOf(path); };
        }
        DirectoryListings listings(std::move(host));
        EXPECT_EQ(found(listings, large.dir.path(), "BB2.MSG"), "") << c.what;
        for (int n = 0; n < c.churn; ++n) {
            large.dir.write("churn", "");
            std::filesystem::remove(large.dir.pathOf("churn"));
        }
        listings.added(large.dir.path(), "Own.Msg");
        large.dir.write("Own.Msg", "own");
        const std::size_t before = listings.spellingLookups();
        EXPECT_EQ(found(listings, large.dir.path(), "BB3.MSG"), "") << c.what;
        EXPECT_EQ(listings.spellingLookups() - before, 30U) << c.what;
        large.dir.write("bB2.mSg", "another writer's");
        EXPECT_EQ(found(listings, large.dir.path(), "BB2.MSG"), "bB2.mSg") << c.what;
        EXPECT_EQ(listings.directoryReads(), 1U) << c.what;
    }
}

}  // namespace
}  // namespace velkor
