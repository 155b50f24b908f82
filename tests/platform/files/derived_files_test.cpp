// A replaced file kept as new bytes and stretches of the file on the disk gives back
// exactly the bytes it was kept from, whatever their shape, and nothing once the file on
// the disk is another.
#include "platform/files/derived_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velkor {
namespace {

TEST(DerivedFiles, GiveBackTheNewBytesFromTheOldFile) {
    const std::string body = "R:3\r\nR:2\r\nR:1 origin\r\nDe N0CALL\r\nHello\r\n";
    const struct {
        const char* what;
        std::string old;
        std::string now;
    } cases[] = {
        {"routing lines taken off the top", body, "R:1 origin\r\nDe N0CALL\r\nHello\r\n"},
        {"with a strip-count line above the kept one", body,
         "R:270104/0455Z [Velkor removed 10 bytes in 2 Headers]\r\nR:1 origin\r\nDe "
         "N0CALL\r\nHello\r\n"},
        {"kept lines above a new line and the origin", body,
         "R:3\r\nR:new\r\nR:1 origin\r\nDe N0CALL\r\nHello\r\n"},
        {"nothing in common", body, "other\r\nbytes"},
        {"longer than the old file", "ab", "xxabxxab"},
        {"empty", body, ""},
        {"the same", body, body},
        {"from an empty file", "", "new\r\n"},
    };
    DerivedFiles files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(files.keep("/base/MAIL/BB1.MSG", c.now, c.old));
        EXPECT_TRUE(files.holds("/base/MAIL/BB1.MSG"));
        EXPECT_EQ(files.bytesOf("/base/MAIL/BB1.MSG", c.old), c.now);
        // The BBS has written the file anew meanwhile.
        EXPECT_EQ(files.bytesOf("/base/MAIL/BB1.MSG", c.old + "x"), std::nullopt);
    }
    files.forget("/base/MAIL/BB1.MSG");
    EXPECT_FALSE(files.holds("/base/MAIL/BB1.MSG"));
    EXPECT_FALSE(files.keep("/base/BIG", "x", std::string(70000, 'a')));
    EXPECT_FALSE(files.holds("/base/BIG"));
}

// Many files, kept in any order and found again, the latest and the merged ones alike.
TEST(DerivedFiles, ManyFilesEachFoundAgain) {
    DerivedFiles files;
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string((i * 7919) % 1000);
        ASSERT_TRUE(files.keep("/base/MAIL/BB" + n + ".MSG", "R:" + n + "\r\nbody",
                               "R:x\r\nR:" + n + "\r\nbody"));
    }
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(files.bytesOf("/base/MAIL/BB" + n + ".MSG", "R:x\r\nR:" + n + "\r\nbody"),
                  "R:" + n + "\r\nbody");
    }
    EXPECT_FALSE(files.holds("/base/MAIL/BB1000.MSG"));
}

}  // namespace
}  // namespace velkor
