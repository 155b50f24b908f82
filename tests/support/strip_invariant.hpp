#pragma once
// What stripping may do to a body, worked out independently of the strip layer: the new
// body is the kept block, the strip-count line (with option H), then the old body with
// only a run of whole routing lines taken off its front. Every other byte survives, in
// order. Used by the fuzz target and by the tests that feed hostile bodies to whole runs.
// Needs nothing but the standard library.

#include <optional>
#include <string>
#include <vector>

namespace velkor::test {

struct StripOptions {
    bool addCountHeader = false;  // H
    int keepHeaderLines = 0;      // (n), 0 to 5
    // The strip-count line up to its figures: "R:yymmdd/hhmm @:CALL.HIER"; when empty,
    // any routing line that ends with the figures (or is cut at 79 characters) will do.
    std::string countLinePrefix;
};

// How a body's top reads to the stripping.
struct BodyTop {
    std::vector<std::string> keptLines;  // the routing lines among the first n lines, no CR LF
    bool firstLinesTooLong = false;      // one of the lines the kept-lines pass reads is
                                         // longer than a text can hold
    int routingLines = 0;  // whole routing lines standing one after another at the top (at
                           // most 100; the last may end without a line feed)
};

BodyTop readBodyTop(const std::string& body, int keepHeaderLines);

// The strip-count line for the figures, cut to 79 characters, with CR LF.
std::string expectedCountLine(const StripOptions& options, long bytesRemoved, long headersRemoved);

// Whether the body is to be rewritten: at least 2 routing lines at its top (3 with H), more
// than the kept block puts back, and both old and new body within a text's size.
bool expectStripped(const std::string& body, const StripOptions& options);

// What is wrong with after as the result of stripping before; empty when after is before
// or one of its correct rewrites.
std::string stripShapeViolations(const std::string& before, const std::string& after,
                                 const StripOptions& options);

}  // namespace velkor::test
