#pragma once
// What a journal's records may name: only the files this run itself would touch. A
// record that names anything else was not written by this program for this base, and
// the journal is then not made good at all.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/guards/journal_format.hpp"

namespace velkor {

// Where the index's fields lie, as the run's index layout has them.
struct IndexFieldPlaces {
    std::uint64_t recordLength = 0;
    std::uint64_t sizeOffset = 0;
    std::uint64_t sizeWidth = 0;
    std::uint64_t numberOffset = 0;
    std::uint64_t numberWidth = 0;
};

struct JournalScope {
    std::string indexFile;   // the host path of the message index PARMS.BB names
    std::string bodyDir;     // the host directory of the bodies
    std::string reportFile;  // the host path of VELK.OUT
    std::string logFile;     // the host path of the log in the home directory
    IndexFieldPlaces index;
    // The host paths a body renamed onto may have, given its message number field as the
    // index holds it: its entry's path, and where a symbolic link of it leads.
    std::function<std::vector<std::string>(std::string_view numberField)> bodyPaths;
};

// Why the record names something outside the scope; empty when it does not.
std::string outsideScope(const JournalRecord& record, const JournalScope& scope);

}  // namespace velkor
