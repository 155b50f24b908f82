#include "platform/files/dos_path.hpp"
#include "platform/ascii_case.hpp"
#include "platform/files/name_rule.hpp"

#include <gtest/gtest.h>

namespace velkor {
namespace {

// Slashes of both kinds separate, and a run of them leaves no empty component: "\\\\A\\/B" gives A
// and B. A drive letter comes back in upper case, but a digit is no drive, so "1:X" stays one
// component.
TEST(DosPathTest, TakesDriveRootAndComponentsApart) {
    static const struct {
        const char* text;
        char drive;
        bool fromRoot;
        std::vector<std::string> components;
        bool endsWithSeparator;
    } cases[] = {
        {"C:\\BBS\\VELK.001", 'C', true, {"BBS", "VELK.001"}, false},
        {"c:bbs/msg/", 'C', false, {"bbs", "msg"}, true},
        {"\\\\A\\/B", 0, true, {"A", "B"}, false},
        {"VELK.OUT", 0, false, {"VELK.OUT"}, false},
        {"..\\X", 0, false, {"..", "X"}, false},
        {"C:", 'C', false, {}, false},
        {"1:X", 0, false, {"1:X"}, false},
    };
    for (const auto& c : cases) {
        const DosPath path = parseDosPath(c.text);
        EXPECT_EQ(path.drive, c.drive) << c.text;
        EXPECT_EQ(path.fromRoot, c.fromRoot) << c.text;
        EXPECT_EQ(path.components, c.components) << c.text;
        EXPECT_EQ(path.endsWithSeparator, c.endsWithSeparator) << c.text;
    }
}

TEST(DosPathTest, ShortFormsOfLongNames) {
    static const struct {
        const char* name;
        const char* shortName;
    } cases[] = {
        {"messages.dat.old", "messages.dat"}, {"longdirectoryname", "longdire"},
        {"BB1234.MSG", "BB1234.MSG"},         {"report.text", "report.tex"},
        {"verylongname.c", "verylong.c"},     {"x.", "x."},
    };
    // "messages.dat.old" keeps what stands before its second dot.
    for (const auto& c : cases) {
        EXPECT_EQ(truncatedTo83(c.name), c.shortName) << c.name;
    }
    // Bytes above 0x7F keep their value: 0xE4 is not turned into 0xC4.
    EXPECT_EQ(asciiUpper("bb\xe4z.msg"), "BB\xe4Z.MSG");
    EXPECT_EQ(asciiLower("BB\xc4Z.MSG"), "bb\xc4z.msg");
}

}  // namespace
}  // namespace velkor
