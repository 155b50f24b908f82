#pragma once
// What the configuration tests share: a temporary directory that is the current
// directory while a test runs, a run state over the real file system, and helpers that
// build configuration files line by line.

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
#include "platform/posix_file_system.hpp"
#include "platform/transcript_console.hpp"
#include "support/current_dir.hpp"
#include "support/temp_dir.hpp"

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
        dir.write(name, bytes);
        return readOpened(name);
    }
    std::optional<StripConfig> readOpened(const std::string& name) {
        run.files.openForLines(mainChannel, name);
        return readStripConfig(run, name);
    }

    TempDir dir;
    CurrentDir inDir{dir.path()};
    PosixFileSystem fs;
    std::ostringstream transcript;
    TranscriptConsole console{transcript};
    FixedClock clock{LocalTime{}};
    RunState run{fs, console, clock};
};

}  // namespace velkor::test
