// The cached listings of directories: a name a listing does not know is taken as not
// there without reading the directory again only when no change can have escaped the
// listing, so a file another writer makes at any moment is found, and a run that looks
// for many missing bodies does not read their directory for each.

#include "platform/files/directory_listings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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

TEST(RacilyCleanTest, AListingIsTrustedOnlyWhenReadAfterTheTickOfTheLastChange) {
    const struct {
        const char* what;
        timespec modified;
        timespec readAt;
        bool racy;
    } cases[] = {
        {"read a nanosecond after", at(someSecond, 123'456'789), at(someSecond, 123'456'790),
         false},
        {"read in the same nanosecond", at(someSecond, 123'456'789), at(someSecond, 123'456'789),
         true},
        {"modified after the read", at(someSecond, 123'456'789), at(someSecond, 123'456'788), true},
        {"modified a second after the read", at(someSecond + 1, 5), at(someSecond, 999'999'999),
         true},
        {"read seconds after", at(someSecond, 999'999'999), at(someSecond + 5, 0), false},
        // Dated in hundredths of a second: a change later in the hundredth would get the
        // same time.
        {"same hundredth", at(someSecond, 10'000'000), at(someSecond, 19'999'999), true},
        {"next hundredth", at(someSecond, 10'000'000), at(someSecond, 20'000'000), false},
        {"dated in microseconds, same one", at(someSecond, 1'000), at(someSecond, 1'999), true},
        {"dated in microseconds, next one", at(someSecond, 1'000), at(someSecond, 2'000), false},
        // Dated in whole seconds, perhaps even ones: not trusted within two seconds.
        {"whole seconds, same second", at(someSecond, 0), at(someSecond, 500'000'000), true},
        {"whole seconds, next second", at(someSecond, 0), at(someSecond + 1, 999'999'999), true},
        {"whole seconds, two seconds on", at(someSecond, 0), at(someSecond + 2, 0), false},
        {"before 1970", at(-10, 0), at(-7, 0), false},
        {"before 1970, same second", at(-10, 0), at(-10, 1), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(racilyClean(c.modified, c.readAt), c.racy) << c.what;
    }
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

    // Another writer's file, made later, moves the directory's times on disk.
    scene.dir.write("bB2.mSG", "two");
    EXPECT_EQ(scene.find("BB2.MSG"), "bB2.mSG");
    EXPECT_EQ(scene.listings.directoryReads(), 2U);
}

TEST(DirectoryListingsTest, ListingNotOlderThanTheLastChangeIsReadAgainOnAMiss) {
    const struct {
        const char* what;
        timespec modified;
        timespec readAt;
        bool readAgain;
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
        // Of too many letters to be settled on disk in every spelling.
        EXPECT_EQ(scene.find("MISSING.MSG"), "") << c.what;
        EXPECT_EQ(scene.find("MISSING.MSG"), "") << c.what;
        EXPECT_EQ(scene.find("BB1.MSG"), "Bb1.Msg") << c.what;
        EXPECT_EQ(scene.listings.directoryReads(), c.readAgain ? 2U : 1U) << c.what;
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
        EXPECT_EQ(scene.listings.directoryReads(), 2U) << c.what;
        // Read again long after the last change, the listing settles misses once more.
        EXPECT_EQ(scene.find("NONE.MSG"), "") << c.what;
        EXPECT_EQ(scene.listings.directoryReads(), 2U) << c.what;

        std::filesystem::remove(scene.dir.pathOf("Own.Msg"));
        scene.dir.write("Third.Msg", "third");
        scene.dated = dated(someSecond + 100, 5);
        scene.now = at(someSecond + 100, 6);
        scene.listings.removed(scene.dir.path(), "Own.Msg");
        EXPECT_EQ(scene.find("THIRD.MSG"), "Third.Msg") << c.what;
        EXPECT_EQ(scene.find("OWN.MSG"), "") << c.what;
    }
}

// After the program's own change in the tick of another writer's, a miss of a name with
// few letters is settled on disk, in every spelling of its case, without reading the
// directory again; one that some spelling names, or a name of too many letters to ask
// for each, reads it again.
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
        {"another's file, few letters", "bB7.mSg", "BB7.MSG", "bB7.mSg", 2},
        {"another's file, few letters, odd case asked", "bB7.mSg", "Bb7.MsG", "bB7.mSg", 2},
        {"missing, too many letters", nullptr, "MISSING.MSG", "", 2},
        {"another's file, too many letters", "Missing.Msg", "MISSING.MSG", "Missing.Msg", 2},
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

}  // namespace
}  // namespace velkor
