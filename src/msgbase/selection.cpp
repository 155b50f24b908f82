#include "msgbase/selection.hpp"

#include <optional>
#include <string_view>
#include <vector>

#include "core/number.hpp"
#include "msgbase/index_file.hpp"

namespace velkor {

namespace {

constexpr int statusLimit = 33;
constexpr float sizeLimit = 32760;
constexpr std::size_t itemsTried = 5;
constexpr std::string_view everyValue = "*";

// The item of a type or subject list that matches value: "*" in the first place matches
// everything; otherwise the first of the first five items that occurs in value.
std::optional<Text> matchingItem(const std::vector<Text>& items, std::string_view value) {
    if (!items.empty() && items.front() == everyValue) {
        return Text(everyValue);
    }
    for (std::size_t j = 0; j < items.size() && j < itemsTried; ++j) {
        if (occursIn(items[j], value)) {
            return items[j];
        }
    }
    return std::nullopt;
}

bool sizeQualifies(std::int32_t msgSize, float stripSize) {
    const auto size = static_cast<float>(msgSize);
    return size > stripSize && size <= sizeLimit;
}

struct TypeMatch {
    const SearchSection& section;
    Text matchedType;
};

// The first section whose type items match the message type.
std::optional<TypeMatch> findTypeSection(const StripConfig& config, std::string_view msgType) {
    const Text type = upperCase(msgType);
    for (const SearchSection& section : config.sections) {
        if (auto item = matchingItem(section.typeItems, type)) {
            return TypeMatch{section, *item};
        }
    }
    return std::nullopt;
}

bool senderIsExempt(const SearchSection& typeSection, std::string_view fromCall) {
    const Text sender = upperCase(fromCall);
    for (const Text& call : typeSection.nostripCalls) {
        if (!call.empty() && occursIn(call, sender)) {
            return true;
        }
    }
    return false;
}

// One side of the "@" address; the record's field is taken as stored.
bool addressSidePasses(std::string_view pattern, bool exact, std::string_view field) {
    if (pattern.empty()) {
        return true;
    }
    return exact ? field == pattern : occursIn(pattern, field);
}

bool addressPasses(const StripConfig& config, const IndexRecord& record) {
    return addressSidePasses(config.leftAddr, config.leftExact, record.toAddr) &&
           addressSidePasses(config.rightAddr, config.rightExact, record.atAddr);
}

// Hands the message over once for every section from firstSection (from 1) whose subject
// items match, in section order, for as long as each hand-over ends stripped. Whether any
// of them stripped it.
bool handOverBySubject(RunState& run, const IndexRecord& record, std::int32_t recordNumber,
                       const StripConfig& config, const Text& matchedType, const ScanState& scan,
                       std::size_t firstSection, MessageHandler& handler) {
    const Text subject = upperCase(record.subject);
    bool stripped = false;
    for (std::size_t s = firstSection; s <= config.sections.size(); ++s) {
        const SearchSection& section = config.sections[s - 1];
        const std::optional<Text> matchedSubject = matchingItem(section.subjectItems, subject);
        if (!matchedSubject) {
            continue;
        }
        const HandOver message{record,
                               run.counters.msgNumberText,
                               recordNumber,
                               config,
                               *matchedSubject,
                               matchedType,
                               s,
                               scan.newestMsg};
        if (!handler.handOver(run, message)) {
            return stripped;
        }
        stripped = true;
    }
    return stripped;
}

// The stretch done that holds the message, if any.
const ScanStretch* stretchHolding(const ScanState& scan, float msgNumber) {
    const auto number = static_cast<std::uint64_t>(msgNumber);
    for (const ScanStretch& stretch : scan.done) {
        if (stretch.msgNumber <= number && number <= stretch.top) {
            return &stretch;
        }
    }
    return nullptr;
}

}  // namespace

ScanStep judgeIndexRecord(RunState& run, const IndexRecord& record, std::int32_t recordNumber,
                          const StripConfig& config, ScanState& scan, MessageHandler& handler) {
    if (record.statusByte > statusLimit) {
        return ScanStep::nextRecord;
    }
    run.counters.msgNumberText = digitsText(record.msgNumber);
    if (!scan.newestTaken) {
        scan.newestMsg = record.msgNumber;
        scan.newestTaken = true;
    }
    if (!(record.msgNumber > config.lastMsg)) {
        return ScanStep::stopScan;
    }
    ++run.stats.messagesLookedAt;
    // A message that a run cut short judged is not judged again: above where it stopped,
    // passed over; where it stopped, handed over for the sections after the last one in
    // place, as that run would have gone on (its size was judged before its body changed).
    std::size_t firstSection = 1;
    if (const ScanStretch* done = stretchHolding(scan, record.msgNumber)) {
        if (static_cast<std::uint64_t>(record.msgNumber) > done->msgNumber) {
            return ScanStep::nextRecord;
        }
        firstSection = static_cast<std::size_t>(done->section) + 1;
    } else if (!sizeQualifies(record.msgSize, config.stripSize)) {
        return ScanStep::nextRecord;
    }
    const std::optional<TypeMatch> type = findTypeSection(config, record.msgType);
    if (!type || senderIsExempt(type->section, record.fromCall) || !addressPasses(config, record)) {
        return ScanStep::nextRecord;
    }
    if (handOverBySubject(run, record, recordNumber, config, type->matchedType, scan, firstSection,
                          handler)) {
        ++scan.messagesStripped;
    }
    return ScanStep::nextRecord;
}

}  // namespace velkor
