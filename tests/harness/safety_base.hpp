#pragma once
// What the fault, crash and live-BBS tests share: message bases built for them, the state
// of the files that must never be half-written, and the checks on that state.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/memory_file_system.hpp"
#include "support/message_base.hpp"
#include "support/temp_dir.hpp"

namespace velkor::test {

// Where the bases of the tests that run many whole runs are made: flushing to disk costs
// nothing there, and a kill loses nothing that a power cut would (that is not tested).
inline const std::string memoryFileSystem = "/dev/shm";

// A routing line of hop n (ends with CR LF), and a stack of them, hop n first down to
// hop 1, the originating one.
std::string routingLine(int hop);
std::string routingStack(int lines);
extern const std::string bulletinText;

// A base: PARMS.BB, the index and bodies of the messages, configuration files and any
// other files (no-strip lists), all relative to the directory.
struct BaseLayout {
    std::string parms;
    std::vector<Message> messages;
    std::map<std::string, std::string> configs;  // by file name
    std::map<std::string, std::string> others;
    std::string indexName = "msgs.idx";
    std::string bodyDir = "msg";

    std::string bodyName(const Message& message) const;
    void writeTo(const TempDir& dir) const;
    // The same in memory, relative to the current directory.
    void writeTo(MemoryFileSystem& files) const;
};

// The files that must never be seen half-written, as they stand: bodies and
// configuration files by name (nothing for a missing one), and the index record by
// record, from record 1.
struct BaseState {
    std::map<std::string, std::optional<std::string>> files;
    std::vector<std::string> records;
    bool operator==(const BaseState&) const = default;
};

BaseState readState(const TempDir& dir, const BaseLayout& layout);
BaseState readState(const MemoryFileSystem& files, const BaseLayout& layout);

// The size field of an index record.
int recordedSize(const std::string& record);

// The bodies of the messages whose index size does not give their body's length, other
// than those left exactly as they were at the start (a base may begin with such a one).
std::set<std::string> sizeMismatches(const BaseState& now, const BaseState& start,
                                     const BaseLayout& layout);

// Every state each file and each index record has been seen in.
class SeenStates {
public:
    void add(const BaseState& state);
    // The files and records of now that are in none of the states seen, one line each.
    std::string neverSeenIn(const BaseState& now) const;

private:
    std::map<std::string, std::set<std::optional<std::string>>> files_;
    std::vector<std::set<std::string>> records_;
};

// The run's own files that a run coming to its end leaves none of (its replacement files
// and its journal) anywhere under the directory, by relative name.
std::vector<std::string> leftoverReplacements(const TempDir& dir);
// The same below the current directory of a file system held in memory.
std::vector<std::string> leftoverReplacements(const MemoryFileSystem& files);

// Console lines of a run.
std::string statusLineOf(const std::string& configName);
std::string closingLineOf(int count);
std::string failureLinesOf(int code, const std::string& msgNumberText);

}  // namespace velkor::test
