#pragma once
// The bundled sample message base (tools/sample) for whole-run tests: made in a test
// directory by the generator program, and what a run should make of each body.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace velkor::test {

// A program of this build with its arguments, behind the cross-compiling emulator's
// words (none in a native build).
std::vector<std::string> underEmulator(const std::string& program,
                                       const std::vector<std::string>& arguments);

// Runs make-sample into the directory (under the cross-compiling emulator in a cross
// build, as runProgram).
void makeSampleBase(const TempDir& dir);

// "MAIL/BB<number>.MSG" of the sample.
std::string sampleBodyName(int number);

// What stripping a body with option H takes off and leaves.
struct StrippedBody {
    int headersRemoved = 0;
    int bytesRemoved = 0;
    std::string removedBlock;  // the routing lines taken off, the originating one kept
    std::string body;          // the body as a run with option H at 14:05 writes it
};
StrippedBody strippedWithCountLine(const std::string& body);

// The preview line of a dry run for a body it would strip.
std::string previewLine(int number, const StrippedBody& stripped);

// A program run: exit status and what it wrote on standard output and standard error.
struct ProgramResult {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs program, a program of this build such as VELKOR_BINARY, with its arguments, in
// dir, with standard input from /dev/null; in a cross build under the cross-compiling
// emulator, so no binfmt registration is needed.
ProgramResult runProgram(const std::string& dir, const std::string& program,
                         const std::vector<std::string>& arguments);
// runProgram as another user and group, with no supplementary groups; the test must run
// as root to start it.
ProgramResult runProgramAs(uid_t user, gid_t group, const std::string& dir,
                           const std::string& program, const std::vector<std::string>& arguments);
// The same for a program of the build machine (valgrind), never under the emulator.
ProgramResult runHostProgram(const std::string& dir, const std::string& program,
                             const std::vector<std::string>& arguments);

// In a cross build: the tests run on the build machine under the target's emulator.
inline constexpr bool crossBuild = sizeof(VELKOR_EMULATOR) > 1;

// Every file and directory under dir by its relative path: a file's bytes, and for a
// directory the text "<directory>".
std::map<std::string, std::string> treeOf(const std::string& dir);

// The same tree with the run's own time texts masked: the strip-count line's date and time,
// the time and date of each report and log entry, and the closing status line's time. Runs of the
// built program read the real clock, so two runs made in different minutes compare equal through
// it.
std::map<std::string, std::string> withRunTimesMasked(std::map<std::string, std::string> tree);

}  // namespace velkor::test
