// What a power cut keeps of the file system held in memory: a table of small histories
// of calls through the seam, each with the tree a cut after it leaves; the prefixes a
// seeded cut draws; the flush points; and the file system after a cut.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/replacement_name.hpp"
#include "support/memory_file_system.hpp"

namespace velkor::test {
namespace {

using Tree = std::map<std::string, std::string>;

// The tree the cases work in: drive D, with one file on the disk.
class Disk {
public:
    Disk() : fs(DriveMap{{{'D', "/d"}}}) { fs.write("/d/OLD.TXT", "old"); }

    FileHandle opened(const std::string& name, OpenMode mode = OpenMode::readWriteCreate) {
        FileHandle file;
        EXPECT_EQ(fs.open("D:\\" + name, mode, file), FailureCode::none) << name;
        return file;
    }
    void write(FileHandle& file, std::uint64_t offset, const std::string& bytes) {
        EXPECT_EQ(fs.writeAt(file, offset, bytes.data(), bytes.size()), FailureCode::none);
    }
    void flush(FileHandle& file) { EXPECT_EQ(fs.flush(file), FailureCode::none); }
    // A replacement of OLD.TXT holding bytes, flushed by a batch and renamed.
    void replaceOld(const std::string& bytes, bool batchFlush = true) {
        FileHandle temp;
        EXPECT_EQ(fs.beginReplace("D:\\OLD.TXT", temp), FailureCode::none);
        write(temp, 0, bytes);
        if (batchFlush) {
            FileHandle* const temps[] = {&temp};
            FsResult code = FailureCode::badFileName;
            fs.flushReplacements(temps, std::span<FsResult>(&code, 1));
            EXPECT_EQ(code, FailureCode::none);
        }
        EXPECT_EQ(fs.commitReplace(temp, "D:\\OLD.TXT"), FailureCode::none);
    }

    MemoryFileSystem fs;
};

// The replacement files the cases make, in order.
std::string temp(unsigned long n) {
    return replacementName(1, n);
}

const CutPlan nothingKept{};
constexpr Survival all = Survival::all;

struct Case {
    const char* what;
    std::function<void(Disk&)> history;
    CutPlan plan;
    Tree survives;
};

const Case cases[] = {
    {"a write not flushed is lost",
     [](Disk& d) {
         FileHandle f = d.opened("OLD.TXT");
         d.write(f, 3, "new");
     },
     nothingKept,
     {{"OLD.TXT", "old"}}},
    {"a write flushed is kept",
     [](Disk& d) {
         FileHandle f = d.opened("OLD.TXT");
         d.write(f, 3, "new");
         d.flush(f);
     },
     nothingKept,
     {{"OLD.TXT", "oldnew"}}},
    {"writes after the flush are lost, those before it kept",
     [](Disk& d) {
         FileHandle f = d.opened("OLD.TXT");
         d.write(f, 0, "O");
         d.flush(f);
         d.write(f, 3, "new");
     },
     nothingKept,
     {{"OLD.TXT", "Old"}}},
    {"a later part of unflushed data is lost: one write whole, two bytes of the next",
     [](Disk& d) {
         FileHandle f = d.opened("OLD.TXT");
         d.write(f, 3, "abc");
         d.write(f, 1, "XYZ");
         d.write(f, 6, "def");
     },
     CutPlan{.files = {{"/d/OLD.TXT", {1, 2}}}},
     {{"OLD.TXT", "oXYabc"}}},
    {"a cut of the length not flushed is lost",
     [](Disk& d) {
         FileHandle f = d.opened("OLD.TXT");
         EXPECT_EQ(d.fs.truncate(f, 1), FailureCode::none);
     },
     nothingKept,
     {{"OLD.TXT", "old"}}},
    {"a file emptied on open and written anew, all of it kept",
     [](Disk& d) {
         FileHandle f = d.opened("OLD.TXT", OpenMode::writeTruncate);
         d.write(f, 0, "n");
     },
     CutPlan{.data = all},
     {{"OLD.TXT", "n"}}},
    {"... and only its emptying kept",
     [](Disk& d) {
         FileHandle f = d.opened("OLD.TXT", OpenMode::writeTruncate);
         d.write(f, 0, "n");
     },
     CutPlan{.files = {{"/d/OLD.TXT", {1, 0}}}},
     {{"OLD.TXT", ""}}},
    {"a new file not committed is lost",
     [](Disk& d) {
         FileHandle f = d.opened("NEW.TXT");
         d.write(f, 0, "x");
     },
     CutPlan{.data = all},
     {{"OLD.TXT", "old"}}},
    {"a new file committed by another file's flush is there without its data",
     [](Disk& d) {
         FileHandle made = d.opened("NEW.TXT");
         d.write(made, 0, "x");
         FileHandle old = d.opened("OLD.TXT");
         d.flush(old);
     },
     nothingKept,
     {{"NEW.TXT", ""}, {"OLD.TXT", "old"}}},
    {"a rename not committed is lost; the replacement's own entry came with its flush",
     [](Disk& d) { d.replaceOld("new"); },
     nothingKept,
     {{temp(1), "new"}, {"OLD.TXT", "old"}}},
    {"a rename committed is kept",
     [](Disk& d) {
         d.replaceOld("new");
         EXPECT_EQ(d.fs.syncDirectories(), FailureCode::none);
     },
     nothingKept,
     {{"OLD.TXT", "new"}}},
    {"a replacement no batch flushed is flushed by its commit",
     [](Disk& d) { d.replaceOld("new", false); },
     CutPlan{.directories = all},
     {{"OLD.TXT", "new"}}},
    {"a removal of the run's own file commits",
     [](Disk& d) {
         FileHandle f;
         EXPECT_EQ(d.fs.openHostFile("/d/J", OpenMode::readWriteCreate, f), FailureCode::none);
         EXPECT_EQ(d.fs.close(f), FailureCode::none);
         EXPECT_EQ(d.fs.removeHostFile("/d/OLD.TXT"), FailureCode::none);
     },
     nothingKept,
     {{"J", ""}}},
    {"a removal not committed is lost",
     [](Disk& d) { EXPECT_EQ(d.fs.remove("D:\\OLD.TXT"), FailureCode::none); },
     nothingKept,
     {{"OLD.TXT", "old"}}},
};

TEST(MemoryPowerCutTest, WhatACutAfterEachHistoryKeeps) {
    for (const Case& c : cases) {
        Disk disk;
        c.history(disk);
        EXPECT_EQ(disk.fs.survivorOf(c.plan)->tree("/d"), c.survives) << c.what;
        disk.fs.powerCut(c.plan);
        EXPECT_EQ(disk.fs.tree("/d"), c.survives) << c.what << ", cut in place";
    }
}

// Under the rule of ext4's fdatasync, a flush of bytes written over in place commits
// nothing; one that makes the file longer, or of a file made since, commits.
TEST(MemoryPowerCutTest, AFlushCommitsOnlyWhenTheLengthChangedUnderThatRule) {
    const struct {
        const char* what;
        std::uint64_t offset;
        bool made;
        Tree survives;
    } flushes[] = {
        {"written over in place", 0, false, {{"OLD.TXT", "new"}}},
        {"made longer", 1, false, {{"NEW.TXT", ""}, {"OLD.TXT", "onew"}}},
        {"made since the last commit",
         0,
         true,
         {{"MADE.TXT", "new"}, {"NEW.TXT", ""}, {"OLD.TXT", "old"}}},
    };
    for (const auto& c : flushes) {
        Disk disk;
        disk.fs.setFlushRule(FlushRule::commitsWhenLengthChanged);
        FileHandle file = disk.opened(c.made ? "MADE.TXT" : "OLD.TXT");
        disk.opened("NEW.TXT");
        disk.write(file, c.offset, "new");
        disk.flush(file);
        EXPECT_EQ(disk.fs.survivorOf(nothingKept)->tree("/d"), c.survives) << c.what;
    }
}

// A made, B made, A removed: each prefix of the three, in their order.
TEST(MemoryPowerCutTest, DirectoryOperationsAreKeptInTheOrderMadeUpToACut) {
    const std::vector<std::set<std::string>> afterEach = {
        {"OLD.TXT"}, {"A", "OLD.TXT"}, {"A", "B", "OLD.TXT"}, {"B", "OLD.TXT"}};
    for (std::size_t kept = 0; kept < afterEach.size(); ++kept) {
        Disk disk;
        disk.opened("A");
        disk.opened("B");
        EXPECT_EQ(disk.fs.remove("D:\\A"), FailureCode::none);
        const Tree left = disk.fs.survivorOf(CutPlan{.directoryOperations = kept})->tree("/d");
        std::set<std::string> names;
        for (const auto& entry : left) {
            names.insert(entry.first);
        }
        EXPECT_EQ(names, afterEach[kept]) << kept << " kept";
    }
}

// Drawn prefixes: the same for the same seed, every one a prefix of what was written that
// ends where a write ends or on a sector boundary, and over the seeds all of them.
TEST(MemoryPowerCutTest, ASeededCutKeepsADrawnPrefixOfEachList) {
    const std::string across(1100, 'a');  // from byte 3 over the boundaries at 512 and 1024
    const std::string whole = "old" + across + "def";
    std::set<std::size_t> lengths;
    std::set<std::size_t> entries;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        Disk disk;
        FileHandle f = disk.opened("OLD.TXT");
        disk.write(f, 3, across);
        disk.write(f, 1103, "def");
        disk.opened("A");
        disk.opened("B");
        const CutPlan plan{
            .data = Survival::seededPrefix, .directories = Survival::seededPrefix, .seed = seed};
        const Tree left = disk.fs.survivorOf(plan)->tree("/d");
        EXPECT_EQ(disk.fs.survivorOf(plan)->tree("/d"), left) << seed;
        const std::string data = left.at("OLD.TXT");
        EXPECT_TRUE(whole.starts_with(data)) << data.size();
        lengths.insert(data.size());
        EXPECT_TRUE(left.size() == 1 || left.contains("A")) << seed;
        entries.insert(left.size());
    }
    EXPECT_EQ(lengths, (std::set<std::size_t>{3, 512, 1024, 1103, 1106}));
    EXPECT_EQ(entries, (std::set<std::size_t>{1, 2, 3}));
}

TEST(MemoryPowerCutTest, EveryFlushPointIsCountedAndSeenByTheHook) {
    Disk disk;
    std::vector<std::size_t> seen;
    disk.fs.onFlush([&](std::size_t n) { seen.push_back(n); });
    FileHandle f = disk.opened("OLD.TXT");
    // 1; then 2, the batch's flush (the commit flushes no more), and 3.
    disk.flush(f);
    disk.replaceOld("a");
    EXPECT_EQ(disk.fs.syncDirectories(), FailureCode::none);
    EXPECT_TRUE(disk.fs.allOnDisk());
    // None: nothing was renamed since.
    EXPECT_EQ(disk.fs.syncDirectories(), FailureCode::none);
    // 4, the commit's own; the rename waits for a commit.
    disk.replaceOld("b", false);
    EXPECT_FALSE(disk.fs.allOnDisk());
    // 5. What the file renamed over has still to write is gone with it.
    disk.write(f, 0, "x");
    EXPECT_EQ(disk.fs.removeHostFile("/d/OLD.TXT"), FailureCode::none);
    EXPECT_TRUE(disk.fs.allOnDisk());
    EXPECT_EQ(disk.fs.flushCount(), 5u);
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
}

// A cut at a flush point: the flush took effect, nothing works until the power is back,
// and the handles opened before stay dead.
TEST(MemoryPowerCutTest, AfterACutAtAFlushPointTheTreeIsWhatSurvived) {
    Disk disk;
    FileHandle f = disk.opened("OLD.TXT");
    disk.write(f, 3, "1");
    disk.fs.onFlush([&](std::size_t) { disk.fs.powerCut(nothingKept); });
    EXPECT_EQ(disk.fs.flush(f), FailureCode::deviceIoError);
    EXPECT_FALSE(disk.fs.powered());
    FileHandle other;
    EXPECT_EQ(disk.fs.open("D:\\OLD.TXT", OpenMode::readExisting, other),
              FailureCode::deviceIoError);
    EXPECT_EQ(disk.fs.writeAt(f, 0, "x", 1), FailureCode::deviceIoError);
    disk.fs.onFlush({});
    disk.fs.powerOn();
    EXPECT_EQ(disk.fs.writeAt(f, 0, "x", 1), FailureCode::badFileNameOrNumber);
    EXPECT_EQ(disk.fs.tree("/d"), (Tree{{"OLD.TXT", "old1"}}));
    FileHandle again = disk.opened("OLD.TXT");
    disk.write(again, 0, "O");
    EXPECT_EQ(disk.fs.read("/d/OLD.TXT"), "Old1");
}

// What the survivor keeps: the identities of its files, so that a record of them made
// before the cut still names them.
TEST(MemoryPowerCutTest, TheSurvivorsFilesKeepTheirIdentities) {
    Disk disk;
    FileHandle f = disk.opened("OLD.TXT");
    FileIdentity before;
    EXPECT_EQ(disk.fs.identityOf(f, before), FailureCode::none);
    const auto survivor = disk.fs.survivorOf(nothingKept);
    FileHandle there;
    ASSERT_EQ(survivor->open("D:\\OLD.TXT", OpenMode::readExisting, there), FailureCode::none);
    FileIdentity after;
    EXPECT_EQ(survivor->identityOf(there, after), FailureCode::none);
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace velkor::test
