#include "base_content.hpp"

#include <cstdio>

namespace genbase {

namespace {

// "the" and "on" stand twice in the list, which makes them twice as likely to be picked as any
// other word.
const std::vector<std::string> words = {
    "the",      "net",        "will",   "meet",      "on",         "tuesday",    "at",
    "the",      "repeater",   "club",   "station",   "field",      "day",        "antenna",
    "band",     "conditions", "were",   "good",      "on",         "forty",      "meters",
    "and",      "twenty",     "packet", "node",      "digipeater", "link",       "forward",
    "mail",     "bulletin",   "board",  "sysop",     "please",     "check",      "your",
    "settings", "frequency",  "new",    "software",  "version",    "weather",    "report",
    "storm",    "warning",    "county", "emergency", "drill",      "volunteers", "needed",
    "contact",  "me",         "via",    "this",      "system",     "thanks",     "everyone",
    "73",       "de",         "for",    "sale",      "radio",      "power",      "supply",
    "tower"};

const std::vector<std::string> subjects = {
    "Club meeting Tuesday", "Field Day results",   "Section bulletin 12",    "DX news this week",
    "For sale: 2m rig",     "Weather outlook",     "Net schedule change",    "Propagation forecast",
    "Packet node update",   "Emergency drill Sat", "Satellite passes",       "QST de Q0AW",
    "Contest calendar",     "Swapfest next month", "Repeater down for work", "Keps for the week",
    "Antenna party",        "Re: club NEWS"};

// Each entry brings its own leading dot, because routingLines prints it directly after the
// callsign.
const std::vector<std::string> hierarchies = {
    ".#NCA.CA.USA.NOAM", ".#SCA.CA.USA.NOAM", ".#WMA.MA.USA.NOAM", ".#NTX.TX.USA.NOAM",
    ".#GBR.EU",          ".#NRW.DEU.EU",      ".#ON.CAN.NOAM",     ".#VIC.AUS.OC"};

const std::vector<std::string> towns = {"Springfield", "Riverside", "Fairview", "Madison",
                                        "Georgetown",  "Salem",     "Clinton",  "Ashland"};

const std::vector<std::string> addressees = {"ALL", "ALLUS", "SALE", "WX", "QST", "DX", "NEWS"};
const std::vector<std::string> areas = {"WW", "USA", "NOAM", "EU", "CA", "WWW"};

char letter(Random& random) {
    return static_cast<char>('A' + random.between(0, 25));
}

}  // namespace

std::uint64_t Random::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Takes one draw and folds it into the range: for 1 to 28 the span is 28, and a draw of 57 leaves
// 1, giving 2. high must not be below low, as a span of 0 would divide by zero.
int Random::between(int low, int high) {
    const auto span = static_cast<std::uint64_t>(high - low + 1);
    return low + static_cast<int>(next() % span);
}

bool Random::chance(double share) {
    // The top 53 bits fill a double exactly and scale to 0 up to just under 1, so a share of 0 is
    // never true and a share of 1 always is.
    return static_cast<double>(next() >> 11) * 0x1.0p-53 < share;
}

std::string callsign(Random& random) {
    std::string call;
    const int prefix = random.between(1, 2);
    for (int i = 0; i < prefix; ++i) {
        call += letter(random);
    }
    call += static_cast<char>('0' + random.between(0, 9));
    // One or two letters, a digit and one to three letters make 3 to 6 characters.
    const int suffix = random.between(1, 3);
    for (int i = 0; i < suffix; ++i) {
        call += letter(random);
    }
    return call;
}

std::string subject(Random& random) {
    return random.pick(subjects);
}

std::string routingLines(Random& random, int k, int msgNumber, const std::string& fromCall) {
    std::string lines;
    const int day = random.between(1, 28);
    for (int i = 0; i < k; ++i) {
        const std::string bbs = i + 1 == k ? fromCall : callsign(random);
        // Drawn one at a time, in the order the bases have always been made in, so that a
        // seed gives the same bytes whatever the compiler's order of a call's arguments.
        const std::string& town = random.pick(towns);
        const int bbsNumber = random.between(1000, 99999);
        const std::string& hierarchy = random.pick(hierarchies);
        const int minute = random.between(0, 59);
        const int hour = random.between(0, 23);
        char line[160];
        std::snprintf(line, sizeof line, "R:2612%02d/%02d%02dZ @:%s%s #%d [%s] $:%d_%s\r\n", day,
                      hour, minute, bbs.c_str(), hierarchy.c_str(), bbsNumber, town.c_str(),
                      msgNumber, fromCall.c_str());
        lines += line;
    }
    return lines;
}

std::string messageText(Random& random, int textBytes) {
    std::string text = "\r\n";
    std::string line;
    while (text.size() + line.size() + 2 < static_cast<std::size_t>(textBytes)) {
        const std::string& word = random.pick(words);
        // The 1 is the joining space, so lines stay within 72 characters: 63 plus a word of 9
        // would make 73 and starts a new line.
        if (line.size() + word.size() + 1 > 72) {
            text += line + "\r\n";
            line.clear();
        }
        line += line.empty() ? word : " " + word;
    }
    text += line;
    // The loop ends once the text has reached textBytes - 2, so this cuts the last word to fit and
    // the final CR LF completes the size: 1024 is cut to 1022 and ends at 1024. For 4 or less the
    // result is 4 bytes, two empty lines.
    text.resize(static_cast<std::size_t>(textBytes > 4 ? textBytes - 2 : 2), '.');
    return text + "\r\n";
}

// The vector is set up during static initialisation, so another file's static initialiser must not
// rely on it.
const std::vector<std::string>& bulletinAddressees() {
    return addressees;
}

const std::vector<std::string>& bulletinAreas() {
    return areas;
}

}  // namespace genbase
