#include "memory_run.hpp"

#include <sstream>

#include "platform/consoles/transcript_console.hpp"
#include "run/command_line.hpp"

namespace velkor::test {

RunOutcome runInMemory(MemoryFileSystem& files, const RunSetup& setup,
                       const FileSystemDecorator& decorate, std::ostream* errors) {
    CommandLine line = parseCommandLine(setup.arguments);
    line.host.dryRun = line.host.dryRun || setup.dryRun;
    FixedClock fixed(setup.time);
    std::ostringstream transcript;
    std::ostringstream dropped;
    TranscriptConsole console(transcript);
    const int status =
        runCommandLine(line, files,
                       RunParts{.console = console,
                                .clock = setup.clock != nullptr ? *setup.clock : fixed,
                                .errors = errors != nullptr ? errors : &dropped,
                                .stop = nullptr,
                                .decorate = decorate});
    return {transcript.str(), status};
}

void loadTree(MemoryFileSystem& files, const std::string& dir,
              const std::map<std::string, std::string>& tree) {
    // Made first, so that an empty tree still leaves the directory in place.
    files.makeDir(dir);
    for (const auto& [path, bytes] : tree) {
        // Either mark is enough: "msg" with "<directory>" and "msg/" with any bytes both make a
        // directory, while an empty file is still written as a file.
        if (bytes == "<directory>" || path.ends_with("/")) {
            files.makeDir(dir + "/" + path);
        } else {
            files.write(dir + "/" + path, bytes);
        }
    }
}

}  // namespace velkor::test
