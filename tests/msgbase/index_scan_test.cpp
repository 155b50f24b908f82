#include "msgbase/index_scan.hpp"

#include <gtest/gtest.h>

#include "core/failure.hpp"
#include "msgbase_fixture.hpp"

namespace velkor::test {
namespace {

class IndexScanTest : public MsgbaseTest {};

// Each record judged as "judged/to judge, stripped".
class CountingWatcher : public ScanWatcher {
public:
    std::vector<std::string> counts;

    void recordJudged(RunState&, const ScanState& scan) override {
        counts.push_back(std::to_string(scan.recordsJudged) + "/" +
                         std::to_string(scan.recordsToJudge) + ", " +
                         std::to_string(scan.messagesStripped));
    }
};

std::vector<std::string> countsUpTo(std::size_t n) {
    std::vector<std::string> counts;
    for (std::size_t judged = 1; judged <= n; ++judged) {
        counts.push_back(std::to_string(judged) + "/" + std::to_string(n) + ", " +
                         std::to_string(judged));
    }
    return counts;
}

// An index of whole records followed by a partial record cut from a further message.
// Record 1 holds a message too, which would be handed over if it were read.
std::string indexOf(int wholeRecords, int tailBytes) {
    std::string bytes;
    if (wholeRecords > 0) {
        std::vector<Message> messages;
        for (int r = 2; r <= wholeRecords + 1; ++r) {
            messages.push_back(msg(1000 + r));
        }
        bytes = indexFileBytes(messages);
        bytes.replace(0, lengthOfRecords(1), encodeIndexRecord(indexRecordOf(msg(1001))));
        bytes.resize(lengthOfRecords(wholeRecords) + static_cast<std::size_t>(tailBytes));
    }
    return bytes;
}

TEST_F(IndexScanTest, ReadsTheRecordsByTheRoundedScanPosition) {
    struct Case {
        int wholeRecords;
        int tailBytes;
        std::vector<std::int32_t> recordsRead;
    };
    // A tail of half a record leaves positions ending in .5, which round to even.
    constexpr int half = indexRecordLength / 2;
    const std::vector<Case> cases = {
        {10, 0, {10, 9, 8, 7, 6, 5, 4, 3, 2}},
        {0, 0, {}},
        {1, 0, {}},
        {2, 0, {2}},
        {10, half - 1, {10, 9, 8, 7, 6, 5, 4, 3, 2}},
        {10, half + 1, {11, 10, 9, 8, 7, 6, 5, 4, 3}},
        {10, half, {10, 10, 8, 8, 6, 6, 4, 4, 2}},
        {1, half, {}},  // 1.5 rounds to 2, but the scan starts only at 2
        {2, half, {2}},
    };
    for (const Case& c : cases) {
        RecordingHandler recorder;
        CountingWatcher watcher;
        index() = indexOf(c.wholeRecords, c.tailBytes);
        scanMessageIndex(run, selectEverything(), state, recorder, &watcher);
        EXPECT_EQ(recorder.recordNumbers, c.recordsRead)
            << c.wholeRecords << " records and " << c.tailBytes << " bytes";
        // Every record read is one to judge, and each of them is stripped.
        EXPECT_EQ(watcher.counts, countsUpTo(c.recordsRead.size()))
            << c.wholeRecords << " records and " << c.tailBytes << " bytes";
        EXPECT_FALSE(run.files.isOpen(mainChannel));
    }
}

// The counts of a scan that stops early: records passed over and bodies left alone count
// as judged, a message handed over twice counts once, and the stopping record is judged.
TEST_F(IndexScanTest, CountsTheRecordsJudgedAndTheMessagesStripped) {
    StripConfig config = selectEverything();
    config.lastMsg = 5;
    config.sections.push_back(section({"*"}, {"*"}));
    std::vector<Message> messages = {msg(4), msg(5), msg(6), msg(7), msg(8), msg(9)};
    messages[3].status = 40;  // 7: killed, passed over
    handler.notStripped = {8};
    index() = indexFileBytes(messages);
    CountingWatcher watcher;
    scanMessageIndex(run, config, state, handler, &watcher);
    EXPECT_EQ(handler.handOvers,
              (std::vector<std::string>{"9 */*", "9 */*", "8 */*", "6 */*", "6 */*"}));
    EXPECT_EQ(watcher.counts,
              (std::vector<std::string>{"1/6, 1", "2/6, 1", "3/6, 1", "4/6, 2", "5/6, 2"}));
    // A scan of its own counts from 0 again.
    scanMessageIndex(run, config, state, handler, &watcher);
    EXPECT_EQ(watcher.counts.back(), "5/6, 2");
}

TEST_F(IndexScanTest, APartialTailIsReadWithItsMissingBytesAsZeros) {
    std::vector<Message> messages = {msg(7), msg(8)};
    messages[1].subject = "Cut off subject";
    index() = indexFileBytes(messages);
    // The subject's length byte and 6 of its characters.
    index().resize(startOfRecord(3) + subjectFieldOffset + 1 + 6);
    scanIndex(selectEverything());
    EXPECT_EQ(handler.handOvers, (std::vector<std::string>{"8 */*"}));
    EXPECT_EQ(handler.subjects, (std::vector<Text>{std::string("Cut of") + std::string(9, '\0')}));
}

TEST_F(IndexScanTest, StartsNewestMsgAtLastMsg) {
    StripConfig config = selectEverything();
    config.lastMsg = 4700;
    state.newestMsg = 1;
    scan(config, {});
    EXPECT_EQ(state.newestMsg, 4700.0f);
    EXPECT_FALSE(state.newestTaken);
}

// A missing index is named wrongly: it is not made, and the scan fails with file not found.
TEST_F(IndexScanTest, AMissingIndexIsNotMade) {
    StripConfig config = selectEverything();
    config.lastMsg = 12;
    ASSERT_FALSE(fs.exists(indexTreePath));
    try {
        scanIndex(config);
        ADD_FAILURE() << "the scan went on without its index";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::fileNotFound);
    }
    EXPECT_EQ(fs.tree(), (std::map<std::string, std::string>{{"BB/", ""}}));
    EXPECT_TRUE(handler.handOvers.empty());
}

TEST_F(IndexScanTest, HandsOverWithTheBodyAndReportChannelsFree) {
    scan(selectEverything(), {msg(5), msg(6)});
    EXPECT_EQ(handler.handOvers, (std::vector<std::string>{"6 */*", "5 */*"}));
    EXPECT_TRUE(handler.channelsFreeAtEveryHandOver);
}

TEST_F(IndexScanTest, TheRecordHandedOverCarriesItsSubject) {
    Message message = msg(5);
    message.subject = "Club news";
    scan(selectEverything(), {message});
    EXPECT_EQ(handler.subjects, (std::vector<Text>{"Club news"}));
}

TEST_F(IndexScanTest, AnEmptyIndexNameFailsWithCode52) {
    run.params.indexFile.clear();
    try {
        scanIndex(selectEverything());
        FAIL() << "no failure raised";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::badFileNameOrNumber);
    }
}

}  // namespace
}  // namespace velkor::test
