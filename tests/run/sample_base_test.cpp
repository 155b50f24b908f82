// Whole runs on the bundled sample base: which of its forty messages are stripped, the
// exact bytes of the bodies, the index, the report, the log and the transcript, and
// that the private messages, the no-strip senders, the small and the killed messages
// are left as they were.
#include <gtest/gtest.h>

#include <set>

#include "harness/memory_run.hpp"
#include "harness/sample_fixture.hpp"
#include "msgbase/index_record.hpp"
#include "support/message_base.hpp"

namespace velkor::test {
namespace {

constexpr int firstMessage = 4801;
constexpr int lastMessage = 4840;
const std::string indexName = "MAIL/MESSAGES.IDX";

// A message a run strips, in the order the scans meet them (newest first).
struct Stripped {
    int number;
    std::string file;     // the configuration that strips it
    std::string address;  // as the report shows it
    std::string subject;  // the subject item that matched
    std::string type;     // the type item that matched
};

std::vector<Stripped> byFirstConfig() {
    std::vector<Stripped> list;
    for (int number : {4839, 4838, 4837, 4834, 4832, 4829, 4828, 4825, 4818, 4816, 4813, 4812, 4809,
                       4807, 4806, 4803, 4801}) {
        list.push_back({number, "VELK.001", "@", "*", number == 4807 ? "T" : "B"});
    }
    return list;
}

std::vector<Stripped> byBothConfigs() {
    std::vector<Stripped> list = byFirstConfig();
    list.push_back({4827, "VELK.002", "@WW", "PROPAGATION", "B"});
    list.push_back({4824, "VELK.002", "@WW", "SOLAR", "B"});
    list.push_back({4821, "VELK.002", "@WW", "DX", "B"});
    return list;
}

std::string statusLine(const std::string& file) {
    return "SRV>:Velkor V2.12D processing " + file + " started          \n";
}

std::string closingLine(std::size_t count) {
    return ("SRV>:Velkor ran at (14:05:33)  " + std::to_string(count) + " Files processed " +
            std::string(30, ' '))
               .substr(0, 79) +
           "\n";
}

std::string reportEntry(const Stripped& message, const StrippedBody& stripped) {
    return "Velkor removed  " + std::to_string(stripped.headersRemoved) + "  headers from msg. #" +
           std::to_string(message.number) + " at 14:05:33 on 12-22-2026\r\nVelkor file " +
           message.file + " Address ( " + message.address + " ) Match #1 ( " + message.subject +
           " ) Type(s) ( " + message.type +
           " )\r\nVelkor added  1  header with strip count, left originating\r\n\r\n";
}

std::string logEntry(int number, const IndexRecord& record, const StrippedBody& stripped) {
    return "The following  " + std::to_string(stripped.headersRemoved) +
           "  header(s) removed from message #" + std::to_string(number) + "\r\nTo " +
           record.toAddr + " From " + record.fromCall +
           " At 14:05:33 on 12-22-2026 By Velkor V2.12D\r\n" + stripped.removedBlock + "\r\n\r\n";
}

class SampleBaseRun : public ::testing::Test {
protected:
    void SetUp() override {
        loadTree(files, memoryHome, sampleTree());
        before = treeOf(files);
    }

    std::string bodyBefore(int number) const { return before.at(sampleBodyName(number)); }
    std::string bodyNow(int number) const { return files.read(sampleBodyName(number)); }
    IndexRecord recordOf(int number) const {
        return decodeIndexRecord(recordBytes(before.at(indexName), recordNumberOf(number)));
    }
    // Record 1 is the BBS's own; the messages follow it in order.
    static int recordNumberOf(int number) { return number - firstMessage + 2; }

    // The index as the run must leave it: only the size fields of the stripped messages
    // changed, to the length of the new body.
    std::string expectedIndex(const std::set<int>& stripped) const {
        std::string index = before.at(indexName);
        for (int number : stripped) {
            putSizeField(index, recordNumberOf(number),
                         static_cast<std::int32_t>(bodyNow(number).size()));
        }
        return index;
    }

    // Runs with h l and checks every body, the index, the report and the log.
    void expectRun(const std::vector<std::string>& arguments, const std::vector<Stripped>& list,
                   const std::string& statusLines) {
        EXPECT_EQ(run(arguments), statusLines + closingLine(list.size()));
        std::string report = "SP N6BBSX < N6BBSX\r\nVelkor report >\r\n\r\n";
        std::string log;
        std::set<int> stripped;
        for (const Stripped& message : list) {
            const StrippedBody expected = strippedWithCountLine(bodyBefore(message.number));
            EXPECT_EQ(bodyNow(message.number), expected.body) << message.number;
            report += reportEntry(message, expected);
            log += logEntry(message.number, recordOf(message.number), expected);
            stripped.insert(message.number);
        }
        for (int number = firstMessage; number <= lastMessage; ++number) {
            if (stripped.count(number) == 0) {
                EXPECT_EQ(bodyNow(number), bodyBefore(number)) << number << " must stay whole";
            }
        }
        EXPECT_EQ(files.read(indexName), expectedIndex(stripped));
        EXPECT_EQ(files.read("VELK.OUT"), report);
        EXPECT_EQ(files.read("VELKOR/VELKOR.LOG"), log);
    }

    std::string run(const std::vector<std::string>& arguments) {
        return runInMemory(files, {arguments}).transcript;
    }

    std::unique_ptr<MemoryFileSystem> home = memoryHomeOn();
    MemoryFileSystem& files = *home;
    std::map<std::string, std::string> before;
};

// The README's first command: velkor h l, which works through VELK.001 alone.
TEST_F(SampleBaseRun, FirstConfigurationStripsBulletinsAndTrafficOverTheSize) {
    expectRun({"h", "l"}, byFirstConfig(), statusLine("VELK.001"));
    EXPECT_NE(files.read("VELKOR/VELK.001").find("\r\nlast_msg =  4840\r\n"), std::string::npos);
    EXPECT_EQ(files.read("VELKOR/VELK.002"), before.at("VELKOR/VELK.002"));
}

// VELK.002 then takes the DX, solar and propagation bulletins to WW over 600 bytes from
// 4821 on; 4828, which VELK.001 stripped, keeps the two routing lines it has left.
TEST_F(SampleBaseRun, SecondConfigurationTakesTheSmallerBulletinsToWw) {
    expectRun({"h", "l", "/001/002/"}, byBothConfigs(),
              statusLine("VELK.001") + statusLine("VELK.002"));
    EXPECT_NE(files.read("VELKOR/VELK.002").find("\r\nlast_msg =  4840\r\n"), std::string::npos);
}

// The next run starts where this one stopped: nothing is left to do, and the report,
// which would hold no entry, is deleted.
TEST_F(SampleBaseRun, ARunAgainFindsNothingNew) {
    run({"h", "l", "/001/002/"});
    const auto afterFirst = treeOf(files);
    EXPECT_EQ(run({"h", "l", "/001/002/"}),
              statusLine("VELK.001") + statusLine("VELK.002") + closingLine(0));
    auto expected = afterFirst;
    expected.erase("VELK.OUT");
    EXPECT_EQ(treeOf(files), expected);
}

// The sample holds every kind of message that must come through untouched, each of them
// over the size threshold, so that only the rule in question keeps it whole; its bodies
// carry from 3 to 60 routing lines.
TEST_F(SampleBaseRun, HoldsEveryKindOfMessageThatIsLeftAlone) {
    std::set<std::string> kinds;
    std::set<int> stackHeights;
    for (int number = firstMessage; number <= lastMessage; ++number) {
        const IndexRecord record = recordOf(number);
        stackHeights.insert(strippedWithCountLine(bodyBefore(number)).headersRemoved + 1);
        const bool large = record.msgSize > 1200;
        if (record.msgType == "P" && large) {
            kinds.insert("private");
        }
        if ((record.fromCall == "W6KEEP" || record.fromCall == "K7PATH") && large) {
            kinds.insert("no-strip sender");
        }
        if (record.statusByte > 33 && large) {
            kinds.insert("killed");
        }
        if (record.msgType == "B" && record.msgSize <= 1200) {
            kinds.insert("small bulletin");
        }
        EXPECT_EQ(static_cast<std::size_t>(record.msgSize), bodyBefore(number).size()) << number;
    }
    EXPECT_EQ(kinds,
              (std::set<std::string>{"private", "no-strip sender", "killed", "small bulletin"}));
}

}  // namespace
}  // namespace velkor::test
