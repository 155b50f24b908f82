// Hostile input to whole runs: random and truncated bytes as PARMS.BB, the configuration
// file, the no-strip list, the index and a body, and directories, devices, FIFOs and
// unreadable files where files are expected. No run crashes or hangs; each ends with its
// closing status line (or stops on a bad configuration file) and says what went wrong;
// nothing is lost: every body is as it was or correctly stripped, the index changes only
// in the size fields of stripped bodies, and no replacement file is left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "harness/memory_run.hpp"
#include "harness/run_harness.hpp"
#include "harness/safety_base.hpp"
#include "support/strip_invariant.hpp"

namespace velkor::test {
namespace {

const std::vector<std::string> arguments = {"h", "l"};
// The count line's callsign and address come from PARMS.BB, which some cases garble.
const StripOptions stripOptions{.addCountHeader = true, .countLinePrefix = ""};

BaseLayout smallBase() {
    BaseLayout base;
    base.parms =
        "BB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\n"
        "BB_HIER_ADDR = #NCA.CA.USA.NOAM\r\n";
    base.messages = {{.number = 101, .body = routingStack(4) + bulletinText},
                     {.number = 102, .from = "Q0AW", .body = routingStack(3) + bulletinText},
                     {.number = 103, .body = routingStack(3) + bulletinText}};
    base.configs["VELK.001"] =
        "LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\nSEARCH\r\n"
        "LOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\nNOSTRIP_LIST = nostrip.lst\r\nEND_SEARCH\r\n";
    base.others["nostrip.lst"] = "Q0AW\r\n";
    return base;
}

const std::string status = statusLineOf("VELK.001");

std::string failed(int code, const std::string& msg = "") {
    return failureLinesOf(code, msg);
}

bool endsAsARunMust(const std::string& transcript) {
    const std::size_t last = transcript.rfind('\n', transcript.size() - 2);
    const std::string lastLine = transcript.substr(last == std::string::npos ? 0 : last + 1);
    return lastLine.starts_with("SRV>:Velkor ran at (14:05:33) ") ||
           lastLine == "SRV>:Velkor processing ended." + std::string(40, ' ') + "\n";
}

// What was lost or left behind since start; hostile names a body that the case made no
// plain file, and which is not looked at. Files is a TempDir or a MemoryFileSystem.
template <typename Files>
std::string lostOrLeft(const Files& dir, const BaseLayout& base, const BaseState& start,
                       const std::string& hostile) {
    std::string problems;
    const BaseState now = readState(dir, base);
    for (const Message& message : base.messages) {
        const std::string name = base.bodyName(message);
        if (name != hostile && now.files.at(name) && start.files.at(name)) {
            const std::string found =
                stripShapeViolations(*start.files.at(name), *now.files.at(name), stripOptions);
            problems += found.empty() ? "" : name + ": " + found;
        }
    }
    if (now.records.size() != start.records.size()) {
        problems += "the index changed its length\n";
    }
    for (std::size_t r = 0; r < now.records.size() && r < start.records.size(); ++r) {
        if (allButSizeFieldOf(now.records[r]) != allButSizeFieldOf(start.records[r])) {
            problems += "index record " + std::to_string(r + 1) + " changed beyond its size\n";
        }
    }
    if (hostile != base.indexName && hostile != "PARMS.BB") {
        for (const std::string& name : sizeMismatches(now, start, base)) {
            problems += name + " does not have its recorded size\n";
        }
    }
    for (const std::string& name : leftoverReplacements(dir)) {
        problems += "left behind: " + name + "\n";
    }
    return problems;
}

enum class Kind { directory, fifo, device, unreadable };

void putInPlace(const TempDir& dir, const std::string& name, Kind kind) {
    const std::string path = dir.pathOf(name);
    std::filesystem::remove_all(path);
    switch (kind) {
        case Kind::directory:
            dir.makeDir(name);
            dir.write(name + "/inside", "x");
            break;
        case Kind::fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            break;
        case Kind::device:
            std::filesystem::create_symlink("/dev/zero", path);
            break;
        case Kind::unreadable:
            dir.write(name, "BB_SIGN = n0bbs\r\n");
            ::chmod(path.c_str(), 0);
            break;
    }
}

// Something that is not a readable plain file where a file is expected.
TEST(HostileInput, NoPlainFileWhereAFileIsExpected) {
    const std::string clean = status + closingLineOf(2);
    const std::string noParameters = failed(75) + status + failed(52) + closingLineOf(0);
    static const struct {
        const char* name;
        Kind kind;
        std::string transcript;
    } cases[] = {
        {"PARMS.BB", Kind::directory, noParameters},
        {"PARMS.BB", Kind::fifo, noParameters},
        {"PARMS.BB", Kind::device, noParameters},
        {"PARMS.BB", Kind::unreadable, noParameters},
        {"VELK.001", Kind::directory, status + failed(75) + closingLineOf(0)},
        {"VELK.001", Kind::fifo, status + failed(75) + closingLineOf(0)},
        {"VELK.001", Kind::device, status + failed(75) + closingLineOf(0)},
        // A list that is no plain file is no list: the configuration is abandoned, and
        // Q0AW's message is not stripped.
        {"nostrip.lst", Kind::directory, status + "\a File not found \n\n" + closingLineOf(0)},
        {"nostrip.lst", Kind::fifo, status + "\a File not found \n\n" + closingLineOf(0)},
        {"msgs.idx", Kind::directory, status + failed(75) + closingLineOf(0)},
        {"msgs.idx", Kind::fifo, status + failed(75) + closingLineOf(0)},
        {"msgs.idx", Kind::device, status + failed(75) + closingLineOf(0)},
        // No body file: left alone and counted.
        {"msg/BB103.MSG", Kind::directory, clean},
        {"msg/BB103.MSG", Kind::fifo, clean},
        {"msg/BB103.MSG", Kind::device, clean},
        {"VELK.OUT", Kind::directory,
         failed(75) + status + failed(75, "103") + failed(75, "103") + closingLineOf(0)},
        {"VELK.OUT", Kind::fifo,
         failed(75) + status + failed(75, "103") + failed(75, "103") + closingLineOf(0)},
        {"VELKOR.LOG", Kind::directory, status + failed(75, "103") + closingLineOf(0)},
        {"VELKOR.LOG", Kind::device, status + failed(75, "103") + closingLineOf(0)},
    };
    const BaseLayout base = smallBase();
    for (const auto& c : cases) {
        if (c.kind == Kind::unreadable && ::geteuid() == 0) {
            continue;  // root reads everything
        }
        TempDir dir;
        base.writeTo(dir);
        putInPlace(dir, c.name, c.kind);
        const BaseState start = readState(dir, base);
        const std::string transcript = runIn(dir, {arguments});
        EXPECT_EQ(transcript, c.transcript) << c.name << " as kind " << static_cast<int>(c.kind);
        EXPECT_EQ(lostOrLeft(dir, base, start, c.name), "") << c.name;
    }
}

// Random bytes of several lengths, and the file cut at many lengths, in place of each
// file the run reads.
TEST(HostileInput, RandomAndTruncatedBytes) {
    const BaseLayout base = smallBase();
    const std::vector<std::string> names = {"PARMS.BB", "VELK.001", "nostrip.lst", "msgs.idx",
                                            "msg/BB101.MSG"};
    std::mt19937 random(6);
    int runs = 0;
    for (const std::string& name : names) {
        MemoryFileSystem original;
        base.writeTo(original);
        const std::string whole = original.read(name);
        std::vector<std::string> contents;
        for (const std::size_t length : {1UL, 7UL, 300UL, 5000UL, 40000UL}) {
            std::string bytes(length, '\0');
            for (char& c : bytes) {
                c = static_cast<char>(random());
            }
            contents.push_back(bytes);
        }
        for (std::size_t cut = 0; cut < whole.size(); cut += 1 + whole.size() / 40) {
            contents.push_back(whole.substr(0, cut));
        }
        for (const std::string& bytes : contents) {
            const auto files = memoryHomeOn();
            base.writeTo(*files);
            files->write(name, bytes);
            const BaseState hostileStart = readState(*files, base);
            const std::string transcript = runInMemory(*files, {arguments}).transcript;
            ++runs;
            EXPECT_TRUE(endsAsARunMust(transcript)) << name << ":\n" << transcript;
            EXPECT_EQ(lostOrLeft(*files, base, hostileStart, ""), "")
                << name << " of " << bytes.size() << " bytes";
            const std::string after = files->read(name);
            const bool rewritten = name == "VELK.001" && after.ends_with("; Velkor V2.12D\r\n");
            if (name != base.indexName && name.find("BB") == std::string::npos && !rewritten) {
                EXPECT_EQ(after, bytes) << name << " was changed";
            }
        }
    }
    EXPECT_GT(runs, 150);
}

}  // namespace
}  // namespace velkor::test
