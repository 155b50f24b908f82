// A body stripped as the scan strips it (prepareStrippedBody, then put in place by a batch
// of one) on arbitrary bodies with arbitrary options (the first byte: bit 0 is option H,
// the rest picks (0) to (5)). The body is rewritten exactly when it has enough
// routing lines at its top; the new body is the kept block, the strip-count line (with
// H), then the old body with only a run of whole routing lines taken off its front; the
// figures say what was taken off; and a body left alone is not touched.
#include "core/failure.hpp"
#include "fuzz_support.hpp"
#include "strip/body_batch.hpp"
#include "strip/body_strip.hpp"
#include "support/strip_invariant.hpp"

namespace velkor::fuzz {
namespace {

constexpr int keepChoices = 6;

void checkOutcome(const std::string& body, const test::StripOptions& options) {
    scratchDir().makeDir("MSG");
    scratchDir().write("MSG/BB1.MSG", body);
    FuzzRun fuzz;
    fuzz.run.params.bodyDir = "MSG\\";
    fuzz.run.params.bbsCall = "N0CALL";
    fuzz.run.params.hierAddress = ".#REG.ST.USA.NA";
    fuzz.run.params.indexFile = "MSGS.IDX";
    fuzz.run.options.addCountHeader = options.addCountHeader;
    fuzz.run.options.keepHeaderLines = options.keepHeaderLines;
    StripOutcome outcome;
    bool failed = false;
    try {
        outcome = prepareStrippedBody(fuzz.run, "1");
        if (outcome.stripped) {
            BodyBatch batch(fuzz.run.files.fileSystem(), BatchLimits{.bodies = 1});
            batch.add(fuzz.run, BodyBatch::Body{outcome, IndexRecord{}, 1,
                                                reportFactsOf("1", outcome.headersRemoved,
                                                              StripConfig{}, "", "")});
        }
    } catch (const Failure& failure) {
        failed = true;
        check(failure.code() == FailureCode::badArgument || failure.code() == FailureCode::overflow,
              "only a body or line too long for a text fails");
    }
    const std::string after = scratchDir().read("MSG/BB1.MSG");
    check(!scratchDir().exists("MSG/VELKOR.$$$"), "no replacement file is left");
    const bool wanted = test::expectStripped(body, options);
    check(failed ? !wanted : outcome.stripped == wanted, "rewritten exactly when it should be");
    if (failed || !outcome.stripped) {
        check(after == body, "a body left alone is not touched");
        const float counted = body.empty() && !failed ? 1 : 0;
        check(failed || fuzz.run.counters.processedCount == counted, "the count is taken back");
        return;
    }
    const std::string problems = test::stripShapeViolations(body, after, options);
    check(problems.empty(), problems);
    check(fuzz.run.counters.processedCount == 1, "a stripped message is counted");
    check(outcome.newLength == static_cast<std::int32_t>(after.size()), "newLength");
    const test::BodyTop top = test::readBodyTop(body, options.keepHeaderLines);
    check(outcome.headersRemoved == static_cast<float>(top.routingLines - 1), "headersRemoved");
    const auto removed = static_cast<std::size_t>(outcome.bytesRemoved);
    check(removed <= body.size() && after.ends_with(body.substr(removed)),
          "bytesRemoved is the front that was taken off");
    check(outcome.bodyCopy == body.substr(0, removed), "the body copy is the front taken off");
}

}  // namespace
}  // namespace velkor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velkor::fuzz;
    if (size < 1) {
        return 0;
    }
    const velkor::test::StripOptions options{
        .addCountHeader = (data[0] & 1) != 0,
        .keepHeaderLines = (data[0] >> 1) % keepChoices,
        .countLinePrefix = "R:930115/1405 @:N0CALL.#REG.ST.USA.NA",
    };
    checkOutcome(bytesOf(data + 1, size - 1), options);
    return 0;
}
