#include "strip/report_file.hpp"

#include <array>

#include "core/clock_text.hpp"
#include "core/constants.hpp"
#include "core/files_by_path.hpp"
#include "core/number.hpp"

namespace velkor {

namespace {

// A report shorter than this holds no entry, only its opening lines.
constexpr std::int32_t minReportLength = 60;
// The configuration file's own name at the end of its path: "VELK." and an extension.
constexpr int configNameLength = 8;
// Room for an entry's three lines with their usual fields.
constexpr std::size_t reportEntryReserve = 256;

std::string_view headerWord(float headersRemoved) {
    return headersRemoved == 1 ? " header from msg. #" : " headers from msg. #";
}

// The report's opening lines, without their line ends: a message to the BBS's own callsign.
std::array<Text, 3> openingLinesOf(const Text& call) {
    return {Text("SP ") + call + " < " + call, "Velkor report >", ""};
}

std::size_t lengthWithLineEnds(const std::array<Text, 3>& lines) {
    std::size_t length = 0;
    for (const Text& line : lines) {
        length += line.size() + lineEnd.size();
    }
    return length;
}

// A report with less than its opening lines holds no entry: entries are written only once
// the opening lines are on the disk. A kill or a power cut came while it was begun.
bool reportBegun(RunState& run) {
    if (fileExists(run.files.fileSystem(), reportFileName).empty()) {
        return false;
    }
    run.files.openForBytes(reportChannel, reportFileName);
    const auto length = static_cast<std::size_t>(run.files.fileLength(reportChannel));
    run.files.closeChannel(reportChannel);
    return length >= lengthWithLineEnds(openingLinesOf(run.params.bbsCall));
}

}  // namespace

// After a run that did not finish, its report entries stay and this run's follow them; a
// report it left without its whole opening lines is begun anew.
void startReport(RunState& run) {
    if (run.keepReport && reportBegun(run)) {
        return;
    }
    run.files.createAnew(reportChannel, reportFileName);
    for (const Text& line : openingLinesOf(run.params.bbsCall)) {
        run.files.writeItems(reportChannel, {line}, true);
    }
    // On the disk before any batch's journal record, which a later run makes good only
    // in the report it was written for.
    if (auto failure = run.files.flushChannel(reportChannel)) {
        throw *failure;
    }
    run.files.closeChannel(reportChannel);
}

ReportFacts reportFactsOf(const Text& msgNumberText, float headersRemoved,
                          const StripConfig& config, const Text& matchedSubject,
                          const Text& matchedType) {
    return ReportFacts{msgNumberText,    headersRemoved, config.configPath, config.leftAddr,
                       config.rightAddr, matchedSubject, matchedType};
}

// Built in one text: the batch makes one entry per body.
Text reportEntryText(RunContext& run, const ReportFacts& facts) {
    Text entry;
    entry.reserve(reportEntryReserve);
    appendTexts(entry, {"Velkor removed ", numberItem(facts.headersRemoved),
                        headerWord(facts.headersRemoved), facts.msgNumberText, " at ",
                        timeText(run.clock), " on ", dateText(run.clock), lineEnd});
    appendTexts(entry, {"Velkor file ", rightText(facts.configPath, configNameLength),
                        " Address ( ", facts.leftAddr, "@", facts.rightAddr, " ) Match #1 ( ",
                        facts.matchedSubject, " ) Type(s) ( ", facts.matchedType, " )", lineEnd});
    if (run.options.addCountHeader) {
        appendTexts(entry, {"Velkor added  1  header with strip count, left originating", lineEnd});
    }
    entry += lineEnd;
    return entry;
}

void finishReport(RunState& run) {
    run.files.openForBytes(reportChannel, reportFileName);
    if (run.files.fileLength(reportChannel) < minReportLength) {
        run.files.closeChannel(reportChannel);
        deleteFile(run.files.fileSystem(), reportFileName);
    }
    run.files.closeAll();
}

}  // namespace velkor
