#pragma once
// A run over files held in memory for the strip tests: the current directory (the root,
// where the report file lies) with the body directory MSG, a fixed clock at 14:05:33 on
// 15 January 1993, and the host values of a BBS N0CALL.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/constants.hpp"
#include "core/run_state.hpp"
#include "platform/clock.hpp"
#include "strip/body_strip.hpp"
#include "support/fixed_clock.hpp"
#include "support/memory_file_system.hpp"
#include "support/silent_console.hpp"

namespace velkor::test {

inline LocalTime stripTestTime() {
    return LocalTime{1993, 1, 15, 14, 5, 33, 0};
}

class StripFixture : public ::testing::Test {
protected:
    StripFixture();

    // The body file of a message, byte for byte.
    void writeBody(int number, std::string_view bytes);
    std::string bodyOf(int number) const;
    // The names of the files in the body directory, sorted.
    std::string bodyDirListing() const;
    // What the scan does with a selected message: its body stripped and, when it was,
    // put in place by a batch of one (its size to index record 1, its report entry).
    StripOutcome strip(const Text& msgNumberText);

    MemoryFileSystem fs;
    SilentConsole console;
    FixedClock clock{stripTestTime()};
    RunState run{fs, console, clock};
};

}  // namespace velkor::test
