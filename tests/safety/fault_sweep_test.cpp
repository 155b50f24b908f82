// Every file operation of a whole run made to fail in turn, with disk full, an I/O error
// and a refusal: each time every body, index record and configuration file must be in
// a state the run passes through anyway (old, or new), the console must show the
// failure handler's line, the run must go on with the next configuration to its closing
// status line, and no replacement file may be left behind. The sweep runs one body at a
// time (--batch=1); each fault on a body or its replacement is then made again in a run
// that puts bodies in place in batches, which must leave exactly what the first left.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <map>
#include <numeric>

#include "harness/memory_run.hpp"
#include "harness/safety_base.hpp"
#include "platform/ascii_case.hpp"
#include "platform/files/dos_path.hpp"
#include "platform/files/forwarding_file_system.hpp"
#include "support/fault_injection.hpp"

namespace velkor::test {
namespace {

// A run to sweep: its base, its command line, its configuration files in order, and the
// messages each configuration processes when nothing fails.
struct Scenario {
    BaseLayout base;
    std::vector<std::string> arguments;
    std::vector<std::string> configNames;
    std::vector<int> processedBy;
};

// VELK.001 takes the bulletins: one stripped, one from a sender on its no-strip list, a
// missing and an empty body (processed, left alone), one with a single routing line, one
// that two sections match (rewritten twice) and one the BBS has marked (status 40).
// VELK.002 takes the two private messages about a sale.
Scenario strippingRun() {
    BaseLayout base;
    base.parms =
        "BB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\n"
        "BB_HIER_ADDR = #NCA.CA.USA.NOAM\r\n";
    const std::string text = bulletinText;
    base.messages = {
        {.number = 101, .body = routingStack(4) + text},
        {.number = 102, .from = "K1NOS", .body = routingStack(3) + text},
        {.number = 103, .recordedSize = 900, .writeBody = false},
        {.number = 104, .body = routingStack(1) + text},
        {.number = 105, .type = 'P', .subject = "FOR SALE", .body = routingStack(5) + text},
        {.number = 106, .subject = "CLUB NEWS", .body = routingStack(6) + text},
        {.number = 107, .type = 'P', .subject = "SALE: RIG", .body = routingStack(3) + text},
        {.number = 108, .body = "", .recordedSize = 500},
        {.number = 109, .status = 40, .body = routingStack(3) + text},
    };
    base.configs["VELK.001"] =
        "LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\n"
        "SEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\nNOSTRIP_LIST = nostrip.lst\r\n"
        "SEARCH\r\nLOOK_ONE = \"NEWS\"\r\nSTRIP_TYPE = \"X\"\r\nEND_SEARCH\r\n";
    base.configs["VELK.002"] =
        "LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\n"
        "SEARCH\r\nLOOK_ONE = \"SALE\"\r\nSTRIP_TYPE = \"P\"\r\nEND_SEARCH\r\n";
    base.others["nostrip.lst"] = "K1NOS\r\n";
    return {base, {"--batch=1", "h", "l", "(1)", "/1/2/"}, {"VELK.001", "VELK.002"}, {5, 2}};
}

// Nothing to strip, so the report file is deleted at the end; files of the sysop's own
// named VELKOR.$$$ lie in the body directory and the home directory, and stay.
Scenario runWithNothingToStrip() {
    BaseLayout base;
    base.parms = "BB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\n";
    base.messages = {{.number = 201, .body = routingStack(1) + bulletinText},
                     {.number = 202, .body = routingStack(4) + bulletinText}};
    base.configs["VELK.001"] =
        "LAST_MSG = 201\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\n"
        "SEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"P\"\r\nEND_SEARCH\r\n";
    base.others["VELKOR.$$$"] = "LAST_MSG = 1";
    base.others["msg/VELKOR.$$$"] = "R:2612";
    return {base, {"--batch=1"}, {"VELK.001"}, {0}};
}

// Paths are compared as DOS compares them, without regard to case.
bool endsWith(const std::string& path, const std::string& tail) {
    return asciiUpper(path).ends_with(asciiUpper(tail));
}

// The clean run, watched: every operation, and the state before each of them.
struct CleanRun {
    std::string transcript;
    std::vector<FileOp> ops;
    std::vector<BaseState> before;  // before[n - 1] is the state before operation n
    BaseState start;
    BaseState end;
    std::vector<std::string> leftBehind;
    SeenStates seen;
};

CleanRun watchCleanRun(const Scenario& scenario) {
    const BaseLayout& base = scenario.base;
    const auto files = memoryHomeOn();
    base.writeTo(*files);
    CleanRun clean;
    FaultPlan plan{
        .beforeEach = [&](const FileOp&) { clean.before.push_back(readState(*files, base)); },
        .recordOps = true};
    clean.start = readState(*files, base);
    clean.transcript = runInMemory(*files, {scenario.arguments}, [&](FileSystem& inner) {
                           return std::make_unique<FaultInjection>(inner, plan);
                       }).transcript;
    clean.ops = plan.ops;
    clean.end = readState(*files, base);
    clean.leftBehind = leftoverReplacements(*files);
    for (const BaseState& state : clean.before) {
        clean.seen.add(state);
    }
    clean.seen.add(clean.end);
    return clean;
}

// Where in the run an operation falls, and what the console must then show.
class RunPhases {
public:
    RunPhases(const CleanRun& clean, const Scenario& scenario)
        : clean_(clean),
          base_(scenario.base),
          configNames_(scenario.configNames),
          processedBy_(scenario.processedBy),
          configOpen_(configNames_.size()),
          configCommit_(configNames_.size()) {
        for (const FileOp& op : clean.ops) {
            if (endsWith(op.path, "PARMS.BB")) {
                paramsEnd_ = op.number;
            }
            if (isJournal(op) && configOpen_[0] == 0) {
                journalStartEnd_ = op.number;
            }
            for (std::size_t i = 0; i < configNames_.size(); ++i) {
                if (op.kind == FileOpKind::open && op.path == configNames_[i] &&
                    configOpen_[i] == 0) {
                    configOpen_[i] = op.number;
                }
                if (op.kind == FileOpKind::commitReplace && op.path == configNames_[i]) {
                    configCommit_[i] = op.number;
                }
                // The directory flush after it is the end of the configuration's commit.
                if (op.kind == FileOpKind::syncDirectories && configCommit_[i] != 0 &&
                    configCommit_[i] + 1 == op.number) {
                    configCommit_[i] = op.number;
                }
            }
        }
    }

    const FileOp& op(std::size_t n) const { return clean_.ops[n - 1]; }
    bool readingParameters(std::size_t n) const { return n <= paramsEnd_; }

    // The configuration whose work operation n belongs to, if any.
    std::optional<std::size_t> configInProgress(std::size_t n) const {
        for (std::size_t i = configNames_.size(); i-- > 0;) {
            if (configOpen_[i] != 0 && configOpen_[i] <= n) {
                return n <= configCommit_[i] ? std::optional(i) : std::nullopt;
            }
        }
        return std::nullopt;
    }

    // The journal's own file, whose start refuses the run and whose close and removal at
    // the end can only be left for the next run; a generation begun anew that cannot be
    // written fails the batch, as its records do.
    static bool isJournal(const FileOp& op) { return endsWith(op.path, ".velkor-journal"); }
    bool startingJournal(std::size_t n) const {
        return n > paramsEnd_ && n <= journalStartEnd_ && isJournal(op(n));
    }
    // After the last configuration: the end of the run flushes what the batches wrote.
    bool finishing(std::size_t n) const {
        return n > configOpen_[0] && !configInProgress(n) && !isJournal(op(n));
    }
    bool leftForTheNextRun(std::size_t n) const {
        return n > journalStartEnd_ && isJournal(op(n)) &&
               (op(n).kind == FileOpKind::close || op(n).kind == FileOpKind::removeHostFile);
    }

    std::string expectedTranscript(std::size_t n, int code) const {
        std::string text;
        if (startingJournal(n)) {
            return "";  // the run refuses before it shows anything
        }
        if (leftForTheNextRun(n)) {
            for (const std::string& name : configNames_) {
                text += statusLineOf(name);
            }
            return text +
                   closingLineOf(std::accumulate(processedBy_.begin(), processedBy_.end(), 0));
        }
        if (n <= paramsEnd_) {
            // No host values: every scan fails on the empty index name.
            text = failureLinesOf(code, "");
            for (const std::string& name : configNames_) {
                text += statusLineOf(name) + failureLinesOf(52, "");
            }
            return text + closingLineOf(0);
        }
        if (n < configOpen_[0]) {
            text = failureLinesOf(code, "");
            for (const std::string& name : configNames_) {
                text += statusLineOf(name);
            }
            return text +
                   closingLineOf(std::accumulate(processedBy_.begin(), processedBy_.end(), 0));
        }
        const std::optional<std::size_t> current = configInProgress(n);
        int processedAfter = 0;
        for (std::size_t i = 0; i < configNames_.size(); ++i) {
            text += statusLineOf(configNames_[i]);
            if (current == i) {
                text += failureLinesOf(code, msgNumberTextBefore(n));
            } else if (current && i > *current) {
                processedAfter += processedBy_[i];
            }
        }
        if (!current) {
            text += failureLinesOf(code, msgNumberTextBefore(n));  // while finishing the report
        }
        return text + closingLineOf(processedAfter);
    }

private:
    // The message number last taken from an index record before operation n.
    std::string msgNumberTextBefore(std::size_t n) const {
        std::string number;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const FileOp& op = clean_.ops[i];
            if (op.kind != FileOpKind::readAt || !endsWith(op.path, base_.indexName) ||
                op.size != lengthOfRecords(1)) {
                continue;
            }
            const auto r = static_cast<std::size_t>(recordHolding(op.offset) - 1);
            const IndexRecord record = decodeIndexRecord(clean_.start.records.at(r));
            if (record.statusByte <= 33) {
                number = std::to_string(static_cast<int>(record.msgNumber));
            }
        }
        return number;
    }

    const CleanRun& clean_;
    const BaseLayout& base_;
    const std::vector<std::string>& configNames_;
    const std::vector<int>& processedBy_;
    std::size_t paramsEnd_ = 0;
    std::size_t journalStartEnd_ = 0;
    std::vector<std::size_t> configOpen_;
    std::vector<std::size_t> configCommit_;
};

bool isIndexSizeWrite(const FileOp& op, const BaseLayout& base) {
    return (op.kind == FileOpKind::open || op.kind == FileOpKind::writeAt) &&
           endsWith(op.path, base.indexName);
}

// What is wrong after the run in which operation n failed with code.
std::string checkFaultedRun(const MemoryFileSystem& files, const std::string& transcript,
                            std::size_t n, int code, const CleanRun& clean, const RunPhases& phases,
                            const Scenario& scenario) {
    std::string problems;
    if (const std::string expected = phases.expectedTranscript(n, code); transcript != expected) {
        problems += "transcript:\n" + transcript + "expected:\n" + expected;
    }
    const BaseLayout& base = scenario.base;
    const BaseState now = readState(files, base);
    problems += clean.seen.neverSeenIn(now);
    const BaseState& atFault = clean.before[n - 1];
    if (const auto config = phases.configInProgress(n); config && !phases.leftForTheNextRun(n)) {
        const std::string& name = scenario.configNames[*config];
        if (now.files.at(name) != atFault.files.at(name)) {
            problems += name + " was rewritten after its run failed\n";
        }
    }
    const std::set<std::string> mismatched = sizeMismatches(now, clean.start, base);
    const std::set<std::string> allowed = sizeMismatches(atFault, clean.start, base);
    // A body renamed into a directory that could not be flushed keeps its old size: the
    // run's journal has its size, and the next run writes it.
    const bool directoryUnflushed = clean.ops[n - 1].kind == FileOpKind::syncDirectories;
    for (const std::string& name : mismatched) {
        if (directoryUnflushed) {
            continue;
        }
        if (!allowed.contains(name) || !isIndexSizeWrite(clean.ops[n - 1], base)) {
            problems += name + " does not have the size its index record says\n";
        }
    }
    // A run whose sizes or directories could not be written or flushed keeps its journal:
    // the next run makes them good and leaves nothing behind.
    const bool journalKept = files.exists(".velkor-journal");
    if (journalKept || (directoryUnflushed && !mismatched.empty())) {
        const auto again = copyOf(files);
        runInMemory(*again, {scenario.arguments});
        for (const std::string& name : sizeMismatches(readState(*again, base), clean.start, base)) {
            problems += name + " keeps its old size after the next run\n";
        }
        for (const std::string& name : leftoverReplacements(*again)) {
            problems += "left behind after the next run: " + name + "\n";
        }
    }
    const FileOp& faulted = clean.ops[n - 1];
    const bool mayKeepJournal =
        phases.leftForTheNextRun(n) || phases.finishing(n) || directoryUnflushed ||
        isIndexSizeWrite(faulted, base) || faulted.kind == FileOpKind::flush ||
        (faulted.kind == FileOpKind::close && endsWith(faulted.path, base.indexName));
    for (const std::string& name : leftoverReplacements(files)) {
        if (!(name.ends_with(".velkor-journal") && mayKeepJournal)) {
            problems += "left behind: " + name + "\n";
        }
    }
    return problems;
}

// An operation on a body or on its replacement: the same one in a run with batches fails
// the same body's reading, writing, flushing or renaming.
bool isBodyOperation(const FileOp& op) {
    const std::string name = op.path.substr(op.path.find_last_of("\\/") + 1);
    return name.starts_with("BB") || name.starts_with("bb") ||
           (name.starts_with(".velkor-") && name != ".velkor-journal");
}

std::string filesOf(const MemoryFileSystem& files) {
    std::string text;
    for (const char* name : {"VELK.OUT", "VELKOR.LOG"}) {
        text += std::string(name) + (files.exists(name) ? ":\n" + files.read(name) : " none\n");
    }
    return text;
}

// The scenario run with batches through the decorator, against what the run one body at
// a time left: the transcript and every file.
std::string compareRunWithBatches(const Scenario& scenario, const FileSystemDecorator& decorate,
                                  const MemoryFileSystem& oneAtATime,
                                  const std::string& oneAtATimeTranscript) {
    const auto files = memoryHomeOn();
    scenario.base.writeTo(*files);
    std::vector<std::string> arguments(scenario.arguments.begin() + 1, scenario.arguments.end());
    const std::string transcript = runInMemory(*files, {arguments}, decorate).transcript;
    std::string problems;
    if (transcript != oneAtATimeTranscript) {
        problems += "with batches, the transcript:\n" + transcript;
    }
    if (readState(*files, scenario.base) != readState(oneAtATime, scenario.base) ||
        filesOf(*files) != filesOf(oneAtATime)) {
        problems += "with batches, the files differ from one body at a time\n";
    }
    return problems;
}

// The same fault in a run that puts its bodies in place in batches.
std::string compareWithBatches(const Scenario& scenario, const FileOp& op, std::size_t occurrence,
                               FailureCode code, const MemoryFileSystem& oneAtATime,
                               const std::string& oneAtATimeTranscript) {
    FaultPlan plan{.failAt = occurrence, .code = code, .failKind = op.kind, .failPath = op.path};
    std::string problems = compareRunWithBatches(
        scenario, [&](FileSystem& inner) { return std::make_unique<FaultInjection>(inner, plan); },
        oneAtATime, oneAtATimeTranscript);
    if (!plan.failed) {
        problems += "with batches, the operation never came\n";
    }
    return problems;
}

// The same fault on an entry written to the report or the log: a batch writes its entries
// in one go, so the write that fails is the one that reaches the byte the failing write of
// one body at a time began at, and it keeps what that write kept (half of it, when the disk
// filled up while it made the file longer). The two runs must then leave the same bytes.
class EntryWriteFault : public ForwardingFileSystem {
public:
    EntryWriteFault(FileSystem& inner, const FileOp& op, FailureCode code)
        : ForwardingFileSystem(inner), op_(op), code_(code) {}
    FsResult writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                     std::size_t size) override {
        if (failed_ || file.hostPath() != op_.path || op_.offset < offset ||
            op_.offset >= offset + size) {
            return inner().writeAt(file, offset, data, size);
        }
        failed_ = true;
        std::uint64_t length = 0;
        const bool longer =
            inner().length(file, length) == FailureCode::none && op_.offset + op_.size > length;
        const std::size_t kept = code_ == FailureCode::diskFull && longer ? op_.size / 2 : 0;
        const auto before = static_cast<std::size_t>(op_.offset - offset);
        (void)inner().writeAt(file, offset, data, std::min(size, before + kept));
        return code_;
    }

private:
    FileOp op_;
    FailureCode code_;
    bool failed_ = false;
};

bool isEntryWrite(const FileOp& op) {
    return op.kind == FileOpKind::writeAt &&
           (endsWith(op.path, "VELK.OUT") || endsWith(op.path, "VELKOR.LOG"));
}

std::string compareEntryFaultWithBatches(const Scenario& scenario, const FileOp& op,
                                         FailureCode code, const MemoryFileSystem& oneAtATime,
                                         const std::string& oneAtATimeTranscript) {
    return compareRunWithBatches(
        scenario,
        [&](FileSystem& inner) { return std::make_unique<EntryWriteFault>(inner, op, code); },
        oneAtATime, oneAtATimeTranscript);
}

// Faults injected, by kind of operation.
using Coverage = std::array<int, fileOpKindCount>;

// Fails every operation of the scenario's clean run in turn, with each code; gives what
// went wrong, one entry per faulted run.
std::vector<std::string> sweep(const Scenario& scenario, Coverage& injected) {
    const CleanRun clean = watchCleanRun(scenario);
    std::string cleanTranscript;
    for (const std::string& name : scenario.configNames) {
        cleanTranscript += statusLineOf(name);
    }
    cleanTranscript +=
        closingLineOf(std::accumulate(scenario.processedBy.begin(), scenario.processedBy.end(), 0));
    if (clean.transcript != cleanTranscript || clean.before.size() != clean.ops.size() ||
        !clean.leftBehind.empty()) {
        std::string left;
        for (const std::string& name : clean.leftBehind) {
            left += "left behind: " + name + "\n";
        }
        return {"the clean run went wrong:\n" + clean.transcript + left};
    }
    const RunPhases phases(clean, scenario);
    std::vector<std::string> failures;
    std::map<std::pair<FileOpKind, std::string>, std::size_t> seen;
    for (const FileOp& op : clean.ops) {
        const std::size_t occurrence = ++seen[{op.kind, op.path}];
        if (!canFail(op.kind)) {
            continue;
        }
        for (const FailureCode code : {FailureCode::diskFull, FailureCode::deviceIoError,
                                       FailureCode::pathFileAccessError}) {
            const auto files = memoryHomeOn();
            scenario.base.writeTo(*files);
            FaultPlan plan{.failAt = op.number, .code = code};
            const std::string transcript =
                runInMemory(*files, {scenario.arguments}, [&](FileSystem& inner) {
                    return std::make_unique<FaultInjection>(inner, plan);
                }).transcript;
            ++injected[static_cast<std::size_t>(op.kind)];
            const std::string problems = checkFaultedRun(*files, transcript, op.number,
                                                         numberOf(code), clean, phases, scenario);
            std::string batched;
            if (isBodyOperation(op)) {
                batched = compareWithBatches(scenario, op, occurrence, code, *files, transcript);
            } else if (isEntryWrite(op)) {
                batched = compareEntryFaultWithBatches(scenario, op, code, *files, transcript);
            }
            if (!problems.empty() || !plan.failed || !batched.empty()) {
                failures.push_back("operation " + std::to_string(op.number) + " (" +
                                   std::string(kindName(op.kind)) + " " + op.path +
                                   ") failing with " + std::to_string(numberOf(code)) + ":\n" +
                                   problems + batched);
            }
        }
    }
    return failures;
}

TEST(FaultSweep, EveryFileOperationOfWholeRunsFailsInTurn) {
    Coverage injected{};
    std::vector<std::string> failures;
    for (const Scenario& scenario : {strippingRun(), runWithNothingToStrip()}) {
        const std::vector<std::string> found = sweep(scenario, injected);
        failures.insert(failures.end(), found.begin(), found.end());
    }
    std::string kinds;
    for (std::size_t k = 0; k < fileOpKindCount; ++k) {
        const auto kind = static_cast<FileOpKind>(k);
        if (canFail(kind)) {
            EXPECT_GT(injected[k], 0) << "no " << kindName(kind) << " was made to fail";
            kinds += " " + std::string(kindName(kind)) + " " + std::to_string(injected[k]);
        }
    }
    std::cout << "[ sweep    ] " << std::accumulate(injected.begin(), injected.end(), 0)
              << " faults injected:" << kinds << "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " faulted runs went wrong; the first:\n"
                                  << (failures.empty() ? "" : failures.front());
    // VELKOR_SWEEP_ALL=1 lists the first line of every faulted run that went wrong.
    if (std::getenv("VELKOR_SWEEP_ALL") != nullptr) {
        for (const std::string& failure : failures) {
            std::cout << failure.substr(0, failure.find('\n')) << "\n";
        }
    }
}

}  // namespace
}  // namespace velkor::test
