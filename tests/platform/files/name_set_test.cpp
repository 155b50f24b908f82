// The names a listing keeps: the winner of each key among the names read and the
// program's own changes since.
#include "platform/files/name_set.hpp"

#include <string>
#include <vector>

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

// Another writer makes two spellings of one name and removes one: the other is still found,
// whether the directory's read or a change since brought each.
TEST(NameSetTest, EverySpellingOfAKeyIsKept) {
    const struct {
        const char* what;
        std::vector<std::string> read;
        std::vector<std::string> made;
        std::vector<std::string> removed;
        const char* found;
    } cases[] = {
        {"both made, the smaller removed", {}, {"Bb1.Msg", "bB1.mSG"}, {"Bb1.Msg"}, "bB1.mSG"},
        {"both made, the larger removed", {}, {"Bb1.Msg", "bB1.mSG"}, {"bB1.mSG"}, "Bb1.Msg"},
        {"one read, one made, the read removed", {"Bb1.Msg"}, {"bB1.mSG"}, {"Bb1.Msg"}, "bB1.mSG"},
        {"both read, the smaller removed", {"Bb1.Msg", "bB1.mSG"}, {}, {"Bb1.Msg"}, "bB1.mSG"},
        {"three made, two removed",
         {},
         {"bB1.Msg", "BB1.mSG", "Bb1.MSG"},
         {"BB1.mSG", "Bb1.MSG"},
         "bB1.Msg"},
        {"both made and removed", {}, {"Bb1.Msg", "bB1.mSG"}, {"bB1.mSG", "Bb1.Msg"}, ""},
    };
    for (const auto& c : cases) {
        NameSet names;
        for (const std::string& name : c.read) {
            names.take(name);
        }
        names.take("OTHER");
        names.seal();
        for (const std::string& name : c.made) {
            names.add(name);
        }
        for (const std::string& name : c.removed) {
            names.remove(name);
        }
        EXPECT_EQ(names.winnerFor("BB1.MSG"), c.found) << c.what;
        EXPECT_EQ(names.winnerFor("other"), "OTHER") << c.what;
    }
}

}  // namespace
}  // namespace velkor
