#pragma once
// What the message index tests share: a base held in memory (drive C is its root), a run
// state over it, and a handler that records every hand-over instead of stripping.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "config/strip_config.hpp"
#include "core/constants.hpp"
#include "core/number.hpp"
#include "core/run_state.hpp"
#include "msgbase/index_scan.hpp"
#include "msgbase/selection.hpp"
#include "platform/files/file_system.hpp"
#include "support/fixed_clock.hpp"
#include "support/memory_file_system.hpp"
#include "support/message_base.hpp"
#include "support/silent_console.hpp"

namespace velkor::test {

// Records each hand-over as "message type/subject" and its record number, and answers
// stripped unless the message number is listed in notStripped.
class RecordingHandler : public MessageHandler {
public:
    std::vector<std::string> handOvers;
    std::vector<std::int32_t> recordNumbers;
    std::vector<Text> subjects;  // the subject the handed record carries
    std::vector<int> notStripped;
    // The body's and the report's channels free at every hand-over (the index may stay
    // open from record to record).
    bool channelsFreeAtEveryHandOver = true;

    bool handOver(RunState& run, const HandOver& message) override {
        const Text number = digitsText(message.record.msgNumber);
        handOvers.push_back(number + " " + message.matchedType + "/" + message.matchedSubject);
        recordNumbers.push_back(message.recordNumber);
        subjects.push_back(message.record.subject);
        channelsFreeAtEveryHandOver = channelsFreeAtEveryHandOver &&
                                      !run.files.isOpen(secondChannel) &&
                                      !run.files.isOpen(reportChannel);
        const int n = static_cast<int>(message.record.msgNumber);
        return std::find(notStripped.begin(), notStripped.end(), n) == notStripped.end();
    }
};

inline constexpr std::string_view indexPath = "C:\\BB\\MSGS.IDX";
// Where the index is in the tree.
inline constexpr std::string_view indexTreePath = "/BB/MSGS.IDX";

inline SearchSection section(std::vector<Text> typeItems, std::vector<Text> subjectItems,
                             std::vector<Text> nostripCalls = {}) {
    SearchSection s;
    s.typeItems = std::move(typeItems);
    s.subjectItems = std::move(subjectItems);
    s.nostripCalls = std::move(nostripCalls);
    return s;
}

// lastMsg 0, stripSize 0, one section taking every type and subject.
inline StripConfig selectEverything() {
    StripConfig config;
    config.sections = {section({"*"}, {"*"})};
    return config;
}

// A message big enough for a stripSize below 3,000.
inline Message msg(int number) {
    return Message{.number = number, .recordedSize = 3000};
}

class MsgbaseTest : public ::testing::Test {
protected:
    MsgbaseTest() {
        fs.makeDir("/BB");
        run.params.indexFile = Text(indexPath);
    }

    // The index's bytes, an empty index made when there is none.
    std::string& index() {
        if (!fs.exists(indexTreePath)) {
            fs.write(indexTreePath, "");
        }
        return fs.bytesOf(indexTreePath);
    }

    // Writes the index of the messages (record 1 a placeholder) and scans it.
    void scan(const StripConfig& config, const std::vector<Message>& messages) {
        index() = indexFileBytes(messages);
        scanIndex(config);
    }
    void scanIndex(const StripConfig& config) { scanMessageIndex(run, config, state, handler); }

    MemoryFileSystem fs{DriveMap{{{'C', "/"}}}};
    SilentConsole console;
    FixedClock clock{LocalTime{}};
    RunState run{fs, console, clock};
    ScanState state;
    RecordingHandler handler;
};

}  // namespace velkor::test
