#pragma once
// What the configuration tests share: files held in memory, named from the root, which is
// the current directory; a run state over them; and helpers that build configuration
// files line by line.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_reader.hpp"
#include "config/strip_config.hpp"
#include "core/constants.hpp"
#include "core/run_state.hpp"
#include "platform/clock.hpp"
#include "platform/consoles/transcript_console.hpp"
#include "support/fixed_clock.hpp"
#include "support/memory_file_system.hpp"

namespace velkor::test {

// The lines, each followed by CR LF.
inline std::string crlfLines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

class ConfigTest : public ::testing::Test {
protected:
    // Writes the file and reads it as the driver does: opened for lines on the main
    // channel, then handed to the reader.
    std::optional<StripConfig> readConfig(const std::string& bytes,
                                          const std::string& name = "VELK.001") {
        fs.write(name, bytes);
        return readOpened(name);
    }
    std::optional<StripConfig> readOpened(const std::string& name) {
        return readReading(name).config;
    }
    // The whole outcome of the reading, the line that makes a file malformed among it.
    ConfigReading readReading(const std::string& name) {
        run.files.openForLines(mainChannel, name);
        return readStripConfig(run, name);
    }

    MemoryFileSystem fs;
    std::ostringstream transcript;
    TranscriptConsole console{transcript};
    FixedClock clock{LocalTime{}};
    RunState run{fs, console, clock};
};

}  // namespace velkor::test
