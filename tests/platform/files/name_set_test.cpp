// The names a listing keeps: the winner of each key among the names read and the
// program's own changes since.
#include "platform/files/name_set.hpp"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(NameSetTest, TheSmallestNameOfAKeyWinsThroughTheProgramsOwnChanges) {
    NameSet names;
    for (const char* name : {"tWin.txt", "Bb7.Msg", "twin.txt", "Twin.txt", "OTHER"}) {
        names.take(name);
    }
    names.seal();
    const struct {
        const char* what;
        void (NameSet::*change)(const std::string&);
        const char* name;
        const char* twinWins;  // then what TWIN.TXT finds
    } steps[] = {
        {"as read", nullptr, "", "Twin.txt"},
        {"the winner removed", &NameSet::remove, "Twin.txt", "tWin.txt"},
        {"a smaller one made", &NameSet::add, "TWIN.txt", "TWIN.txt"},
        {"a larger one made", &NameSet::add, "twIN.txt", "TWIN.txt"},
        {"the one made removed", &NameSet::remove, "TWIN.txt", "tWin.txt"},
        {"the removed one made again", &NameSet::add, "Twin.txt", "Twin.txt"},
        {"a name never there removed", &NameSet::remove, "TwIn.txt", "Twin.txt"},
    };
    for (const auto& step : steps) {
        if (step.change != nullptr) {
            (names.*step.change)(step.name);
        }
        EXPECT_EQ(names.winnerFor("TWIN.TXT"), step.twinWins) << step.what;
        EXPECT_EQ(names.winnerFor("bb7.msg"), "Bb7.Msg") << step.what;
        EXPECT_EQ(names.winnerFor("BB8.MSG"), "") << step.what;
    }
    names.add("Bb8.Msg");
    EXPECT_EQ(names.winnerFor("BB8.MSG"), "Bb8.Msg");
    names.remove("Bb8.Msg");
    EXPECT_EQ(names.winnerFor("BB8.MSG"), "");
}

}  // namespace
}  // namespace velkor
