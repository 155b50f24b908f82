#include "strip/body_strip.hpp"

#include "core/constants.hpp"
#include "core/number.hpp"
#include "msgbase/index_layout.hpp"
#include "strip/strip_count_line.hpp"

namespace velkor {

namespace {

constexpr std::string_view routingMark = "R:";
constexpr float maxPasses = 100;

// The routing lines among the first keepHeaderLines lines, each with CR LF, and how
// many they are. With the option 0 the first line is still read, and nothing is kept.
struct KeptBlock {
    Text lines;
    float count = 0;
};

bool isRoutingLine(std::string_view line) {
    return line.substr(0, routingMark.size()) == routingMark;
}

// The kept block from lines as lines gives them: atEnd() and next().
template <typename Lines>
KeptBlock keptBlockFrom(int keep, Lines& lines) {
    KeptBlock kept;
    float lineCount = 0;
    while (!lines.atEnd()) {
        const Text line = lines.next();
        if (isRoutingLine(line) && keep > 0) {
            appendTexts(kept.lines, {line, lineEnd});
            kept.count += 1;
        }
        lineCount += 1;
        if (lineCount > static_cast<float>(keep - 1)) {
            break;
        }
    }
    return kept;
}

// The lines of the body open on the second channel.
struct ChannelLines {
    RunState& run;
    bool atEnd() const { return run.files.atEndOfFile(secondChannel); }
    Text next() { return run.files.readLine(secondChannel); }
};

KeptBlock readKeptBlock(RunState& run, const Text& path) {
    run.files.openBodyForLines(secondChannel, path);
    ChannelLines lines{run};
    KeptBlock kept = keptBlockFrom(run.options.keepHeaderLines, lines);
    run.files.closeChannel(secondChannel);
    return kept;
}

// The lines of a body in memory, read as a line file is: a CR ends a line and takes a LF
// right after it along, a LF not ending such a pair belongs to the line and so does a CR
// right after it, bytes 0 are dropped but still stand between the bytes around them, and
// a byte 26 ends the file.
class LinesOf {
public:
    explicit LinesOf(std::string_view bytes) : bytes_(bytes.substr(0, bytes.find('\x1a'))) {}
    bool atEnd() const { return at_ >= bytes_.size(); }
    Text next() {
        Text line;
        int previous = -1;
        while (at_ < bytes_.size()) {
            const auto byte = static_cast<unsigned char>(bytes_[at_++]);
            if (byte == '\r' && previous != '\n') {
                if (at_ < bytes_.size() && bytes_[at_] == '\n') {
                    ++at_;
                }
                break;
            }
            previous = byte;
            if (byte != 0) {
                line.push_back(static_cast<char>(byte));
            }
        }
        return line;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// The kept block of a body already read whole, line by line as readKeptBlock reads it.
KeptBlock keptBlockOf(const RunState& run, const Text& body) {
    LinesOf lines(body);
    return keptBlockFrom(run.options.keepHeaderLines, lines);
}

// A body longer than a text can hold fails with code 6, as its size made the byte count of
// a read of the whole body does (a short whole number), with the words that name the limit.
[[noreturn]] void raiseBodyTooLong(RunState& run, const Text& path, std::int32_t length) {
    std::string hostPath;
    (void)run.files.fileSystem().hostPath(path, hostPath);
    raise(FailureCode::overflow, std::string(path),
          HostDetail{hostPath, std::to_string(length) +
                                   " bytes, longer than the 32,767 bytes a body may have"});
}

struct ReadBody {
    KeptBlock kept;
    Text body;
};

// The body, open on its channel, read once for the kept block and the whole body alike.
// One longer than a text can hold is read as the rules read it, its kept block then its
// whole, so that it fails as they make it fail.
ReadBody readBody(RunState& run, const Text& path) {
    const std::int32_t length = run.files.fileLength(secondChannel);
    if (length > maxTextLength) {
        run.files.closeChannel(secondChannel);
        (void)readKeptBlock(run, path);  // its lines may fail first, as the rules read them
        raiseBodyTooLong(run, path, length);
    }
    Text body = run.files.readWhole(secondChannel, length);
    run.files.closeChannel(secondChannel);
    return {keptBlockOf(run, body), std::move(body)};
}

// The routing lines taken off the top of a body.
struct RoutingScan {
    std::string_view rest;      // the body below them (in the body scanned)
    std::string_view lastLine;  // the last of them, in the body scanned
    float passCount = 0;
};

// Takes routing lines off the front as long as the text begins with "R:". A line runs
// through its line feed, or to the end of the body when none follows.
RoutingScan takeRoutingLines(const Text& body) {
    RoutingScan scan;
    std::string_view rest = body;
    while (!rest.empty() && scan.passCount < maxPasses && isRoutingLine(rest)) {
        const int lineFeed = findText(1, rest, "\n");
        const int length = lineFeed > 0 ? lineFeed : textLength(rest);
        scan.lastLine = rest.substr(0, static_cast<std::size_t>(length));
        rest.remove_prefix(static_cast<std::size_t>(length));
        scan.passCount += 1;
    }
    scan.rest = rest;
    return scan;
}

// Too few routing lines to be worth a rewrite, or no more than the kept block puts back.
bool leftAsItIs(const RunState& run, const RoutingScan& scan, const KeptBlock& kept) {
    if (run.options.addCountHeader && scan.passCount <= 2) {
        return true;
    }
    return scan.passCount <= 1 || scan.passCount <= kept.count;
}

}  // namespace

StripOutcome prepareStrippedBody(RunState& run, const Text& msgNumberText) {
    StripOutcome outcome;
    run.counters.processedCount += 1;
    const Text path = bodyFilePath(run.params.bodyDir, msgNumberText);
    if (!run.files.openForLinesIfThere(secondChannel, path)) {
        run.counters.missingBodies += 1;
        return outcome;
    }
    const auto [kept, body] = readBody(run, path);
    if (body.empty()) {
        return outcome;
    }
    const RoutingScan scan = takeRoutingLines(body);
    if (leftAsItIs(run, scan, kept)) {
        run.counters.processedCount -= 1;
        return outcome;
    }
    // The new body is the kept block, the strip-count line, the last routing line and
    // the rest, made in one go; what goes is the top of the body above the last line.
    const int removed = textLength(body) - textLength(scan.lastLine) - textLength(scan.rest);
    outcome.headersRemoved = scan.passCount - 1;
    outcome.bytesRemoved = static_cast<float>(removed);
    const Text countLine = run.options.addCountHeader
                               ? stripCountLine(run, outcome.bytesRemoved, outcome.headersRemoved)
                               : Text();
    Text working = joinTexts({kept.lines, countLine, scan.lastLine, scan.rest});
    outcome.bodyPath = path;
    outcome.bodyCopy = leftText(body, removed);
    outcome.newLength = textLength(working);
    outcome.oldLength = textLength(body);
    outcome.newBody = std::move(working);
    outcome.stripped = true;
    return outcome;
}

}  // namespace velkor
