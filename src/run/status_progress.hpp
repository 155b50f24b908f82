#pragma once
// How far the index scan has come, shown at the free end of the status line while the
// scan runs long: first when it has run for a second, then at most four times a second,
// and cleared when the scan ends, however it ends. The console decides where it shows:
// the plain transcript shows none of it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/run_state.hpp"
#include "msgbase/index_scan.hpp"

namespace velkor {

// The status line is cut to this many characters, so that it never reaches column 80.
constexpr int statusLineLength = 79;

class StatusProgress : public ScanWatcher {
public:
    static constexpr std::int64_t firstAfterMs = 1000;
    static constexpr std::int64_t everyMs = 250;

    // statusLine: the status line shown for the configuration; the progress goes after
    // its last word and a blank, up to its last column. configName: the configuration's
    // name as the status line shows it, which begins the progress's short form.
    StatusProgress(RunState& run, std::string_view statusLine, std::string_view configName);
    ~StatusProgress() override;
    StatusProgress(const StatusProgress&) = delete;
    StatusProgress& operator=(const StatusProgress&) = delete;

    // E.g. "1200/65535 read, 611 stripped", or in short, for a terminal too narrow for
    // the status line and that together, "VELK.001 1200/65535 611 stripped".
    void recordJudged(RunState& run, const ScanState& scan) override;

private:
    bool due(std::int64_t nowMs);

    Console& console_;
    std::string configName_;
    int column_ = 1;  // the first column of the free end
    int width_ = 0;   // its width, 0 when the status line leaves none
    std::int64_t startMs_ = 0;
    std::optional<std::int64_t> shownMs_;  // when the progress was last shown
};

}  // namespace velkor
