// Power cuts at every moment of a whole run over the sample base (two configurations,
// options H and L, four bodies a batch), held in memory: at each flush point once it has
// taken effect, before every file operation, and after the run has ended with status 0;
// once with every flush committing the directories, once with only the flushes that change
// a file's length committing them, and once more with a journal so short that it is
// begun anew before every batch. At each, several plans of what survives: nothing that
// was not flushed or committed, all of it (as a kill leaves it), only the directories,
// only the data, and seeded random prefixes of each list.
//
// After each cut every body is old or new byte for byte (none empty, none missing), every
// index record is old or new, and each configuration file is old or new. The next run,
// with the same arguments, then ends as an uninterrupted run followed by that same run
// ends: every file as it leaves it (bodies, index, configuration files, the log with
// each entry once), nothing of the run's own left behind, every index size its body's,
// and the report entries the BBS gets, each exactly once and in the same order: those of
// the report the next run starts anew (when the cut left no journal, so the run had
// ended) and those of the report it leaves.
//
// What the power cut keeps is MemoryFileSystem's model of ext4 with data=ordered (see
// support/memory_file_system.hpp): of each file, its data at its last flush and a prefix
// of its writes since, the last one kept perhaps up to a sector boundary; a prefix of the
// directory operations since the last commit, each whole (a rename is atomic); a flush
// commits the directory operations made before it. Left out: writes that reach the disk
// out of their order in one file, a sector written in part, one file's data carried to
// the disk by another's flush, metadata (owner, mode, times), the batch's replacements
// flushed at once on several threads (here one after another), and a disk that loses
// what it said was durable. The clock is fixed, so entries written by the next run are
// byte for byte those the cut run would have written.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "core/file_table.hpp"
#include "harness/memory_run.hpp"
#include "msgbase/index_record.hpp"
#include "platform/guards/run_journal.hpp"
#include "support/fault_injection.hpp"

namespace velkor::test {
namespace {

using Tree = std::map<std::string, std::string>;

const std::vector<std::string> arguments = {"--batch=4", "h", "l", "/001/002/"};
const std::string home = "/bbs";
const std::string indexName = "MAIL/MESSAGES.IDX";
const std::string reportName = "VELK.OUT";
const std::string reportHeader = "SP N6BBSX < N6BBSX\r\nVelkor report >\r\n\r\n";
const std::string journalName(journalFileName);

struct Plan {
    std::string name;
    CutPlan cut;
};

std::vector<Plan> plans() {
    constexpr Survival none = Survival::none;
    constexpr Survival all = Survival::all;
    constexpr Survival drawn = Survival::seededPrefix;
    return {{"nothing unflushed kept", {.data = none, .directories = none}},
            {"everything kept", {.data = all, .directories = all}},
            {"the directories kept, the data lost", {.data = none, .directories = all}},
            {"the data kept, the directories lost", {.data = all, .directories = none}},
            {"drawn prefixes (seed 1)", {.data = drawn, .directories = drawn, .seed = 1}},
            {"drawn prefixes (seed 2)", {.data = drawn, .directories = drawn, .seed = 2}},
            {"drawn prefixes (seed 3)", {.data = drawn, .directories = drawn, .seed = 3}},
            {"drawn prefixes (seed 4)", {.data = drawn, .directories = drawn, .seed = 4}},
            {"drawn data (seed 5)", {.data = drawn, .directories = all, .seed = 5}},
            {"drawn data (seed 6)", {.data = drawn, .directories = all, .seed = 6}}};
}

std::unique_ptr<MemoryFileSystem> loaded(const Tree& base) {
    auto files = std::make_unique<MemoryFileSystem>();
    loadTree(*files, home, base);
    files->setCurrentDirectory(home);
    return files;
}

std::optional<std::string> fileOf(const Tree& tree, const std::string& name) {
    const auto found = tree.find(name);
    return found == tree.end() ? std::nullopt : std::optional(found->second);
}

bool isBody(const std::string& name) {
    return name.starts_with("MAIL/BB") && name.ends_with(".MSG");
}

// The entries of a report: its bytes after the opening lines; none when it is not there.
std::string entriesOf(const std::optional<std::string>& report, std::string& problems) {
    if (!report) {
        return "";
    }
    if (!report->starts_with(reportHeader)) {
        problems += "a report without its opening lines\n";
        return *report;
    }
    return report->substr(reportHeader.size());
}

// The runs without a cut: the first, and the same run again after it.
struct Uninterrupted {
    Tree base;
    Tree first;
    Tree second;
    std::string entries;  // what the BBS gets of the two runs' reports
};

Uninterrupted runUninterrupted(const Tree& sample) {
    Uninterrupted runs;
    auto files = loaded(sample);
    runs.base = files->tree(home);
    EXPECT_EQ(runInMemory(*files, {arguments}).exitStatus, 0);
    runs.first = files->tree(home);
    EXPECT_EQ(runInMemory(*files, {arguments}).exitStatus, 0);
    runs.second = files->tree(home);
    std::string problems;
    runs.entries = entriesOf(fileOf(runs.first, reportName), problems) +
                   entriesOf(fileOf(runs.second, reportName), problems);
    EXPECT_EQ(problems, "");
    return runs;
}

std::string recordOf(const std::string& index, std::size_t r) {
    return index.substr(r * indexRecordLength, indexRecordLength);
}

// Every body, index record and configuration file old or new.
std::string checkAfterCut(const Tree& now, const Uninterrupted& runs) {
    std::string problems;
    for (const auto& [name, before] : runs.base) {
        const bool config = name.starts_with("VELKOR/VELK.0");
        if (!isBody(name) && !config) {
            continue;
        }
        const std::optional<std::string> bytes = fileOf(now, name);
        if (!bytes) {
            problems += name + " is missing\n";
        } else if (*bytes != before && *bytes != runs.first.at(name)) {
            problems +=
                name + " is neither old nor new (" + std::to_string(bytes->size()) + " bytes)\n";
        }
    }
    const std::string index = fileOf(now, indexName).value_or("");
    const std::string& old = runs.base.at(indexName);
    const std::string& stripped = runs.first.at(indexName);
    if (index.size() != old.size()) {
        problems += "the index holds " + std::to_string(index.size()) + " bytes\n";
    }
    for (std::size_t r = 0; r * indexRecordLength < std::min(index.size(), old.size()); ++r) {
        if (recordOf(index, r) != recordOf(old, r) && recordOf(index, r) != recordOf(stripped, r)) {
            problems += "index record " + std::to_string(r + 1) + " is neither old nor new\n";
        }
    }
    return problems;
}

// Every record from 2 on gives its body's length.
std::string checkSizes(const Tree& now) {
    std::string problems;
    const std::string index = fileOf(now, indexName).value_or("");
    for (std::size_t r = 1; (r + 1) * indexRecordLength <= index.size(); ++r) {
        const IndexRecord record = decodeIndexRecord(recordOf(index, r));
        const std::string body =
            "MAIL/BB" + std::to_string(static_cast<int>(record.msgNumber)) + ".MSG";
        const std::optional<std::string> bytes = fileOf(now, body);
        if (bytes && static_cast<std::size_t>(record.msgSize) != bytes->size()) {
            problems += body + " has the size " + std::to_string(record.msgSize) + " for " +
                        std::to_string(bytes->size()) + " bytes\n";
        }
    }
    return problems;
}

Tree withoutReport(Tree tree) {
    tree.erase(reportName);
    return tree;
}

std::string differences(const Tree& now, const Tree& expected) {
    std::string problems;
    for (const auto& [name, bytes] : expected) {
        const std::optional<std::string> there = fileOf(now, name);
        if (!there) {
            problems += name + " is missing after the next run\n";
        } else if (*there != bytes) {
            problems += name + " is not as an uninterrupted run leaves it (" +
                        std::to_string(there->size()) + " bytes for " +
                        std::to_string(bytes.size()) + ")\n";
        }
    }
    for (const auto& [name, bytes] : now) {
        if (!expected.contains(name)) {
            problems += name + " is left after the next run\n";
        }
    }
    return problems;
}

// The next run on what the cut left, against the uninterrupted runs.
std::string checkNextRun(MemoryFileSystem& files, const Uninterrupted& runs) {
    const Tree cut = files.tree(home);
    std::string problems = checkAfterCut(cut, runs);
    std::ostringstream errors;
    const RunOutcome next = runInMemory(files, {arguments}, {}, &errors);
    if (next.exitStatus != 0 || next.transcript.find('\a') != std::string::npos) {
        problems += "the next run ended with status " + std::to_string(next.exitStatus) + ":\n" +
                    next.transcript + errors.str();
    }
    const Tree now = files.tree(home);
    problems += checkSizes(now);
    problems += differences(withoutReport(now), withoutReport(runs.second));
    // A journal left by the cut makes the next run keep the report; otherwise it starts
    // one anew, and the BBS has had the one the cut left.
    std::string entries;
    if (!cut.contains(journalName)) {
        entries = entriesOf(fileOf(cut, reportName), problems);
    }
    entries += entriesOf(fileOf(now, reportName), problems);
    if (entries != runs.entries) {
        problems += "the report entries are not those of an uninterrupted run:\n" + entries;
    }
    return problems;
}

class PowerCuts {
public:
    explicit PowerCuts(const Uninterrupted& runs) : runs_(runs), plans_(plans()) {}

    // Every plan at this moment of the run (one when all of it is on the disk). Two cuts
    // that leave the same files, with the same identities, are checked once.
    void cutAt(const MemoryFileSystem& files, const std::string& moment) {
        ++moments_;
        for (const Plan& plan : plans_) {
            if (files.allOnDisk() && &plan != &plans_.front()) {
                break;
            }
            ++cuts_;
            const std::unique_ptr<MemoryFileSystem> survivor = files.survivorOf(plan.cut);
            if (!states_.insert(survivor->fingerprint()).second) {
                continue;
            }
            const std::string problems = checkNextRun(*survivor, runs_);
            if (!problems.empty()) {
                failures_.push_back("cut " + moment + ", " + plan.name + ":\n" + problems);
            }
        }
    }

    std::size_t moments() const { return moments_; }
    std::size_t cuts() const { return cuts_; }
    std::size_t states() const { return states_.size(); }
    const std::vector<std::string>& failures() const { return failures_; }

private:
    const Uninterrupted& runs_;
    const std::vector<Plan> plans_;
    std::size_t moments_ = 0;
    std::size_t cuts_ = 0;
    std::set<std::uint64_t> states_;
    std::vector<std::string> failures_;
};

// What a cut run did: its file operations, its flush points, and how many times its
// journal was cut back to begin anew (its start included).
struct CutRun {
    std::size_t operations = 0;
    std::size_t flushes = 0;
    std::size_t journalsBegun = 0;
};

// The cut run, watched: every plan at each flush point, before each operation, and after
// the run; its journal begun anew past journalBytes (0: the run's own limit).
CutRun cutAllAlong(const Uninterrupted& runs, FlushRule rule, PowerCuts& cuts,
                   std::size_t journalBytes = 0) {
    CutRun cutRun;
    auto files = loaded(runs.base);
    files->setFlushRule(rule);
    files->onFlush(
        [&](std::size_t n) { cuts.cutAt(*files, "at flush point " + std::to_string(n)); });
    FaultPlan watch{.beforeEach = [&](const FileOp& op) {
        cuts.cutAt(*files, "before operation " + std::to_string(op.number) + " (" +
                               std::string(kindName(op.kind)) + " " + op.path + ")");
        cutRun.journalsBegun +=
            op.kind == FileOpKind::truncate && op.path.ends_with(journalName) ? 1 : 0;
    }};
    const RunOutcome run = runInMemory(
        *files, {.arguments = arguments, .journalBytes = journalBytes},
        [&](FileSystem& inner) { return std::make_unique<FaultInjection>(inner, watch); });
    EXPECT_EQ(run.exitStatus, 0) << run.transcript;
    EXPECT_EQ(files->tree(home), runs.first);
    // A run that ended has flushed and committed all it did.
    EXPECT_TRUE(files->allOnDisk());
    files->onFlush({});
    cuts.cutAt(*files, "after the run ended with status 0");
    cutRun.operations = watch.count;
    cutRun.flushes = files->flushCount();
    return cutRun;
}

TEST(PowerCut, AtEveryMomentOfAWholeRunTheNextRunEndsAsAnUninterruptedOne) {
    const Uninterrupted runs = runUninterrupted(sampleTree());
    ASSERT_NE(runs.first.at(indexName), runs.base.at(indexName));
    PowerCuts cuts(runs);
    const CutRun cutRun = cutAllAlong(runs, FlushRule::everyFlushCommits, cuts);
    cutAllAlong(runs, FlushRule::commitsWhenLengthChanged, cuts);
    // A journal begun anew before every batch, as one past its limit is, over a log that
    // a DOS editor left ending in an end mark, which the first entry writes over.
    Tree marked = sampleTree();
    marked["VELKOR/VELKOR.LOG"] = "the log of earlier runs\r\n\x1a";
    const Uninterrupted markedRuns = runUninterrupted(marked);
    PowerCuts markedCuts(markedRuns);
    const CutRun small = cutAllAlong(markedRuns, FlushRule::everyFlushCommits, markedCuts, 400);
    EXPECT_GE(small.journalsBegun, cutRun.journalsBegun + 2);

    std::cout << "[ cuts     ] " << cuts.moments() + markedCuts.moments()
              << " moments of three runs (" << cutRun.operations << " file operations and "
              << cutRun.flushes << " flush points in each of two, " << small.journalsBegun
              << " journals begun in the third), " << cuts.cuts() + markedCuts.cuts() << " cuts, "
              << cuts.states() + markedCuts.states()
              << " different states left, each run on again\n";
    EXPECT_EQ(cuts.moments(), 2 * (cutRun.operations + cutRun.flushes + 1));
    EXPECT_EQ(markedCuts.moments(), small.operations + small.flushes + 1);
    for (const PowerCuts* each : {&cuts, &markedCuts}) {
        EXPECT_TRUE(each->failures().empty())
            << each->failures().size() << " cuts went wrong; the first:\n"
            << (each->failures().empty() ? "" : each->failures().front());
    }
}

}  // namespace
}  // namespace velkor::test
