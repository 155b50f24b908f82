// The record layout against its known answers: the offsets, areas and record length are
// written out here as the format has them, not taken from index_record.hpp, so that a
// wrong constant there fails these tests.
#include "msgbase/index_record.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velkor {
namespace {

// A record of zero bytes with the given bytes put in at their offsets.
std::string recordWith(std::initializer_list<std::pair<std::size_t, std::string>> parts) {
    std::string record(272, '\0');
    for (const auto& [offset, bytes] : parts) {
        // Overwrites as many bytes as it puts in, so the record keeps its 272 bytes and later
        // offsets stay right.
        record.replace(offset, bytes.size(), bytes);
    }
    return record;
}

// The low byte comes first: 34 12 is 1234 in hexadecimal, or 4660. The bytes 00 80 give 32768,
// where a signed reading would give -32768. That text needs its length given, as its zero byte
// would otherwise end it.
TEST(IndexRecordTest, DecodesTheMessageNumberAsUnsigned) {
    EXPECT_EQ(decodeIndexRecord(recordWith({{0, "\xFF\xFF"}})).msgNumber, 65535.0f);
    EXPECT_EQ(decodeIndexRecord(recordWith({{0, std::string("\x00\x80", 2)}})).msgNumber, 32768.0f);
    EXPECT_EQ(decodeIndexRecord(recordWith({{0, "\x34\x12"}})).msgNumber, 4660.0f);
}

TEST(IndexRecordTest, DecodesTheSizeAsSigned) {
    EXPECT_EQ(decodeIndexRecord(recordWith({{5, "\xD2\x04"}})).msgSize, 1234);
    EXPECT_EQ(decodeIndexRecord(recordWith({{5, "\xFF\xFF\xFF\xFF"}})).msgSize, -1);
    // Offset 8 is the highest of the four size bytes, so 80 there sets the sign bit alone.
    EXPECT_EQ(decodeIndexRecord(recordWith({{8, "\x80"}})).msgSize, INT32_MIN);
}

TEST(IndexRecordTest, DecodesEveryFieldAsStored) {
    const std::string bytes = recordWith({{2, "b"},
                                          {3, "\xC8"},
                                          {9,
                                           "\x03"
                                           "all"},
                                          {16,
                                           "\x05"
                                           "WwUsA"},
                                          {60,
                                           "\x06"
                                           "n0call"},
                                          {143,
                                           "\x0D"
                                           "Re: club NEWS"}});
    // Number and size are zero bytes in the record and stay at their defaults here. The subject
    // isn't part of what decodeIndexRecord fills in, so it is checked on its own below. Letter
    // case must come through unchanged.
    IndexRecord expected;
    expected.msgType = "b";
    expected.statusByte = 200;
    expected.toAddr = "all";
    expected.atAddr = "WwUsA";
    expected.fromCall = "n0call";
    EXPECT_EQ(decodeIndexRecord(bytes), expected);
    EXPECT_EQ(decodeIndexSubject(bytes), "Re: club NEWS");
}

TEST(IndexRecordTest, CountedTextsTakeTheirLengthByteUpToTheirArea) {
    // The areas run on into the next field's bytes, which a length byte beyond the area
    // must not reach.
    const std::string area = recordWith({{10, "ABCDEFGHIJ"}, {61, "CALLSIGN"}});
    struct Case {
        int length;
        std::string toAddr;
    };
    // The area for toAddr is six bytes, offsets 10 to 15, so lengths 9 and 255 both stop at F.
    // Length 255 also shows that the length byte is read as unsigned.
    for (const Case& c :
         {Case{0, ""}, Case{2, "AB"}, Case{6, "ABCDEF"}, Case{9, "ABCDEF"}, Case{255, "ABCDEF"}}) {
        std::string bytes = area;
        bytes[9] = static_cast<char>(c.length);
        EXPECT_EQ(decodeIndexRecord(bytes).toAddr, c.toAddr) << "length byte " << c.length;
    }
    std::string bytes = area;
    // Each length byte now exceeds its area: 9 against 6 for fromCall, 11 against 10 for atAddr,
    // 200 against 128 for the subject. atAddr starts at offset 17, where the text put in at 10 has
    // reached H, so it reads HIJ and seven zeros. The subject's 128 bytes end exactly with the
    // record.
    bytes[60] = 9;
    bytes[16] = 11;
    bytes[143] = static_cast<char>(200);
    EXPECT_EQ(decodeIndexRecord(bytes).fromCall, "CALLSI");
    EXPECT_EQ(decodeIndexRecord(bytes).atAddr, std::string("HIJ\0\0\0\0\0\0\0", 10));
    EXPECT_EQ(decodeIndexSubject(bytes), std::string(128, '\0'));
}

TEST(IndexRecordTest, EncodesTheFieldsAndZerosElsewhere) {
    IndexRecord record;
    record.msgNumber = 65535;
    record.msgType = "P";
    record.statusByte = 33;
    record.msgSize = -2;
    record.toAddr = "N0ABC";
    record.atAddr = "N0BBS";
    record.fromCall = "KN0XYZ";
    record.subject = "Hello";
    // The status 33 is the character !, and -2 is stored as FE FF FF FF. Bytes that belong to no
    // field, and those after a text within its area, must be zero.
    const std::string expected = recordWith({{0,
                                              "\xFF\xFF"
                                              "P!"},
                                             {5, "\xFE\xFF\xFF\xFF"},
                                             {9, "\x05N0ABC"},
                                             {16, "\x05N0BBS"},
                                             {60, "\x06KN0XYZ"},
                                             {143, "\x05Hello"}});
    EXPECT_EQ(encodeIndexRecord(record), expected);
    EXPECT_EQ(decodeIndexRecord(expected).msgNumber, 65535.0f);
    // decodeIndexRecord doesn't return the subject, so it is emptied before the record is compared
    // with its decoded form.
    record.subject.clear();
    EXPECT_EQ(decodeIndexRecord(expected), record);
}

TEST(IndexRecordTest, EncodesASizeLittleEndian) {
    // 1234 is 04D2 in hexadecimal, so D2 comes first, and the two high zero bytes are written too.
    EXPECT_EQ(encodeSize(1234), std::string("\xD2\x04\x00\x00", 4));
    EXPECT_EQ(encodeSize(-1), "\xFF\xFF\xFF\xFF");
}

}  // namespace
}  // namespace velkor
