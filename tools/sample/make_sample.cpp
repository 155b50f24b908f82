// make-sample DIR: writes the sample message base of the made-up BBS N6BBSX into DIR
// (created when missing; files of the same names are replaced). The same base every
// time, byte for byte:
//
//   DIR/PARMS.BB               the BBS's parameter file
//   DIR/MAIL/MESSAGES.IDX      the message index: record 1 as the BBS keeps it, then
//                              messages 4801 to 4840
//   DIR/MAIL/BB4801.MSG ...    the message bodies, routing lines on top
//   DIR/VELKOR/VELK.001        bulletins and traffic over 1200 bytes
//   DIR/VELKOR/VELK.002        DX, satellite and solar bulletins to WW over 600 bytes
//   DIR/VELKOR/NOSTRIP.LST     senders whose messages are never stripped
//
// make-sample --index-layout prints where the fields of the index lie, as shell
// assignments, for scripts that read the sample's index (scripts/try-sample).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "msgbase/index_layout.hpp"
#include "msgbase/index_record.hpp"
#include "sample_messages.hpp"
#include "sample_routes.hpp"

namespace sample {

namespace {

namespace fs = std::filesystem;

std::string withCrLf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

bool writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make-sample: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

std::string bodyOf(const SampleMessage& message) {
    return routingStack(message.number, message.hops, message.from) + "\r\n" +
           withCrLf(message.text);
}

std::string indexRecordOf(const SampleMessage& message, std::size_t bodySize) {
    velkor::IndexRecord record;
    record.msgNumber = static_cast<float>(message.number);
    record.msgType = std::string(1, message.type);
    record.statusByte = message.status;
    record.msgSize = static_cast<std::int32_t>(bodySize);
    record.toAddr = message.to;
    record.atAddr = message.at;
    record.fromCall = message.from;
    record.subject = message.subject;
    std::string bytes = velkor::encodeIndexRecord(record);
    // The bulletin ID, which Velkor does not read, is there so that a run can be seen to
    // leave it alone.
    const std::string bid = bulletinId(message.number, message.from).substr(0, velkor::bidArea);
    const auto at = static_cast<std::size_t>(velkor::bidFieldOffset);
    bytes[at] = static_cast<char>(bid.size());
    bytes.replace(at + 1, bid.size(), bid);
    return bytes;
}

// Record 1 is the BBS's own: the scan never reads it.
std::string placeholderRecord() {
    return velkor::encodeIndexRecord(velkor::IndexRecord{});
}

bool writeMessages(const fs::path& mailDir) {
    std::string index = placeholderRecord();
    for (const SampleMessage& message : sampleMessages()) {
        const std::string body = bodyOf(message);
        index += indexRecordOf(message, body.size());
        if (!writeFile(mailDir / velkor::bodyFileName(std::to_string(message.number)), body)) {
            return false;
        }
    }
    return writeFile(mailDir / "MESSAGES.IDX", index);
}

constexpr std::string_view parmsText =
    "; PARMS.BB of the sample BBS N6BBSX, Pinecrest (every callsign here is made up)\n"
    ";\n"
    "; Velkor reads the lines it knows down to BB_HIER_ADDR; the BBS reads them all.\n"
    ";VELKOR_DIR = VELKOR\\\n"
    "BB_SIGN = N6BBSX\n"
    "BB_QTH = Pinecrest, CA\n"
    "MSG_FILE = MAIL\\MESSAGES.IDX\n"
    "MSG_DIR = MAIL\\\n"
    "BB_HIER_ADDR = #NCA.CA.USA.NOAM\n"
    ";\n"
    "; forwarding and users\n"
    "FWD_INTERVAL = 30\n"
    "MAX_USERS = 16\n";

constexpr std::string_view firstConfig =
    "; VELK.001 of the sample BBS: every bulletin and all traffic over 1200 bytes.\n"
    "; Velkor writes this file anew after each run, with its own comments.\n"
    "\n"
    "LAST_MSG = 4800\n"
    "STRIP_SIZE = 1200\n"
    "LEFT_ADDR =\n"
    "RIGHT_ADDR =\n"
    "\n"
    "SEARCH\n"
    "; bulletins, whatever the subject, except from the calls in the list\n"
    "LOOK_ONE = \"*\"\n"
    "STRIP_TYPE = \"B\"\n"
    "NOSTRIP_LIST = VELKOR\\NOSTRIP.LST\n"
    "\n"
    "SEARCH\n"
    "; traffic for the national system\n"
    "LOOK_ONE = \"QTC\" \"NTS\"\n"
    "STRIP_TYPE = \"T\"\n"
    "\n"
    "END_SEARCH\n";

constexpr std::string_view secondConfig =
    "; VELK.002 of the sample BBS: DX, satellite and solar bulletins to WW over\n"
    "; 600 bytes, from message 4821 on.\n"
    "LAST_MSG = 4820\n"
    "STRIP_SIZE = 600\n"
    "LEFT_ADDR =\n"
    "RIGHT_ADDR = WW%\n"
    "\n"
    "SEARCH\n"
    "LOOK_ONE = \"KEPS\" \"DX\"\n"
    "STRIP_TYPE = \"B\"\n"
    "NOSTRIP_LIST = VELKOR\\NOSTRIP.LST\n"
    "\n"
    "SEARCH\n"
    "LOOK_ONE = \"SOLAR\" \"PROPAGATION\"\n"
    "STRIP_TYPE = \"B\"\n"
    "\n"
    "SEARCH\n"
    "; contest and beacon news, from the list's calls too\n"
    "LOOK_ONE = \"CONTEST\" \"BEACON\"\n"
    "STRIP_TYPE = \"B\"\n"
    "\n"
    "END_SEARCH\n";

// One callsign a line; case and leading blanks do not matter.
constexpr std::string_view nostripList =
    "W6KEEP\n"
    "k7path\n"
    " N0TEST\n";

bool writeSample(const fs::path& dir) {
    std::error_code error;
    fs::create_directories(dir / "MAIL", error);
    fs::create_directories(dir / "VELKOR", error);
    if (error) {
        std::fprintf(stderr, "make-sample: cannot make %s: %s\n", dir.c_str(),
                     error.message().c_str());
        return false;
    }
    return writeFile(dir / "PARMS.BB", withCrLf(parmsText)) &&
           writeFile(dir / "VELKOR" / "VELK.001", withCrLf(firstConfig)) &&
           writeFile(dir / "VELKOR" / "VELK.002", withCrLf(secondConfig)) &&
           writeFile(dir / "VELKOR" / "NOSTRIP.LST", withCrLf(nostripList)) &&
           writeMessages(dir / "MAIL");
}

// The record of the first message (its place from the start of the index), the record
// length and the offsets of the fields a script shows.
void printIndexLayout() {
    std::printf(
        "first_message=%d\nfirst_record_at=%d\nrecord_length=%d\ntype_offset=%d\n"
        "status_offset=%d\nsize_offset=%d\nsender_offset=%d\n",
        sampleMessages().front().number, velkor::indexRecordLength, velkor::indexRecordLength,
        velkor::msgTypeFieldOffset, velkor::statusFieldOffset, velkor::sizeFieldOffset,
        velkor::fromCallFieldOffset);
}

}  // namespace

}  // namespace sample

int main(int argc, char** argv) {
    const std::string_view word = argc == 2 ? argv[1] : "";
    if (word == "--index-layout") {
        sample::printIndexLayout();
        return 0;
    }
    if (word == "--help" || word == "-h") {
        std::printf(
            "usage: make-sample DIR\nWrites the sample message base of the made-up "
            "BBS N6BBSX into DIR.\n       make-sample --index-layout\nPrints where the "
            "fields of its index lie, as shell assignments.\n");
        return 0;
    }
    // A word that starts with a dash is an option, never a directory to write in.
    if (argc != 2 || word.empty() || word.front() == '-') {
        std::fprintf(stderr, "usage: make-sample DIR\n");
        return 2;
    }
    return sample::writeSample(argv[1]) ? 0 : 1;
}
