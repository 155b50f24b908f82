// The test message base builder that the layers above use.
#include "support/message_base.hpp"

#include <gtest/gtest.h>

namespace velkor::test {
namespace {

TEST(MessageBaseTest, WritesThePlaceholderThenOneRecordPerMessageAndTheBodies) {
    MemoryFileSystem files;
    // Message 7 names no size, so the builder must record its body's length; message 9 gives its
    // own size and no body at all.
    writeMessageBase(files, {{.number = 7, .body = "R:1\r\nHi\r\n"},
                             {.number = 9, .type = 'p', .recordedSize = 40, .writeBody = false}});
    const std::string index = files.read("MSGS.IDX");
    ASSERT_EQ(index.size(), lengthOfRecords(3));
    EXPECT_EQ(recordBytes(index, 1), std::string(lengthOfRecords(1), '\0'));
    IndexRecord seven = decodeIndexRecord(recordBytes(index, 2));
    EXPECT_EQ(seven.msgNumber, 7.0f);
    // "R:1" and "Hi" each carry a two-byte line end, so the body counts 5 + 4 = 9 bytes.
    EXPECT_EQ(seven.msgSize, 9);
    EXPECT_EQ(seven.fromCall, "N0CALL");
    EXPECT_EQ(decodeIndexSubject(recordBytes(index, 2)), "TEST");
    // Records are counted from 1 with the placeholder first, so the second message is record 3;
    // its type keeps the lower case it was given.
    IndexRecord nine = decodeIndexRecord(recordBytes(index, 3));
    EXPECT_EQ(nine.msgType, "p");
    EXPECT_EQ(nine.msgSize, 40);
    EXPECT_EQ(files.read("MSG/BB7.MSG"), "R:1\r\nHi\r\n");
    // Without a body only the index entry exists.
    EXPECT_FALSE(files.exists("MSG/BB9.MSG"));
    EXPECT_EQ(files.list("/"), (std::vector<std::string>{"MSG", "MSGS.IDX"}));
    EXPECT_EQ(files.list("MSG"), std::vector<std::string>{"BB7.MSG"});
    EXPECT_EQ(parmsText({{"BB_SIGN", "N0BBS"}, {"MSG_DIR", "MSG/"}}),
              "BB_SIGN=N0BBS\r\nMSG_DIR=MSG/\r\n");
}

}  // namespace
}  // namespace velkor::test
