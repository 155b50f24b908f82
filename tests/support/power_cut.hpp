#pragma once
// What a power cut keeps of the file system held in memory (MemoryFileSystem): of each
// file, how much of what was written to it since its last flush, and how much of the
// directory operations since their last commit. Each is a list in the order the program
// made it, and a cut keeps a prefix of each list.
//
//     CutPlan{}                                                    // nothing unflushed kept
//     CutPlan{.data = Survival::all, .directories = Survival::all}  // all of it, as a kill
//     CutPlan{.data = Survival::seededPrefix, .directories = Survival::seededPrefix,
//             .seed = 7}                                           // a prefix of each, drawn

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace velkor::test {

enum class Survival {
    none,          // the list is lost whole
    all,           // the list is kept whole
    seededPrefix,  // a prefix drawn from the plan's seed, from none to all
};

// A prefix of one file's writes: whole changes from the first, and then the first bytes
// of the next one when it is a write (the rest of it, and everything after it, lost). A
// seeded prefix keeps a part of a write only up to a sector boundary of the file (512
// bytes), as a disk writes a sector whole; a plan that gives the prefix may cut anywhere.
struct KeptWrites {
    std::size_t whole = 0;
    std::size_t bytesOfNext = 0;
};

struct CutPlan {
    Survival data = Survival::none;         // of each file's writes since its last flush
    Survival directories = Survival::none;  // of the directory operations not committed
    std::uint64_t seed = 0;                 // for seededPrefix
    // Exact prefixes in place of the rules: for files by their tree path as it stands
    // before the cut, and for the directory operations.
    std::map<std::string, KeptWrites> files = {};
    std::optional<std::size_t> directoryOperations = {};
};

}  // namespace velkor::test
