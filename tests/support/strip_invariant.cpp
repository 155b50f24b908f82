/*
 * Works out what taking surplus routing lines, those starting with R:, off the top of a message
 * body must leave, and checks a result against that. Reading the top of the old body gives the
 * lines to keep and the number of routing lines; both the forecast of whether a strip happens and
 * the check of its shape start from these. The check takes the new body apart from the top: kept
 * lines, count line, then a remainder that must be the tail of the old body. What the old body has
 * before that tail is the removed block, whose bytes and lines must agree with the count line.
 */
#include "support/strip_invariant.hpp"

namespace velkor::test {

namespace {

constexpr std::size_t textLimit = 32767;
constexpr int maxPasses = 100;
constexpr std::size_t countLineLimit = 79;
constexpr char endOfFileMark = 26;

bool isRoutingStart(const std::string& text, std::size_t at) {
    // compare stops at the end of the text, so a lone R as the last byte is no match.
    return text.compare(at, 2, "R:") == 0;
}

// The lines the kept-lines pass reads, as a line file gives them: a CR ends a line and
// takes a LF right after it along, a LF that does not follow such a CR belongs to the
// line (and so does a CR right after it), bytes 0 are dropped and a byte 26 ends the file.
std::vector<std::string> firstLines(const std::string& body, std::size_t wanted) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (lines.size() < wanted && i < body.size() && body[i] != endOfFileMark) {
        std::string line;
        char previous = 0;
        while (i < body.size() && body[i] != endOfFileMark) {
            const char byte = body[i++];
            // A CR right after a lone LF is kept as data: A LF CR B CR LF is one line holding A LF
            // CR B.
            if (byte == '\r' && previous != '\n') {
                if (i < body.size() && body[i] == '\n') {
                    ++i;
                }
                break;
            }
            // Set for a dropped zero byte too, so in LF, zero, CR the CR does end the line.
            previous = byte;
            if (byte != '\0') {
                line += byte;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

// The length of the first n routing lines at the top of the body.
std::size_t routingBytes(const std::string& body, int n) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t lineFeed = body.find('\n', at);
        // A last line without a line feed runs to the end of the body, and further rounds stay
        // there.
        at = lineFeed == std::string::npos ? body.size() : lineFeed + 1;
    }
    return at;
}

std::size_t keptBytes(const BodyTop& top) {
    std::size_t bytes = 0;
    for (const std::string& line : top.keptLines) {
        // The 2 is for the CR LF that the line reader took off and the kept block has again.
        bytes += line.size() + 2;
    }
    return bytes;
}

// Splits the removed block into whole routing lines; the count, or a problem.
std::string countRemovedLines(const std::string& removed, long& count) {
    count = 0;
    // On an early return count holds the whole routing lines passed so far.
    for (std::size_t at = 0; at < removed.size(); ++count) {
        if (!isRoutingStart(removed, at)) {
            return "text that is not a routing line was taken off at byte " + std::to_string(at) +
                   "\n";
        }
        const std::size_t lineFeed = removed.find('\n', at);
        if (lineFeed == std::string::npos) {
            return "a routing line without its line feed was taken off\n";
        }
        at = lineFeed + 1;
    }
    return {};
}

// With a prefix set the line must match exactly. With none, the start of the line is not known
// here, so it need only begin as a routing line and end with the right figures; at exactly 79
// characters the figures may have been cut off and are not checked.
bool isCountLine(const std::string& line, const StripOptions& options, std::size_t bytes,
                 long headers) {
    const std::string expected = expectedCountLine(options, static_cast<long>(bytes), headers);
    if (!options.countLinePrefix.empty()) {
        return line == expected;
    }
    const std::string figures = expected.substr(0, expected.size() - 2);
    const std::string text = line.substr(0, line.size() - 2);
    return isRoutingStart(line, 0) && line.ends_with("\r\n") &&
           (text.size() == countLineLimit || text.ends_with(figures));
}

}  // namespace

BodyTop readBodyTop(const std::string& body, int keepHeaderLines) {
    BodyTop top;
    // With no lines to keep, the first line is still read, because its length alone can rule out a
    // strip.
    const int examined = keepHeaderLines > 0 ? keepHeaderLines : 1;
    for (const std::string& line : firstLines(body, static_cast<std::size_t>(examined))) {
        top.firstLinesTooLong = top.firstLinesTooLong || line.size() > textLimit;
        if (keepHeaderLines > 0 && line.compare(0, 2, "R:") == 0) {
            top.keptLines.push_back(line);
        }
    }
    std::size_t at = 0;
    while (top.routingLines < maxPasses && at < body.size() && isRoutingStart(body, at)) {
        const std::size_t lineFeed = body.find('\n', at);
        at = lineFeed == std::string::npos ? body.size() : lineFeed + 1;
        ++top.routingLines;
    }
    return top;
}

std::string expectedCountLine(const StripOptions& options, long bytesRemoved, long headersRemoved) {
    const std::string line = options.countLinePrefix + " [Velkor removed " +
                             std::to_string(bytesRemoved) + " bytes in " +
                             std::to_string(headersRemoved) + " Headers]";
    // The cut comes before the CR LF, so the line takes at most 81 bytes.
    return line.substr(0, countLineLimit) + "\r\n";
}

bool expectStripped(const std::string& body, const StripOptions& options) {
    const BodyTop top = readBodyTop(body, options.keepHeaderLines);
    const int passes = top.routingLines;
    if (body.empty() || top.firstLinesTooLong || body.size() > textLimit) {
        return false;
    }
    // One routing line must remain, so a strip needs at least two, or three when a count line is
    // added, and more than the number of kept lines.
    if ((options.addCountHeader && passes <= 2) || passes <= 1 ||
        passes <= static_cast<int>(top.keptLines.size())) {
        return false;
    }
    // All routing lines but the last go, kept ones included, as those are written again on top.
    const std::size_t removed = routingBytes(body, passes - 1);
    const std::size_t countLine =
        options.addCountHeader
            ? expectedCountLine(options, static_cast<long>(removed), passes - 1).size()
            : 0;
    // For a body of 1,000 bytes with four routing lines of 50, one kept and no count line: 50 + 0
    // + 1,000 - 150 = 900. Adding before subtracting keeps the unsigned sum from wrapping.
    return keptBytes(top) + countLine + body.size() - removed <= textLimit;
}

std::string stripShapeViolations(const std::string& before, const std::string& after,
                                 const StripOptions& options) {
    // An unchanged body passes here whether or not a strip was due; expectStripped answers that
    // question.
    if (after == before) {
        return {};
    }
    const BodyTop top = readBodyTop(before, options.keepHeaderLines);
    std::string kept;
    for (const std::string& line : top.keptLines) {
        kept += line + "\r\n";
    }
    if (after.compare(0, kept.size(), kept) != 0) {
        return "the kept block is not on top\n";
    }
    std::string rest = after.substr(kept.size());
    std::string countLine;
    if (options.addCountHeader) {
        const std::size_t lineEnd = rest.find("\r\n");
        if (lineEnd == std::string::npos) {
            return "no strip-count line\n";
        }
        countLine = rest.substr(0, lineEnd + 2);
        rest = rest.substr(lineEnd + 2);
    }
    // The size test comes first because the subtraction after it would wrap for a remainder longer
    // than the old body.
    if (rest.size() > before.size() ||
        before.compare(before.size() - rest.size(), rest.size(), rest) != 0) {
        return "the rest of the new body is not the end of the old one\n";
    }
    const std::string removed = before.substr(0, before.size() - rest.size());
    long headers = 0;
    std::string problems = countRemovedLines(removed, headers);
    // Kept lines count as taken off: with a, b, c at the top and a kept, the new body has a, then
    // c, and the removed block is a and b, 2 of 3.
    if (headers != top.routingLines - 1) {
        problems += std::to_string(headers) + " routing lines taken off of " +
                    std::to_string(top.routingLines) + " at the top\n";
    }
    if (!isRoutingStart(rest, 0)) {
        problems += "the originating routing line was not put back\n";
    }
    if (options.addCountHeader && !isCountLine(countLine, options, removed.size(), headers)) {
        problems += "strip-count line " + countLine + "\n";
    }
    return problems;
}

}  // namespace velkor::test
