#pragma once
// The rules that pick a message, record by record, and hand it over to the stripping.

#include <cstdint>
#include <vector>

#include "config/strip_config.hpp"
#include "core/run_state.hpp"
#include "msgbase/index_record.hpp"

namespace velkor {

// A stretch of the scan that a run cut short did: every record from the message numbered
// top down to message msgNumber was judged, and that message handed over for its
// sections up to section (from 1); each message selected in it is in place.
struct ScanStretch {
    std::uint64_t top = 0;
    std::uint64_t msgNumber = 0;
    std::uint64_t section = 0;
};

// Per configuration: the newest message number seen, written back as LAST_MSG, and how
// far the scan has come.
struct ScanState {
    float newestMsg = 0;
    bool newestTaken = false;
    std::int32_t recordsToJudge = 0;    // from the last record down to record 2
    std::int32_t recordsJudged = 0;     // the record that stops the scan counted too
    std::int32_t messagesStripped = 0;  // messages a hand-over stripped, once each
    // What runs cut short did of this scan: never judged or handed over again.
    std::vector<ScanStretch> done;
};

// What one hand-over to the stripping carries.
struct HandOver {
    const IndexRecord& record;
    const Text& msgNumberText;  // the record's message number as the body file names it
    std::int32_t recordNumber;
    const StripConfig& config;
    const Text& matchedSubject;
    const Text& matchedType;
    std::size_t section;  // the search section it is handed over for, from 1
    float scanTop;        // the newest message number of the scan (LAST_MSG to be)
};

// Does the work on a selected message (strip the body, correct the index size, write
// the entries) and says whether the body was stripped.
class MessageHandler {
public:
    virtual ~MessageHandler() = default;
    virtual bool handOver(RunState& run, const HandOver& message) = 0;
    // The size of the record's message as it stands now: the index's, unless a body
    // stripped and not yet in place has a new one (a record the scan reads twice is
    // judged by it, as when each body is put in place at once).
    virtual std::int32_t sizeNow(std::int32_t recordNumber, std::int32_t indexSize) {
        (void)recordNumber;
        return indexSize;
    }
    // Between two records, where no file is half-changed.
    virtual void betweenRecords(RunState& run) { (void)run; }
};

enum class ScanStep { nextRecord, stopScan };

ScanStep judgeIndexRecord(RunState& run, const IndexRecord& record, std::int32_t recordNumber,
                          const StripConfig& config, ScanState& scan, MessageHandler& handler);

}  // namespace velkor
