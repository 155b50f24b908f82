/*
 * Holds the forty fixed messages from which make_sample.cpp builds its message base. The table is
 * built on the first request and then handed out by reference. writeMessages walks it in order,
 * makes a body from the routing lines and the text, encodes an index record with the size of that
 * body, and writes the body to a file named after the message number. One edit here can therefore
 * change a body file, its index record and whether the message is over the STRIP_SIZE of a sample
 * configuration.
 */
#include "sample_messages.hpp"

namespace sample {

namespace {

// Every callsign, person, club and satellite below is made up.
std::vector<SampleMessage> makeMessages() {
    // The values go by position: number, type, status, to, at, from, subject, hops and text.
    // Several neighbours are strings, so swapping to and from would still compile and quietly give
    // a wrong index record. The numbers rise by one without a gap; behind the placeholder record,
    // 4801 lands in record 2 of the index and 4840 in record 41. A repeated number would write the
    // same body file twice and leave the later body there. Text lines end in a bare LF because
    // withCrLf adds the CR; a CR LF typed here would come out as CR CR LF.
    return {
        {4801, 'B', 0, "ALL", "WW", "K1ABLE", "Club meeting Friday 1930", 16,
         "The Alder Creek Radio Club meets this Friday at 1930 local time in the\n"
         "basement hall of the fire station on Mill Road. Talk-in on the club\n"
         "repeater, 147.345 MHz, tone 88.5.\n"
         "\n"
         "Program: Dave, K1BAKR, shows his home-built 6 m transverter and explains\n"
         "how he tamed the spurs on the output. Bring your questions.\n"
         "\n"
         "Coffee and doughnuts as usual. Visitors are always welcome.\n"
         "\n"
         "73 de Ann, K1ABLE, club secretary\n"},
        {4802, 'P', 0, "N6USER", "N6BBSX", "W3DOGG", "Re: your QSL card", 9,
         "Hi Bob,\n"
         "\n"
         "Thanks for the card, it arrived yesterday. Mine went out this morning\n"
         "via the bureau, so give it a few months. Nice signal on 40 m that\n"
         "evening, 579 all the way.\n"
         "\n"
         "73, Tom W3DOGG\n"},
        {4803, 'B', 0, "KEPS", "WW", "K4TARE", "Keplerian elements 358", 22,
         "Two-line elements for the club satellites, epoch day 358.\n"
         "\n"
         "PINESAT-1\n"
         "1 99001U 24001A   26358.51782407  .00001264  00000-0  87523-4 0  9991\n"
         "2 99001  97.4521 301.2245 0012874 214.3391 145.6987 15.19437551 12347\n"
         "PINESAT-2\n"
         "1 99002U 24001B   26358.47211343  .00000911  00000-0  64271-4 0  9994\n"
         "2 99002  97.4498 300.9716 0013102 219.8810 140.1537 15.18512234 12341\n"
         "RIDGECUBE\n"
         "1 99017U 25042C   26358.60114522  .00002330  00000-0  11894-3 0  9998\n"
         "2 99017  51.6402 118.4433 0004521  87.2210 272.9211 15.50122873  8812\n"
         "\n"
         "Pass predictions for the Pinecrest area are in file KEPS.TXT on the BBS.\n"
         "\n"
         "73 de K4TARE\n"},
        {4804, 'B', 0, "SALE", "NCA", "N6FOXX", "FOR SALE: 2m mobile, tower", 4,
         "For sale, pick up in Pinecrest only:\n"
         "\n"
         "- 2 m FM mobile, 50 W, with mike and bracket, $90\n"
         "- 40 ft crank-up tower, needs a new cable, $250 or offer\n"
         "- box of PL-259 connectors, free with either\n"
         "\n"
         "Reply here or on the repeater. 73, N6FOXX\n"},
        {4805, 'B', 0, "ALL", "USA", "W6KEEP", "Path study: please keep R: lines", 31,
         "This bulletin is part of the winter forwarding path study. Sysops:\n"
         "please forward it with its routing lines intact, they are the data.\n"
         "\n"
         "We compare how long bulletins take between regions and which links\n"
         "carry them. Results will go out in January as PATHS@USA.\n"
         "\n"
         "Thanks for your help, 73 de W6KEEP\n"},
        {4806, 'B', 0, "DX", "WW", "W9EASY", "DX bulletin 51", 40,
         "DX bulletin 51, compiled by W9EASY.\n"
         "\n"
         "ISLAND OPS: A team of six will be active from Lighthouse Reef, call to\n"
         "be announced, 28 December to 4 January, CW, SSB and FT8 on 160-10 m.\n"
         "QSL via the team's home call only.\n"
         "\n"
         "BAND NOTES: 15 m has been open to the Pacific most afternoons. Watch\n"
         "for long path openings on 20 m around sunrise.\n"
         "\n"
         "CONTESTS: The winter sprint is on 3 January, 0000-0400Z.\n"
         "\n"
         "Good DX and 73.\n"},
        {4807, 'T', 0, "95370", "NTSCA", "N6HOWE", "QTC 1 Pinecrest 209", 20,
         "NR 57 R HXG N6HOWE 18 ELK RIDGE CA DEC 19\n"
         "MARY ELLIS\n"
         "412 CEDAR LANE\n"
         "PINECREST CA 95370\n"
         "209 555 0147\n"
         "BT\n"
         "ARRIVED SAFELY STOP ROADS CLEAR\n"
         "STOP HOME SUNDAY LOVE JIM\n"
         "BT\n"
         "JIM ELLIS\n"
         "AR\n"},
        {4808, 'B', 0, "WX", "NCA", "N6ITEM", "Winter storm watch", 3,
         "The weather service has issued a winter storm watch for the mountains\n"
         "above 4000 ft from Thursday evening to Saturday morning. Snow totals of\n"
         "one to two feet are possible, with gusts to 50 mph on the ridges.\n"
         "\n"
         "Skywarn spotters: the weather net starts on the 2 m repeater when the\n"
         "warning is issued. Check in with your location and report snowfall\n"
         "every three hours. Keep your batteries charged.\n"
         "\n"
         "73 de N6ITEM\n"},
        {4809, 'B', 0, "EMCOMM", "CA", "K6JIGG", "Emcomm net schedule January", 14,
         "Emergency communications nets for January:\n"
         "\n"
         "  Sunday     1900  county net, 147.345 MHz, tone 88.5\n"
         "  Tuesday    2000  section net, 3.987 MHz LSB\n"
         "  Thursday   1930  packet check-in, send a message to EMCOMM@N6BBSX\n"
         "\n"
         "Net control stations: K6JIGG, N6BAKR, N6MIKE and W6CHRL. Alternates\n"
         "are welcome, please call K6JIGG.\n"
         "\n"
         "The simulated emergency test is planned for the last Saturday of the\n"
         "month; details follow in a separate bulletin.\n"
         "\n"
         "73 de K6JIGG, net manager\n"},
        {4810, 'B', 0, "ALL", "WW", "K7PATH", "Propagation path survey", 25,
         "Path survey, part 4. Please forward unchanged; the routing lines show\n"
         "the path the bulletin took and when. A summary of parts 1 to 3 is in\n"
         "PATHS@WW of 12 December.\n"
         "\n"
         "73 de K7PATH\n"},
        {4811, 'P', 0, "SYSOP", "N6BBSX", "N6LOVE", "New user registration", 3,
         "Hello sysop, I would like to register. Name Linda, QTH Pinecrest.\n"
         "Thank you, N6LOVE\n"},
        {4812, 'B', 0, "NEWS", "NOAM", "W5MIKE", "Weekly news summary 2261", 48,
         "Weekly news summary number 2261.\n"
         "\n"
         "- Licence exams: the next session in Bayview is 10 January.\n"
         "- The 10 m beacon on Cold Spring mountain is back on the air after\n"
         "  its antenna was replaced.\n"
         "- A new packet node links Twin Lakes and Upper Mill on 145.05 MHz.\n"
         "- Youth on the air: the school club station at Maple Bend made its\n"
         "  first satellite contact last week.\n"
         "\n"
         "Send news items to NEWS@W5MIKE by Wednesday. 73\n"},
        {4813, 'B', 0, "TECH", "WW", "N4OBOE", "Antenna tuner project", 17,
         "Several of you asked about the tuner I showed at the meeting.\n"
         "\n"
         "It is a plain T network: two 250 pF air variables and a roller\n"
         "inductor of about 28 uH, in a box 10 by 8 by 5 inches. It matches my\n"
         "doublet on 80 to 10 m at 100 W. Keep the leads short and use wide\n"
         "strap for the ground.\n"
         "\n"
         "A drawing is in the file TUNER.TXT on this BBS.\n"
         "\n"
         "73 de N4OBOE\n"},
        {4814, 'B', 0, "ALL", "WW", "K2KING", "Swapfest in March", 5,
         "The Upper Mill swapfest is on 14 March, 0800 to 1300, at the county\n"
         "fairgrounds. Tables $10. Talk-in on 146.52. 73 de K2KING\n"},
        {4815, 'B', 40, "ALL", "WW", "K3ROGR", "Lost dog near the repeater site", 20,
         "A brown dog was seen near the repeater site on Granite Hill. If it is\n"
         "yours, call the site keeper. 73 de K3ROGR\n"
         "\n"
         "(killed by the sysop: the owner has been found)\n"},
        {4816, 'B', 0, "DX", "WW", "N8SUGR", "DX news: island activation", 60,
         "The island activation is on. Operators report good conditions on 20\n"
         "and 17 m and a pile-up that never ends. Please listen for the split,\n"
         "they work up 5 to 10 kHz on SSB and up 1 to 3 on CW.\n"
         "\n"
         "Log search is on the team's web page; uploads every evening.\n"
         "\n"
         "73 de N8SUGR\n"},
        {4817, 'P', 0, "N6USER", "N6BBSX", "K0NANN", "Sked tonight?", 18,
         "Bob,\n"
         "\n"
         "Can we try 20 m again tonight at 0200Z, 14.235 or up 5 if busy? My new\n"
         "vertical is up and I would like to compare it with the dipole. If the\n"
         "band is dead we can go to 40 m.\n"
         "\n"
         "Also: do you still have the spare power supply you mentioned? I could\n"
         "pick it up when I am in Pinecrest in January.\n"
         "\n"
         "73, Nancy K0NANN\n"},
        {4818, 'B', 0, "ALL", "WW", "W1UNCL", "Nets this week", 12,
         "Nets this week on the regional systems:\n"
         "\n"
         "  Mon 1900  traffic net, 3.570 MHz CW\n"
         "  Mon 2000  technical net, 147.345 MHz\n"
         "  Tue 1930  rag chew net, 28.450 MHz USB\n"
         "  Wed 2000  newcomers net, 146.940 MHz\n"
         "  Thu 1900  traffic net, 3.570 MHz CW\n"
         "  Fri 2100  DX net, 14.243 MHz USB\n"
         "  Sat 0900  breakfast net, 147.345 MHz\n"
         "  Sun 1900  county emcomm net, 147.345 MHz\n"
         "\n"
         "No nets on the holidays. Net managers: please send changes to W1UNCL\n"
         "by Thursday so they make the next list.\n"
         "\n"
         "Happy holidays and 73\n"},
        {4819, 'B', 0, "SOLAR", "WW", "K5VICT", "Solar flux and K index", 7,
         "Solar flux this week: 142, 145, 151, 149, 138, 133, 130.\n"
         "Planetary A index: 8, 6, 12, 22, 15, 7, 5.\n"
         "\n"
         "A coronal mass ejection on Tuesday gave a minor storm on Wednesday\n"
         "night. Quiet conditions are expected for the coming week.\n"
         "\n"
         "73 de K5VICT\n"},
        {4820, 'B', 0, "KEPS", "WW", "W4XRAY", "Keps for the weather satellites", 6,
         "WXSAT-3\n"
         "1 99103U 19022A   26357.90213345  .00000071  00000-0  62114-4 0  9992\n"
         "2 99103  99.1877 321.5501 0013392 301.7700  58.2141 14.12501437  1188\n"
         "WXSAT-4\n"
         "1 99104U 21071A   26357.88761022  .00000052  00000-0  48712-4 0  9995\n"
         "2 99104  98.7425 310.6620 0001503  88.9105 271.2301 14.19550212  9967\n"
         "\n"
         "73 de W4XRAY\n"},
        {4821, 'B', 0, "DX", "WW", "N9YOKE", "DX calendar January", 10,
         "DX calendar for January:\n"
         "\n"
         "  2-16   Pacific island group, 80-10 m, CW SSB FT8\n"
         "  5-12   Arctic research base, 40 and 20 m SSB\n"
         "  10-24  Caribbean holiday operation, 160-6 m\n"
         "  25-31  Atlantic rock, weather permitting\n"
         "\n"
         "73 de N9YOKE\n"},
        {4822, 'B', 0, "ALL", "WW", "K1ZEBR", "Repeater down for maintenance", 3,
         "The 147.345 repeater will be off the air Saturday 0900 to 1500 for\n"
         "maintenance. Use 146.52 simplex meanwhile. 73 de K1ZEBR\n"},
        {4823, 'B', 0, "ALL", "USA", "W6KEEP", "Path study #2", 35,
         "Path study, bulletin 2 of 3. Forward unchanged, please: we read the\n"
         "times and calls from the routing lines.\n"
         "\n"
         "So far 61 BBSes have reported. The slowest path took four days, the\n"
         "fastest under two hours.\n"
         "\n"
         "73 de W6KEEP\n"},
        {4824, 'B', 0, "SOLAR", "WW", "N0ABLE", "Solar update week 52", 9,
         "Solar update, week 52.\n"
         "\n"
         "Sunspot number 118, down from 131 last week. Two new regions rotated\n"
         "into view on the eastern limb. Flare probability: class M 35%,\n"
         "class X 5%. Geomagnetic field quiet to unsettled.\n"
         "\n"
         "73 de N0ABLE\n"},
        {4825, 'B', 0, "ALL", "NCA", "N6BAKR", "Emergency power drill Saturday", 15,
         "Emergency power drill this Saturday, 0900 to 1200 local.\n"
         "\n"
         "Run your station on battery or generator power only and check in on\n"
         "the county net, 147.345 MHz, with your call, location, power source\n"
         "and how long you can stay on the air. Packet stations: send a short\n"
         "message to EMCOMM@N6BBSX with the same details.\n"
         "\n"
         "Net control will be N6BAKR, with N6MIKE as alternate. A summary of\n"
         "the drill goes out next week.\n"
         "\n"
         "73 de N6BAKR\n"},
        {4826, 'P', 0, "N6USER", "N6BBSX", "W6CHRL", "Club minutes for your file", 20,
         "Bob, here are the minutes of the December meeting for the club file.\n"
         "\n"
         "Present: 23 members, 2 visitors. The treasurer reported $1,412 in the\n"
         "account. The Field Day committee will meet on 12 January. The motion\n"
         "to buy a new feed line for the club station passed. Next meeting: the\n"
         "second Friday of January.\n"
         "\n"
         "Charlie, W6CHRL\n"},
        {4827, 'B', 0, "PROP", "WW", "K9GEOR", "Propagation forecast", 8,
         "Propagation forecast for the coming week.\n"
         "\n"
         "HF conditions fair to good. 10 and 12 m open to the south in the\n"
         "afternoon. 20 m open most of the day, best to Europe in the morning.\n"
         "40 and 80 m good at night, with some storm noise early in the week.\n"
         "\n"
         "73 de K9GEOR\n"},
        {4828, 'B', 0, "DX", "WW", "W7ITEM", "DX contest results", 26,
         "Results of the autumn DX contest, single operator all band:\n"
         "\n"
         "  1. W7ITEM    2,412 QSOs  1,834,220 points\n"
         "  2. K0NANN    2,106 QSOs  1,512,880 points\n"
         "  3. N9YOKE    1,877 QSOs  1,204,115 points\n"
         "\n"
         "Full results are in the file DXRES.TXT on most BBSes. Thanks to all\n"
         "who sent logs.\n"
         "\n"
         "73 de W7ITEM\n"},
        {4829, 'B', 0, "ALL", "WW", "N2EASY", "Hamfest flea market rules", 16,
         "Flea market rules for the spring hamfest:\n"
         "\n"
         "1. Sellers may set up from 0600; the gate opens to buyers at 0700.\n"
         "2. No sales of weapons, fireworks or food without a permit.\n"
         "3. Keep the aisles clear and take your leftovers home with you.\n"
         "4. Tailgate spaces are first come, first served.\n"
         "\n"
         "Questions to N2EASY. 73\n"},
        {4830, 'T', 0, "94010", "NTSCA", "W6DOGG", "QTC 1 Twin Lakes 415", 4,
         "NR 12 R W6DOGG 9 TWIN LAKES CA DEC 20\n"
         "SAM PORTER 18 BAY ST TWIN LAKES CA 94010\n"
         "BT\n"
         "MERRY CHRISTMAS STOP SEE YOU IN JUNE\n"
         "BT\n"
         "AUNT ROSE\n"
         "AR\n"},
        {4831, 'B', 0, "SALE", "WW", "K8HOWE", "WANTED: tube tester", 3,
         "Wanted: a working tube tester with its roll chart. Will pay a fair\n"
         "price or trade. 73 de K8HOWE\n"},
        {4832, 'B', 0, "ALL", "WW", "K6LOVE", "Field Day planning meeting", 19,
         "Field Day planning starts early this year. The first meeting is on\n"
         "18 January at 1900 in the club room.\n"
         "\n"
         "We need a site chair, band captains for 80, 40, 20 and 15 m, someone\n"
         "for the satellite station, and a cook. Last year we ran 4A with three\n"
         "generators; this year we want a solar-powered station as well.\n"
         "\n"
         "73 de K6LOVE\n"},
        {4833, 'B', 0, "DX", "USA", "N5FOXX", "DX spots summary", 10,
         "DX spots summary, last seven days, heard from the Oklahoma side:\n"
         "\n"
         "  160 m  Caribbean, Central America\n"
         "  40 m   Europe at sunrise, Pacific at night\n"
         "  20 m   Asia on the long path, Africa\n"
         "  10 m   South America every afternoon\n"
         "\n"
         "73 de N5FOXX\n"},
        {4834, 'B', 0, "EMCOMM", "CA", "N6MIKE", "Emcomm drill report", 21,
         "Report of the December emcomm drill.\n"
         "\n"
         "31 stations checked in, 9 of them on emergency power. Packet carried\n"
         "44 messages between the county office and the two shelters, with no\n"
         "message lost. The link to Elk Ridge dropped twice; we will move that\n"
         "node to a better site before the next drill.\n"
         "\n"
         "Thanks to all who took part. 73 de N6MIKE\n"},
        {4835, 'P', 0, "N6USER", "N6BBSX", "N6OBOE", "Re: Sked tonight?", 3,
         "Sorry Bob, can't make it tonight. Tomorrow same time? 73 N6OBOE\n"},
        {4836, 'B', 0, "ALL", "WW", "W6KEEP", "Path study #3", 15,
         "Path study, bulletin 3 of 3. This is the last one of the winter\n"
         "series. Please forward it unchanged, routing lines and all, and send\n"
         "the copy you received to W6KEEP with the time it arrived.\n"
         "\n"
         "When all reports are in, the results will go out as PATHS@USA with\n"
         "a map of the links and the time each of them took. Thanks to every\n"
         "sysop who kept the lines for us.\n"
         "\n"
         "73 de W6KEEP\n"},
        {4837, 'B', 0, "TECH", "WW", "K4PETE", "Battery care in winter", 23,
         "Some notes on batteries for your emergency kit in cold weather:\n"
         "\n"
         "- A lead-acid battery at 0 F gives about half its rated capacity.\n"
         "- Charge it fully before a storm and keep it off the cold floor.\n"
         "- Lithium batteries must not be charged below freezing.\n"
         "- Check the terminals: a loose clamp looks like a flat battery.\n"
         "\n"
         "73 de K4PETE\n"},
        {4838, 'B', 0, "NEWS", "NOAM", "N1QUEE", "Weekly news roundup", 33,
         "Weekly news roundup.\n"
         "\n"
         "The Bayview club's new repeater is on the air on 224.78 MHz. The\n"
         "regional packet network now has 41 nodes. The next licence class\n"
         "starts in February at the Oak Harbor library.\n"
         "\n"
         "73 de N1QUEE\n"},
        {4839, 'B', 0, "ALL", "WW", "K3ROGR", "Net control operators needed", 9,
         "The county traffic net needs more net control operators for next\n"
         "year. If you can take one evening a month, please get in touch.\n"
         "\n"
         "What it takes: a station that hears the whole county on the repeater,\n"
         "a copy of the net script, and an hour on the chosen evening. New\n"
         "operators sit in with an experienced one for their first two nets.\n"
         "You do not need to know traffic handling yet; we will teach you.\n"
         "\n"
         "The current schedule has gaps on the first and third Tuesday and on\n"
         "every fifth week. Holidays are covered by volunteers as usual.\n"
         "\n"
         "Training session: 8 January, 1930, on the repeater and in the club\n"
         "room for those who want to come in person.\n"
         "\n"
         "73 de K3ROGR, net manager\n"},
        {4840, 'B', 0, "ALL", "WW", "N6TARE", "Season's greetings", 5,
         "Season's greetings to all users of this BBS and to all sysops along\n"
         "the way. 73 and a happy new year, N6TARE\n"},
    };
}

}  // namespace

// The entries are tied to the files make_sample.cpp writes beside them. VELK.001 starts with
// LAST_MSG = 4800 and VELK.002 with 4820, so renumbering moves messages across those starting
// points. W6KEEP (4805, 4823, 4836) and K7PATH (4810) must stay spelled as in NOSTRIP.LST to count
// as listed senders. The subjects of 4807 and 4830 begin with QTC, a word VELK.001 looks for in
// traffic. 4815 carries status 40, the value genbase.cpp gives its killed messages, and 4833 goes
// to DX at USA, outside the WW that VELK.002 names.
const std::vector<SampleMessage>& sampleMessages() {
    // A static inside the function is set up on the first call, so the list is ready even when
    // another file's static initialiser asks for it, and threads calling at once wait for a single
    // construction. Building it copies each entry out of the initialiser list, a cost paid once
    // this way. If construction throws, for example for lack of memory, the static stays unset and
    // the next call tries again.
    static const std::vector<SampleMessage> messages = makeMessages();
    // Nothing is filtered or sorted: private mail, traffic and the message with status 40 are
    // handed out with the bulletins, in table order. The const reference stays valid until the
    // static is destroyed at program exit, so a caller may keep it instead of copying the list.
    return messages;
}

}  // namespace sample
