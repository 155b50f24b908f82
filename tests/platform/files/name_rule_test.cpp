// The name rule, held to one table: each DOS path, opened in its mode, must reach the same
// file, give the same failure code or create the same name on the file system on Linux
// (over a temporary directory) and on the one the tests keep in memory (over the same
// tree made there). The other calls that look a name up, and the replacement of a file,
// are held to the same.

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/posix_file_system.hpp"
#include "platform/files/replacement_name.hpp"
#include "support/current_dir.hpp"
#include "support/memory_file_system.hpp"
#include "support/temp_dir.hpp"

namespace velkor {
namespace {

namespace fs = std::filesystem;

// Everything below the tree's base by its path from there: a file with its bytes, a
// directory with a trailing "/".
using Tree = std::map<std::string, std::string>;

// The tree both file systems look names up in. Each file holds its own path from the base,
// so that reading it tells which file a path reached.
const char* const treeFiles[] = {
    "bbs/MSG/BB1234.MSG", "bbs/Mixed/Bb77.Msg",  "bbs/twins/Twin.txt",
    "bbs/twins/tWin.txt", "bbs/twins/twin.txt",  "bbs/pair/Pair.txt",
    "bbs/pair/pAir.txt",  "bbs/PLAIN.TXT",       "bbs/MESSAGES.DAT.OLD",
    "bbs/VELK.OUT.1",     "bbs/VELK.001~",       "bbs/longdirectoryname/INNER.TXT",
    "bbs/BULLETIN/X.TXT", "bbs/Bulletins/X.TXT", "bbs/bulletinx",
    "bbs/both/both.txt",  "bbs/both/BOTH.TXT",   "other/Velk.001",
};
const char* const treeDirectories[] = {"bbs/SUB"};

// The drives over the base: C the BBS's directory, which is also the current directory; E
// another (given with a trailing "/"); M a directory that is not there; F a file.
DriveMap drivesOver(const std::string& base) {
    return DriveMap{{{'C', base + "/bbs"},
                     {'E', base + "/other/"},
                     {'M', base + "/missing"},
                     {'F', base + "/bbs/PLAIN.TXT"}}};
}

// A file system over the tree.
class World {
public:
    virtual ~World() = default;
    virtual FileSystem& files() = 0;
    // The path of the tree's base on its own side ("/tmp/velkor-test-x1Y2z3").
    virtual std::string base() const = 0;
    virtual Tree tree() const = 0;
    // Below the base, by the tree's own names.
    virtual void erase(const std::string& path) = 0;
    virtual void makeDir(const std::string& path) = 0;
};

class DiskWorld : public World {
public:
    DiskWorld() : files_(drivesOver(dir_.path())) {
        for (const char* name : treeDirectories) {
            dir_.makeDir(name);
        }
        for (const char* name : treeFiles) {
            dir_.write(name, name);
        }
        inBbs_.emplace(dir_.pathOf("bbs"));
    }
    FileSystem& files() override { return files_; }
    std::string base() const override { return dir_.path(); }
    Tree tree() const override {
        Tree tree;
        for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
            const std::string path = fs::relative(entry.path(), dir_.path()).string();
            if (entry.is_directory()) {
                tree[path + "/"];
            } else {
                tree[path] = dir_.read(path);
            }
        }
        return tree;
    }
    void erase(const std::string& path) override { fs::remove_all(dir_.pathOf(path)); }
    void makeDir(const std::string& path) override { dir_.makeDir(path); }

private:
    test::TempDir dir_;
    PosixFileSystem files_;
    std::optional<test::CurrentDir> inBbs_;
};

class MemoryWorld : public World {
public:
    MemoryWorld() : files_(drivesOver(memoryBase)) {
        for (const char* name : treeDirectories) {
            files_.makeDir(pathOf(name));
        }
        for (const char* name : treeFiles) {
            files_.write(pathOf(name), name);
        }
        files_.setCurrentDirectory(pathOf("bbs"));
    }
    FileSystem& files() override { return files_; }
    std::string base() const override { return memoryBase; }
    Tree tree() const override { return files_.tree(memoryBase); }
    void erase(const std::string& path) override { files_.erase(pathOf(path)); }
    void makeDir(const std::string& path) override { files_.makeDir(pathOf(path)); }

private:
    static constexpr const char* memoryBase = "/srv/velkor";
    static std::string pathOf(const std::string& name) {
        return std::string(memoryBase) + "/" + name;
    }

    test::MemoryFileSystem files_;
};

enum class WorldKind { disk, memory };

std::unique_ptr<World> makeWorld(WorldKind kind) {
    if (kind == WorldKind::disk) {
        return std::make_unique<DiskWorld>();
    }
    return std::make_unique<MemoryWorld>();
}

// "{BASE}" in a DOS path stands for the base's path, with "\\" between its names.
std::string withBase(std::string dosPath, const std::string& base) {
    const std::size_t at = dosPath.find("{BASE}");
    if (at != std::string::npos) {
        std::string dosBase = base;
        std::replace(dosBase.begin(), dosBase.end(), '/', '\\');
        dosPath.replace(at, 6, dosBase);
    }
    return dosPath;
}

// What changed from one tree to the next: "creates P", "changes P", "removes P".
std::vector<std::string> changesOf(const Tree& before, const Tree& after) {
    std::vector<std::string> changes;
    for (const auto& [path, bytes] : after) {
        const auto was = before.find(path);
        if (was == before.end()) {
            changes.push_back("creates " + path);
        } else if (was->second != bytes) {
            changes.push_back("changes " + path);
        }
    }
    for (const auto& entry : before) {
        if (!after.contains(entry.first)) {
            changes.push_back("removes " + entry.first);
        }
    }
    return changes;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string text;
    for (const std::string& part : texts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

std::string failureText(FailureCode code) {
    return "failure " + std::to_string(numberOf(code));
}

bool canRead(OpenMode mode) {
    return mode == OpenMode::readExisting || mode == OpenMode::readCreate ||
           mode == OpenMode::readWriteCreate;
}

std::string readWhole(FileSystem& files, FileHandle& file) {
    std::string bytes(4096, '\0');
    std::size_t got = 0;
    EXPECT_EQ(files.readAt(file, 0, bytes.data(), bytes.size(), got), FailureCode::none);
    bytes.resize(got);
    return bytes;
}

// A mark at the end of the file, so that the file a writing open reached shows.
void appendMark(FileSystem& files, FileHandle& file) {
    std::uint64_t size = 0;
    EXPECT_EQ(files.length(file, size), FailureCode::none);
    EXPECT_EQ(files.writeAt(file, size, "+", 1), FailureCode::none);
}

// What opening the path did: "failure N"; "opens P", the file it reached (which a read
// shows, or the mark a write left); or "creates P", the new file.
std::string outcomeOfOpen(World& world, const std::string& dosPath, OpenMode mode) {
    const Tree before = world.tree();
    FileHandle file;
    if (const FailureCode code = world.files().open(dosPath, mode, file).code;
        code != FailureCode::none) {
        EXPECT_EQ(world.tree(), before) << "a failed open changed the tree";
        return failureText(code);
    }
    const std::string bytes = canRead(mode) ? readWhole(world.files(), file) : std::string();
    if (mode != OpenMode::readExisting && mode != OpenMode::readCreate) {
        appendMark(world.files(), file);
    }
    EXPECT_EQ(world.files().close(file), FailureCode::none);
    const std::vector<std::string> changes = changesOf(before, world.tree());
    if (changes.empty()) {
        return "opens " + bytes;
    }
    if (changes.size() == 1 && changes[0].starts_with("changes ")) {
        return "opens " + changes[0].substr(8);
    }
    return joined(changes);
}

class NameRuleTest : public ::testing::TestWithParam<WorldKind> {};

struct OpenCase {
    std::string dosPath;  // "{BASE}" for the base's path
    OpenMode mode;
    std::string outcome;
};

const std::string zeroByte("C:\\MSG\\BB\0.MSG", 14);
const std::string longDirectoryName = "C:\\" + std::string(300, 'D') + "\\X.TXT";

const OpenCase openCases[] = {
    // A name matches an entry equal to it without regard to case: as spelled, in lower
    // case, in upper case, else the smallest of them.
    {"C:\\MSG\\BB1234.MSG", OpenMode::readExisting, "opens bbs/MSG/BB1234.MSG"},
    {"c:\\msg\\bb1234.msg", OpenMode::readExisting, "opens bbs/MSG/BB1234.MSG"},
    {"C:\\Msg\\bB1234.mSG", OpenMode::readWriteCreate, "opens bbs/MSG/BB1234.MSG"},
    {"C:\\MIXED\\BB77.MSG", OpenMode::readExisting, "opens bbs/Mixed/Bb77.Msg"},
    {"C:\\mixed\\bb77.msg", OpenMode::writeCreate, "opens bbs/Mixed/Bb77.Msg"},
    {"C:\\TWINS\\tWin.txt", OpenMode::readExisting, "opens bbs/twins/tWin.txt"},
    {"C:\\TWINS\\TWIN.TXT", OpenMode::readExisting, "opens bbs/twins/twin.txt"},
    {"C:\\PAIR\\PAIR.TXT", OpenMode::readExisting, "opens bbs/pair/Pair.txt"},
    {"C:\\BOTH\\Both.txt", OpenMode::readExisting, "opens bbs/both/both.txt"},

    // A file name asked for is cut to 8.3; an entry is never cut to match.
    {"C:\\MSG\\BB1234.MSGX", OpenMode::readExisting, "opens bbs/MSG/BB1234.MSG"},
    {"C:\\MSG\\BB1234.MSG.OLD", OpenMode::readExisting, "opens bbs/MSG/BB1234.MSG"},
    {"C:\\MSG\\BB1234", OpenMode::readExisting, "failure 53"},
    {"C:\\MESSAGES.DAT", OpenMode::readExisting, "failure 53"},
    {"C:\\MESSAGES.DAT.OLD", OpenMode::readExisting, "failure 53"},
    {"C:\\MESSAGES.DAT.OLD", OpenMode::readCreate, "creates bbs/MESSAGES.DAT"},
    {"C:\\MESSAGES", OpenMode::readExisting, "failure 53"},
    {"C:\\VELK.OUT", OpenMode::readExisting, "failure 53"},
    {"C:\\VELK.OUT", OpenMode::writeTruncate, "creates bbs/VELK.OUT"},
    {"C:\\VELK.OUT.1", OpenMode::readExisting, "failure 53"},
    {"C:\\VELK.001", OpenMode::readExisting, "failure 53"},
    {"C:\\VELK.001~", OpenMode::writeCreate, "creates bbs/VELK.001"},

    // A missing file is created as spelled (and cut), except when it must be there.
    {"C:\\MSG\\New.Txt", OpenMode::readCreate, "creates bbs/MSG/New.Txt"},
    {"C:\\MSG\\LongFileName.Text", OpenMode::writeTruncate, "creates bbs/MSG/LongFile.Tex"},
    {"C:\\MSG\\NEW.TXT", OpenMode::readExisting, "failure 53"},
    {"C:\\MISSING.TXT", OpenMode::readExisting, "failure 53"},
    // As a file, a directory's long name is cut too.
    {"C:\\LONGDIRECTORYNAME", OpenMode::readExisting, "failure 53"},

    // A directory name is tried as spelled, then cut to 8.3.
    {"C:\\LONGDIRECTORYNAME\\INNER.TXT", OpenMode::readExisting,
     "opens bbs/longdirectoryname/INNER.TXT"},
    {"C:\\LONGDIRE\\INNER.TXT", OpenMode::readExisting, "failure 76"},
    {"C:\\BULLETINS\\X.TXT", OpenMode::readExisting, "opens bbs/Bulletins/X.TXT"},
    {"C:\\BULLETINZZ\\X.TXT", OpenMode::readExisting, "opens bbs/BULLETIN/X.TXT"},
    {"C:\\BULLETINX\\X.TXT", OpenMode::readExisting, "opens bbs/BULLETIN/X.TXT"},  // a file
    {"C:\\BULLETINS.OLD\\X.TXT", OpenMode::readExisting, "failure 76"},  // cut: BULLETIN.OLD

    // "\\" and "/" alike, doubled ones as one; from the drive's directory, the current
    // directory, or the root.
    {"C:/MSG/BB1234.MSG", OpenMode::readExisting, "opens bbs/MSG/BB1234.MSG"},
    {"C:\\MSG/BB1234.MSG", OpenMode::readExisting, "opens bbs/MSG/BB1234.MSG"},
    {"C:\\\\MSG\\\\\\BB1234.MSG", OpenMode::readExisting, "opens bbs/MSG/BB1234.MSG"},
    {"C:MSG\\BB1234.MSG", OpenMode::readExisting, "opens bbs/MSG/BB1234.MSG"},
    {"MSG\\BB1234.MSG", OpenMode::readExisting, "opens bbs/MSG/BB1234.MSG"},
    {"msg/bb1234.msg", OpenMode::readExisting, "opens bbs/MSG/BB1234.MSG"},
    {"{BASE}\\bbs\\MSG\\BB1234.MSG", OpenMode::readExisting, "opens bbs/MSG/BB1234.MSG"},
    {"{BASE}/BBS/plain.txt", OpenMode::readExisting, "opens bbs/PLAIN.TXT"},
    {"\\..{BASE}\\bbs\\PLAIN.TXT", OpenMode::readExisting, "opens bbs/PLAIN.TXT"},

    // "." and "..".
    {"C:\\SUB\\..\\MSG\\.\\BB1234.MSG", OpenMode::readExisting, "opens bbs/MSG/BB1234.MSG"},
    {".\\PLAIN.TXT", OpenMode::readExisting, "opens bbs/PLAIN.TXT"},
    {"..\\OTHER\\VELK.001", OpenMode::readExisting, "opens other/Velk.001"},

    // A directory where a file is wanted.
    {"C:\\SUB", OpenMode::readExisting, "failure 75"},
    {"C:\\sub", OpenMode::writeTruncate, "failure 75"},
    {"C:\\SUB\\", OpenMode::readCreate, "failure 75"},
    {"C:", OpenMode::readExisting, "failure 75"},
    {"C:\\", OpenMode::readWriteCreate, "failure 75"},
    {"C:\\MSG\\.", OpenMode::readCreate, "failure 75"},
    {"C:\\MSG\\..", OpenMode::writeCreate, "failure 75"},
    {".", OpenMode::readExisting, "failure 75"},

    // A file, or nothing, where a directory is wanted.
    {"C:\\PLAIN.TXT\\X.TXT", OpenMode::readCreate, "failure 76"},
    {"C:\\PLAIN.TXT\\", OpenMode::readExisting, "failure 76"},
    {"C:\\PLAIN.TXT\\..\\PLAIN.TXT", OpenMode::readExisting, "failure 76"},
    {"C:\\NODIR\\X.TXT", OpenMode::writeTruncate, "failure 76"},
    {"C:\\NODIR\\", OpenMode::readCreate, "failure 76"},
    {"NODIR\\..\\PLAIN.TXT", OpenMode::readExisting, "failure 76"},

    // Drives: mapped, not mapped, mapped to a directory that is not there or to a file.
    {"E:\\VELK.001", OpenMode::readExisting, "opens other/Velk.001"},
    {"e:velk.001", OpenMode::readWriteCreate, "opens other/Velk.001"},
    {"E:", OpenMode::readExisting, "failure 75"},
    {"D:\\X.TXT", OpenMode::readCreate, "failure 76"},
    {"d:", OpenMode::readExisting, "failure 76"},
    {"M:\\X.TXT", OpenMode::readExisting, "failure 53"},
    {"M:\\X.TXT", OpenMode::readCreate, "failure 76"},
    {"M:\\SUB\\X.TXT", OpenMode::readCreate, "failure 76"},
    {"F:\\X.TXT", OpenMode::readExisting, "failure 76"},
    {"F:\\X.TXT", OpenMode::writeTruncate, "failure 76"},

    // Names that cannot be.
    {"", OpenMode::readCreate, "failure 52"},
    {zeroByte, OpenMode::readCreate, "failure 64"},
    {longDirectoryName, OpenMode::readCreate, "failure 64"},
};

TEST_P(NameRuleTest, OpenReachesCreatesOrFails) {
    for (const OpenCase& c : openCases) {
        const std::unique_ptr<World> world = makeWorld(GetParam());
        const std::string dosPath = withBase(c.dosPath, world->base());
        EXPECT_EQ(outcomeOfOpen(*world, dosPath, c.mode), c.outcome)
            << testing::PrintToString(dosPath) << " in mode " << static_cast<int>(c.mode);
    }
}

enum class Call { remove, plainFileName, replace };

struct CallCase {
    Call call;
    std::string dosPath;
    std::string outcome;
};

// What a call did: "failure N"; "names X" for plainFileName; or the one change it made to
// the tree, "removes P", "changes P" (a replacement's new bytes) or "creates P".
std::string outcomeOfCall(World& world, const CallCase& c) {
    const Tree before = world.tree();
    FailureCode code = FailureCode::none;
    switch (c.call) {
        case Call::remove:
            code = world.files().remove(c.dosPath).code;
            break;
        case Call::plainFileName:
            return "names " + world.files().plainFileName(c.dosPath);
        case Call::replace: {
            FileHandle temp;
            code = world.files().beginReplace(c.dosPath, temp).code;
            if (code == FailureCode::none) {
                EXPECT_EQ(world.files().writeAt(temp, 0, "new", 3), FailureCode::none);
                code = world.files().commitReplace(temp, c.dosPath).code;
            }
            break;
        }
    }
    if (code != FailureCode::none) {
        EXPECT_EQ(world.tree(), before) << "a failed call changed the tree";
        return failureText(code);
    }
    return joined(changesOf(before, world.tree()));
}

const CallCase callCases[] = {
    {Call::remove, "C:\\Msg\\bb1234.msg", "removes bbs/MSG/BB1234.MSG"},
    {Call::remove, "C:\\VELK.OUT.1", "failure 53"},
    {Call::remove, "C:\\MESSAGES.DAT.OLD", "failure 53"},
    {Call::remove, "C:\\SUB", "failure 75"},
    {Call::remove, "C:\\NODIR\\X.TXT", "failure 76"},
    {Call::remove, "C:\\PLAIN.TXT\\X.TXT", "failure 76"},
    {Call::remove, "D:\\X.TXT", "failure 76"},
    {Call::remove, "M:\\X.TXT", "failure 53"},
    {Call::remove, "F:\\X.TXT", "failure 76"},
    {Call::remove, "", "failure 52"},

    {Call::plainFileName, "C:\\MIXED\\BB77.MSG", "names Bb77.Msg"},
    {Call::plainFileName, "C:\\MSG\\BB1234.MSGX", "names BB1234.MSG"},
    {Call::plainFileName, "C:\\VELK.001", "names "},
    {Call::plainFileName, "C:\\SUB", "names "},
    {Call::plainFileName, "C:\\PLAIN.TXT\\", "names "},
    {Call::plainFileName, "C:\\NODIR\\X.TXT", "names "},
    {Call::plainFileName, "D:\\X.TXT", "names "},
    {Call::plainFileName, "", "names "},

    {Call::replace, "C:\\plain.txt", "changes bbs/PLAIN.TXT"},
    {Call::replace, "C:\\MIXED\\BB77.MSG", "changes bbs/Mixed/Bb77.Msg"},
    {Call::replace, "C:\\VELK.OUT.1", "creates bbs/VELK.OUT"},
    {Call::replace, "C:\\SUB\\Velk.002", "creates bbs/SUB/Velk.002"},
    {Call::replace, "C:\\SUB", "failure 75"},
    {Call::replace, "C:\\", "failure 75"},
    {Call::replace, "C:\\NODIR\\X.TXT", "failure 76"},
    {Call::replace, "D:\\X.TXT", "failure 76"},
    {Call::replace, "M:\\X.TXT", "failure 76"},
    {Call::replace, "F:\\X.TXT", "failure 76"},
    {Call::replace, "", "failure 52"},
};

TEST_P(NameRuleTest, RemovePlainFileNameAndReplaceFollowTheRule) {
    for (const CallCase& c : callCases) {
        const std::unique_ptr<World> world = makeWorld(GetParam());
        EXPECT_EQ(outcomeOfCall(*world, c), c.outcome)
            << testing::PrintToString(c.dosPath) << " in call " << static_cast<int>(c.call);
    }
}

std::string baseNameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

bool isOwnReplacement(const std::string& change, const std::string& dir) {
    pid_t process = 0;
    return change.starts_with("creates " + dir) && isReplacementName(baseNameOf(change), process);
}

// Until it is committed, a replacement is a file of its own beside its target, under a
// name of the run's own; committed, it has taken the target's name; abandoned, it is gone.
TEST_P(NameRuleTest, ReplacementLivesBesideItsTargetUntilCommitted) {
    const std::unique_ptr<World> world = makeWorld(GetParam());
    FileSystem& files = world->files();
    const Tree before = world->tree();
    FileHandle temp;
    ASSERT_EQ(files.beginReplace("C:\\MSG\\BB1234.MSG", temp), FailureCode::none);
    ASSERT_EQ(files.writeAt(temp, 0, "new body", 8), FailureCode::none);
    std::vector<std::string> changes = changesOf(before, world->tree());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(isOwnReplacement(changes[0], "bbs/MSG/")) << changes[0];
    ASSERT_EQ(files.commitReplace(temp, "C:\\MSG\\BB1234.MSG"), FailureCode::none);
    EXPECT_FALSE(temp.isOpen());
    Tree expected = before;
    expected["bbs/MSG/BB1234.MSG"] = "new body";
    EXPECT_EQ(world->tree(), expected);

    ASSERT_EQ(files.beginReplace("C:\\PLAIN.TXT", temp), FailureCode::none);
    ASSERT_EQ(files.writeAt(temp, 0, "half", 4), FailureCode::none);
    files.abandonReplace(temp);
    EXPECT_FALSE(temp.isOpen());
    EXPECT_EQ(world->tree(), expected);

    // One neither committed nor abandoned (a run killed in the middle) stays, and the next
    // one is made under another name.
    ASSERT_EQ(files.beginReplace("C:\\PLAIN.TXT", temp), FailureCode::none);
    temp.reset();
    changes = changesOf(expected, world->tree());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(isOwnReplacement(changes[0], "bbs/")) << changes[0];
    ASSERT_EQ(files.beginReplace("C:\\PLAIN.TXT", temp), FailureCode::none);
    ASSERT_EQ(files.commitReplace(temp, "C:\\PLAIN.TXT"), FailureCode::none);
    changes = changesOf(expected, world->tree());
    ASSERT_EQ(changes.size(), 2u);  // in the order of the names: ".velkor-" first
    EXPECT_TRUE(isOwnReplacement(changes[0], "bbs/")) << changes[0];
    EXPECT_EQ(changes[1], "changes bbs/PLAIN.TXT");
}

TEST_P(NameRuleTest, ReplacementThatCannotTakeItsPlace) {
    const std::unique_ptr<World> world = makeWorld(GetParam());
    FileSystem& files = world->files();
    FileHandle temp;
    EXPECT_EQ(files.commitReplace(temp, "C:\\PLAIN.TXT"), FailureCode::badFileNameOrNumber);
    ASSERT_EQ(files.beginReplace("C:\\PLAIN.TXT", temp), FailureCode::none);
    world->erase("bbs/PLAIN.TXT");
    world->makeDir("bbs/PLAIN.TXT");  // the target turned into a directory meanwhile
    const Tree before = world->tree();
    Placement placement = Placement::placed;
    EXPECT_EQ(files.placeReplacement(temp, "C:\\PLAIN.TXT", placement), FailureCode::none);
    EXPECT_EQ(placement, Placement::targetReplaced);
    EXPECT_FALSE(temp.isOpen());
    std::vector<std::string> changes = changesOf(before, world->tree());
    ASSERT_EQ(changes.size(), 1u);  // the replacement is gone
    EXPECT_TRUE(changes[0].starts_with("removes bbs/.velkor-")) << changes[0];
}

TEST_P(NameRuleTest, HandlesKeepToTheirModes) {
    const std::unique_ptr<World> world = makeWorld(GetParam());
    FileSystem& files = world->files();
    char buffer[8];
    std::size_t got = 0;
    FileHandle file;
    ASSERT_EQ(files.open("C:\\PLAIN.TXT", OpenMode::readExisting, file), FailureCode::none);
    EXPECT_EQ(files.writeAt(file, 0, "x", 1), FailureCode::badFileMode);
    ASSERT_EQ(files.open("C:\\PLAIN.TXT", OpenMode::writeCreate, file), FailureCode::none);
    EXPECT_EQ(files.readAt(file, 0, buffer, sizeof buffer, got), FailureCode::badFileMode);
    ASSERT_EQ(files.close(file), FailureCode::none);
    std::uint64_t size = 0;
    EXPECT_EQ(files.readAt(file, 0, buffer, sizeof buffer, got), FailureCode::badFileNameOrNumber);
    EXPECT_EQ(files.writeAt(file, 0, "x", 1), FailureCode::badFileNameOrNumber);
    EXPECT_EQ(files.length(file, size), FailureCode::badFileNameOrNumber);
    EXPECT_EQ(files.close(file), FailureCode::none);
    EXPECT_EQ(world->tree().at("bbs/PLAIN.TXT"), "bbs/PLAIN.TXT");
}

// A handle that another file system opened is no handle of this one's: refused as a bad
// handle, and neither file is touched.
TEST_P(NameRuleTest, AHandleOfAnotherFileSystemIsRefused) {
    const std::unique_ptr<World> world = makeWorld(GetParam());
    const std::unique_ptr<World> other =
        makeWorld(GetParam() == WorldKind::disk ? WorldKind::memory : WorldKind::disk);
    FileHandle foreign;
    ASSERT_EQ(other->files().open("C:\\PLAIN.TXT", OpenMode::readWrite, foreign),
              FailureCode::none);
    FileSystem& files = world->files();
    char buffer[8];
    std::size_t got = 0;
    std::uint64_t size = 0;
    FileIdentity identity;
    EXPECT_EQ(files.readAt(foreign, 0, buffer, sizeof buffer, got),
              FailureCode::badFileNameOrNumber);
    EXPECT_EQ(files.writeAt(foreign, 0, "x", 1), FailureCode::badFileNameOrNumber);
    EXPECT_EQ(files.length(foreign, size), FailureCode::badFileNameOrNumber);
    EXPECT_EQ(files.truncate(foreign, 0), FailureCode::badFileNameOrNumber);
    EXPECT_EQ(files.identityOf(foreign, identity), FailureCode::badFileNameOrNumber);
    EXPECT_EQ(world->tree().at("bbs/PLAIN.TXT"), "bbs/PLAIN.TXT");
    EXPECT_EQ(other->tree().at("bbs/PLAIN.TXT"), "bbs/PLAIN.TXT");
}

TEST_P(NameRuleTest, ReadsAndWritesAtOffsets) {
    const std::unique_ptr<World> world = makeWorld(GetParam());
    FileSystem& files = world->files();
    FileHandle file;
    ASSERT_EQ(files.open("C:\\REC.DAT", OpenMode::readWriteCreate, file), FailureCode::none);
    ASSERT_EQ(files.writeAt(file, 0, "hello", 5), FailureCode::none);
    ASSERT_EQ(files.writeAt(file, 10, "x", 1), FailureCode::none);
    ASSERT_EQ(files.writeAt(file, 20, "", 0), FailureCode::none);  // no longer for nothing
    std::uint64_t size = 0;
    ASSERT_EQ(files.length(file, size), FailureCode::none);
    EXPECT_EQ(size, 11u);
    char buffer[32];
    std::size_t got = 0;
    ASSERT_EQ(files.readAt(file, 3, buffer, sizeof buffer, got), FailureCode::none);
    EXPECT_EQ(std::string(buffer, got), std::string("lo\0\0\0\0\0x", 8));
    ASSERT_EQ(files.readAt(file, 11, buffer, sizeof buffer, got), FailureCode::none);
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(files.readAt(file, 99, buffer, sizeof buffer, got), FailureCode::none);
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(files.close(file), FailureCode::none);
    EXPECT_EQ(files.readAt(file, 0, buffer, sizeof buffer, got),
              FailureCode::badFileNameOrNumber);  // closed
    EXPECT_EQ(world->tree().at("bbs/REC.DAT"), std::string("hello\0\0\0\0\0x", 11));
}

// A file removed while it is open stays readable through its handle, as on Linux.
TEST_P(NameRuleTest, OpenFileOutlivesItsEntry) {
    const std::unique_ptr<World> world = makeWorld(GetParam());
    FileSystem& files = world->files();
    FileHandle file;
    ASSERT_EQ(files.open("C:\\PLAIN.TXT", OpenMode::readExisting, file), FailureCode::none);
    ASSERT_EQ(files.remove("C:\\PLAIN.TXT"), FailureCode::none);
    EXPECT_EQ(readWhole(files, file), "bbs/PLAIN.TXT");
    EXPECT_FALSE(world->tree().contains("bbs/PLAIN.TXT"));
}

void PrintTo(WorldKind kind, std::ostream* os) {
    *os << (kind == WorldKind::disk ? "OnDisk" : "InMemory");
}

INSTANTIATE_TEST_SUITE_P(FileSystems, NameRuleTest,
                         ::testing::Values(WorldKind::disk, WorldKind::memory),
                         [](const auto& info) { return testing::PrintToString(info.param); });

}  // namespace
}  // namespace velkor
