#include "sample_routes.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <set>

namespace sample {

namespace {

// The BBSes of the network are made from these parts; no callsign of the sample has a
// four-letter suffix that a licensing office would issue after a US prefix and digit.
constexpr std::array<const char*, 24> bbsSuffixes = {
    "HILL", "LAKE", "PEAK", "MESA", "BAYS", "COVE", "DALE", "FORD", "GLEN", "HAVN", "KNOB", "LYNN",
    "MOOR", "OAKS", "PINE", "RIDG", "SHOR", "TOWR", "VALE", "WOOD", "BROK", "CRAG", "FERN", "ROCK"};

// Two areas of the hierarchical address for each call district.
constexpr std::array<std::array<const char*, 2>, 10> districtAreas = {{
    {"#CO.CO.USA.NOAM", "#MN.MN.USA.NOAM"},
    {"#WMA.MA.USA.NOAM", "#CT.CT.USA.NOAM"},
    {"#WNY.NY.USA.NOAM", "#NNJ.NJ.USA.NOAM"},
    {"#EPA.PA.USA.NOAM", "#MDC.MD.USA.NOAM"},
    {"#NC.NC.USA.NOAM", "#SFL.FL.USA.NOAM"},
    {"#NTX.TX.USA.NOAM", "#OK.OK.USA.NOAM"},
    {"#NCA.CA.USA.NOAM", "#SCA.CA.USA.NOAM"},
    {"#WWA.WA.USA.NOAM", "#AZ.AZ.USA.NOAM"},
    {"#MI.MI.USA.NOAM", "#OH.OH.USA.NOAM"},
    {"#IL.IL.USA.NOAM", "#WI.WI.USA.NOAM"},
}};

constexpr std::array<const char*, 22> towns = {
    "Alder Creek",   "Bayview",       "Cold Spring", "Dry Fork",   "Elk Ridge",    "Fox Hollow",
    "Granite Falls", "Hidden Valley", "Iron Gate",   "Juniper",    "Kettle Falls", "Lone Pine",
    "Maple Bend",    "North Fork",    "Oak Harbor",  "Pine Flat",  "Quarry Hill",  "Red Bluff",
    "Sand Point",    "Twin Lakes",    "Upper Mill",  "Willow Bend"};

constexpr int networkSize = 90;
constexpr int firstNumber = 4800;
// The top routing line of the newest message was written at 14:05Z on 22 December 2026;
// every older message came in 37 minutes before the next one.
constexpr int newestNumber = 4840;
constexpr int newestArrival = (21 * 24 + 14) * 60 + 5;  // minutes from 1 December 00:00Z
constexpr int arrivalSpacing = 37;

enum class LineForm { bidStyle, numberAt, hashZip };

struct Bbs {
    std::string call;
    std::string hier;
    std::string town;
    int zip = 0;
    LineForm form = LineForm::bidStyle;
    int firstLocal = 0;  // its own message number for message 4800
    int localStep = 1;
};

// BBS i of the network: i % 10 is its call district. The 90 calls are all different
// (two BBSes with the same district and prefix are 30 apart, and their suffixes differ).
Bbs networkBbs(int i) {
    const int district = i % 10;
    Bbs bbs;
    bbs.call = std::string(1, "KNW"[(i / 10) % 3]) + std::to_string(district) +
               bbsSuffixes[static_cast<std::size_t>((i * 7) % 24)];
    bbs.hier =
        districtAreas[static_cast<std::size_t>(district)][static_cast<std::size_t>((i / 10) % 2)];
    bbs.town = towns[static_cast<std::size_t>((i * 5) % static_cast<int>(towns.size()))];
    bbs.zip = district * 10000 + 1000 + (i * 263) % 9000;
    bbs.form = static_cast<LineForm>(i % 3);
    bbs.firstLocal = 2000 + (i * 937) % 50000;
    bbs.localStep = 1 + i % 3;
    return bbs;
}

Bbs ownBbs() {
    Bbs bbs;
    bbs.call = ownCall;
    bbs.hier = ownHier;
    bbs.town = "Pinecrest";
    bbs.zip = 95370;
    bbs.form = LineForm::bidStyle;
    bbs.firstLocal = firstNumber;
    bbs.localStep = 1;
    return bbs;
}

int localNumber(const Bbs& bbs, int number) {
    return bbs.firstLocal + (number - firstNumber) * bbs.localStep;
}

// A small linear congruential generator: the same message gives the same route.
class Steps {
public:
    explicit Steps(int seed) : state_(static_cast<std::uint32_t>(seed) * 2654435761U + 12345U) {}
    int below(int n) {
        state_ = state_ * 1103515245U + 12345U;
        return static_cast<int>((state_ >> 8) % static_cast<std::uint32_t>(n));
    }

private:
    std::uint32_t state_;
};

int districtOf(const std::string& call) {
    for (char c : call) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
    }
    return 0;
}

int originIndex(int number, const std::string& senderCall) {
    return districtOf(senderCall) + 10 * ((number * 7) % 9);
}

// "yymmdd/hhmmZ" of a time in minutes from 1 December 2026, 00:00Z.
std::string stamp(int minutes) {
    char text[32];
    std::snprintf(text, sizeof text, "2612%02d/%02d%02dZ", 1 + minutes / 1440, minutes / 60 % 24,
                  minutes % 60);
    return text;
}

std::string zipText(int zip) {
    char text[32];
    std::snprintf(text, sizeof text, "%05d", zip);
    return text;
}

std::string routingLine(const Bbs& bbs, int number, int minutes, const std::string& bid) {
    const std::string local = std::to_string(localNumber(bbs, number));
    const std::string at = bbs.call + "." + bbs.hier;
    const std::string tail = bid.empty() ? "" : " $:" + bid;
    std::string line = "R:" + stamp(minutes);
    switch (bbs.form) {
        case LineForm::bidStyle:
            line += " @:" + at + " #" + local + " [" + bbs.town + "]" +
                    (bid.empty() ? " Z:" + zipText(bbs.zip) : tail);
            break;
        case LineForm::numberAt:
            line += " " + local + "@" + at + (bid.empty() ? "" : " [" + bbs.town + "]" + tail);
            break;
        case LineForm::hashZip:
            line += " @:" + at + " #" + local + " Z:" + zipText(bbs.zip) + tail;
            break;
    }
    return line + "\r\n";
}

// The BBSes the message went through, from the sample BBS down to the originating one.
std::vector<Bbs> routeOf(int number, int hops, const std::string& senderCall) {
    const int origin = originIndex(number, senderCall);
    Steps steps(number);
    std::vector<Bbs> route{ownBbs()};
    std::set<int> used{origin};
    while (static_cast<int>(route.size()) < hops - 1) {
        const int next = steps.below(networkSize);
        if (used.insert(next).second) {
            route.push_back(networkBbs(next));
        }
    }
    if (hops > 1) {
        route.push_back(networkBbs(origin));
    }
    return route;
}

}  // namespace

std::string bulletinId(int number, const std::string& senderCall) {
    const Bbs origin = networkBbs(originIndex(number, senderCall));
    return std::to_string(localNumber(origin, number)) + "_" + origin.call;
}

std::string routingStack(int number, int hops, const std::string& senderCall) {
    const std::vector<Bbs> route = routeOf(number, hops, senderCall);
    Steps delays(number * 31 + 7);
    int minutes = newestArrival - (newestNumber - number) * arrivalSpacing;
    std::string stack;
    for (std::size_t i = 0; i < route.size(); ++i) {
        const bool originating = i + 1 == route.size();
        stack += routingLine(route[i], number, minutes,
                             originating ? bulletinId(number, senderCall) : "");
        minutes -= 2 + delays.below(40);
    }
    return stack;
}

}  // namespace sample
