#pragma once
// What the fuzz targets share: a scratch directory that is the current directory of the
// fuzzing process, a run state over the real file system with a quiet console and a
// fixed clock, and the way a target reports a property that does not hold.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/run_state.hpp"
#include "platform/clock.hpp"
#include "platform/consoles/console.hpp"
#include "platform/files/posix_file_system.hpp"
#include "support/current_dir.hpp"
#include "support/fixed_clock.hpp"
#include "support/silent_console.hpp"
#include "support/temp_dir.hpp"

namespace velkor::fuzz {

// Made once per process in /dev/shm (or the temporary directory), and removed with what
// is in it when the process ends.
const test::TempDir& scratchDir();

// 15 January 1993, 14:05:33.
inline constexpr LocalTime fuzzTime{1993, 1, 15, 14, 5, 33, 0};

// One run over the scratch directory, which is the current directory while it lasts (the
// fuzzer's own paths stay as they were between inputs).
struct FuzzRun {
    test::CurrentDir inside{scratchDir().path()};
    PosixFileSystem fs;
    test::SilentConsole console;
    FixedClock clock{fuzzTime};
    RunState run{fs, console, clock};
};

std::string bytesOf(const std::uint8_t* data, std::size_t size);

// Stops the fuzzer, which keeps the input, when a property does not hold.
void check(bool holds, std::string_view what);

}  // namespace velkor::fuzz
