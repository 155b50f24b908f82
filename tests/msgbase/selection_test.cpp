#include "msgbase/selection.hpp"

#include <gtest/gtest.h>

#include "msgbase_fixture.hpp"

namespace velkor::test {
namespace {

using Strings = std::vector<std::string>;

class SelectionTest : public MsgbaseTest {};

// Messages are listed oldest first, as they stand in the index; the scan judges them
// newest first.

Message withStatus(Message message, int status) {
    message.status = status;
    return message;
}

// Where the scan stops, which messages it hands over, the newest message it takes and
// the message number text it leaves (the last record that passed the status test; "7"
// as it stood before when none did).
TEST_F(SelectionTest, TheScanStopsAtTheFirstPassingRecordNotAboveLastMsg) {
    const struct {
        const char* what;
        float lastMsg;
        std::vector<Message> messages;
        Strings handOvers;
        std::string msgNumberText;
        float newestMsg;
    } cases[] = {
        {"stops at the first record not above LAST_MSG",
         100,
         {msg(150), msg(100), msg(103), msg(104), msg(105)},
         {"105 */*", "104 */*", "103 */*"},
         "100",
         105},
        {"a status above 33 is passed over and cannot stop the scan",
         100,
         {msg(150), withStatus(msg(100), 40), withStatus(msg(140), 33), msg(105)},
         {"105 */*", "140 */*", "150 */*"},
         "150",
         105},
        {"the newest comes from the first record passing the status test",
         0,
         {msg(110), msg(120), withStatus(msg(130), 50)},
         {"120 */*", "110 */*"},
         "110",
         120},
        {"a record failing the status test sets no message number text",
         0,
         {withStatus(msg(130), 50)},
         {},
         "7",
         0},
        {"the newest can come out below LAST_MSG", 500, {msg(490), msg(480)}, {}, "480", 480},
        {"a fractional LAST_MSG", 99.5f, {msg(98), msg(99), msg(100)}, {"100 */*"}, "99", 100},
        {"the message number is unsigned",
         0,
         {msg(32768), msg(65535)},
         {"65535 */*", "32768 */*"},
         "32768",
         65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        handler = {};
        state = ScanState{};
        run.counters.msgNumberText = "7";
        StripConfig config = selectEverything();
        config.lastMsg = c.lastMsg;
        scan(config, c.messages);
        EXPECT_EQ(handler.handOvers, c.handOvers);
        EXPECT_EQ(run.counters.msgNumberText, c.msgNumberText);
        EXPECT_EQ(state.newestMsg, c.newestMsg);
        EXPECT_EQ(state.newestTaken, c.newestMsg != 0);
    }
}

TEST_F(SelectionTest, ATakenNewestMsgIsNotReplaced) {
    state.newestTaken = true;
    state.newestMsg = 42;
    scan(selectEverything(), {msg(5)});
    EXPECT_EQ(state.newestMsg, 0.0f);  // the scan starts it at lastMsg
}

TEST_F(SelectionTest, SelectsSizesAboveStripSizeUpTo32760) {
    StripConfig config = selectEverything();
    config.stripSize = 2000;
    std::vector<Message> messages;
    for (int size : {2000, 2001, 32760, 32761, -1}) {
        // Numbers run from 1 in the order of the sizes, so hand-overs 3 and 2 stand for 32760 and
        // 2001. A refused size skips its record without ending the scan: 5 and 4 are refused
        // first.
        const int number = static_cast<int>(messages.size()) + 1;
        messages.push_back(Message{.number = number, .recordedSize = size});
    }
    scan(config, messages);
    EXPECT_EQ(handler.handOvers, (Strings{"3 */*", "2 */*"}));
}

// One message of the given type, subject and sender, judged against the sections.
class TypeAndSubjectTest : public SelectionTest {
protected:
    Strings judge(std::vector<SearchSection> sections, char type, std::string subject = "TEST",
                  std::string from = "N0CALL") {
        StripConfig config;
        config.sections = std::move(sections);
        Message message = msg(10);
        message.type = type;
        message.subject = std::move(subject);
        message.from = std::move(from);
        // Keeps the hand-overs of one call apart from the next. It also clears notStripped, so a
        // test that needs that list has to call scan() itself.
        handler = RecordingHandler{};
        scan(config, {message});
        return handler.handOvers;
    }
};

TEST_F(TypeAndSubjectTest, MatchesTheTypeItems) {
    // The type may match in one section and the subject in another; the hand-over joins the two
    // items.
    EXPECT_EQ(judge({section({"B"}, {}), section({}, {"*"})}, 'B'), Strings{"10 B/*"});
    EXPECT_EQ(judge({section({"B"}, {}), section({}, {"*"})}, 'P'), Strings{});
    // "*" takes every type only as the first item of its list.
    EXPECT_EQ(judge({section({"P", "*"}, {"*"})}, 'B'), Strings{});
    EXPECT_EQ(judge({section({"P", "*"}, {"*"})}, 'P'), Strings{"10 P/*"});
    // The type is compared without regard to case, and the hand-over reports the item as
    // configured.
    EXPECT_EQ(judge({section({"T", "P", "B"}, {"*"})}, 'b'), Strings{"10 B/*"});
    // Only the first five items count: B is found in fifth place but not in sixth.
    EXPECT_EQ(judge({section({"A", "E", "I", "O", "U", "B"}, {"*"})}, 'B'), Strings{});
    EXPECT_EQ(judge({section({"A", "E", "I", "O", "B", "U"}, {"*"})}, 'B'), Strings{"10 B/*"});
    EXPECT_EQ(judge({section({"BB"}, {"*"})}, 'B'), Strings{});
    EXPECT_EQ(judge({}, 'B'), Strings{});
}

TEST_F(TypeAndSubjectTest, TheTypeSectionIsTheFirstMatching) {
    // The section matched first gives the type item for every hand-over.
    EXPECT_EQ(judge({section({"P"}, {"*"}), section({"B"}, {"TE"}), section({"*"}, {"ST"})}, 'B'),
              (Strings{"10 B/*", "10 B/TE", "10 B/ST"}));
    // The first section supplies the type item even though it has no subject items to hand over
    // with.
    EXPECT_EQ(judge({section({"*"}, {}), section({"B"}, {"TEST"})}, 'B'), Strings{"10 */TEST"});
}

TEST_F(TypeAndSubjectTest, MatchesTheUpperCasedSubject) {
    const auto items = [](std::vector<Text> subjectItems) {
        return std::vector<SearchSection>{section({"B"}, std::move(subjectItems))};
    };
    EXPECT_EQ(judge(items({"NEWS"}), 'B', "Re: club NEWS"), Strings{"10 B/NEWS"});
    // The item's trailing space is part of the match, and the subject ends right after NEWS.
    EXPECT_EQ(judge(items({"CLUB NEWS "}), 'B', "Re: club NEWS"), Strings{});
    // A section hands a message over once, under its first item that hits, so NEWS is not reported
    // as well.
    EXPECT_EQ(judge(items({"XX", "CLUB", "NEWS"}), 'B', "Re: club NEWS"), Strings{"10 B/CLUB"});
    // Subject items follow the same rules as type items: five at most, and "*" only in first
    // place.
    EXPECT_EQ(judge(items({"A1", "A2", "A3", "A4", "A5", "NEWS"}), 'B', "NEWS"), Strings{});
    EXPECT_EQ(judge(items({"A1", "*"}), 'B', "NEWS"), Strings{});
    EXPECT_EQ(judge(items({"*", "ZZ"}), 'B', ""), Strings{"10 B/*"});
}

TEST_F(TypeAndSubjectTest, EverySectionWithASubjectHitTakesTheMessageInTurn) {
    const std::vector<SearchSection> two = {section({"B"}, {"WX", "TEST"}), section({"B"}, {"ZZ"}),
                                            section({}, {"ES"})};
    // TEST contains both TEST and ES. The ZZ section between them misses without ending the
    // record, and the last section needs no type items because the first already matched.
    EXPECT_EQ(judge(two, 'B'), (Strings{"10 B/TEST", "10 B/ES"}));
}

TEST_F(TypeAndSubjectTest, AHandOverNotStrippedEndsTheRecord) {
    handler.notStripped = {10};
    StripConfig config;
    config.sections = {section({"*"}, {"*"}), section({"*"}, {"*"})};
    // The refusal of 10 keeps it from the second section but does not end the scan, so 9 still
    // goes through both.
    scan(config, {msg(9), msg(10)});
    EXPECT_EQ(handler.handOvers, (Strings{"10 */*", "9 */*", "9 */*"}));
}

TEST_F(TypeAndSubjectTest, OnlyTheTypeSectionsNostripListCounts) {
    const std::vector<SearchSection> sections = {
        section({"P"}, {"*"}, {"N0ABC"}),
        section({"B"}, {"*"}, {"", "N0XYZ"}),
        section({"B"}, {}, {"N0DEF"}),
    };
    // A listed call spares a message when it occurs anywhere in the sender, in either case.
    for (const char* from : {"N0XYZ", "KN0XYZ", "N0XYZX", "n0xyz"}) {
        EXPECT_EQ(judge(sections, 'B', "TEST", from), Strings{}) << from;
    }
    // N0ABC is listed only under P, so a B message from it is stripped, once for each of the two
    // sections with a subject item.
    EXPECT_EQ(judge(sections, 'B', "TEST", "N0ABC"), (Strings{"10 B/*", "10 B/*"}));
    // The third section also takes type B, but the second matched first, so the third's list is
    // not consulted.
    EXPECT_EQ(judge(sections, 'B', "TEST", "N0DEF"), (Strings{"10 B/*", "10 B/*"}));
    EXPECT_EQ(judge(sections, 'P', "TEST", "N0ABC"), Strings{});
    EXPECT_EQ(judge(sections, 'P', "TEST", "N0XYZ"), (Strings{"10 P/*", "10 P/*"}));
    // The listed call must lie within the sender; a sender that is only part of N0XYZ is not
    // spared.
    EXPECT_EQ(judge(sections, 'B', "TEST", "N0XY"), (Strings{"10 B/*", "10 B/*"}));
}

// The left pattern is looked for in the to field and the right one in the at field, and both must
// match. A pattern may lie anywhere in its field (ALL in XALL) unless its exact flag asks for
// equality, and case counts.
TEST_F(SelectionTest, MatchesTheAddressPatternsAgainstTheFieldsAsStored) {
    struct Case {
        std::string leftAddr;
        bool leftExact;
        std::string rightAddr;
        bool rightExact;
        std::string to, at;
        bool selected;
    };
    const std::vector<Case> cases = {
        {"ALL", false, "", false, "ALL", "WW", true},
        {"ALL", false, "", false, "ALLUS", "WW", true},
        {"ALL", false, "", false, "XALL", "WW", true},
        {"ALL", false, "", false, "all", "WW", false},
        {"ALL", false, "", false, "AL", "WW", false},
        {"ALL", true, "", false, "ALL", "WW", true},
        {"ALL", true, "", false, "ALLUS", "WW", false},
        {"", false, "", false, "", "", true},
        {"", true, "", true, "", "", true},
        {"", false, "WW", false, "ALL", "WW", true},
        {"", false, "WW", false, "ALL", "WWUSA", true},
        {"", false, "WW", false, "ALL", "USA", false},
        {"", false, "WW", true, "ALL", "WWUSA", false},
        {"", false, "WW", false, "ALL", "ww", false},
        {"ALL", false, "WW", false, "ALL", "USA", false},
        {"ALL", false, "WW", false, "SYSOP", "WW", false},
    };
    for (const Case& c : cases) {
        StripConfig config = selectEverything();
        config.leftAddr = c.leftAddr;
        config.leftExact = c.leftExact;
        config.rightAddr = c.rightAddr;
        config.rightExact = c.rightExact;
        Message message = msg(10);
        message.to = c.to;
        message.at = c.at;
        handler = RecordingHandler{};
        scan(config, {message});
        // With a single section, a selected message is handed over exactly once.
        EXPECT_EQ(handler.handOvers.size(), c.selected ? 1u : 0u)
            << c.leftAddr << (c.leftExact ? "%" : "") << " @ " << c.rightAddr
            << (c.rightExact ? "%" : "") << " for " << c.to << " @ " << c.at;
    }
}

TEST_F(SelectionTest, WithoutSectionsTheScanStillStopsByNumberAndTakesNewestMsg) {
    StripConfig config;
    config.lastMsg = 100;
    scan(config, {msg(150), msg(100), msg(101), msg(102)});
    EXPECT_TRUE(handler.handOvers.empty());
    EXPECT_EQ(state.newestMsg, 102.0f);
    // Had the scan run on past 100, the text would read 150.
    EXPECT_EQ(run.counters.msgNumberText, "100");
}

}  // namespace
}  // namespace velkor::test
