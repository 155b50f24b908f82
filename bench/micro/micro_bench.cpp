// Micro-benchmarks: the number text every number written takes, the number parsing of the
// configuration values, and the stripping of one body with 100 routing lines, the most a
// scan takes off.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/number.hpp"
#include "core/run_state.hpp"
#include "platform/clock.hpp"
#include "strip/body_strip.hpp"
#include "support/fixed_clock.hpp"
#include "support/memory_file_system.hpp"
#include "support/silent_console.hpp"

namespace {

using velkor::test::MemoryFileSystem;
using velkor::test::SilentConsole;

void numberTextOf(benchmark::State& state, float value) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(velkor::numberText(value));
    }
}
BENCHMARK_CAPTURE(numberTextOf, whole_4711, 4711.0F);
BENCHMARK_CAPTURE(numberTextOf, fraction_0_5, 0.5F);
BENCHMARK_CAPTURE(numberTextOf, exponent_1_234568E7, 12345678.0F);
BENCHMARK_CAPTURE(numberTextOf, negative_99_5, -99.5F);

void parseNumberOf(benchmark::State& state, const char* text) {
    const std::string input(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(velkor::parseNumber(input));
    }
}
BENCHMARK_CAPTURE(parseNumberOf, last_msg_64880, " 64880");
BENCHMARK_CAPTURE(parseNumberOf, fraction_99_5, "99.5");
BENCHMARK_CAPTURE(parseNumberOf, exponent_1_5E3, "1.5E3");
BENCHMARK_CAPTURE(parseNumberOf, trailing_text, "2000 bytes");

// 100 routing lines of about 70 bytes above 4 KB of text.
std::string bodyWithRoutingLines(int routingLines) {
    std::string body;
    for (int i = 0; i < routingLines; ++i) {
        body += "R:261222/1405Z @:N" + std::to_string(i % 10) +
                "CALL.#NCA.CA.USA.NOAM #12345 [Springfield] $:4711_N0CALL\r\n";
    }
    body += "\r\n";
    while (body.size() < static_cast<std::size_t>(routingLines) * 70 + 4096) {
        body += "The club net meets on Tuesday at the repeater, 73 de N0CALL.\r\n";
    }
    return body;
}

// The whole work on one message but putting it in place: the kept-lines pass, the read,
// the scan and the strip-count line (option H, two kept lines with option (2)), on files
// held in memory.
void stripBody(benchmark::State& state, bool addCountHeader, int keepHeaderLines) {
    MemoryFileSystem fs(velkor::DriveMap{{{'C', "/"}}});
    SilentConsole console;
    velkor::FixedClock clock(velkor::LocalTime{});
    velkor::RunState run(fs, console, clock);
    run.params.bodyDir = "C:\\BBS\\MSG\\";
    run.params.bbsCall = "N0BBS";
    run.params.hierAddress = ".#NCA.CA.USA.NOAM";
    run.options.addCountHeader = addCountHeader;
    run.options.keepHeaderLines = keepHeaderLines;
    const std::string body = bodyWithRoutingLines(100);
    const std::string path = "/BBS/MSG/BB4711.MSG";
    for (auto _ : state) {
        fs.write(path, body);
        const velkor::StripOutcome outcome = velkor::prepareStrippedBody(run, "4711");
        if (!outcome.stripped) {
            state.SkipWithError("the body was not stripped");
            break;
        }
        benchmark::DoNotOptimize(outcome.newLength);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(body.size()));
}
BENCHMARK_CAPTURE(stripBody, options_off, false, 0);
BENCHMARK_CAPTURE(stripBody, count_line_H, true, 0);
BENCHMARK_CAPTURE(stripBody, H_and_keep_2, true, 2);

}  // namespace
