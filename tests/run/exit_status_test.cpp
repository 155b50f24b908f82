// What the program tells cron and systemd: its exit status, and on standard error one
// line per handled failure (the file, the host path, the reason, what the run did) and
// per warning, beside the console transcript. The runs are whole runs on the sample base
// in memory, whose host paths are those of its tree (/home/bbs/...); what needs the disk's
// owners and permissions is in permissions_test.cpp.
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/memory_run.hpp"

namespace velkor::test {
namespace {

// The sample's PARMS.BB, VELK.001 or VELK.002 with its lines changed.
void rewrite(MemoryFileSystem& files, const std::string& name,
             const std::function<std::string(std::string)>& change) {
    // The file is read in full before write is called, so the same name can serve as source and
    // target.
    files.write(name, change(files.read(name)));
}

std::string withoutReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// One section more than the 50 that are read, so that exactly one is dropped and the warning
// appears.
std::string fiftyOneSections() {
    std::string text = "LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\n";
    for (int i = 0; i < 51; ++i) {
        text += "SEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\n";
    }
    // A single END_SEARCH closes the whole list. Without it the file would count as malformed, and
    // the row would end with status 1 instead of the warning and status 0.
    return text + "END_SEARCH\r\n";
}

// The tail end of a longer message: its closing parenthesis matches the one opened before "Error #
// 75" in the row that appends it.
const std::string notRewritten =
    "VELKOR\\VELK.001 not rewritten, its messages are looked at again next run)\n";

TEST(ExitStatus, EachOutcomeWithItsLinesOnStandardError) {
    const struct {
        const char* what;
        std::function<void(MemoryFileSystem&)> setUp;
        std::vector<std::string> arguments;
        int status;
        std::string err;
        bool changesNothing = false;  // every file under the directory stays as it was
    } cases[] = {
        {"a clean run", [](MemoryFileSystem&) {}, {"h", "l"}, 0, ""},
        {"a missing configuration",
         [](MemoryFileSystem&) {},
         {"/001/009/"},
         1,
         "velkor: VELKOR\\VELK.009 (host path /home/bbs/VELKOR/VELK.009): No such file or "
         "directory "
         "(Error # 53; VELKOR\\VELK.009 skipped)\n"},
        {"a missing parameter file",
         [](MemoryFileSystem& d) { d.erase("PARMS.BB"); },
         {},
         1,
         "velkor: PARMS.BB (host path /home/bbs/PARMS.BB): No such file or directory (Error # 53; "
         "PARMS.BB not read; the run goes on without the BBS's values; run velkor in the BBS's "
         "directory, where its PARMS.BB lies)\n"
         "velkor: VELK.001 (host path /home/bbs/VELK.001): No such file or directory (Error # 53; "
         "VELK.001 skipped)\n"},
        {"a malformed configuration",
         [](MemoryFileSystem& d) {
             d.write("VELKOR/VELK.001", "LAST_MSG = 1\r\nSTRIP_SIZE = 5\r\n");
         },
         {},
         1,
         "velkor: VELKOR\\VELK.001: malformed configuration file (it ends before its END_SEARCH "
         "line); the run stops here, and it and the configurations after it are not "
         "processed\n"},
        {"the log a directory",
         [](MemoryFileSystem& d) { d.makeDir("VELKOR/VELKOR.LOG"); },
         {"h", "l"},
         1,
         "velkor: VELKOR\\VELKOR.LOG (host path /home/bbs/VELKOR/VELKOR.LOG): Is a directory "
         "(Error # 75 "
         "at msg. #4839; " +
             notRewritten},
        {"bodies gone",
         [](MemoryFileSystem& d) {
             d.erase("MAIL/BB4839.MSG");
             d.erase("MAIL/BB4838.MSG");
         },
         {"h"},
         0,
         "velkor: VELKOR\\VELK.001: 2 selected messages had no body file in MAIL\\ (host path "
         "/home/bbs/MAIL)\n"},
        {"bodies gone, with the run's figures",
         [](MemoryFileSystem& d) { d.erase("MAIL/BB4839.MSG"); },
         {"--stats", "h"},
         0,
         "velkor: VELKOR\\VELK.001: 1 selected messages had no body file in MAIL\\ (host path "
         "/home/bbs/MAIL)\n"
         "velkor: 1 configuration, 39 messages looked at, 16 stripped, 386 routing lines removed, "
         "29.1 kB -> 8.4 kB (20.6 kB saved), 1 body missing, 0.0 s\n"},
        {"a mistyped body directory",
         [](MemoryFileSystem& d) {
             rewrite(d, "PARMS.BB", [](std::string t) {
                 return t.replace(t.find("MSG_DIR = MAIL"), 14, "MSG_DIR = MIAL");
             });
         },
         {"h"},
         1,
         "velkor: VELKOR\\VELK.001: the body directory MIAL\\ (host path /home/bbs/MIAL) does not "
         "exist; 17 "
         "selected messages had no body file (check MSG_DIR in PARMS.BB); " +
             notRewritten.substr(0, notRewritten.size() - 2) + "\n",
         true},
        {"a mistyped index",
         [](MemoryFileSystem& d) {
             rewrite(d, "PARMS.BB", [](std::string t) {
                 return t.replace(t.find("MESSAGES.IDX"), 12, "MESAGES.IDX");
             });
         },
         {"h"},
         1,
         "velkor: MAIL\\MESAGES.IDX (host path /home/bbs/MAIL/MESAGES.IDX): No such file or "
         "directory, and it is not made (check MSG_FILE in PARMS.BB) (Error # 53; " +
             notRewritten,
         true},
        {"a line over the limit",
         [](MemoryFileSystem& d) { d.write("VELKOR/NOSTRIP.LST", std::string(40000, 'A')); },
         {"h"},
         1,
         "velkor: VELKOR\\NOSTRIP.LST (host path /home/bbs/VELKOR/NOSTRIP.LST): a line longer "
         "than the 32,767 bytes a line may have (Error # 5; " +
             notRewritten,
         true},
        {"a body over the limit",
         [](MemoryFileSystem& d) {
             d.write("MAIL/BB4839.MSG", d.read("MAIL/BB4839.MSG") + std::string(40000, 'x'));
         },
         {"h"},
         1,
         "velkor: MAIL\\BB4839.MSG (host path /home/bbs/MAIL/BB4839.MSG): 41280 bytes, longer "
         "than the 32,767 bytes a body may have (Error # 6 at msg. #4839; VELKOR\\VELK.001 not "
         "rewritten, and it stops at this message on every run while the body is so long)\n"},
        {"a no-strip list that is not there",
         [](MemoryFileSystem& d) { d.erase("VELKOR/NOSTRIP.LST"); },
         {"h", "l"},
         1,
         "velkor: VELKOR\\NOSTRIP.LST (host path /home/bbs/VELKOR/NOSTRIP.LST): no such file, the "
         "no-strip list of search section 1 (NOSTRIP_LIST), so nothing of this configuration was "
         "stripped (Error # 53; " +
             notRewritten,
         true},
        {"a mistyped SEARCH",
         [](MemoryFileSystem& d) {
             rewrite(d, "VELKOR/VELK.001", [](std::string t) {
                 return t.replace(t.rfind("SEARCH\r\n; traffic"), 6, "SERCH");
             });
         },
         {"h", "l"},
         1,
         "velkor: VELKOR\\VELK.001 line 15: \"SERCH\" is no key of a configuration file, and a "
         "rewrite would drop it; a comment begins with ';' (nothing was stripped, and the file "
         "is not rewritten)\n"},
        {"a parameter file with Unix line ends",
         [](MemoryFileSystem& d) { rewrite(d, "PARMS.BB", withoutReturns); },
         {},
         1,
         "velkor: PARMS.BB has line feeds but no carriage returns (Unix line ends), so it reads "
         "as one long line; convert it with unix2dos (package dos2unix)\n"
         "velkor: VELK.001 (host path /home/bbs/VELK.001): No such file or directory (Error # 53; "
         "VELK.001 skipped)\n"},
        {"a configuration with Unix line ends",
         [](MemoryFileSystem& d) { rewrite(d, "VELKOR/VELK.002", withoutReturns); },
         {"/1/2/"},
         1,
         "velkor: VELKOR\\VELK.002 has line feeds but no carriage returns (Unix line ends), so it "
         "reads as one long line; convert it with unix2dos (package dos2unix)\n"
         "velkor: VELKOR\\VELK.002: malformed configuration file (it ends before its END_SEARCH "
         "line); the run stops here, and it and the configurations after it are not "
         "processed\n"},
        {"a 51st search section",
         [](MemoryFileSystem& d) { d.write("VELKOR/VELK.001", fiftyOneSections()); },
         {},
         1,
         "velkor: VELKOR\\VELK.001 line 155: \"SEARCH\" opens a 51st search section, and a "
         "configuration file holds at most 50; a rewrite would drop it and all after it "
         "(nothing was stripped, and the file is not rewritten)\n"},
        // The run's journal: one that cannot be kept refuses the run before it changes
        // anything; one cut short by a power cut is started anew.
        {"the journal's name taken by a directory",
         [](MemoryFileSystem& d) { d.makeDir(".velkor-journal"); },
         {"h"},
         1,
         "velkor: cannot write the run's journal .velkor-journal (host path "
         ".velkor-journal): Is a directory; nothing was changed\n",
         true},
        {"a file of the journal's name that is not one",
         [](MemoryFileSystem& d) { d.write(".velkor-journal", "the sysop's notes\n"); },
         {"h"},
         1,
         "velkor: .velkor-journal (host path .velkor-journal) is not this program's "
         "journal; it is left alone, and nothing was changed (move it away to run)\n",
         true},
        {"a journal of a version no longer read",
         [](MemoryFileSystem& d) { d.write(".velkor-journal", "VELKOR JOURNAL 2\nbatch "); },
         {"h"},
         1,
         "velkor: the last run's journal .velkor-journal (host path .velkor-journal) was "
         "written by an older Velkor (journal version 2), which this one no longer reads; it "
         "is kept, and nothing was changed (run that Velkor once to finish the run it left, "
         "or move the journal away and check the report and the log)\n",
         true},
        {"a journal cut short by a power cut",
         [](MemoryFileSystem& d) { d.write(".velkor-journal", std::string(4096, '\0')); },
         {"h"},
         0,
         "velkor: .velkor-journal: the last run's journal was cut short (a power cut or a full "
         "disk); there was nothing in it to make good, and it is started anew\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto files = memoryHomeOn();
        loadTree(*files, memoryHome, sampleTree());
        c.setUp(*files);
        const std::map<std::string, std::string> before = treeOf(*files);
        std::ostringstream errors;
        const RunOutcome outcome = runInMemory(*files, {c.arguments}, {}, &errors);
        EXPECT_EQ(outcome.exitStatus, c.status);
        EXPECT_EQ(errors.str(), c.err);
        if (c.changesNothing) {
            EXPECT_EQ(treeOf(*files), before);
        }
    }
}

}  // namespace
}  // namespace velkor::test
