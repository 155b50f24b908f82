#include "run/run_stats_line.hpp"

#include <algorithm>

namespace velkor {

namespace {

// 1502 as "1,502".
std::string grouped(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return n < 0 ? "-" + digits : digits;
}

std::string counted(std::int64_t n, std::string_view one, std::string_view many) {
    return grouped(n) + " " + std::string(n == 1 ? one : many);
}

// Tenths of a unit, rounded half up, as "4.1".
std::string tenths(std::int64_t value, std::int64_t unit) {
    const std::int64_t inTenths = (value * 10 + unit / 2) / unit;
    return grouped(inTenths / 10) + "." + std::to_string(inTenths % 10);
}

// A number of bytes: under 1,000 as it is, then in kB, MB or GB (of 1,000) with one
// decimal.
std::string sizeText(std::int64_t bytes) {
    const std::int64_t size = std::max<std::int64_t>(bytes, 0);
    if (size < 1000) {
        return counted(size, "byte", "bytes");
    }
    constexpr std::int64_t kilo = 1000;
    constexpr std::string_view units[] = {"kB", "MB", "GB"};
    std::int64_t unit = kilo;
    std::size_t i = 0;
    while (i + 1 < std::size(units) && (size * 10 + unit / 2) / unit >= 10 * kilo) {
        unit *= kilo;
        ++i;
    }
    return tenths(size, unit) + " " + std::string(units[i]);
}

std::string savedText(std::int64_t before, std::int64_t after) {
    return before >= after ? sizeText(before - after) + " saved"
                           : sizeText(after - before) + " more";
}

}  // namespace

std::string runStatsLine(const RunStats& stats, bool preview, long long elapsedMs) {
    std::string line = preview ? "velkor: preview, nothing changed: " : "velkor: ";
    line += counted(stats.configurationsDone, "configuration", "configurations") + ", ";
    line += counted(stats.messagesLookedAt, "message", "messages") + " looked at, ";
    line += grouped(stats.messagesStripped) + (preview ? " would be stripped, " : " stripped, ");
    line += counted(stats.routingLinesRemoved, "routing line", "routing lines") +
            (preview ? " would go, " : " removed, ");
    line += sizeText(stats.bytesBefore) + " -> " + sizeText(stats.bytesAfter) + " (" +
            savedText(stats.bytesBefore, stats.bytesAfter) + "), ";
    line += counted(stats.bodiesMissing, "body", "bodies") + " missing, ";
    line += tenths(std::max(elapsedMs, 0LL), 1000) + " s";
    return line;
}

void tellRunStats(RunState& run) {
    if (!run.showStats || run.errors == nullptr) {
        return;
    }
    *run.errors << runStatsLine(run.stats, run.dryRun,
                                run.clock.steadyMilliseconds() - run.stats.startMs)
                << "\n";
}

}  // namespace velkor
