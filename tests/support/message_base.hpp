#pragma once
// Builds a host BBS message base for tests: the lines of PARMS.BB, the message index and
// the message body files.
//
// The index holds record 1 as a placeholder (zero bytes, never judged by the scan), then
// one record per message in the order given, so messages[i] is record i + 2. The bodies
// are files named BB<number>.MSG in the body directory. Everything is written byte for
// byte as given: no case folding, no line ends added to bodies.
//
//     std::vector<Message> msgs = {{.number = 101, .body = "R:...\r\nHello\r\n"},
//                                  {.number = 102, .type = 'P', .subject = "Hi"}};
//     dir.write("PARMS.BB", parmsText({{"BB_SIGN", "N0BBS"}, {"MSG_FILE", "MSGS.IDX"},
//                                      {"MSG_DIR", "MSG/"}}));
//     writeMessageBase(dir, msgs);  // MSGS.IDX and MSG/BB101.MSG, MSG/BB102.MSG
//
// The same goes into a file system held in memory, by its tree paths.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "msgbase/index_layout.hpp"
#include "msgbase/index_record.hpp"
#include "support/memory_file_system.hpp"
#include "support/temp_dir.hpp"

namespace velkor::test {

// Every member has an initializer, so a designated initializer may leave out any of them.
struct Message {
    int number = 0;  // 0 to 65,535
    char type = 'B';
    int status = 0;  // 0 to 255
    std::string to = "ALL", at = "WW", from = "N0CALL", subject = "TEST";
    std::string body = {};
    std::optional<int> recordedSize = {};  // the index's size field; the body's size when unset
    bool writeBody = true;                 // false: no body file for this message
};

// One "KEY=VALUE" line with CR LF per pair, in order.
std::string parmsText(const std::vector<std::pair<std::string, std::string>>& lines);

// The index record of a message, subject included.
IndexRecord indexRecordOf(const Message& message);
// The whole index: the placeholder record 1, then one record per message.
std::string indexFileBytes(const std::vector<Message>& messages);

// An index's bytes, record by record; all of them follow the record layout of
// msgbase/index_layout.hpp.
//
//     std::string expected = indexBefore;
//     putSizeField(expected, 812, 2950);  // what the run's size write must leave
//     EXPECT_EQ(sizeFieldOf(recordBytes(index, 812)), encodeSize(2950));

// The length in bytes of n whole records.
std::size_t lengthOfRecords(int n);
// Where record r (from 1) begins in an index's bytes.
std::size_t startOfRecord(int recordNumber);
// The record (from 1) that the byte at offset of an index lies in.
int recordHolding(std::uint64_t offset);
// Record r (from 1) of an index's bytes, zero-filled when it runs past the end.
std::string recordBytes(std::string_view indexBytes, int recordNumber);
// The record (from 1) of an index's bytes that holds message number, or 0 when none does.
int recordOfMessage(std::string_view indexBytes, int number);
// Where in the index record r's (from 1) size field and message number field begin.
std::uint64_t sizeFieldStart(int recordNumber);
std::uint64_t numberFieldStart(int recordNumber);
// The bytes of a record's size field.
std::string sizeFieldOf(std::string_view record);
// A record's bytes without its size field, of a record cut short too: what a run must
// leave as it was.
std::string allButSizeFieldOf(std::string_view record);
// Puts size into the size field of record r (from 1) of an index's bytes, which must
// hold that field.
void putSizeField(std::string& indexBytes, int recordNumber, std::int32_t size);
// The body file name of a message number (msgbase/index_layout.hpp).
std::string bodyFileName(int number);

// Writes the index as indexName and, for each message with writeBody, its body as
// bodyDir + "/" + bodyFileName (bodyDir empty: in the directory itself; the body
// directory is created even when no body is written). Names are
// relative to the directory.
void writeMessageBase(const TempDir& dir, const std::vector<Message>& messages,
                      std::string_view indexName = "MSGS.IDX", std::string_view bodyDir = "MSG");
// The same in memory; the names are tree paths, relative ones from the current directory.
void writeMessageBase(MemoryFileSystem& files, const std::vector<Message>& messages,
                      std::string_view indexName = "MSGS.IDX", std::string_view bodyDir = "MSG");

}  // namespace velkor::test
