// The preview (--dry-run) of a whole run on the sample base in memory: it tells per message
// what a run would take off, and leaves every file and directory as it was, byte for
// byte, also the report and the log of an earlier run.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "harness/memory_run.hpp"
#include "harness/sample_fixture.hpp"

namespace velkor::test {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The preview lines of the transcript, in order.
std::vector<std::string> previewLines(const std::string& transcript) {
    std::vector<std::string> lines;
    for (const std::string& line : linesOf(transcript)) {
        if (line.rfind("SRV>:Velkor would remove", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The transcript without its preview lines, the time of day blanked out.
std::string withoutPreview(const std::string& transcript) {
    std::string rest;
    for (const std::string& line : linesOf(transcript)) {
        if (line.rfind("SRV>:Velkor would remove", 0) != 0) {
            rest += std::regex_replace(line, std::regex(R"(\(\d\d:\d\d:\d\d\))"), "(time)") + "\n";
        }
    }
    return rest;
}

// A whole run, with what it writes on standard error.
ProgramResult runOn(MemoryFileSystem& files, const std::vector<std::string>& arguments) {
    std::ostringstream errors;
    const RunOutcome outcome = runInMemory(files, {arguments}, {}, &errors);
    return {outcome.exitStatus, outcome.transcript, errors.str()};
}

// The preview lines of the messages, from their bodies as they stand.
std::vector<std::string> previewOf(const MemoryFileSystem& dir, const std::vector<int>& numbers) {
    std::vector<std::string> lines;
    for (int number : numbers) {
        lines.push_back(
            previewLine(number, strippedWithCountLine(dir.read(sampleBodyName(number)))));
    }
    return lines;
}

TEST(DryRun, TellsWhatWouldBeStrippedAndChangesNothingOnDisk) {
    const struct {
        const char* what;
        std::vector<std::string> realRunFirst;  // empty: none
        std::vector<int> wouldStrip;            // in the order of the scans, newest first
        std::string figures;                    // the preview's line of figures
    } cases[] = {
        {"a fresh base: no report, no log, no configuration rewritten",
         {},
         {4839, 4838, 4837, 4834, 4832, 4829, 4828, 4825, 4818, 4816,
          4813, 4812, 4809, 4807, 4806, 4803, 4801, 4827, 4824, 4821},
         "velkor: preview, nothing changed: 2 configurations, 59 messages looked at, 20 would be "
         "stripped, 418 routing lines would go, 32.7 kB -> 10.5 kB (22.2 kB saved), 0 bodies "
         "missing, 0.0 s\n"},
        {"after a run of VELK.001: its report and log stay as they are",
         {"h", "l"},
         {4827, 4824, 4821},
         "velkor: preview, nothing changed: 2 configurations, 20 messages looked at, 3 would be "
         "stripped, 24 routing lines would go, 2.4 kB -> 1.2 kB (1.2 kB saved), 0 bodies "
         "missing, 0.0 s\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto files = memoryHomeOn();
        loadTree(*files, memoryHome, sampleTree());
        if (!c.realRunFirst.empty()) {
            ASSERT_EQ(runOn(*files, c.realRunFirst).status, 0);
        }
        const auto before = treeOf(*files);
        const ProgramResult result = runOn(*files, {"--dry-run", "h", "l", "/001/002/"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, c.figures);
        EXPECT_EQ(treeOf(*files), before);
        EXPECT_EQ(previewLines(result.out), previewOf(*files, c.wouldStrip));
        // Apart from its preview lines, a preview shows what the real run then shows, and
        // its figures are the real run's.
        const ProgramResult real = runOn(*files, {"--stats", "h", "l", "/001/002/"});
        EXPECT_EQ(withoutPreview(result.out), withoutPreview(real.out));
        std::string figures = c.figures;
        for (const auto& [preview, run] : {std::pair{"preview, nothing changed: ", ""},
                                           {"would be stripped", "stripped"},
                                           {"would go", "removed"}}) {
            figures.replace(figures.find(preview), std::string_view(preview).size(), run);
        }
        EXPECT_EQ(real.err, figures);
    }
}

}  // namespace
}  // namespace velkor::test
