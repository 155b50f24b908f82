#pragma once
// What the command tail asks of the run. Filled once at start-up, read-only afterwards.

#include <string>
#include <vector>

#include "core/text.hpp"

namespace velkor {

struct RunOptions {
    bool addCountHeader = false;  // H: stamp the strip-count line
    bool writeLog = false;        // L: enter each stripped message in the log
    int keepHeaderLines = 0;      // (1) to (5): routing lines among the first n survive
    std::vector<Text> configFiles{"VELK.001"};
    bool operator==(const RunOptions&) const = default;
};

}  // namespace velkor
