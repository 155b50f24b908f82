/*
 * Builds one routing line from the run's clock and parameters and the two removal totals, joining
 * the pieces from left to right.
 */
#include "strip/strip_count_line.hpp"

#include "core/clock_text.hpp"
#include "core/constants.hpp"
#include "core/number.hpp"

namespace velkor {

namespace {

constexpr int maxCountLineLength = 79;
constexpr int hierAddressShown = 15;

// yymmdd from the date text mm-dd-yyyy.
Text routingDate(const Text& date) {
    // midText counts from 1, so position 4 is the first digit of the day, just past the dash.
    return rightText(date, 2) + leftText(date, 2) + midText(date, 4, 2);
}

// hhmm from the time text hh:mm:ss.
Text routingTime(const Text& time) {
    return leftText(time, 2) + midText(time, 4, 2);
}

}  // namespace

Text stripCountLine(RunContext& run, float bytesRemoved, float headersRemoved) {
    Text line = "R:";
    line += routingDate(dateText(run.clock));
    line += "/";
    line += routingTime(timeText(run.clock));
    line += " @:";
    line += run.params.bbsCall;
    line += leftText(run.params.hierAddress, hierAddressShown);
    line += " [Velkor removed ";
    line += digitsText(bytesRemoved);
    line += " bytes in ";
    line += digitsText(headersRemoved);
    line += " Headers]";
    // The cut comes before the line end is added, so an overlong line loses text but keeps its CR
    // LF.
    return joinText(leftText(line, maxCountLineLength), lineEnd);
}

}  // namespace velkor
