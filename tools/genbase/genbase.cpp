// genbase: writes a message base of N messages for the benchmark. A share S of them is
// selected by the configuration VELK.001 it writes; the others are passed over for one of
// the everyday reasons (private mail, traffic, a sender on the no-strip list, a killed
// bulletin). Every body has K routing lines above 1 to 6 KB of text. The same seed gives
// the same bytes.
//
//   genbase --out DIR [--records N] [--share S] [--routing K] [--seed SEED]
//           [--new-share F | --incremental | --new-count C]
//           [--names upper|lower|mixed] [--missing M]
//
// DIR gets PARMS.BB, VELK.001, NOSTRIP.LST, the index MSGINDEX.DAT (record 1 a blank
// placeholder, then messages 1 to N in records 2 to N + 1), the bodies MSG/BB<n>.MSG, and
// GENBASE.SEL: 8,192 bytes, bit n (byte n / 8, bit n % 8) set when message n is selected,
// for the benchmark's I/O floor. With --new-share F (--incremental: F = 0.01) LAST_MSG is
// set so that the newest F of the messages are new to the run; with --new-count C the
// newest C messages are. --names spells the bodies' names BB<n>.MSG (upper, the default),
// bb<n>.msg or Bb<n>.Msg (mixed, as bases copied from DOS disks have them); with
// --missing M a share M of the messages, spread evenly, has no body (the BBS killed it),
// and none of them is selected in GENBASE.SEL.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base_content.hpp"
#include "msgbase/index_layout.hpp"
#include "msgbase/index_record.hpp"

namespace {

namespace fs = std::filesystem;
using genbase::Random;

constexpr int maxRecords = 65535;
constexpr int minTextBytes = 1024;
constexpr int maxTextBytes = 6144;
constexpr int stripSize = 500;
constexpr int killedStatus = 40;
const char* const indexName = "MSGINDEX.DAT";
const char* const selectionName = "GENBASE.SEL";
const std::vector<std::string> nostripCalls = {"W9NOST", "K7KEEP", "N4NOSR", "VE3KPT"};

struct Options {
    fs::path out;
    int records = 1000;
    double share = 0.5;
    int routing = 12;
    std::uint64_t seed = 1;
    double newShare = 0;
    int newCount = 0;
    std::string names = "upper";
    double missing = 0;
};

// Why a message that is not selected is passed over.
enum class PassedOver { privateMail, traffic, nostripSender, killed };

struct Summary {
    int selected = 0;
    int newMessages = 0;
    int newSelected = 0;
    int lastMsg = 0;
    std::uintmax_t bodyBytes = 0;
};

void usage() {
    std::cerr << "usage: genbase --out DIR [--records N] [--share S] [--routing K] "
                 "[--seed SEED] [--new-share F | --incremental | --new-count C] "
                 "[--names upper|lower|mixed] [--missing M]\n";
}

template <typename T>
bool parseValue(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool parseShare(std::string_view text, double& value) {
    try {
        std::size_t used = 0;
        value = std::stod(std::string(text), &used);
        return used == text.size() && value >= 0 && value <= 1;
    } catch (const std::exception&) {
        return false;
    }
}

bool parseOption(Options& options, std::string_view name, std::string_view value) {
    if (name == "--out") {
        options.out = fs::path(std::string(value));
        return !value.empty();
    }
    if (name == "--records") {
        return parseValue(value, options.records) && options.records >= 1 &&
               options.records <= maxRecords;
    }
    if (name == "--routing") {
        return parseValue(value, options.routing) && options.routing >= 0 && options.routing <= 200;
    }
    if (name == "--seed") {
        return parseValue(value, options.seed);
    }
    if (name == "--share") {
        return parseShare(value, options.share);
    }
    if (name == "--new-share") {
        return parseShare(value, options.newShare);
    }
    if (name == "--names") {
        options.names = std::string(value);
        return value == "upper" || value == "lower" || value == "mixed";
    }
    if (name == "--missing") {
        return parseShare(value, options.missing);
    }
    if (name == "--new-count") {
        return parseValue(value, options.newCount) && options.newCount >= 1;
    }
    return false;
}

std::optional<Options> parseArguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--incremental") {
            options.newShare = 0.01;
            continue;
        }
        if (i + 1 >= argc || !parseOption(options, name, argv[i + 1])) {
            return std::nullopt;
        }
        ++i;
    }
    if (options.out.empty() || options.newCount > options.records) {
        return std::nullopt;
    }
    return options;
}

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string parmsText() {
    return "BB_SIGN = N0BBS\r\n"
           "MSG_FILE = MSGINDEX.DAT\r\n"
           "MSG_DIR = MSG\\\r\n"
           "BB_HIER_ADDR = .#NCA.CA.USA.NOAM\r\n";
}

std::string configText(int lastMsg) {
    return "; Velkor configuration for the generated base\r\n"
           "LAST_MSG = " +
           std::to_string(lastMsg) +
           "\r\n"
           "STRIP_SIZE = " +
           std::to_string(stripSize) +
           "\r\n"
           "LEFT_ADDR =\r\n"
           "RIGHT_ADDR =\r\n"
           "SEARCH\r\n"
           "LOOK_ONE = \"*\"\r\n"
           "STRIP_TYPE = \"B\"\r\n"
           "NOSTRIP_LIST = NOSTRIP.LST\r\n"
           "END_SEARCH\r\n";
}

std::string nostripText() {
    std::string text;
    for (const std::string& call : nostripCalls) {
        text += call + "\r\n";
    }
    return text;
}

// Exactly round(share * records) message numbers, spread at random.
std::vector<bool> chooseSelected(Random& random, int records, double share) {
    std::vector<int> numbers(static_cast<std::size_t>(records));
    std::iota(numbers.begin(), numbers.end(), 1);
    const auto count = static_cast<std::size_t>(std::lround(share * records));
    for (std::size_t i = 0; i < count; ++i) {
        const auto j = static_cast<std::size_t>(random.between(static_cast<int>(i), records - 1));
        std::swap(numbers[i], numbers[j]);
    }
    std::vector<bool> selected(static_cast<std::size_t>(records) + 1, false);
    for (std::size_t i = 0; i < count; ++i) {
        selected[static_cast<std::size_t>(numbers[i])] = true;
    }
    return selected;
}

// A sender that no entry of the no-strip list occurs in.
std::string ordinarySender(Random& random) {
    while (true) {
        std::string call = genbase::callsign(random);
        const bool listed =
            std::any_of(nostripCalls.begin(), nostripCalls.end(),
                        [&](const std::string& e) { return call.find(e) != std::string::npos; });
        if (!listed) {
            return call;
        }
    }
}

velkor::IndexRecord bulletinRecord(Random& random, int number) {
    velkor::IndexRecord record;
    record.msgNumber = static_cast<float>(number);
    record.msgType = "B";
    record.statusByte = random.between(0, 3);
    record.toAddr = random.pick(genbase::bulletinAddressees());
    record.atAddr = random.pick(genbase::bulletinAreas());
    record.fromCall = ordinarySender(random);
    record.subject = genbase::subject(random);
    return record;
}

// A message the configuration passes over; the stop record of an incremental run is
// never a killed one, so that the scan stops exactly there.
velkor::IndexRecord passedOverRecord(Random& random, int number, bool mayBeKilled) {
    velkor::IndexRecord record = bulletinRecord(random, number);
    // Everything any reason needs is drawn first, so that the reason of one message does
    // not change the content of the messages after it.
    auto reason = static_cast<PassedOver>(random.between(0, 3));
    const std::string privateTo = ordinarySender(random);
    const std::string trafficTo = std::to_string(random.between(10000, 99999));
    const std::string& nostripSender = random.pick(nostripCalls);
    if (reason == PassedOver::killed && !mayBeKilled) {
        reason = PassedOver::privateMail;
    }
    switch (reason) {
        case PassedOver::privateMail:
            record.msgType = "P";
            record.toAddr = privateTo;
            record.atAddr = "N0BBS";
            break;
        case PassedOver::traffic:
            record.msgType = "T";
            record.toAddr = trafficTo;
            record.atAddr = "NTSCA";
            break;
        case PassedOver::nostripSender:
            record.fromCall = nostripSender;
            break;
        case PassedOver::killed:
            record.statusByte = killedStatus;
            break;
    }
    return record;
}

std::string selectionBitmap(const std::vector<bool>& selected) {
    std::string bits(8192, '\0');
    for (std::size_t n = 1; n < selected.size(); ++n) {
        if (selected[n]) {
            bits[n / 8] =
                static_cast<char>(static_cast<unsigned char>(bits[n / 8]) | (1U << (n % 8)));
        }
    }
    return bits;
}

// The name of message n's body as the options spell it.
std::string bodyNameOf(const Options& options, int n) {
    const std::string number = std::to_string(n);
    if (options.names == "lower") {
        return "bb" + number + ".msg";
    }
    return options.names == "mixed" ? "Bb" + number + ".Msg" : velkor::bodyFileName(number);
}

// Whether message n is among the share missing of the messages that have no body: the
// first of each run of messages where the share adds up to one more.
bool bodyMissing(const Options& options, int n) {
    return std::floor(n * options.missing) != std::floor((n - 1) * options.missing);
}

int newMessageCount(const Options& options) {
    if (options.newCount > 0) {
        return options.newCount;
    }
    if (options.newShare > 0) {
        return std::max(1, static_cast<int>(std::lround(options.newShare * options.records)));
    }
    return options.records;
}

Summary generate(const Options& options) {
    Random random(options.seed);
    Summary summary;
    summary.newMessages = newMessageCount(options);
    summary.lastMsg = options.records - summary.newMessages;
    std::vector<bool> selected = chooseSelected(random, options.records, options.share);

    fs::create_directories(options.out / "MSG");
    constexpr auto recordLength = static_cast<std::size_t>(velkor::indexRecordLength);
    std::string index(recordLength, '\0');
    index.reserve(static_cast<std::size_t>(options.records + 1) * recordLength);
    for (int n = 1; n <= options.records; ++n) {
        const bool isSelected = selected[static_cast<std::size_t>(n)];
        velkor::IndexRecord record = isSelected ? bulletinRecord(random, n)
                                                : passedOverRecord(random, n, n != summary.lastMsg);
        // The text is drawn before the routing lines, the order the bases have always been
        // made in, so that a seed gives the same bytes whatever the compiler.
        const int textBytes = random.between(minTextBytes, maxTextBytes);
        const std::string text = genbase::messageText(random, textBytes);
        const std::string body =
            genbase::routingLines(random, options.routing, n, record.fromCall) + text;
        record.msgSize = static_cast<std::int32_t>(body.size());
        index += velkor::encodeIndexRecord(record);
        if (bodyMissing(options, n)) {
            selected[static_cast<std::size_t>(n)] = false;
            continue;
        }
        writeFile(options.out / "MSG" / bodyNameOf(options, n), body);
        summary.bodyBytes += body.size();
        summary.selected += isSelected ? 1 : 0;
        summary.newSelected += (isSelected && n > summary.lastMsg) ? 1 : 0;
    }
    writeFile(options.out / indexName, index);
    writeFile(options.out / "PARMS.BB", parmsText());
    writeFile(options.out / "VELK.001", configText(summary.lastMsg));
    writeFile(options.out / "NOSTRIP.LST", nostripText());
    writeFile(options.out / selectionName, selectionBitmap(selected));
    return summary;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseArguments(argc, argv);
    if (!options) {
        usage();
        return 2;
    }
    try {
        const Summary summary = generate(*options);
        std::cout << "records " << options->records << " selected " << summary.selected << " new "
                  << summary.newMessages << " new_selected " << summary.newSelected << " last_msg "
                  << summary.lastMsg << " body_bytes " << summary.bodyBytes << "\n";
    } catch (const std::exception& error) {
        std::cerr << "genbase: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
