#include "strip/report_file.hpp"

#include "core/clock_text.hpp"
#include "core/constants.hpp"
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

}  // namespace

// After a run that did not finish, its report entries stay and this run's follow them.
void startReport(RunState& run) {
    if (run.keepReport && !run.files.fileExists(reportFileName).empty()) {
        return;
    }
    const Text& call = run.params.bbsCall;
    run.files.createAnew(reportChannel, reportFileName);
    run.files.writeItems(reportChannel, {"SP ", call, " < ", call}, true);
    run.files.writeItems(reportChannel, {"Velkor report >"}, true);
    run.files.writeItems(reportChannel, {""}, true);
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

void appendReportEntry(RunState& run, const ReportFacts& facts) {
    appendReportEntries(run, {reportEntryText(run, facts)});
}

void appendReportEntries(RunState& run, const std::vector<Text>& entries) {
    run.files.appendEach(reportChannel, reportFileName, entries);
}

void finishReport(RunState& run) {
    run.files.openForAppend(reportChannel, reportFileName);
    if (run.files.fileLength(reportChannel) < minReportLength) {
        run.files.closeChannel(reportChannel);
        run.files.deleteFile(reportFileName);
    }
    run.files.closeAll();
}

}  // namespace velkor
