// The journal of the version before, "VELKOR JOURNAL 3": the records of this version
// without the scan's progress, and intents that do not say which hand-over they were
// stripped for. Its records are made good as this version's are; the run after it then
// looks at the configuration's messages again from its LAST_MSG.
#include "platform/guards/journal_fields.hpp"
#include "platform/guards/journal_format.hpp"

namespace velkor {

namespace {

using namespace journal_fields;

bool decodeBegin(std::string_view& bytes, JournalBegin& begin) {
    FieldReader in(bytes);
    return takeBeginFields(in, begin) && takeCheck(bytes, in);
}

bool decodeBatch(std::string_view& bytes, JournalBatch& batch) {
    FieldReader in(bytes);
    std::uint64_t intents = 0;
    std::uint64_t appends = 0;
    if (!(in.mark(batchMark) && in.number(batch.generation) && in.number(intents) &&
          in.number(appends) && in.mark("\n")) ||
        intents > maxBatchBodies || appends > maxEntryFiles) {
        return false;
    }
    JournalIntent before;
    for (std::uint64_t i = 0; i < intents; ++i) {
        JournalIntent intent;
        if (!takeIntentFields(in, before, intent) || !in.mark("\n")) {
            return false;
        }
        before = intent;
        batch.intents.push_back(std::move(intent));
    }
    for (std::uint64_t i = 0; i < appends; ++i) {
        JournalAppend append;
        if (!takeAppend(in, append) || append.entries.size() > intents) {
            return false;
        }
        batch.appends.push_back(std::move(append));
    }
    return takeCheck(bytes, in);
}

}  // namespace

bool decodeThirdVersionRecord(std::string_view& bytes, JournalReading& reading,
                              JournalRecord& record) {
    return decodeRecordWith(bytes, reading, record, decodeBegin, decodeBatch);
}

}  // namespace velkor
