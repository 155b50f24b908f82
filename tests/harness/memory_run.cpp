#include "memory_run.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "platform/consoles/transcript_console.hpp"
#include "run/command_line.hpp"
#include "run/velkor_main.hpp"
#include "sample_fixture.hpp"
#include "support/fixed_clock.hpp"

namespace velkor::test {

namespace {

// The command line's run on the file system, with the setup's dry run and clock.
int runLineOn(MemoryFileSystem& files, CommandLine line, const RunSetup& setup, Console& console,
              const FileSystemDecorator& decorate, std::ostream& errors,
              const std::atomic<int>* stop = nullptr) {
    line.host.dryRun = line.host.dryRun || setup.dryRun;
    for (const auto& [letter, treePath] : line.host.drives.directories) {
        files.mapDrive(letter, treePath);  // a --drive given on the command line, by tree path
    }
    FixedClock fixed(setup.time);
    return runCommandLine(line, files,
                          RunParts{.console = console,
                                   .clock = setup.clock != nullptr ? *setup.clock : fixed,
                                   .errors = &errors,
                                   .stop = stop,
                                   .decorate = decorate,
                                   .journalBytes = setup.journalBytes});
}

int runOn(MemoryFileSystem& files, const RunSetup& setup, Console& console,
          const FileSystemDecorator& decorate, std::ostream& errors,
          const std::atomic<int>* stop = nullptr) {
    // The program refuses a command line it cannot read before any run; a test that gives
    // one would test a run the program never makes.
    const CommandLine line = parseCommandLine(setup.arguments);
    if (!line.usageError.empty()) {
        ADD_FAILURE() << "a command line the program refuses: " << line.usageError;
    }
    return runLineOn(files, line, setup, console, decorate, errors, stop);
}

}  // namespace

RunOutcome runInMemory(MemoryFileSystem& files, const RunSetup& setup,
                       const FileSystemDecorator& decorate, std::ostream* errors,
                       const std::atomic<int>* stop) {
    std::ostringstream transcript;
    std::ostringstream dropped;
    TranscriptConsole console(transcript);
    const int status =
        runOn(files, setup, console, decorate, errors != nullptr ? *errors : dropped, stop);
    return {transcript.str(), status};
}

ProgramResult programInMemory(MemoryFileSystem& files, const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const auto runInFiles = [&](const CommandLine& line) {
        TranscriptConsole console(out);
        return runLineOn(files, line, RunSetup{}, console, {}, err);
    };
    const int status =
        velkorProgram(arguments, ProgramParts{.out = out, .err = err, .run = runInFiles});
    return {status, out.str(), err.str()};
}

int runInMemory(MemoryFileSystem& files, const RunSetup& setup, Console& console) {
    std::ostringstream dropped;
    return runOn(files, setup, console, {}, dropped);
}

void loadTree(MemoryFileSystem& files, const std::string& dir,
              const std::map<std::string, std::string>& tree) {
    files.makeDir(dir);
    for (const auto& [path, bytes] : tree) {
        if (bytes == "<directory>" || path.ends_with("/")) {
            files.makeDir(dir + "/" + path);
        } else {
            files.write(dir + "/" + path, bytes);
        }
    }
}

std::unique_ptr<MemoryFileSystem> memoryHomeOn(DriveMap drives) {
    auto files = std::make_unique<MemoryFileSystem>(std::move(drives));
    files->makeDir(memoryHome);
    files->setCurrentDirectory(memoryHome);
    return files;
}

std::unique_ptr<MemoryFileSystem> copyOf(const MemoryFileSystem& files) {
    auto copy = std::make_unique<MemoryFileSystem>();
    loadTree(*copy, files.currentDirectory(), files.tree(files.currentDirectory()));
    copy->setCurrentDirectory(files.currentDirectory());
    return copy;
}

std::map<std::string, std::string> treeOf(const MemoryFileSystem& files) {
    std::map<std::string, std::string> tree;
    for (const auto& [path, bytes] : files.tree(files.currentDirectory())) {
        if (path.ends_with("/")) {
            tree[path.substr(0, path.size() - 1)] = "<directory>";
        } else {
            tree[path] = bytes;
        }
    }
    return tree;
}

const std::map<std::string, std::string>& sampleTree() {
    static const std::map<std::string, std::string> tree = [] {
        TempDir dir;
        makeSampleBase(dir);
        return treeOf(dir.path());
    }();
    return tree;
}

}  // namespace velkor::test
