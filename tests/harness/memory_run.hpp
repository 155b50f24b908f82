#pragma once
// Runs Velkor in-process on a file system held in memory: its current directory is the
// run's, the clock is fixed at the setup's time, and the console is the plain transcript.

#include <atomic>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "run/run_assembly.hpp"
#include "run_harness.hpp"
#include "sample_fixture.hpp"
#include "support/memory_file_system.hpp"

namespace velkor::test {

// A whole run on the file system, with the lines for standard error going to errors
// (dropped when none), and its file operations through the decorated file system when
// a decorator is given. Setup's dryRun and clock are taken as runIn takes them; a
// --drive of the command line maps its letter to the tree path it names. A signal may ask
// the run to stop when stop is given (set to its number).
RunOutcome runInMemory(MemoryFileSystem& files, const RunSetup& setup,
                       const FileSystemDecorator& decorate = {}, std::ostream* errors = nullptr,
                       const std::atomic<int>* stop = nullptr);

// The whole program for the arguments, as velkorProgram runs it, with a run it asks for on
// the file system, the fixed test time and the plain transcript on standard output.
ProgramResult programInMemory(MemoryFileSystem& files, const std::vector<std::string>& arguments);

// A whole run on the given console; its exit status.
int runInMemory(MemoryFileSystem& files, const RunSetup& setup, Console& console);

// Puts a tree into the file system under the tree path dir: as treeOf gives it (a
// directory as "<directory>") or as MemoryFileSystem::tree does (a name ending in "/").
void loadTree(MemoryFileSystem& files, const std::string& dir,
              const std::map<std::string, std::string>& tree);

// Where a test's run lives in memory, the file system's current directory: the place of
// the test directory a run on the disk works in.
inline const std::string memoryHome = "/home/bbs";

// A file system held in memory with the drives, its current directory memoryHome.
std::unique_ptr<MemoryFileSystem> memoryHomeOn(DriveMap drives = {});
// A new file system holding the tree below the current directory of files, with the same
// current directory and no drives (the journal and replacements copied as any file).
std::unique_ptr<MemoryFileSystem> copyOf(const MemoryFileSystem& files);

// Everything below the current directory as treeOf gives a directory on the disk: a
// file's bytes, and for a directory the text "<directory>".
std::map<std::string, std::string> treeOf(const MemoryFileSystem& files);

// The sample message base (tools/sample) as treeOf gives it, made once on the disk by the
// generator program.
const std::map<std::string, std::string>& sampleTree();

}  // namespace velkor::test
